/* Stand-ins for the Windows and DirectX services the Korvex libraries call (libkxplatform.so). */
#ifndef KX_PLATFORM_H
#define KX_PLATFORM_H

#include <stddef.h>
#include <stdint.h>
#include "kx_export.h"

typedef void* HMODULE;
typedef void* FARPROC;
typedef int BOOL;

/* ---- Loader ------------------------------------------------------------------------------- */

/* Loads a shared library. A trailing ".dll" names the ".so" of the same stem, and a file name
   without an extension gets ".so" ("KX_VM" is KX_VM.so), as Windows adds ".dll"; a trailing '.'
   means no extension ("plugin." is the file plugin). A name without a folder is searched beside
   KX_VM.so, then beside the executable, then beside this library, then by the usual dlopen
   rules. Returns null when it cannot be loaded. */
KXAPI HMODULE KXCALL LoadLibraryA(const char* fileName) KX_NOEXCEPT;
/* An ELF symbol of that exact name, else a decorated name ("_QRIX_Box@24") from the library's
   export catalogue; null when neither matches or the handle is not one LoadLibraryA returned. */
KXAPI FARPROC KXCALL GetProcAddress(HMODULE module, const char* name) KX_NOEXCEPT;
/* Releases one load of a library; nonzero on success, 0 for a null or unknown handle (one that
   LoadLibraryA never returned, or whose loads were all released). */
KXAPI BOOL KXCALL FreeLibrary(HMODULE module) KX_NOEXCEPT;

/* ---- Kernel services: memory ------------------------------------------------------------- */

/* Memory figures in bytes, each at most 0xFFFFFFFF. */
typedef struct MEMORYSTATUS {
  uint32_t dwLength;           /* size of this record */
  uint32_t dwMemoryLoad;       /* percent of physical memory in use */
  uint32_t dwTotalPhys;
  uint32_t dwAvailPhys;        /* physical memory available now */
  uint32_t dwTotalPageFile;
  uint32_t dwAvailPageFile;
  uint32_t dwTotalVirtual;     /* address space of this process */
  uint32_t dwAvailVirtual;
} MEMORYSTATUS;

/* Fills the record from the kernel's figures. */
KXAPI void KXCALL GlobalMemoryStatus(MEMORYSTATUS* status) KX_NOEXCEPT;


/* ---- Kernel services: time, folders ------------------------------------------------------ */

typedef uint32_t DWORD;

/* Milliseconds since the system started; wraps at 32 bits. */
KXAPI DWORD KXCALL GetTickCount(void) KX_NOEXCEPT;
/* Writes the temporary folder with a trailing '/' ($TMPDIR when it names a folder, else /tmp/).
   Returns its length without the terminator, or the size needed (terminator included) when
   `size` is too small, in which case nothing is written; 0 on failure. */
KXAPI DWORD KXCALL GetTempPathA(DWORD size, char* buffer) KX_NOEXCEPT;
/* Makes `path` the process's current directory; nonzero on success. */
KXAPI BOOL KXCALL SetCurrentDirectoryA(const char* path) KX_NOEXCEPT;
/* The module handle of a library already loaded by that file name (named as for LoadLibraryA),
   or of the program itself for a null name; null when none is loaded. Our windows record no
   owner, so this also stands for the instance of a window. */
KXAPI HMODULE KXCALL GetModuleHandleA(const char* name) KX_NOEXCEPT;

/* ---- DirectDraw 7 and Direct3D 7 ---------------------------------------------------------- */

/* Our own values throughout; the field names and the few flags the libraries pass keep the names
   the libraries use. Every record is 32-bit little-endian fields in the order below. */
#ifndef KX_WIN_BASIC_TYPES
#define KX_WIN_BASIC_TYPES
typedef int32_t HRESULT;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef void* HANDLE;
typedef struct RECT { LONG left, top, right, bottom; } RECT;   /* right and bottom exclusive */
#endif

