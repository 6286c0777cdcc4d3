// Library state: bindings, viewport, descriptors, initialisation tables, conversions, debug
// table, MMX flag and cycle counters; draw-mode edge cases through the pixel writer.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "core/state.h"
#include "core/writers.h"
#include "kx_qrix.h"

namespace {

using qrix::g_raster;

// The corners arrive in reverse, (100, 50) before (10, 5), and each axis is sorted on its own, so
// x becomes 10 to 100 and y 5 to 50. The setter has to keep two copies in step, g_raster.vp and
// the viewport inside destDesc, which is why fields of both are read back.
TEST(CoreState, ViewportIsSortedAndReturnsSmallerX) {
  EXPECT_EQ(QRIX_SetBufferViewPort(100, 50, 10, 5), 10);
  EXPECT_EQ(g_raster.vp.x1, 10);
  EXPECT_EQ(g_raster.vp.y1, 5);
  EXPECT_EQ(g_raster.vp.x2, 100);
  EXPECT_EQ(g_raster.vp.y2, 50);
  EXPECT_EQ(g_raster.destDesc.vpX1, 10);
  EXPECT_EQ(g_raster.destDesc.vpY2, 50);
}

TEST(CoreState, SetBufferFillsBindingAndDescriptor) {
  // The array only lends an address. Nothing is drawn through it, so the negative pitch of -16 can
  // be checked as a stored value, and it yields pitchShift 0 because only positive powers of two
  // get a shift.
  int mem[4];
  EXPECT_EQ(QRIX_SetBuffer(mem, -16, 5), mem);
  EXPECT_EQ(g_raster.dest.pixels, reinterpret_cast<uint8_t*>(mem));
  EXPECT_EQ(g_raster.dest.pitch, -16);
  EXPECT_EQ(g_raster.destDesc.type, 5);
  EXPECT_EQ(g_raster.destDesc.pixels, mem);
  EXPECT_EQ(g_raster.destDesc.pitchShift, 0);
  // The source binding takes a null pointer and the unknown format 77 as they come; the setter
  // hands back the pointer it was given.
  EXPECT_EQ(QRIX_SetSrcBuffer(nullptr, 0, 77), nullptr);
  EXPECT_EQ(g_raster.src.format, 77);
  EXPECT_EQ(QRIX_SetSrcBlendBuffer(mem, 8, 1), mem);
  EXPECT_EQ(g_raster.blend.pitch, 8);
}

// The test is looser than drawing: an image that merely touches an edge counts as inside. With x =
// 320 it starts on the far edge and still gives 1, and with x = -8 and width 8 it ends at 0 and
// gives 1. One pixel further out, 321 or -9, gives 0. The y axis follows the same rule with 240.
TEST(CoreState, ImageInViewPortUsesLooseFarEdges) {
  QRIX_SetBufferViewPort(0, 0, 320, 240);
  struct { int x, y, w, h, want; } cases[] = {
      {320, 0, 8, 8, 1}, {321, 0, 8, 8, 0}, {-8, 0, 8, 8, 1}, {-9, 0, 8, 8, 0},
      {0, 240, 8, 8, 1}, {0, 241, 8, 8, 0}, {0, -8, 8, 8, 1}, {0, -9, 8, 8, 0},
  };
  for (auto c : cases) EXPECT_EQ(QRIX_ImageInViewPort(c.x, c.y, c.w, c.h), c.want) << c.x << "," << c.y;
}

TEST(CoreState, SurfaceDescriptors) {
  // The pixel pointer is one of the eleven 32-bit fields, so this compiles only where pointers
  // take four bytes.
  static_assert(sizeof(SurfaceDesc) == 44, "eleven 32-bit fields");
  static_assert(offsetof(SurfaceDesc, maskColour) == 24 && offsetof(SurfaceDesc, vpY2) == 40, "field order");
  int px;
  // A positive power of two up to 1 << 23 yields its exponent, as 1024 gives 10. Other pitches
  // give 0: 640, -1024 and the too large 1 << 24. Pitch 1 gives 0 as well, its true exponent, so a
  // shift of 0 alone does not tell the two cases apart.
  struct { int pitch, shift; } pitches[] = {{1024, 10}, {640, 0}, {1, 0}, {2, 1}, {1 << 23, 23}, {1 << 24, 0}, {-1024, 0}};
  for (auto p : pitches) {
    SurfaceDesc* d = QRIX_AllocSurfaceDesc(5, &px, p.pitch, 256, 128);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->pitchShift, p.shift) << p.pitch;
    EXPECT_EQ(d->maskColour, 0);
    EXPECT_EQ(d->vpX1, 0);
    EXPECT_EQ(d->vpY1, 0);
    EXPECT_EQ(d->vpX2, 256);
    EXPECT_EQ(d->vpY2, 128);
    EXPECT_EQ(QRIX_GetSurfaceDescType(d), 5);
    // The corners are passed far one first to show that this setter sorts them too. It returns the
    // descriptor it was given, or null for null as checked after the loop.
    EXPECT_EQ(QRIX_SetSurfaceDescVP(d, 30, 40, 10, 20), d);
    EXPECT_EQ(d->vpX1, 10);
    EXPECT_EQ(d->vpY1, 20);
    EXPECT_EQ(d->vpX2, 30);
    EXPECT_EQ(d->vpY2, 40);
    EXPECT_EQ(QRIX_SetSurfaceDescMaskColour(d, int(0xFF00FF00)), d);
    EXPECT_EQ(uint32_t(d->maskColour), 0xFF00FF00u);
    EXPECT_EQ(QRIX_FreeSurfaceDesc(d), 1);
  }
  EXPECT_EQ(QRIX_GetSurfaceDescType(nullptr), 0);
  EXPECT_EQ(QRIX_SetSurfaceDescVP(nullptr, 1, 2, 3, 4), nullptr);
  EXPECT_EQ(QRIX_SetSurfaceDescMaskColour(nullptr, 1), nullptr);
}

