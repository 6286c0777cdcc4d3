// Differential test of the writers: every writer, format and mode on random data against a
// one-pixel reference written straight from the draw-mode formulas, at every kernel level.
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <vector>
#include "core/state.h"
#include "core/writers.h"
#include "kernel_levels.h"
#include "kx_qrix.h"
#include "pixel_model.h"

namespace {


using model::layout;
using model::Layout;
inline uint32_t ref_load(int f, const uint8_t* p) { return model::load(f, p); }
inline void ref_store(int f, uint8_t* p, uint32_t v) { model::store(f, p, v); }
inline uint32_t ref_native(int f, uint32_t c) { return model::native(f, c); }

// One pixel: destination d combined with colour c by mode; modes as in the mode table.
uint32_t ref_apply(int f, int mode, uint32_t d, uint32_t c, int alpha) {
  const Layout L = layout(f);
  auto channels = [&](auto op) {
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
      const int mx = (1 << L.bits[i]) - 1;
      const int dc = int(d >> L.shift[i]) & mx, cc = int(c >> L.shift[i]) & mx;
      // The result of op is not masked, so each op has to stay within 0 to mx. Bits outside the
      // three channels come out as zero.
      out |= uint32_t(op(dc, cc, mx, L.bits[i])) << L.shift[i];
    }
    return out;
  };
  // The copy and bitwise modes work on the whole stored word, including bits that belong to no
  // colour channel.
  const uint32_t word = f <= 2 ? 0xFFFF : f == 3 ? 0xFFFFFF : 0xFFFFFFFF;
  switch (mode) {
    case 1: case 2: return c & word;
    // The floor matters when the colour is darker: dc = 10, cc = 9 and alpha = 1 give 9, where
    // truncation would leave 10.
    case 16: return channels([&](int dc, int cc, int, int) { return dc + int(std::floor((cc - dc) * alpha / 256.0)); });
    case 32:
      if (f == 1) return ((c >> 1) & 0x7BEF) + ((d >> 1) & 0x7BEF);
      if (f == 2) return ((c >> 1) & 0x3DEF) + ((d >> 1) & 0x3DEF);
      // Format 3 averages the full sum, so 1 and 1 give 1. The other formats halve each side first
      // and get 0.
      if (f == 3) return channels([](int dc, int cc, int, int) { return (dc + cc) / 2; });
      return ((c >> 1) & 0x7F7F7F) + ((d >> 1) & 0x7F7F7F);
    case 64: return channels([](int dc, int cc, int mx, int) { return std::min(dc + cc, mx); });
    case 128: return channels([](int dc, int cc, int, int) { return std::max(dc - cc, 0); });
    case 4096: return channels([](int dc, int cc, int, int) { return std::max(cc - dc, 0); });
    // The divisor is one more than the channel maximum, so full times full falls short of full: 31
    // * 31 / 32 gives 30.
    case 2048: return channels([](int dc, int cc, int, int b) { return int(std::floor(dc * cc / double(1 << b))); });
    case 256: return (d & c) & word;
    case 512: return (d | c) & word;
    case 1024: return (d ^ c) & word;
    default: return d;
  }
}

// The mode a writer really applies once the ink alpha has been looked at (0: nothing).
enum class W { Pixel, Strip, Spans };
// Only mode 16 depends on alpha. In 16-bit formats strips and spans have their own cut-offs: alpha
// 16 blends in a strip but draws nothing in a span, and 240 blends in a strip but copies in a
// span.
int effective_mode(int f, int mode, W w, int alpha) {
  if (mode != 16) return mode;
  const bool w16 = f <= 2;
  if (alpha == 0) return 0;
  if (w16 && w == W::Strip) return alpha == 255 ? 2 : alpha >= 15 ? 16 : 0;
  if (w16 && w == W::Spans) return alpha >= 240 ? 2 : alpha >= 17 ? 16 : 0;
  return alpha == 255 ? 2 : 16;
}

// The last three values have no case in ref_apply, so the writers must leave the canvas untouched
// for them.
const int kModes[] = {1, 2, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 0, 8, 3000};
// These values sit on both sides of the cut-offs in effective_mode, such as 14 and 15 for strips
// or 239 and 240 for spans.
const int kAlphas[] = {0, 1, 14, 15, 16, 17, 127, 128, 129, 239, 240, 254, 255};

