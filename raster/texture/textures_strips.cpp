// Unscaled textures and texture strips: one span per row through the pipeline, and raw texel
// rows and columns of the destination's pixel size.
#include <algorithm>
#include <climits>
#include <cstring>
#include "kx_qrix.h"
#include "texture/span_pipeline.h"

namespace {

using qrix::g_raster;

// One end of a strip: position along the strip and 16.16 texture coordinates.
struct StripEnd {
  int32_t pos, u, v;
};

// Pixels lo .. hi - 1 along a strip from a to b (either order) clipped to [c1, c2), each the raw
// texel at (u >> 16, v >> 16); at(p) is the destination address of position p.
template <class At>
void texture_strip(const SurfaceDesc* t, StripEnd a, StripEnd b, int32_t c1, int32_t c2, At at) {
  const int bpp = qrix::bytes_per_pixel(g_raster.dest.format);
  // A texture of smaller texels than the destination's would be read past its rows.
  if (!t || !t->pixels || t->width < 1 || t->height < 1 || bpp == 0 || qrix::bytes_per_pixel(t->type) < bpp) return;
  StripEnd s = a.pos >= b.pos ? b : a, e = a.pos >= b.pos ? a : b;
  if (s.pos > c2 || e.pos < c1) return;
  const int64_t w = int64_t(e.pos) - s.pos;
  if (w < 1) return;
  const int64_t umax = int64_t(t->width) * 65536 - 65536, vmax = int64_t(t->height) * 65536 - 65536;
  auto clamp = [](int32_t x, int64_t hi) { return int32_t(std::clamp<int64_t>(x, 0, std::min<int64_t>(hi, INT32_MAX))); };
  s.u = clamp(s.u, umax), e.u = clamp(e.u, umax), s.v = clamp(s.v, vmax), e.v = clamp(e.v, vmax);
  const int32_t du = int32_t((int64_t(e.u) - s.u) / w), dv = int32_t((int64_t(e.v) - s.v) / w);
  int32_t u = s.u, v = s.v, p = s.pos;
  if (p < c1) {
    u = int32_t(u + int64_t(du) * (int64_t(c1) - p));
    v = int32_t(v + int64_t(dv) * (int64_t(c1) - p));
    p = c1;
  }
  const int32_t end = std::min(e.pos, c2);
  const auto* px = static_cast<const uint8_t*>(t->pixels);
  for (; p < end; ++p, u += du, v += dv)
    std::memcpy(at(p), px + intptr_t(v >> 16) * t->pitch + intptr_t(u >> 16) * bpp, size_t(bpp));
}

}  // namespace

// The whole texture, unscaled, top-left corner at (x, y).
KXAPI void KXCALL QRIX_DrawTexture(SurfaceDesc* texture, int x, int y, TexelPipeline* record) noexcept {
  if (!texture || !record) return;
  const qrix::Viewport& vp = g_raster.vp;
  const int64_t right = int64_t(x) + texture->width, bottom = int64_t(y) + texture->height;
  if (!(y < vp.y2 && bottom >= vp.y1 && x < vp.x2 && right >= vp.x1)) return;
  const int32_t ys = std::max(y, vp.y1), ye = int32_t(std::min<int64_t>(bottom, vp.y2));
  const int32_t xs = std::max(x, vp.x1), xe = int32_t(std::min<int64_t>(right, vp.x2));
  if (xs >= xe || ys >= ye) return;
  qrix::texel::draw_texture_block(g_raster.dest, texture, xs, ys, xe - xs, ye - ys, xs - x, ys - y, record);
}

// Row y from (xa, ua, va) to (xb, ub, vb); raw texels, the texture in the destination's format.
KXAPI void KXCALL QRIX_HoriTextureStrip(SurfaceDesc* texture, int xa, int ua, int va, int xb, int ub, int vb,
                                        int y) noexcept {
  const qrix::Viewport& vp = g_raster.vp;
  if (y < vp.y1 || y >= vp.y2) return;
  const qrix::Buffer& d = g_raster.dest;
  const int bpp = qrix::bytes_per_pixel(d.format);
  texture_strip(texture, {xa, ua, va}, {xb, ub, vb}, vp.x1, vp.x2,
                [&](int32_t x) { return d.row(y) + intptr_t(x) * bpp; });
}

// Column x from (ya, ua, va) to (yb, ub, vb).
KXAPI void KXCALL QRIX_VertTextureStrip(SurfaceDesc* texture, int ya, int ua, int va, int yb, int ub, int vb,
                                        int x) noexcept {
  const qrix::Viewport& vp = g_raster.vp;
  if (x < vp.x1 || x >= vp.x2) return;
  const qrix::Buffer& d = g_raster.dest;
  const int bpp = qrix::bytes_per_pixel(d.format);
  texture_strip(texture, {ya, ua, va}, {yb, ub, vb}, vp.y1, vp.y2,
                [&](int32_t y) { return d.row(y) + intptr_t(x) * bpp; });
}