enum {
  DD_OK = 0,
  DDERR_GENERIC = (int32_t)0x88760001,
  DDERR_INVALIDPARAMS = (int32_t)0x88760002,
  DDERR_OUTOFMEMORY = (int32_t)0x88760003,
  DDERR_INVALIDRECT = (int32_t)0x88760004,
  DDERR_INVALIDPIXELFORMAT = (int32_t)0x88760005,
  DDERR_SURFACEBUSY = (int32_t)0x88760006,     /* locked, or asked to lock twice */
  DDERR_NOTLOCKED = (int32_t)0x88760007,
  DDERR_NOCOLORKEY = (int32_t)0x88760008,
  DDERR_UNSUPPORTED = (int32_t)0x88760009
};

/* DDPIXELFORMAT.dwFlags */
enum {
  DDPF_ALPHAPIXELS = 0x1, DDPF_RGB = 0x2, DDPF_FOURCC = 0x4,
  DDPF_LUMINANCE = 0x20000, DDPF_BUMPLUMINANCE = 0x40000, DDPF_BUMPDUDV = 0x80000
};
/* DDSURFACEDESC2.dwFlags: which fields are meaningful */
enum {
  DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8, DDSD_LPSURFACE = 0x800,
  DDSD_PIXELFORMAT = 0x1000, DDSD_CKSRCBLT = 0x10000, DDSD_TEXTURESTAGE = 0x100000
};
/* DDSCAPS2.dwCaps */
enum {
  DDSCAPS_PRIMARYSURFACE = 0x200, DDSCAPS_OFFSCREENPLAIN = 0x40, DDSCAPS_SYSTEMMEMORY = 0x800,
  DDSCAPS_TEXTURE = 0x1000, DDSCAPS_VIDEOMEMORY = 0x4000
};
enum { DDLOCK_WAIT = 0x1, DDLOCK_READONLY = 0x10 };
enum {
  DDBLT_ASYNC = 0x200, DDBLT_COLORFILL = 0x400, DDBLT_KEYSRC = 0x8000,
  DDBLT_KEYSRCOVERRIDE = 0x10000, DDBLT_WAIT = 0x1000000
};
enum { DDBLTFAST_NOCOLORKEY = 0x0, DDBLTFAST_SRCCOLORKEY = 0x1, DDBLTFAST_WAIT = 0x10 };
enum { DDCKEY_SRCBLT = 0x8 };
enum { DDENUMRET_CANCEL = 0, DDENUMRET_OK = 1 };

typedef struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;            /* native pixel values, inclusive range */
  DWORD dwColorSpaceHighValue;
} DDCOLORKEY;

typedef struct DDPIXELFORMAT {
  DWORD dwSize;                          /* 32 */
  DWORD dwFlags;                         /* DDPF_* */
  DWORD dwFourCC;                        /* 0 for RGB formats */
  DWORD dwRGBBitCount;                   /* 16, 24 or 32 */
  DWORD dwRBitMask, dwGBitMask, dwBBitMask;
  DWORD dwRGBAlphaBitMask;
} DDPIXELFORMAT;

typedef struct DDSCAPS2 { DWORD dwCaps, dwCaps2, dwCaps3, dwCaps4; } DDSCAPS2;

typedef struct DDSURFACEDESC2 {
  DWORD dwSize;                          /* 124 */
  DWORD dwFlags;                         /* DDSD_* */
  DWORD dwHeight;
  DWORD dwWidth;
  LONG lPitch;                           /* bytes per row, filled by Lock */
  DWORD dwReserved0[4];
  void* lpSurface;                       /* pixel (0,0) of the locked rectangle */
  DDCOLORKEY ddckCKDestOverlay, ddckCKDestBlt, ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;               /* with DDSD_CKSRCBLT at creation */
  DDPIXELFORMAT ddpfPixelFormat;         /* with DDSD_PIXELFORMAT at creation; filled by Lock */
  DDSCAPS2 ddsCaps;
  DWORD dwTextureStage;
} DDSURFACEDESC2;