TEST(CoreState, ImageDescriptorsOwnTheirPixels) {
  // One bad argument per call: pitch 0, width 0, then a negative height. Each is refused with null
  // instead of an empty image.
  EXPECT_EQ(qrix::create_image_desc(4, 0, 10, 10), nullptr);
  EXPECT_EQ(qrix::create_image_desc(4, 40, 0, 10), nullptr);
  EXPECT_EQ(qrix::create_image_desc(4, 40, 10, -1), nullptr);
  SurfaceDesc* d = qrix::create_image_desc(4, 40, 10, 10);
  ASSERT_NE(d, nullptr);
  // Ten rows of 40 bytes make 400, so index 399 is the last byte of the block. Reading 0 there
  // shows that the allocation reaches that far and is cleared to its end.
  EXPECT_EQ(static_cast<uint8_t*>(d->pixels)[399], 0);
  EXPECT_EQ(qrix::destroy_image_desc(d), 1);
  EXPECT_EQ(qrix::destroy_image_desc(nullptr), 0);
}

TEST(CoreState, InitBuildsQuarterCircleAndReaderTables) {
  EXPECT_EQ(QRIX_Init_Lib(), 1);
  const int32_t* t = g_raster.quarterCircle;
  // Entry i - 1 holds the truncated root of 16384 squared minus i squared. For i = 1 that is just
  // under 16384, hence 16383; for i = 16384 the radicand is 0.
  EXPECT_EQ(t[0], 16383);
  EXPECT_EQ(t[16383], 0);
  // Exact truncated roots, checked independently in 64-bit integers.
  for (int i = 1; i <= 16384; i += 97) {
    const int64_t v = t[i - 1], r2 = 16384LL * 16384 - int64_t(i) * i;
    // These two inequalities pin v as the whole-number root without calling a floating-point
    // square root, whose rounding could hide an error of one.
    EXPECT_TRUE(v * v <= r2 && (v + 1) * (v + 1) > r2) << i;
  }
  EXPECT_EQ(QRIX_GetMMXState(), CPU_CheckMMX());
  // Formats run from 1 to 5, yet entries 0 and 6 on either side must also be filled, so a lookup
  // just outside the range still finds a function.
  for (int f = 0; f <= 6; ++f) EXPECT_NE(g_raster.readers[f], nullptr) << f;
}

