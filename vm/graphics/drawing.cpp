// The drawing commands: viewport tests, the lock-draw-unlock pattern, the hardware box fill.
#include "draw_flags.h"
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>
#include "kx_platform.h"
#include "line_clip.h"
#include "numeric.h"
#include "raster_entries.h"
#include "surface_records.h"

using namespace kx::graphics;

namespace {

bool inside(const Viewport& vp, int x, int y) { return x >= vp.x1 && x < vp.x2 && y >= vp.y1 && y < vp.y2; }

bool drawable_type(const SurfaceRef& s) {
  const int t = s.type->type;
  return t == KX_SURFACE_DDRAW || t == KX_SURFACE_FX || t == KX_SURFACE_TEXTURE;
}

int dot_mode(int mode) { return kx::draw_mode(mode, DM_SOLID_1); }

// The full tail of a command: lock if needed, point the rasteriser at the pixels, draw, unlock
// what was locked here. A lock that fails draws nothing: the LockBuffer then holds no pixels the
// rasteriser could safely write.
template <class Draw> [[gnu::noinline]] auto bind_and_draw(const SurfaceRef& s, Draw draw) noexcept -> decltype(draw()) {
  const bool lockedHere = !s.lock->locked;
  if (lockedHere && !lock_surface(s)) return decltype(draw())();
  bind_destination(s.lock->pixels, s.lock->pitch, s.lock->format);
  if constexpr (std::is_void_v<decltype(draw())>) {
    draw();
    if (lockedHere) unlock_surface(s);
  } else {
    auto result = draw();
    if (lockedHere) unlock_surface(s);
    return result;
  }
}

// A surface the program holds locked that is the rasteriser's destination already needs nothing
// more before the draw: the draw is then the command's last call and compiles to a jump into the
// rasteriser.
inline bool ready(const SurfaceRef& s) noexcept { return locked_and_bound(*s.lock); }

// Every command ends here.
template <class Draw> inline auto on_target(const SurfaceRef& s, Draw draw) noexcept -> decltype(draw()) {
  if (ready(s)) return draw();
  return bind_and_draw(s, draw);
}

// Hardware colour fill of a DirectDraw surface in the colour the rasteriser would draw; a locked surface is unlocked first and stays so.
void hardware_fill(const SurfaceRef& s, int x1, int y1, int x2, int y2, int colour) noexcept {
  if (s.lock->locked && !unlock_surface(s)) return;
  IDirectDrawSurface7* gfx = gfx_surface(s);
  if (!gfx) return;
  RECT r{x1, y1, x2, y2};
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  fx.dwFillColor = dd_native(s.lock->format, colour);  // the fill takes a pixel value, not RGB
  gfx->Blt(&r, nullptr, nullptr, DDBLT_WAIT | DDBLT_COLORFILL | DDBLT_ASYNC, &fx);
}

}  // namespace

KXAPI void KXCALL KX_Box(int x1, int y1, int x2, int y2, int colour, int mode) noexcept {
  const SurfaceRef* s = current_surface();
  if (!s) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const Viewport& vp = *s->viewport;
  if (x2 < vp.x1 || x1 >= vp.x2 || y2 < vp.y1 || y1 >= vp.y2) return;
  x1 = std::max(x1, vp.x1);
  x2 = std::min(x2, vp.x2);
  y1 = std::max(y1, vp.y1);
  y2 = std::min(y2, vp.y2);
  const int type = s->type->type;
  if ((type == KX_SURFACE_DDRAW || type == KX_SURFACE_TEXTURE) && mode == 2) {
    hardware_fill(*s, x1, y1, x2, y2, colour);
    return;
  }
  if (!drawable_type(*s) || !raster.SetBuffer || !raster.Box) return;
  on_target(*s, [=] { raster.Box(x1, y1, x2, y2, colour, mode); });
}

KXAPI void KXCALL KX_Cls(int colour) noexcept {
  const SurfaceRef* s = current_surface();
  if (!s) return;
  const Viewport vp = *s->viewport;
  KX_Box(vp.x1, vp.y1, vp.x2, vp.y2, colour, 2);
}

// KX_Dot when the surface must be locked or bound first; the same arguments as the command, so
// that both ways out of KX_Dot are jumps.
[[gnu::noinline]] static void KXCALL dot_full(int x, int y, int colour, int mode) noexcept {
  const SurfaceRef* s = current_surface();
  if (!s || !inside(*s->viewport, x, y) || !raster.SetBuffer || !raster.FastDot) return;
  bind_and_draw(*s, [=] { raster.FastDot(x, y, colour, dot_mode(mode)); });
}

// The tightest pixel loops of programs come here: the ready case is kept to the checks.
KXAPI void KXCALL KX_Dot(int x, int y, int colour, int mode) noexcept {
  const SurfaceRef* s = checked_current();
  if (!s) return dot_full(x, y, colour, mode);
  if (!inside(*s->viewport, x, y)) return;
  const auto dot = raster.FastDot;
  if (dot && ready(*s)) return dot(x, y, colour, dot_mode(mode));
  return dot_full(x, y, colour, mode);
}