typedef struct DDBLTFX {
  DWORD dwSize;                          /* 100 */
  DWORD dwFillColor;                     /* native value for DDBLT_COLORFILL */
  DDCOLORKEY ddckSrcColorkey;            /* for DDBLT_KEYSRCOVERRIDE */
  DDCOLORKEY ddckDestColorkey;
  DWORD dwReserved[19];
} DDBLTFX;

typedef HRESULT (__attribute__((stdcall)) *LPD3DENUMPIXELFORMATSCALLBACK)(DDPIXELFORMAT* format, void* context);

#ifdef __cplusplus
static_assert(sizeof(DDPIXELFORMAT) == 32 && sizeof(DDSURFACEDESC2) == 124 && sizeof(DDBLTFX) == 100,
              "record sizes the libraries rely on");

#define KX_DDMETHOD virtual __attribute__((stdcall))

/* A surface over system memory; pixels stay where they are for the surface's lifetime. */
struct IDirectDrawSurface7 {
  KX_DDMETHOD ULONG AddRef() noexcept = 0;
  KX_DDMETHOD ULONG Release() noexcept = 0;                                     /* count left */
  /* Fills lpSurface, lPitch, size and pixel format; rect null means the whole surface. */
  KX_DDMETHOD HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) noexcept = 0;
  KX_DDMETHOD HRESULT Unlock(RECT* rect) noexcept = 0;
  /* Colour fill (src null, DDBLT_COLORFILL) or copy, stretched when the rectangles differ in size;
     both surfaces must be unlocked and of the same pixel format. */
  KX_DDMETHOD HRESULT Blt(RECT* dstRect, IDirectDrawSurface7* src, RECT* srcRect, DWORD flags,
                          DDBLTFX* fx) noexcept = 0;
  /* Unstretched copy to (x, y); the whole rectangle must fit. */
  KX_DDMETHOD HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* src, RECT* srcRect, DWORD trans) noexcept = 0;
  /* DDCKEY_SRCBLT only; a null key removes it. */
  KX_DDMETHOD HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) noexcept = 0;
  KX_DDMETHOD HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) noexcept = 0;
  KX_DDMETHOD HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) noexcept = 0;
 protected:
  ~IDirectDrawSurface7() = default;
};

struct IDirectDraw7 {
  KX_DDMETHOD ULONG AddRef() noexcept = 0;
  KX_DDMETHOD ULONG Release() noexcept = 0;
  /* Needs DDSD_WIDTH and DDSD_HEIGHT; without DDSD_PIXELFORMAT the display format is used. */
  KX_DDMETHOD HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, void* outer) noexcept = 0;
  /* Width, height and pixel format of the display. */
  KX_DDMETHOD HRESULT GetDisplayMode(DDSURFACEDESC2* desc) noexcept = 0;
 protected:
  ~IDirectDraw7() = default;
};

struct IDirect3DDevice7 {
  KX_DDMETHOD ULONG AddRef() noexcept = 0;
  KX_DDMETHOD ULONG Release() noexcept = 0;
  /* Calls back once per configured texture format until the callback returns DDENUMRET_CANCEL. */
  KX_DDMETHOD HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) noexcept = 0;
 protected:
  ~IDirect3DDevice7() = default;
};
#undef KX_DDMETHOD
#else
/* The same objects seen from C: each starts with a pointer to its table of methods, in the order
   of the C++ declarations above, and every method takes the object as its first argument:
     surface->lpVtbl->Lock(surface, NULL, &desc, DDLOCK_WAIT, NULL) */
typedef struct IDirectDraw7 IDirectDraw7;
typedef struct IDirectDrawSurface7 IDirectDrawSurface7;
typedef struct IDirect3DDevice7 IDirect3DDevice7;