TEST(CoreState, RgbNativeConversions) {
  using qrix::native_to_rgb;
  using qrix::rgb_to_native;
  EXPECT_EQ(rgb_to_native(0x00FFFFFF, 1), 0xFFFFu);
  EXPECT_EQ(rgb_to_native(0x00FFFFFF, 2), 0x7FFFu);
  EXPECT_EQ(rgb_to_native(0x00FFFFFF, 3), 0xFFFFFFu);
  // The 24-bit format drops the top byte, while formats 4 and 5 pass all 32 bits through.
  EXPECT_EQ(rgb_to_native(0x12345678, 3), 0x345678u);
  EXPECT_EQ(rgb_to_native(0x12345678, 4), 0x12345678u);
  EXPECT_EQ(rgb_to_native(0x12345678, 5), 0x12345678u);
  EXPECT_EQ(rgb_to_native(0x00F80000, 1), 0xF800u);
  // Format 1 gives green six bits: 0xFC >> 2 is 63, and 63 << 5 is 0x07E0. Format 2 gives it five,
  // so 0xF8 >> 3 is 31 and lands at 0x03E0.
  EXPECT_EQ(rgb_to_native(0x0000FC00, 1), 0x07E0u);
  EXPECT_EQ(rgb_to_native(0x0000F800, 2), 0x03E0u);
  // Widening only shifts the bits back up and leaves the low ones 0: 31 << 3 is 0xF8 and 63 << 2
  // is 0xFC. White therefore does not return as 0xFFFFFF.
  EXPECT_EQ(native_to_rgb(0xFFFF, 1), 0x00F8FCF8u);
  EXPECT_EQ(native_to_rgb(0xFFFF, 2), 0x00F8F8F8u);  // bit 15 is not a channel
  EXPECT_EQ(native_to_rgb(0xAB123456, 5), 0xAB123456u);
  EXPECT_EQ(native_to_rgb(1, 9), 0u);
}

TEST(CoreState, DebugTableAndCycleSlotsStayInBounds) {
  EXPECT_EQ(QRIX_SetDebug(3, 77), 77);
  EXPECT_EQ(QRIX_GetDebug(3), 77);
  EXPECT_EQ(QRIX_SetDebug(255, -5), -5);
  EXPECT_EQ(QRIX_GetDebug(255), -5);
  // Ink alpha acts as a witness here: the refused indices below must leave this unrelated setting
  // as it was.
  const int before = g_raster.inkAlpha;
  // A setter with a bad index still echoes the value, so its result does not tell whether anything
  // was stored. Only the getter, which answers 0, shows the refusal.
  EXPECT_EQ(QRIX_SetDebug(256, 9), 9);
  EXPECT_EQ(QRIX_SetDebug(-1, 9), 9);
  EXPECT_EQ(QRIX_GetDebug(256), 0);
  EXPECT_EQ(QRIX_GetDebug(-1), 0);
  EXPECT_EQ(QRIX_StartCC(0), 1);
  EXPECT_GE(uint32_t(QRIX_GetCCTP(0)), 0u);
  EXPECT_EQ(QRIX_StartCC(qrix::kCycleSlots), 1);
  EXPECT_EQ(QRIX_StartCC(-1), 1);
  EXPECT_EQ(QRIX_GetCCTP(qrix::kCycleSlots), 0);
  EXPECT_EQ(g_raster.inkAlpha, before);
}

TEST(CoreState, MmxFlag) {
  if (!CPU_CheckMMX()) {
    EXPECT_EQ(QRIX_SetMMXState(1), 0);
    return;
  }
  // Only bit 0 of the argument counts: 3 switches the flag on and 2 switches it off. The setter
  // returns the resulting state, and on a processor without MMX that stays 0 whatever is asked.
  EXPECT_EQ(QRIX_SetMMXState(3), 1);
  EXPECT_EQ(QRIX_GetMMXState(), 1);
  EXPECT_EQ(QRIX_SetMMXState(2), 0);
  EXPECT_EQ(QRIX_GetMMXState(), 0);
}

TEST(CoreState, InkAlphaIsClamped) {
  struct { int in, stored; } cases[] = {{-7, 0}, {0, 0}, {1, 1}, {128, 128}, {255, 255}, {256, 255}, {100000, 255}};
  for (auto c : cases) {
    EXPECT_EQ(QRIX_SetInkAlpha(c.in), c.stored);
    EXPECT_EQ(QRIX_GetInkAlpha(), c.stored);
  }
  // The library state is shared by all tests in the process, so full ink is put back for those
  // that follow.
  QRIX_SetInkAlpha(255);
}

