// Writer dispatch: format x mode tables of runs, ink-alpha thresholds, the pixel, strip,
// rectangle and span-list writers, and their exports.
#include <tuple>
#include <utility>
#include "pixel.h"
#include "writers.h"
#include "gouraud_ramp.h"
#include "writers_fast.h"

namespace qrix {
namespace {

// The reference every fast run is held to: one pixel at a time, straight from the functors.
template <class F, class M> void run_generic(uint8_t* p, int n, uint32_t c, int a) {
  for (int i = 0; i < n; ++i, p += F::bpp) F::store(p, M::template apply<F>(F::load(p), c, a));
}
template <class F, class M> void row_generic(uint8_t* p, const uint8_t* s, int n, int a) {
  for (int i = 0; i < n; ++i, p += F::bpp, s += F::bpp) F::store(p, M::template apply<F>(F::load(p), F::load(s), a));
}

// The run of a pair at a level: the widest kernel the level has for it, else the narrower ones.
template <KernelLevel L, class F, class M> constexpr RunFn run_at() {
  if constexpr (L == KernelLevel::Avx512 && kWide<F, M>) return &avx512_run<F, M>;
  else if constexpr (L == KernelLevel::Avx2 && kWide<F, M>) return &avx2_run<F, M>;
  else if constexpr (L != KernelLevel::Generic && kSse2<F, M>) return &sse2_run<F, M>;
  else return &run_generic<F, M>;
}
template <KernelLevel L, class F, class M> constexpr RowRunFn row_at() {
  if constexpr (L == KernelLevel::Avx512 && kWide<F, M>) return &avx512_row<F, M>;
  else if constexpr (L == KernelLevel::Avx2 && kWide<F, M>) return &avx2_row<F, M>;
  else if constexpr (L != KernelLevel::Generic && kSse2<F, M>) return &sse2_row<F, M>;
  else return &row_generic<F, M>;
}

using Modes = std::tuple<ModeSolid, ModeInkAlpha, ModeHalf, ModeAdd, ModeSub, ModeAnd, ModeOr, ModeXor,
                         ModeMul, ModeRevSub>;
using Formats = std::tuple<Fmt565, Fmt555, FmtRGB24, FmtXRGB32, FmtARGB32>;

struct RunTable {
  RunFn fn[kx::kFormatLast + 1][kModeCount] = {};      // by format code, then mode index; row 0 stays empty
  RowRunFn row[kx::kFormatLast + 1][kModeCount] = {};  // the same over a source row
};

template <KernelLevel L, class F, size_t... M> constexpr void fill_row(RunTable& t, std::index_sequence<M...>) {
  static_assert(((std::tuple_element_t<M, Modes>::index == int(M)) && ...), "mode order");
  ((t.fn[F::code][M] = run_at<L, F, std::tuple_element_t<M, Modes>>()), ...);
  ((t.row[F::code][M] = row_at<L, F, std::tuple_element_t<M, Modes>>()), ...);
}
template <KernelLevel L, size_t... I> constexpr RunTable make_runs(std::index_sequence<I...>) {
  RunTable t;
  (fill_row<L, std::tuple_element_t<I, Formats>>(t, std::make_index_sequence<kModeCount>()), ...);
  return t;
}
constexpr RunTable kGenericRuns = make_runs<KernelLevel::Generic>(std::make_index_sequence<5>());
constexpr RunTable kSse2Runs = make_runs<KernelLevel::Sse2>(std::make_index_sequence<5>());
constexpr RunTable kAvx2Runs = make_runs<KernelLevel::Avx2>(std::make_index_sequence<5>());
constexpr RunTable kAvx512Runs = make_runs<KernelLevel::Avx512>(std::make_index_sequence<5>());

// The table of the level in use.
const RunTable& runs() {
  if (!g_raster.sse2) return kGenericRuns;
  return g_raster.wide == 2 ? kAvx512Runs : g_raster.wide == 1 ? kAvx2Runs : kSse2Runs;
}

template <class F, class M> void pixel_one(uint8_t* p, uint32_t c, int a) {
  F::store(p, M::template apply<F>(F::load(p), c, a));
}
template <class F, size_t... M> constexpr void fill_pixels(PixelTable& t, std::index_sequence<M...>) {
  ((t.fn[F::code][M] = &pixel_one<F, std::tuple_element_t<M, Modes>>), ...);
  t.bpp[F::code] = F::bpp;
}
template <size_t... I> constexpr PixelTable make_pixels(std::index_sequence<I...>) {
  PixelTable t{};
  (fill_pixels<std::tuple_element_t<I, Formats>>(t, std::make_index_sequence<kModeCount>()), ...);
  return t;
}

// Gouraud: the ramp from colourLeft, combined by the mode.
template <class F, class M> void gouraud_run(uint8_t* p, int n, const SpanRecord& s) {
  GouraudRamp g = GouraudRamp::between(uint32_t(s.colourLeft), uint32_t(s.colourRight), n);
  for (int k = 0; k < n; ++k, p += F::bpp, g.next()) F::store(p, M::template apply<F>(F::load(p), g.native<F>(), 0));
}

template <class F> constexpr void fill_gouraud(GouraudFn (&t)[kx::kFormatLast + 1][kModeCount]) {
  t[F::code][kSolid] = &gouraud_run<F, ModeSolid>;
  t[F::code][kHalf] = &gouraud_run<F, ModeHalf>;
  t[F::code][kAdd] = &gouraud_run<F, ModeAdd>;
  t[F::code][kSub] = &gouraud_run<F, ModeSub>;
  t[F::code][kMul] = &gouraud_run<F, ModeMul>;
  t[F::code][kRevSub] = &gouraud_run<F, ModeRevSub>;
}
struct GouraudTable {
  GouraudFn fn[kx::kFormatLast + 1][kModeCount] = {};
  constexpr explicit GouraudTable(bool fast) {
    fill_gouraud<Fmt565>(fn);
    fill_gouraud<Fmt555>(fn);
    fill_gouraud<FmtRGB24>(fn);
    fill_gouraud<FmtXRGB32>(fn);
    fill_gouraud<FmtARGB32>(fn);
    if (fast) {
      fn[FMT_565][kSolid] = &sse2_gouraud_solid16<Fmt565>;
      fn[FMT_555][kSolid] = &sse2_gouraud_solid16<Fmt555>;
      fn[FMT_XRGB32][kSolid] = fn[FMT_ARGB32][kSolid] = &sse2_gouraud_solid32;
    }
  }
};
constexpr GouraudTable kGouraudGeneric(false), kGouraudFast(true);


}  // namespace

constexpr PixelTable kPixelWriters = make_pixels(std::make_index_sequence<5>());

KernelLevel kernel_level() {
  return !g_raster.sse2 ? KernelLevel::Generic : KernelLevel(int(KernelLevel::Sse2) + g_raster.wide);
}

KernelLevel best_kernel_level() {
  return cpu_has_avx512bw() ? KernelLevel::Avx512 : cpu_has_avx2() ? KernelLevel::Avx2 : KernelLevel::Sse2;
}

bool set_kernel_level(KernelLevel level) {
  if (level == KernelLevel::Avx2 && !cpu_has_avx2()) return false;
  if (level == KernelLevel::Avx512 && !cpu_has_avx512bw()) return false;
  g_raster.sse2 = level != KernelLevel::Generic;
  g_raster.wide = uint8_t(level == KernelLevel::Avx512 ? 2 : level == KernelLevel::Avx2 ? 1 : 0);
  return true;
}

RunFn resolve_run(int format, int mode, Writer w, int alpha) {
  if (!kx::is_format(format)) return nullptr;
  int m = mode_index(mode);
  if (m < 0) return nullptr;
  if (m == kInkAlpha) {
    // Below a writer's lower threshold a blend would barely show and is skipped; at the top
    // it is stored solid. The 16-bit strip and span writers have wider bands.
    const bool w16 = bytes_per_pixel(format) == 2;
    int lo = 1, hi = 255;
    if (w16 && w == Writer::Strip) lo = 15;
    if (w16 && w == Writer::Spans) lo = 17, hi = 240;
    if (alpha < lo) return nullptr;
    if (alpha >= hi) m = kSolid;
  }
  return runs().fn[format][m];
}

RowRunFn resolve_row_run(int format, int mode, int alpha) {
  const int m = pixel_mode_index(format, mode, alpha);
  return m < 0 ? nullptr : runs().row[format][m];
}

uint32_t native_to_rgb(uint32_t n, int format) {
  return with_format(format, [n](auto f) { return decltype(f)::to_rgb(n); });
}

uint32_t read_pixel_rgb(const Buffer& b, int x, int y) {
  const uint8_t* p = b.row(y);
  return with_format(b.format, [p, x](auto f) {
    using F = decltype(f);
    return F::to_rgb(F::load(p + x * F::bpp));
  });
}

void draw_strip(const Buffer& b, int y, int x1, int x2, uint32_t native, int mode) {
  if (x2 <= x1) return;
  const RunFn run = resolve_run(b.format, mode, Writer::Strip, g_raster.inkAlpha);
  if (run) run(b.row(y) + x1 * bytes_per_pixel(b.format), x2 - x1, native, g_raster.inkAlpha);
}

void fill_rect(const Buffer& b, int x1, int y1, int x2, int y2, uint32_t native) {
  if (y1 >= y2 || x2 <= x1) return;
  const RunFn run = resolve_run(b.format, DM_SOLID, Writer::Spans, 255);
  if (!run) return;
  const int bpp = bytes_per_pixel(b.format), n = x2 - x1;
  uint8_t* p = b.row(y1) + x1 * bpp;
  if (int64_t(n) * bpp == b.pitch) {
    // Rows that touch form one run: fill it in one go, in pieces that fit an int.
    const int64_t piece = (INT32_MAX / 4) / n * n;
    for (int64_t total = int64_t(n) * (y2 - y1); total > 0;) {
      const int len = int(total < piece ? total : piece);
      run(p, len, native, 255);
      if ((total -= len) > 0) p += intptr_t(len) * bpp;
    }
    return;
  }
  for (int y = y1; y < y2; ++y, p += b.pitch) run(p, n, native, 255);
}

void write_flat_spans(const Buffer& b, const SpanRecord* spans, int count, uint32_t native, int mode) {
  const int alpha = g_raster.inkAlpha;
  const RunFn run = resolve_run(b.format, mode, Writer::Spans, alpha);
  if (!run || !spans) return;
  const int bpp = bytes_per_pixel(b.format);
  // Spans that continue each other in memory (full rows of a packed buffer) go as one run.
  uint8_t* start = nullptr;
  int64_t len = 0;
  for (int i = 0; i < count; ++i) {
    const SpanRecord& s = spans[i];
    if (s.xRight <= s.xLeft) continue;
    uint8_t* p = b.row(s.y) + s.xLeft * bpp;
    const int n = s.xRight - s.xLeft;
    if (start && p == start + len * bpp && len + n <= INT32_MAX / 4) {
      len += n;
      continue;
    }
    if (start) run(start, int(len), native, alpha);
    start = p, len = n;
  }
  if (start) run(start, int(len), native, alpha);
}

void write_gouraud_spans(const Buffer& b, const SpanRecord* spans, int count, int mode) {
  if (!kx::is_format(b.format) || !spans) return;
  const int m = mode_index(mode);
  if (m < 0) return;
  const GouraudFn run = (g_raster.sse2 ? kGouraudFast : kGouraudGeneric).fn[b.format][m];
  if (!run) return;
  const RunFn flat = runs().fn[b.format][m];
  const int bpp = bytes_per_pixel(b.format);
  for (int i = 0; i < count; ++i) {
    const SpanRecord& s = spans[i];
    if (s.xRight <= s.xLeft) continue;
    uint8_t* p = b.row(s.y) + s.xLeft * bpp;
    // Ends equal at the destination's precision: every pixel between is that colour too.
    const uint32_t l = rgb_to_native(uint32_t(s.colourLeft) & 0xFFFFFF, b.format);
    if (l == rgb_to_native(uint32_t(s.colourRight) & 0xFFFFFF, b.format)) flat(p, s.xRight - s.xLeft, l, 0);
    else run(p, s.xRight - s.xLeft, s);
  }
}

}  // namespace qrix

using namespace qrix;

// Sets the ink alpha, clamped to 0..255.
KXAPI int KXCALL QRIX_SetInkAlpha(int alpha) noexcept {
  g_raster.inkAlpha = alpha < 1 ? 0 : alpha > 255 ? 255 : alpha;
  return g_raster.inkAlpha;
}

// The ink alpha.
KXAPI int KXCALL QRIX_GetInkAlpha() noexcept { return g_raster.inkAlpha; }

// One destination pixel, native colour, draw mode.
KXAPI void KXCALL QRIX_DrawPixel(int x, int y, int nativeColour, int mode) noexcept {
  draw_pixel(g_raster.dest, x, y, uint32_t(nativeColour), mode);
}

// Pixels x1 .. x2 - 1 of row y, native colour, draw mode.
KXAPI void KXCALL QRIX_DrawStrip(int y, int x1, int x2, int nativeColour, int mode) noexcept {
  draw_strip(g_raster.dest, y, x1, x2, uint32_t(nativeColour), mode);
}