typedef struct IDirectDrawSurface7Vtbl {
  ULONG (KXCALL* AddRef)(IDirectDrawSurface7* self);
  ULONG (KXCALL* Release)(IDirectDrawSurface7* self);
  HRESULT (KXCALL* Lock)(IDirectDrawSurface7* self, RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event);
  HRESULT (KXCALL* Unlock)(IDirectDrawSurface7* self, RECT* rect);
  HRESULT (KXCALL* Blt)(IDirectDrawSurface7* self, RECT* dstRect, IDirectDrawSurface7* src, RECT* srcRect,
                        DWORD flags, DDBLTFX* fx);
  HRESULT (KXCALL* BltFast)(IDirectDrawSurface7* self, DWORD x, DWORD y, IDirectDrawSurface7* src, RECT* srcRect,
                            DWORD trans);
  HRESULT (KXCALL* SetColorKey)(IDirectDrawSurface7* self, DWORD flags, DDCOLORKEY* key);
  HRESULT (KXCALL* GetColorKey)(IDirectDrawSurface7* self, DWORD flags, DDCOLORKEY* key);
  HRESULT (KXCALL* GetSurfaceDesc)(IDirectDrawSurface7* self, DDSURFACEDESC2* desc);
} IDirectDrawSurface7Vtbl;
struct IDirectDrawSurface7 { const IDirectDrawSurface7Vtbl* lpVtbl; };

typedef struct IDirectDraw7Vtbl {
  ULONG (KXCALL* AddRef)(IDirectDraw7* self);
  ULONG (KXCALL* Release)(IDirectDraw7* self);
  HRESULT (KXCALL* CreateSurface)(IDirectDraw7* self, DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, void* outer);
  HRESULT (KXCALL* GetDisplayMode)(IDirectDraw7* self, DDSURFACEDESC2* desc);
} IDirectDraw7Vtbl;
struct IDirectDraw7 { const IDirectDraw7Vtbl* lpVtbl; };

typedef struct IDirect3DDevice7Vtbl {
  ULONG (KXCALL* AddRef)(IDirect3DDevice7* self);
  ULONG (KXCALL* Release)(IDirect3DDevice7* self);
  HRESULT (KXCALL* EnumTextureFormats)(IDirect3DDevice7* self, LPD3DENUMPIXELFORMATSCALLBACK callback, void* context);
} IDirect3DDevice7Vtbl;
struct IDirect3DDevice7 { const IDirect3DDevice7Vtbl* lpVtbl; };
#endif

/* Host side: a DirectDraw object whose display is width x height in pixel format code 1..5
   (5-6-5, 5-5-5, 24-bit with red first, 32-bit, 32-bit with alpha). Count 1; null on bad input. */
KXAPI IDirectDraw7* KXCALL KX_CreateDirectDraw(int width, int height, int format) KX_NOEXCEPT;
/* The DDPIXELFORMAT of a format code 1..5; 0 on success, -1 for another code. */
KXAPI int KXCALL KX_DDDescribeFormat(int format, DDPIXELFORMAT* out) KX_NOEXCEPT;
/* The format code 1..5 of a pixel format, 0 when it is none of the five. */
KXAPI int KXCALL KX_DDFormatCode(const DDPIXELFORMAT* format) KX_NOEXCEPT;
/* 1 while the surface is locked, 0 otherwise (and for null). */
KXAPI int KXCALL KX_DDSurfaceIsLocked(IDirectDrawSurface7* surface) KX_NOEXCEPT;
/* A Direct3D device listing a luminance and a 4-4-4-4 alpha format, then the display's format,
   then the other four. Count 1. */
KXAPI IDirect3DDevice7* KXCALL KX_CreateDirect3DDevice(IDirectDraw7* ddraw) KX_NOEXCEPT;
/* Replaces the device's texture formats with a copy of `count` records; 0, or -1 on bad input. */
KXAPI int KXCALL KX_D3DSetTextureFormats(IDirect3DDevice7* device, const DDPIXELFORMAT* formats, int count) KX_NOEXCEPT;