TEST(CoreState, SpanScratchGrowsAndKeepsCapacity) {
  qrix::SpanRecord* a = qrix::get_span_scratch(10);
  ASSERT_NE(a, nullptr);
  // The capacity is read, not assumed to be 10, because earlier drawing may already have grown the
  // buffer. A request up to that size must return the same block; a larger one grows it to exactly
  // the requested count.
  const int cap = g_raster.spans.capacity;
  EXPECT_GE(cap, 10);
  EXPECT_EQ(qrix::get_span_scratch(cap), a);
  EXPECT_EQ(qrix::get_span_scratch(1), a);
  ASSERT_NE(qrix::get_span_scratch(cap + 100), nullptr);
  EXPECT_EQ(g_raster.spans.capacity, cap + 100);
}

// One pixel through QRIX_DrawPixel, or a run through the strip and span-list writers.
struct ModeCase {
  // Only mode 16 reads alpha; rows with other modes pass 0. The pixel values are in the native
  // layout of the row's format, not in RGB.
  int format, mode, alpha;
  uint32_t dest, colour, want;
  const char* what;
};

// Puts one pixel into a small buffer, draws over it with the chosen writer (0 pixel, 1 strip, 2
// span list) and returns the native value found afterwards. If after is given, it receives the
// byte right behind the pixel, so a caller can detect a write that is too wide.
uint32_t draw_one(int f, int mode, int alpha, uint32_t dest, uint32_t colour, int writer, uint8_t* after = nullptr) {
  uint8_t mem[16] = {};
  for (int i = 0; i < 16; ++i) mem[i] = uint8_t(0xA0 + i);
  const int bpp = qrix::bytes_per_pixel(f);
  // Format 3 stores its highest byte first, so 0x102030 lies in memory as 10 20 30; the other
  // formats are little-endian. The loop that reads the pixel back must mirror this order.
  for (int i = 0; i < bpp; ++i) mem[4 + i] = uint8_t(f == 3 ? dest >> (16 - 8 * i) : dest >> (8 * i));
  QRIX_SetBuffer(mem + 4, 0, f);
  QRIX_SetInkAlpha(alpha);
  if (writer == 0) QRIX_DrawPixel(0, 0, int(colour), mode);
  if (writer == 1) QRIX_DrawStrip(0, 0, 1, int(colour), mode);
  if (writer == 2) {
    qrix::SpanRecord s{0, 0, 0, 0, 0, 1, 0, 0, 0};
    qrix::write_flat_spans(g_raster.dest, &s, 1, colour, mode);
  }
  QRIX_SetInkAlpha(255);
  if (after) *after = mem[4 + bpp];
  uint32_t v = 0;
  for (int i = 0; i < bpp; ++i) v = f == 3 ? v << 8 | mem[4 + i] : v | uint32_t(mem[4 + i]) << (8 * i);
  return v;
}

TEST(CoreModes, EdgeCasesInEveryWriter) {
  // The ink rows for 16-bit formats use alpha 128 because small and large values are treated
  // differently by each writer there. Blending floors: for a 5-bit channel going from 31 to 0, -31
  // * 128 >> 8 is -16, which leaves 15, and green goes from 63 to 31, so the pixel is 0x7BEF.
  const ModeCase cases[] = {
      {1, 16, 128, 0x0000, 0xFFFF, 0x7BEF, "ink alpha rounds down towards black"},
      {1, 16, 128, 0xFFFF, 0x0000, 0x7BEF, "ink alpha floors the negative difference too"},
      {4, 16, 128, 0xFF000000, 0x00FFFFFF, 0x007F7F7F, "ink alpha clears the top byte"},
      {4, 16, 1, 0x000000FF, 0x00000000, 0x000000FE, "smallest alpha still moves down by one"},
      {2, 16, 128, 0x8000, 0x7FFF, 0x3DEF, "5-5-5 blend writes bit 15 as 0"},
      {3, 32, 0, 0x030303, 0x010101, 0x020202, "24-bit half rounds the odd sum up"},
      {4, 32, 0, 0x030303, 0x010101, 0x010101, "32-bit half halves each first"},
      {1, 32, 0, 0x0821, 0x0821, 0x0000, "16-bit half of two odd channels"},
      {1, 64, 0, 0xF800, 0x0800, 0xF800, "add saturates red only"},
      {1, 64, 0, 0x07E0, 0x0020, 0x07E0, "add saturates green without carrying into red"},
      {2, 64, 0, 0x7FFF, 0x0421, 0x7FFF, "5-5-5 add saturates all three"},
      {4, 64, 0, 0x80FF8001, 0x12018001, 0x00FFFF02, "32-bit add per byte, top byte 0"},
      {1, 128, 0, 0x0801, 0x1002, 0x0000, "subtract clamps at 0"},
      {4, 4096, 0, 0x00102030, 0x00201010, 0x00100000, "reverse subtract"},
      {1, 2048, 0, 0xFFFF, 0xFFFF, 0xF7DE, "multiply: 31 x 31 gives 30"},
      {4, 2048, 0, 0xFF808080, 0x00FFFFFF, 0x007F7F7F, "multiply white: 255 x 128 gives 127, top byte 0"},
      {5, 256, 0, 0xF0F0F0F0, 0x3C3C3C3C, 0x30303030, "AND keeps all 32 bits"},
      {5, 1024, 0, 0xFF00FF00, 0xFFFFFFFF, 0x00FF00FF, "XOR on the top byte too"},
      {2, 512, 0, 0x0001, 0x8000, 0x8001, "OR may set bit 15"},
      {5, 2, 0, 0x00000000, 0x80123456, 0x80123456, "solid stores the top byte"},
      {4, 8, 0, 0x11223344, 0xFFFFFFFF, 0x11223344, "mode 8 is undefined"},
      {1, 3000, 0, 0x1234, 0xFFFF, 0x1234, "mode 3000 is undefined"},
      {4, 16, 0, 0x11223344, 0xFFFFFFFF, 0x11223344, "ink alpha 0 draws nothing"},
  };
  for (const auto& c : cases)
    for (int w = 0; w < 3; ++w)
      EXPECT_EQ(draw_one(c.format, c.mode, c.alpha, c.dest, c.colour, w), c.want) << c.what << " writer " << w;
}