struct Fixture : ::testing::TestWithParam<qrix::KernelLevel> {
  // The seed is fixed, and each test gets a fresh fixture, so a failure repeats with the same
  // data.
  std::mt19937 rng{1234};
  uint32_t colour() {
    // Half of the colours are all zeros or all ones, to reach the clamping limits often.
    switch (rng() % 4) {
      case 0: return 0;
      case 1: return 0xFFFFFFFF;
      default: return rng();
    }
  }
  void SetUp() override { SELECT_KERNEL_LEVEL_OR_SKIP(GetParam()); }
  // Kernel level and ink alpha are global to the library, so they are put back for whatever test
  // runs next.
  void TearDown() override { qrix::set_kernel_level(qrix::best_kernel_level()); QRIX_SetInkAlpha(255); }
};

constexpr int kWidth = 100, kRows = 3;

// Holds two copies of the same random bytes: the library draws into mem, the reference into ref,
// and the test compares them afterwards.
struct Canvas {
  int f, bpp, pitch, offset;
  std::vector<uint8_t> mem, ref;
  // packedWidth > 0: rows of that many pixels with no gap between them.
  Canvas(int f_, int offset_, std::mt19937& rng, int packedWidth = 0)
      : f(f_), bpp(layout(f_).bpp), pitch(packedWidth ? packedWidth * bpp : kWidth * bpp + 5), offset(offset_) {
    // The 64 spare bytes cover the start chosen in base, at most 31 plus the offset, and leave
    // guard bytes behind the last row.
    mem.resize(size_t(pitch) * kRows + 64);
    for (auto& b : mem) b = uint8_t(rng());
    ref = mem;
  }
  uint8_t* base(std::vector<uint8_t>& v) {
    // Rounds to a 16-byte boundary that lies 16 to 31 bytes into the vector, so there are guard
    // bytes before the first pixel; offset then misaligns the start on purpose.
    uintptr_t a = (uintptr_t(v.data()) + 31) & ~uintptr_t(15);
    return reinterpret_cast<uint8_t*>(a) + offset;
  }
  qrix::Buffer buffer() { return qrix::Buffer{base(mem), pitch, f}; }
  uint8_t* ref_pixel(int x, int y) { return base(ref) + y * pitch + x * bpp; }
  void ref_run(int y, int x, int n, uint32_t c, int mode, int alpha) {
    for (int i = 0; i < n; ++i) {
      uint8_t* p = ref_pixel(x + i, y);
      ref_store(f, p, ref_apply(f, mode, ref_load(f, p), c, alpha));
    }
  }
  // Compares the whole allocation, guard bytes and row gaps included, so a stray write outside the
  // run fails the test too.
  bool same() const { return mem == ref; }
};

// Expects f, mode, alpha, x, n and off as locals at the place of use.
#define DESCRIBE "format " << f << " mode " << mode << " alpha " << alpha << " x " << x << " n " << n << " offset " << off

TEST_P(Fixture, PixelAndStripWritersMatchFormulas) {
  for (int f = 1; f <= 5; ++f)
    for (int mode : kModes)
      for (int off = 0; off < 2; ++off)
        for (int n = 0; n <= 67; ++n)
          for (int x = 0; x < 16; ++x) {
            // Every third length takes a listed alpha, the rest a random one: n = 3 and x = 15
            // give index 16 % 13 = 3, which is alpha 15.
            const int alpha = n % 3 == 0 ? kAlphas[(n / 3 + x) % 13] : int(rng() % 256);
            QRIX_SetInkAlpha(alpha);
            const uint32_t c = colour();
            Canvas cv(f, off, rng);
            QRIX_SetBuffer(cv.buffer().pixels, cv.pitch, f);
            const int y = x % kRows;
            // The start column also picks the writer: even columns draw strips, 1, 5, 9 and 13
            // single pixels, and 3, 7, 11 and 15 dots.
            if (x % 2 == 0) {
              QRIX_DrawStrip(y, x, x + n, int(c), mode);
              cv.ref_run(y, x, n, c, effective_mode(f, mode, W::Strip, alpha), alpha);
            } else if (x % 4 == 1) {
              for (int i = 0; i < n; ++i) QRIX_DrawPixel(x + i, y, int(c), mode);
              cv.ref_run(y, x, n, c, effective_mode(f, mode, W::Pixel, alpha), alpha);
            } else {
              // The dots take RGB values and convert them first.
              QRIX_SetBufferViewPort(0, 0, kWidth, kRows);
              // The two dot functions alternate within one run, so both must give the same pixels
              // as the reference.
              for (int i = 0; i < n; ++i) (i % 2 ? QRIX_Dot : QRIX_FastDot)(x + i, y, int(c), mode);
              cv.ref_run(y, x, n, ref_native(f, c), effective_mode(f, mode, W::Pixel, alpha), alpha);
            }
            ASSERT_TRUE(cv.same()) << (x % 2 == 0 ? "strip " : x % 4 == 1 ? "pixel " : "dot ") << DESCRIBE;
          }
}

