// QRIX_Blit: clipping, the 5 x 5 copier table (one source trait and one destination trait per
// copier, one-pixel rows as the reference) and the mask rules.
#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>
#include "blit.h"
#include "core/pixel.h"
#include "core/writers.h"

namespace qrix {
namespace {

using Formats = std::tuple<Fmt565, Fmt555, FmtRGB24, FmtXRGB32, FmtARGB32>;

// A source pixel in the destination's native form: through the RGB value, which keeps the top
// bits of each channel (555 to 565 doubles green, 565 to 555 halves it, 32 to 24 drops the top).
template <class D, class S> inline uint32_t convert(uint32_t s) {
  if constexpr (D::code == S::code) return s;
  else return D::from_rgb(S::to_rgb(s));
}

template <class D, class S> void row_plain(uint8_t* d, const uint8_t* s, int n, uint32_t) {
  for (int i = 0; i < n; ++i, d += D::bpp, s += S::bpp) D::store(d, convert<D, S>(S::load(s)));
}
// Pixels equal to mask (in the source's native form) are skipped before converting.
template <class D, class S> void row_masked(uint8_t* d, const uint8_t* s, int n, uint32_t mask) {
  for (int i = 0; i < n; ++i, d += D::bpp, s += S::bpp) {
    const uint32_t v = S::load(s);
    if (v != mask) D::store(d, convert<D, S>(v));
  }
}

// Same-format rows without a mask: whole rows at once (a row overlapping itself, as when a
// buffer is its own source, moves as a whole).
template <int Bpp> void row_move(uint8_t* d, const uint8_t* s, int n, uint32_t) {
  const size_t bytes = size_t(n) * Bpp;
  if (d + bytes <= s || s + bytes <= d) std::memcpy(d, s, bytes);
  else std::memmove(d, s, bytes);
}

template <bool Masked> void row_over(uint8_t* d, const uint8_t* s, int n, uint32_t mask) {
  for (int i = 0; i < n; ++i, d += 4, s += 4) {
    const uint32_t v = FmtARGB32::load(s);
    if (Masked && v == mask) continue;
    FmtXRGB32::store(d, argb_over(FmtXRGB32::load(d), v));
  }
}

// Rows by destination code, then source code; row and column 0 stay empty, and so does the
// ARGB32 destination row except its same-format copy.
struct CopierTable {
  CopyRowFn plain[6][6] = {}, masked[6][6] = {};
};

template <class D, class S> constexpr void fill_pair(CopierTable& t) {
  if constexpr (D::code == FMT_ARGB32 && S::code != FMT_ARGB32) return;
  else if constexpr (D::code == S::code) {
    t.plain[D::code][S::code] = &row_move<D::bpp>;
    t.masked[D::code][S::code] = &row_masked<D, S>;
  } else {
    t.plain[D::code][S::code] = &row_plain<D, S>;
    t.masked[D::code][S::code] = &row_masked<D, S>;
  }
}
template <class D, size_t... S> constexpr void fill_dest(CopierTable& t, std::index_sequence<S...>) {
  (fill_pair<D, std::tuple_element_t<S, Formats>>(t), ...);
}
template <bool Fast, size_t... D> constexpr CopierTable make_table(std::index_sequence<D...>) {
  CopierTable t;
  (fill_dest<std::tuple_element_t<D, Formats>>(t, std::make_index_sequence<5>()), ...);
  if (Fast) {
    t.masked[FMT_565][FMT_565] = t.masked[FMT_555][FMT_555] = &sse2_copy_masked16;
    t.masked[FMT_XRGB32][FMT_XRGB32] = t.masked[FMT_ARGB32][FMT_ARGB32] = &sse2_copy_masked32;
    t.plain[FMT_XRGB32][FMT_565] = &sse2_16_to_32<6>;
    t.plain[FMT_XRGB32][FMT_555] = &sse2_16_to_32<5>;
    t.plain[FMT_565][FMT_XRGB32] = t.plain[FMT_565][FMT_ARGB32] = &sse2_32_to_16<6>;
    t.plain[FMT_555][FMT_XRGB32] = t.plain[FMT_555][FMT_ARGB32] = &sse2_32_to_16<5>;
    t.plain[FMT_XRGB32][FMT_RGB24] = &fast_24_to_32;
  }
  return t;
}
constexpr CopierTable kGenericCopiers = make_table<false>(std::make_index_sequence<5>());
constexpr CopierTable kFastCopiers = make_table<true>(std::make_index_sequence<5>());

// maskColour as a raw source pixel of a converting copier: 16-bit by the RGBForBuffer rule,
// 24-bit and XRGB32 its low 24 bits, ARGB32 the whole word.
inline uint32_t source_mask(uint32_t c, int srcFormat) {
  return with_format(srcFormat, [c](auto f) {
    using F = decltype(f);
    return F::keepsAlpha ? c : F::from_rgb(c & 0xFFFFFF);
  });
}

// Whether two rectangles of `rows` rows of `bytes` bytes overlap anywhere in memory (a buffer
// blitted onto itself).
bool shares_memory(const uint8_t* d, intptr_t dpitch, const uint8_t* s, intptr_t spitch, int bytes, int rows) {
  auto span = [&](const uint8_t* p, intptr_t pitch) {
    const uintptr_t a = uintptr_t(p), b = uintptr_t(p + pitch * (rows - 1));
    return std::make_pair(std::min(a, b), std::max(a, b) + uintptr_t(bytes));
  };
  const auto [d1, d2] = span(d, dpitch);
  const auto [s1, s2] = span(s, spitch);
  return d1 < s2 && s1 < d2;
}

}  // namespace

namespace {
// The clipping steps in T: int64_t holds every sum of any arguments, int32_t those of arguments
// within +-2^28.
template <class T>
bool clip_in(T x1, T y1, T x2, T y2, T x, T y, const Viewport& vp, BlitRect& out) {
  const T w = x2 - x1, h = y2 - y1;
  if (x > vp.x2 || y > vp.y2 || x + w < vp.x1 || y + h < vp.y1) return false;
  if (x + w > vp.x2) x2 -= x + w - vp.x2;
  if (x < vp.x1) x1 += vp.x1 - x, x = vp.x1;
  if (y + h > vp.y2) y2 -= y + h - vp.y2;
  if (y < vp.y1) y1 += vp.y1 - y, y = vp.y1;
  if (x2 - x1 < 1 || y2 <= y1) return false;
  out = BlitRect{int32_t(x1), int32_t(y1), int32_t(x), int32_t(y), int32_t(x2 - x1), int32_t(y2 - y1)};
  return true;
}
inline bool small(int32_t v) { return uint32_t(v + (1 << 28)) < (1u << 29); }
}  // namespace

bool clip_blit(int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, int32_t dx, int32_t dy, const Viewport& vp,
               BlitRect& out) {
  if (small(sx1) && small(sy1) && small(sx2) && small(sy2) && small(dx) && small(dy) && small(vp.x1) &&
      small(vp.y1) && small(vp.x2) && small(vp.y2))
    return clip_in<int32_t>(sx1, sy1, sx2, sy2, dx, dy, vp, out);
  return clip_in<int64_t>(sx1, sy1, sx2, sy2, dx, dy, vp, out);
}

Copier copier_for(int dstFormat, int srcFormat, uint32_t maskColour, int32_t maskFlags, bool fast) {
  if (!kx::is_format(dstFormat) || !kx::is_format(srcFormat)) return {};
  const CopierTable& t = fast ? kFastCopiers : kGenericCopiers;
  const bool masked = maskFlags & 1;
  if (dstFormat == srcFormat) {
    if (maskFlags & ~1) return {};
    // Same format: maskColour in the destination's native form, 32-bit as the whole word.
    return masked ? Copier{t.masked[dstFormat][srcFormat], rgb_to_native(maskColour, dstFormat)}
                  : Copier{t.plain[dstFormat][srcFormat], 0, fast};
  }
  if (dstFormat == FMT_XRGB32 && srcFormat == FMT_ARGB32) {
    if (maskFlags == 0) return Copier{&row_move<4>, 0};
    if (masked) return Copier{&row_over<true>, maskColour};
    return Copier{fast ? &sse2_argb_over_xrgb : &row_over<false>, 0};
  }
  return masked ? Copier{t.masked[dstFormat][srcFormat], source_mask(maskColour, srcFormat)}
                : Copier{t.plain[dstFormat][srcFormat], 0};
}

void copy_rect(const Buffer& dst, const Buffer& src, const BlitRect& r, const Copier& c) {
  if (!c.row) return;
  const int db = bytes_per_pixel(dst.format), sb = bytes_per_pixel(src.format);
  uint8_t* d = dst.row(r.dy) + intptr_t(r.dx) * db;
  const uint8_t* s = src.row(r.sy) + intptr_t(r.sx) * sb;
  if (c.move && !shares_memory(d, dst.pitch, s, src.pitch, r.w * db, r.h)) {
    sse2_move_rect(d, dst.pitch, s, src.pitch, r.w * db, r.h);
    return;
  }
  for (int y = 0; y < r.h; ++y, d += dst.pitch, s += src.pitch) c.row(d, s, r.w, c.mask);
}

}  // namespace qrix

