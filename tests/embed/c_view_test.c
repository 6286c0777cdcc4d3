/* The platform's DirectDraw, Direct3D and DirectInput objects called from C through their method
   tables: every method, so a table out of step with the C++ declarations shows here. */
#include <stdio.h>
#include <string.h>
#include "kx_platform.h"

/* Drives the platform objects from C, handing each object to its own table's functions as the
   first argument. CHECK counts a failed condition here and carries on, and main turns a non-zero
   count into exit status 1. The steps build on each other: fills, copies, reference counts and the
   live surface count are checked against what earlier steps left behind. */
static int failures;
#define CHECK(cond)                                               \
  do {                                                            \
    if (!(cond)) fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond), ++failures; \
  } while (0)

/* Returns 0xDEADBEEF when the lock fails, so a comparison with an expected colour fails too. Rows
   are stepped by lPitch, which may exceed the width in bytes, and x by 4 bytes, so the surface
   must be 32-bit. */
static uint32_t pixel_at(IDirectDrawSurface7* s, int x, int y) {
  DDSURFACEDESC2 desc = {.dwSize = sizeof desc};
  uint32_t v = 0xDEADBEEF;
  if (s->lpVtbl->Lock(s, NULL, &desc, DDLOCK_WAIT, NULL) != DD_OK) return v;
  memcpy(&v, (const uint8_t*)desc.lpSurface + y * desc.lPitch + x * 4, 4);
  CHECK(s->lpVtbl->Unlock(s, NULL) == DD_OK);
  return v;
}

/* context must point to two ints: the running count and the flags of the first format. Returning
   DDENUMRET_OK keeps the enumeration going. */
static HRESULT KXCALL count_format(DDPIXELFORMAT* format, void* context) {
  int* seen = context;
  if (seen[0]++ == 0) seen[1] = (int)format->dwFlags;  /* the first one listed */
  return DDENUMRET_OK;
}

int main(void) {
  IDirectDraw7* dd = KX_CreateDirectDraw(16, 8, 4);
  CHECK(dd != NULL);
  if (!dd) return 1;
  /* Both calls return the new count, so 2 then 1 shows creation gave one reference, which main
     still holds. */
  CHECK(dd->lpVtbl->AddRef(dd) == 2 && dd->lpVtbl->Release(dd) == 1);
  DDSURFACEDESC2 mode = {.dwSize = sizeof mode};
  CHECK(dd->lpVtbl->GetDisplayMode(dd, &mode) == DD_OK && mode.dwWidth == 16 && mode.dwHeight == 8 &&
        mode.ddpfPixelFormat.dwRGBBitCount == 32);

  DDSURFACEDESC2 desc = {.dwSize = sizeof desc, .dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, .dwHeight = 4,
                         .dwWidth = 6, .ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY};
  IDirectDrawSurface7 *a = NULL, *b = NULL;
  CHECK(dd->lpVtbl->CreateSurface(dd, &desc, &a, NULL) == DD_OK && a);
  CHECK(dd->lpVtbl->CreateSurface(dd, &desc, &b, NULL) == DD_OK && b);
  if (!a || !b) return 1;
  CHECK(KX_DDLiveSurfaces() == 2);
  DDSURFACEDESC2 got = {.dwSize = sizeof got};
  CHECK(a->lpVtbl->GetSurfaceDesc(a, &got) == DD_OK && got.dwWidth == 6 && got.dwHeight == 4);

  DDBLTFX fx = {.dwSize = sizeof fx, .dwFillColor = 0x00112233};
  /* Right and bottom are exclusive, so this covers just pixel (2, 1), and its neighbour (1, 1)
     must stay 0. */
  RECT one = {2, 1, 3, 2};
  CHECK(a->lpVtbl->Blt(a, &one, NULL, NULL, DDBLT_COLORFILL | DDBLT_WAIT, &fx) == DD_OK);
  CHECK(pixel_at(a, 2, 1) == 0x00112233 && pixel_at(a, 1, 1) == 0);
  CHECK(b->lpVtbl->BltFast(b, 0, 0, a, &one, DDBLTFAST_WAIT) == DD_OK && pixel_at(b, 0, 0) == 0x00112233);
  DDCOLORKEY key = {0x00112233, 0x00112233}, back = {0};
  CHECK(a->lpVtbl->SetColorKey(a, DDCKEY_SRCBLT, &key) == DD_OK);
  CHECK(a->lpVtbl->GetColorKey(a, DDCKEY_SRCBLT, &back) == DD_OK && back.dwColorSpaceLowValue == 0x00112233);
  CHECK(a->lpVtbl->AddRef(a) == 2 && a->lpVtbl->Release(a) == 1);
  CHECK(a->lpVtbl->Release(a) == 0 && b->lpVtbl->Release(b) == 0 && KX_DDLiveSurfaces() == 0);

  IDirect3DDevice7* d3d = KX_CreateDirect3DDevice(dd);
  int seen[2] = {0, 0};
  CHECK(d3d && d3d->lpVtbl->EnumTextureFormats(d3d, count_format, seen) == DD_OK);
  CHECK(seen[0] == 7 && seen[1] == DDPF_LUMINANCE);
  /* && fixes the order: the count goes 1, 2, 1, 0, and d3d must not be used after this line. */
  CHECK(d3d && d3d->lpVtbl->AddRef(d3d) == 2 && d3d->lpVtbl->Release(d3d) == 1 && d3d->lpVtbl->Release(d3d) == 0);
  CHECK(dd->lpVtbl->Release(dd) == 0);

  IDirectInputDevice7* mouse = KX_CreateMouseDevice();
  DIMOUSESTATE state = {0};
  CHECK(mouse && mouse->lpVtbl->Acquire(mouse) == DI_OK);
  if (!mouse) return 1;
  KX_DIMouseMove(mouse, 5, -3);
  CHECK(mouse->lpVtbl->GetDeviceState(mouse, sizeof state, &state) == DI_OK && state.lX == 5 && state.lY == -3);
  CHECK(mouse->lpVtbl->Unacquire(mouse) == DI_OK);
  /* The same read that worked while acquired must now be refused. */
  CHECK(mouse->lpVtbl->GetDeviceState(mouse, sizeof state, &state) == DIERR_NOTACQUIRED);
  CHECK(mouse->lpVtbl->AddRef(mouse) == 2 && mouse->lpVtbl->Release(mouse) == 1 && mouse->lpVtbl->Release(mouse) == 0);
  if (!failures) printf("c view: every method answered\n");
  return failures != 0;
}