TEST_P(Fixture, FlatSpanListAndRectangleMatchFormulas) {
  for (int f = 1; f <= 5; ++f)
    for (int mode : kModes)
      for (int off = 0; off < 2; ++off)
        for (int n = 0; n <= 67; ++n)
          for (int x = 0; x < 16; ++x) {
            const int alpha = n % 3 == 0 ? kAlphas[(n / 3 + x) % 13] : int(rng() % 256);
            QRIX_SetInkAlpha(alpha);
            const uint32_t c = colour();
            Canvas cv(f, off, rng);
            // Three rows in a shuffled order, plus an empty and a reversed record.
            qrix::SpanRecord s[5] = {};
            const int ns[3] = {n, int(rng() % 68), 67 - n};
            const int ys[3] = {2, 0, 1};
            // Starts stay below 16 and widths at or below 67, so the spans end by column 82,
            // inside the 100-pixel row.
            for (int i = 0; i < 3; ++i) s[i].y = ys[i], s[i].xLeft = (x + i * 5) % 16, s[i].xRight = s[i].xLeft + ns[i];
            s[3] = {1, 10, 0, 0, 0, 10, 0, 0, 0};
            s[4] = {0, 20, 0, 0, 0, 12, 0, 0, 0};
            qrix::write_flat_spans(cv.buffer(), s, 5, c, mode);
            // Only the first three records reach the reference; the empty and the reversed one
            // must leave no trace.
            for (int i = 0; i < 3; ++i) cv.ref_run(s[i].y, s[i].xLeft, ns[i], c, effective_mode(f, mode, W::Spans, alpha), alpha);
            ASSERT_TRUE(cv.same()) << "spans " << DESCRIBE;

            Canvas rc(f, off, rng);
            const int h = 1 + int(rng() % kRows);
            qrix::fill_rect(rc.buffer(), x, 0, x + n, h, c);
            // The rectangle takes no mode or alpha, so its reference is the plain copy whatever
            // the loops have set.
            for (int y = 0; y < h; ++y) rc.ref_run(y, x, n, c, 2, 255);
            ASSERT_TRUE(rc.same()) << "rect " << DESCRIBE;
          }
}

// Packed rows: spans that continue each other and rectangles of whole rows become one long
// run (string stores for the solid fill).
TEST_P(Fixture, LongRunsOverPackedRowsMatchFormulas) {
  for (int width : {333, 700})
    for (int f = 1; f <= 5; ++f)
      for (int mode : kModes)
        for (int off = 0; off < 4; ++off) {
          // In this test n and x only feed the failure message.
          const int alpha = kAlphas[(width + mode + off) % 13], n = width, x = 0;
          QRIX_SetInkAlpha(alpha);
          const uint32_t c = colour();
          // Passing the width drops the gap, so the end of one row touches the start of the next.
          Canvas cv(f, off, rng, width);
          qrix::SpanRecord s[kRows] = {};
          for (int i = 0; i < kRows; ++i) s[i].y = i, s[i].xLeft = 0, s[i].xRight = width;
          s[2].xLeft = 1;  // the last row starts late: two runs
          qrix::write_flat_spans(cv.buffer(), s, kRows, c, mode);
          for (int i = 0; i < kRows; ++i) cv.ref_run(i, s[i].xLeft, width - s[i].xLeft, c, effective_mode(f, mode, W::Spans, alpha), alpha);
          ASSERT_TRUE(cv.same()) << "packed spans " << DESCRIBE;

          Canvas rc(f, off, rng, width);
          qrix::fill_rect(rc.buffer(), 0, 0, width, kRows, c);
          for (int y = 0; y < kRows; ++y) rc.ref_run(y, 0, width, c, 2, 255);
          ASSERT_TRUE(rc.same()) << "packed rect " << DESCRIBE;

          Canvas sc(f, off, rng, width);
          QRIX_SetBuffer(sc.buffer().pixels, sc.pitch, f);
          // The right end moves with off, giving strips of different lengths; the reference counts
          // pixels from column 3, hence the extra 3 taken off below.
          QRIX_DrawStrip(1, 3, width - off, int(c), mode);
          sc.ref_run(1, 3, width - off - 3, c, effective_mode(f, mode, W::Strip, alpha), alpha);
          ASSERT_TRUE(sc.same()) << "long strip " << DESCRIBE;
        }
}