/* Fault injection and call counts for tests, process-wide. */
enum { KX_DD_CREATESURFACE = 0, KX_DD_LOCK = 1, KX_DD_UNLOCK = 2, KX_DD_BLT = 3, KX_DD_BLTFAST = 4, KX_DD_OPS = 5 };
/* The next `count` calls of that operation fail with DDERR_GENERIC and change nothing. */
KXAPI void KXCALL KX_DDFailNext(int op, int count) KX_NOEXCEPT;
/* Calls of that operation since the library was loaded, failed ones included. */
KXAPI int KXCALL KX_DDCallCount(int op) KX_NOEXCEPT;
/* Surfaces alive now, over every DirectDraw object. */
KXAPI int KXCALL KX_DDLiveSurfaces(void) KX_NOEXCEPT;


/* ---- DirectInput -------------------------------------------------------------------------- */

/* A mouse device. Our own values, the names the libraries use. */
enum {
  DI_OK = 0,
  DIERR_NOTACQUIRED = (int32_t)0x8007000C,     /* read before Acquire, or after Unacquire */
  DIERR_INPUTLOST = (int32_t)0x8007001E,       /* the device was taken away; Acquire again */
  DIERR_INVALIDPARAM = (int32_t)0x80070057,
  DIERR_GENERIC = (int32_t)0x80004005
};

/* One read: moves since the last read, wheel move, and 0x80 in each button byte held down. */
typedef struct DIMOUSESTATE {
  LONG lX, lY, lZ;
  uint8_t rgbButtons[4];
} DIMOUSESTATE;

#ifdef __cplusplus
static_assert(sizeof(DIMOUSESTATE) == 16, "the mouse state the libraries read");
#define KX_DIMETHOD virtual __attribute__((stdcall))
struct IDirectInputDevice7 {
  KX_DIMETHOD ULONG AddRef() noexcept = 0;
  KX_DIMETHOD ULONG Release() noexcept = 0;
  /* Starts delivering input; DI_OK, also when already acquired. */
  KX_DIMETHOD HRESULT Acquire() noexcept = 0;
  KX_DIMETHOD HRESULT Unacquire() noexcept = 0;
  /* size must be 16 (a DIMOUSESTATE); moves are handed out once. */
  KX_DIMETHOD HRESULT GetDeviceState(DWORD size, void* data) noexcept = 0;
 protected:
  ~IDirectInputDevice7() = default;
};
#undef KX_DIMETHOD
#else
/* From C, as the DirectDraw objects above. */
typedef struct IDirectInputDevice7 IDirectInputDevice7;
typedef struct IDirectInputDevice7Vtbl {
  ULONG (KXCALL* AddRef)(IDirectInputDevice7* self);
  ULONG (KXCALL* Release)(IDirectInputDevice7* self);
  HRESULT (KXCALL* Acquire)(IDirectInputDevice7* self);
  HRESULT (KXCALL* Unacquire)(IDirectInputDevice7* self);
  HRESULT (KXCALL* GetDeviceState)(IDirectInputDevice7* self, DWORD size, void* data);
} IDirectInputDevice7Vtbl;
struct IDirectInputDevice7 { const IDirectInputDevice7Vtbl* lpVtbl; };
#endif

/* Host and test side: a mouse device (count 1), fed with what the user does. Moves and wheel
   turns add up until the next read and are dropped while the device is not acquired. */
KXAPI IDirectInputDevice7* KXCALL KX_CreateMouseDevice(void) KX_NOEXCEPT;
KXAPI void KXCALL KX_DIMouseMove(IDirectInputDevice7* device, int dx, int dy) KX_NOEXCEPT;
KXAPI void KXCALL KX_DIMouseWheel(IDirectInputDevice7* device, int dz) KX_NOEXCEPT;
/* Button 0..3 down (non-zero) or up. */
KXAPI void KXCALL KX_DIMouseButton(IDirectInputDevice7* device, int button, int down) KX_NOEXCEPT;
/* Takes the device away: it is no longer acquired and reads fail with DIERR_INPUTLOST until the
   next Acquire. */