TEST(CoreModes, Xor24TouchesExactlyThreeBytes) {
  uint8_t after = 0;
  EXPECT_EQ(draw_one(3, 1024, 0, 0x102030, 0xFFFFFF, 0, &after), 0xEFDFCFu);
  // The filler is 0xA0 plus the index and the pixel fills indices 4 to 6, so the untouched
  // neighbour at 7 must read 0xA7.
  EXPECT_EQ(after, 0xA7);
}

TEST(CoreModes, InkAlphaThresholdsPerWriter) {
  // From white towards black: a blend leaves something between, solid gives black.
  struct { int alpha, pixel, strip, spans; } rows[] = {  // 0 nothing, 1 blend, 2 solid
      {1, 1, 0, 0}, {14, 1, 0, 0}, {15, 1, 1, 0}, {16, 1, 1, 0}, {17, 1, 1, 1},
      {239, 1, 1, 1}, {240, 1, 1, 2}, {250, 1, 1, 2}, {255, 2, 2, 2}, {0, 0, 0, 0},
  };
  // Black over white makes the three outcomes distinguishable. Even alpha 1 shows up, since
  // flooring moves a channel from 31 to 30.
  auto kind16 = [](uint32_t v) { return v == 0xFFFF ? 0 : v == 0 ? 2 : 1; };
  auto kind32 = [](uint32_t v) { return v == 0xFFFFFF ? 0 : v == 0 ? 2 : 1; };
  for (auto r : rows) {
    EXPECT_EQ(kind16(draw_one(1, 16, r.alpha, 0xFFFF, 0, 0)), r.pixel) << "pixel " << r.alpha;
    EXPECT_EQ(kind16(draw_one(1, 16, r.alpha, 0xFFFF, 0, 1)), r.strip) << "strip " << r.alpha;
    EXPECT_EQ(kind16(draw_one(1, 16, r.alpha, 0xFFFF, 0, 2)), r.spans) << "spans " << r.alpha;
    // White in 5-5-5 is 0x7FFF, so an untouched pixel is mapped to 0xFFFF before the 16-bit
    // classifier sees it.
    const uint32_t v555 = draw_one(2, 16, r.alpha, 0x7FFF, 0, 2);
    EXPECT_EQ(kind16(v555 == 0x7FFF ? 0xFFFF : v555), r.spans) << "5-5-5 spans " << r.alpha;
  }
  // 24-bit and 32-bit: only 0 and 255 are special, in every writer.
  for (int alpha : {0, 1, 14, 16, 17, 240, 254, 255})
    for (int f : {3, 4, 5})
      for (int w = 0; w < 3; ++w)
        EXPECT_EQ(kind32(draw_one(f, 16, alpha, 0xFFFFFF, 0, w)), alpha == 0 ? 0 : alpha == 255 ? 2 : 1)
            << "format " << f << " writer " << w << " alpha " << alpha;
}

}  // namespace