TEST_P(Fixture, GouraudSpanListMatchesFormulas) {
  const int modes[] = {1, 2, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 0, 8};
  for (int f = 1; f <= 5; ++f)
    for (int mode : modes)
      for (int off = 0; off < 2; ++off)
        for (int n = 0; n <= 67; ++n)
          for (int x = 0; x < 16; ++x) {
            const int alpha = 128;
            Canvas cv(f, off, rng);
            qrix::SpanRecord s{};
            s.y = x % kRows, s.xLeft = x, s.xRight = x + n;
            s.colourLeft = int(colour() & 0xFFFFFF), s.colourRight = int(colour() & 0xFFFFFF);
            if (x == 3) s.colourRight = s.colourLeft;  // the equal-colour shortcut
            if (x == 5) s.colourRight = s.colourLeft ^ 0x070307;  // equal in 16-bit formats only
            qrix::write_gouraud_spans(cv.buffer(), &s, 1, mode);
            // The remaining modes, among them blending and the bitwise ones, must draw nothing for
            // Gouraud spans.
            const bool drawn = mode == 1 || mode == 2 || mode == 32 || mode == 64 || mode == 128 || mode == 2048 || mode == 4096;
            for (int k = 0; drawn && k < n; ++k) {
              int ch[3];
              for (int i = 0; i < 3; ++i) {
                const int l = (s.colourLeft >> (16 - 8 * i)) & 0xFF, r = (s.colourRight >> (16 - 8 * i)) & 0xFF;
                // Multiplying instead of shifting keeps falling ramps well defined, and the
                // division truncates toward zero. An empty span does not get here, so n is not
                // zero.
                ch[i] = (l * 65536 + k * (((r - l) * 65536) / n)) >> 16;
              }
              uint32_t c;
              if (f == 1) c = uint32_t(ch[0] >> 3) << 11 | uint32_t(ch[1] >> 2) << 5 | uint32_t(ch[2] >> 3);
              else if (f == 2) c = uint32_t(ch[0] >> 3) << 10 | uint32_t(ch[1] >> 3) << 5 | uint32_t(ch[2] >> 3);
              else c = uint32_t(ch[0]) << 16 | uint32_t(ch[1]) << 8 | uint32_t(ch[2]);
              // The colour changes with each pixel, so the reference is drawn in runs of one.
              cv.ref_run(s.y, x + k, 1, c, mode, alpha);
            }
            ASSERT_TRUE(cv.same()) << "gouraud " << DESCRIBE;
          }
}

// Runs over a source row (blits, texel output, glyphs): each pixel combined with the source
// pixel at its place, destination and source at every alignment; the source stays as it was.
TEST_P(Fixture, SourceRowRunsMatchFormulas) {
  for (int f = 1; f <= 5; ++f)
    for (int mode : kModes)
      for (int off = 0; off < 4; ++off)
        for (int n = 0; n <= 67; ++n) {
          const int alpha = n % 3 == 0 ? kAlphas[(n / 3 + off) % 13] : int(rng() % 256);
          const int x = n % 16, sx = (n + off) % 7;
          // The source offset also depends on n, so source and destination meet in many different
          // relative alignments.
          Canvas cv(f, off, rng), src(f, (off + n) % 4, rng);
          const qrix::RowRunFn run = qrix::resolve_row_run(f, mode, alpha);
          if (run) run(cv.buffer().row(1) + x * cv.bpp, src.buffer().row(2) + sx * src.bpp, n, alpha);
          // Row runs follow the single-pixel rule: in 16-bit formats, too, alpha 1 to 254 blends.
          const int m = effective_mode(f, mode, W::Pixel, alpha);
          // A null function stands for nothing to draw, including mode 16 at alpha 0, so callers
          // have to test the pointer before the call.
          EXPECT_EQ(run == nullptr, m == 0 || m == 8 || m == 3000) << DESCRIBE;
          for (int i = 0; i < n; ++i) {
            uint8_t* p = cv.ref_pixel(x + i, 1);
            // Source pixels are read from the source's reference copy, which the library does not
            // draw into.
            ref_store(f, p, ref_apply(f, m, ref_load(f, p), ref_load(f, src.ref_pixel(sx + i, 2)), alpha));
          }
          ASSERT_TRUE(cv.same()) << "row " << DESCRIBE << " source x " << sx;
          ASSERT_TRUE(src.same()) << "source written " << DESCRIBE;
        }
}

// Runs each test above once per entry of kAll; SetUp selects that level or skips the test.
INSTANTIATE_TEST_SUITE_P(Runs, Fixture, kernel_levels::kAll, kernel_levels::param_name);

}  // namespace