KXAPI void KXCALL KX_DIMouseLose(IDirectInputDevice7* device) KX_NOEXCEPT;
/* The next `count` reads fail with `result` and leave the input where it is. */
KXAPI void KXCALL KX_DIMouseFailNext(IDirectInputDevice7* device, HRESULT result, int count) KX_NOEXCEPT;
/* Acquire calls the device has seen. */
KXAPI int KXCALL KX_DIMouseAcquireCount(IDirectInputDevice7* device) KX_NOEXCEPT;


/* ---- Windows ------------------------------------------------------------------------------ */

/* A window handle names a window made by KX_CreateWindow; any other value is refused (0). */
typedef void* HWND;
typedef void* HINSTANCE;
typedef uint32_t UINT;
typedef struct POINT { LONG x, y; } POINT;

/* Our own 44-byte record; length must be 44 for Get and Set. */
typedef struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;                          /* SW_SHOWNORMAL */
  POINT ptMinPosition, ptMaxPosition;    /* -1, -1 */
  RECT rcNormalPosition;                 /* left, top, then left + width, top + height */
} WINDOWPLACEMENT;
#ifdef __cplusplus
static_assert(sizeof(WINDOWPLACEMENT) == 44 && offsetof(WINDOWPLACEMENT, rcNormalPosition) == 28,
              "window placement layout");
#endif

enum { SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4 };
enum { SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17 };
enum { GWL_HINSTANCE = -6 };
enum { SW_SHOWNORMAL = 1 };

/* Moves (unless SWP_NOMOVE) and sizes (unless SWP_NOSIZE) the window; insertAfter is ignored.
   Sizes below 1 become 1. Nonzero on success. */
KXAPI BOOL KXCALL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) KX_NOEXCEPT;
/* The window's placement: its position and size as rcNormalPosition. */
KXAPI BOOL KXCALL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement) KX_NOEXCEPT;
/* Moves and sizes the window to rcNormalPosition (right < left, bottom < top give size 1). */
KXAPI BOOL KXCALL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement) KX_NOEXCEPT;
/* SM_CXFULLSCREEN, SM_CYFULLSCREEN: the display's usable width and height; 0 for other codes. */
KXAPI int KXCALL GetSystemMetrics(int index) KX_NOEXCEPT;
/* Copies at most max - 1 characters of the title and a terminator; the count copied. */
KXAPI int KXCALL GetWindowTextA(HWND window, char* text, int max) KX_NOEXCEPT;
KXAPI BOOL KXCALL SetWindowTextA(HWND window, const char* text) KX_NOEXCEPT;
/* GWL_HINSTANCE: the program's module handle (every window belongs to the program); 0 otherwise. */
KXAPI LONG KXCALL GetWindowLongA(HWND window, int index) KX_NOEXCEPT;

/* Host and test side. A window is a model with a placement and a title; attached to an SDL
   window (an SDL_Window*, when the platform was built with SDL2) the calls act on that window
   and read it back, and the metrics are the display's usable size. */
KXAPI HWND KXCALL KX_CreateWindow(const char* title, int x, int y, int width, int height) KX_NOEXCEPT;
KXAPI void KXCALL KX_DestroyWindow(HWND window) KX_NOEXCEPT;
/* 1 when attached. What the program set before (title, placement) is applied to the SDL window;
   otherwise the model takes the SDL window's own. */
KXAPI int KXCALL KX_WindowAttachSDL(HWND window, void* sdlWindow) KX_NOEXCEPT;
/* Back to the model, keeping the last placement and title; before the SDL window goes. */
KXAPI void KXCALL KX_WindowDetach(HWND window) KX_NOEXCEPT;
/* The usable display size without SDL (1920 x 1080 until set). */
KXAPI void KXCALL KX_SetScreenMetrics(int width, int height) KX_NOEXCEPT;


#endif