KXAPI void KXCALL KX_Dot2(int x, int y, int colour, int mode) noexcept {
  const SurfaceRef* s = current_surface();
  if (!s || !inside(*s->viewport, x, y) || !raster.FastDot) return;
  raster.FastDot(x, y, colour, dot_mode(mode));
}

KXAPI void KXCALL KX_FastDot_SetCurrentBuffer(void) noexcept {
  const SurfaceRef* s = current_surface();
  if (!s || !s->lock->locked || !raster.SetBuffer) return;
  bind_destination(s->lock->pixels, s->lock->pitch, s->lock->format);
}

KXAPI void KXCALL KX_FastDot(int x, int y, int colour, int mode) noexcept {
  if (raster.FastDot) raster.FastDot(x, y, colour, mode);
}

KXAPI int KXCALL KX_Point(int x, int y) noexcept {
  const SurfaceRef* s = current_surface();
  if (!s || !inside(*s->viewport, x, y) || !drawable_type(*s) || !raster.SetBuffer || !raster.Point) return 0;
  return on_target(*s, [=] { return raster.Point(x, y); });
}

KXAPI int KXCALL KX_FastPoint(int x, int y) noexcept { return raster.FastPoint ? raster.FastPoint(x, y) : 0; }

KXAPI int KXCALL KX_PixelRunLength(int x, int y, int dx, int dy, int colour) noexcept {
  const SurfaceRef* s = current_surface();
  if (!s || !inside(*s->viewport, x, y) || !drawable_type(*s) || !raster.SetBuffer || !raster.PixelRunLength) return 0;
  return on_target(*s, [=] { return raster.PixelRunLength(x, y, dx, dy, colour); });
}

KXAPI void KXCALL KX_ShadeBox(int x1, int y1, int x2, int y2, int c1, int c2, int c3, int c4, int mode,
                              int) noexcept {
  const SurfaceRef* s = current_surface();
  if (!s) return;
  const Viewport& vp = *s->viewport;
  if (x2 < vp.x1 || x1 >= vp.x2 || y2 < vp.y1 || y1 >= vp.y2) return;
  if (!drawable_type(*s) || !raster.SetBuffer || !raster.ShadeBox) return;
  on_target(*s, [=] { raster.ShadeBox(x1, y1, x2, y2, c1, c2, c3, c4, mode); });
}

// Circles and ellipses: nothing when the bounding box lies beyond an edge of the viewport.
template <class Entry, class... Args>
static void draw_round(int x, int y, int rx, int ry, Entry* entry, Args... args) noexcept {
  const SurfaceRef* s = current_surface();
  if (!s) return;
  const Viewport& vp = *s->viewport;
  if (kx::wrap_add(x, rx) < vp.x1 || kx::wrap_sub(x, rx) >= vp.x2 || kx::wrap_add(y, ry) < vp.y1 ||
      kx::wrap_sub(y, ry) >= vp.y2)
    return;
  if (!drawable_type(*s) || !raster.SetBuffer || !entry) return;
  on_target(*s, [=] { entry(args...); });
}

KXAPI void KXCALL KX_Circle(int x, int y, int r, int colour, int fill) noexcept {
  draw_round(x, y, r, r, raster.Circle, x, y, r, colour, fill);
}

KXAPI void KXCALL KX_Ellipse(int x, int y, int rx, int ry, int colour, int fill) noexcept {
  draw_round(x, y, rx, ry, raster.Ellipse, x, y, rx, ry, colour, fill);
}

// KX_Line in full: clipping, and the lock and binding when the surface is not ready.
[[gnu::noinline]] static void KXCALL line_full(float x1, float y1, float x2, float y2, int colour, int mode) noexcept {
  const SurfaceRef* s = current_surface();
  if (!s) return;
  const ClippedLine line = line_inside(*s->viewport, x1, y1, x2, y2) ? ClippedLine{true, x1, y1, x2, y2}
                                                                     : clip_line(*s->viewport, x1, y1, x2, y2);
  if (!line.draw || !drawable_type(*s) || !raster.SetBuffer || !raster.WriteLine) return;
  bind_and_draw(*s, [=] {
    raster.WriteLine(kx::float_to_int(line.x1), kx::float_to_int(line.y1), kx::float_to_int(line.x2),
                     kx::float_to_int(line.y2), colour, mode);
  });
}

// A line wholly inside the viewport of a ready surface goes straight to the rasteriser.
KXAPI void KXCALL KX_Line(float x1, float y1, float x2, float y2, int colour, int mode) noexcept {
  const SurfaceRef* s = checked_current();
  const auto line = raster.WriteLine;
  if (s && line && drawable_type(*s) && line_inside(*s->viewport, x1, y1, x2, y2) && ready(*s))
    return line(kx::float_to_int(x1), kx::float_to_int(y1), kx::float_to_int(x2), kx::float_to_int(y2), colour, mode);
  return line_full(x1, y1, x2, y2, colour, mode);
}

KXAPI void KXCALL KX_DrawShape(int rows, int ignored, int colour, int mode) noexcept {
  const SurfaceRef* s = current_surface();
  if (!s || !drawable_type(*s) || !raster.SetBuffer) return;
  on_target(*s, [=] {
    if (raster.DrawShape) raster.DrawShape(reinterpret_cast<int32_t*>(rows), ignored, colour, mode);
  });
}