using namespace qrix;

// Copies source corners (sx1, sy1) .. (sx2, sy2) to (dx, dy), clipped to the viewport,
// converting formats and skipping maskColour when bit 0 of maskFlags is set.
KXAPI int KXCALL QRIX_Blit(int sx1, int sy1, int sx2, int sy2, int dx, int dy, int maskColour,
                           int maskFlags) noexcept {
  // The usual tile: a plain copy within one format, wholly inside the viewport, moved whole
  // without the clipping steps or the copier table (what they would choose, with the same result).
  // Differences are taken unsigned once the order is known, so no sum can overflow.
  const Buffer &dst = g_raster.dest, &src = g_raster.src;
  const Viewport& vp = g_raster.vp;
  if (maskFlags == 0 && dst.format == src.format && g_raster.sse2 && sx1 < sx2 && sy1 < sy2 && dx >= vp.x1 &&
      dy >= vp.y1 && dx < vp.x2 && dy < vp.y2 && dst.pitch > 0 && src.pitch > 0 && kx::is_format(dst.format)) {
    const uint32_t w = uint32_t(sx2) - uint32_t(sx1), h = uint32_t(sy2) - uint32_t(sy1);
    if (w <= uint32_t(vp.x2) - uint32_t(dx) && h <= uint32_t(vp.y2) - uint32_t(dy) && w < (1u << 16) && h < (1u << 16)) {
      const int bpp = bytes_per_pixel(dst.format), bytes = int(w) * bpp;
      uint8_t* d = dst.row(dy) + intptr_t(dx) * bpp;
      const uint8_t* s = src.row(sy1) + intptr_t(sx1) * bpp;
      const uint8_t *d_end = d + intptr_t(h - 1) * dst.pitch + bytes, *s_end = s + intptr_t(h - 1) * src.pitch + bytes;
      if (d_end <= s || s_end <= d) {
        sse2_move_rect(d, dst.pitch, s, src.pitch, bytes, int(h));
        return 0;
      }
    }
  }
  BlitRect r;
  if (!clip_blit(sx1, sy1, sx2, sy2, dx, dy, g_raster.vp, r)) return 0;
  const Copier c = copier_for(g_raster.dest.format, g_raster.src.format, uint32_t(maskColour), maskFlags,
                              g_raster.sse2);
  copy_rect(g_raster.dest, g_raster.src, r, c);
  return 0;
}
