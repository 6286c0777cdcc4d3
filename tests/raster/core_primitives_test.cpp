// Primitives: dots and reads, run lengths, peek and poke, boxes, circles, ellipses and lines.
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>
#include "core/state.h"
#include "kx_qrix.h"

namespace {

using qrix::g_raster;
using Points = std::set<std::pair<int, int>>;

// A destination of w x h pixels with the viewport over all of it; background 0.
struct Canvas {
  int w, h, f, bpp, pitch;
  std::vector<uint8_t> mem;
  Canvas(int w_, int h_, int f_ = 4) : w(w_), h(h_), f(f_), bpp(qrix::bytes_per_pixel(f_)), pitch(w_ * bpp + 4) {
    mem.assign(size_t(pitch) * h, 0);
    QRIX_Init_Lib();
    QRIX_SetBuffer(mem.data(), pitch, f);
    QRIX_SetBufferViewPort(0, 0, w, h);
    QRIX_SetInkAlpha(255);
  }
  uint32_t at(int x, int y) const {
    const uint8_t* p = mem.data() + y * pitch + x * bpp;
    uint32_t v = 0;
    for (int i = 0; i < bpp; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
  }
  void set(int x, int y, uint32_t v) {
    uint8_t* p = mem.data() + y * pitch + x * bpp;
    for (int i = 0; i < bpp; ++i) p[i] = uint8_t(v >> (8 * i));
  }
  Points drawn() const {
    Points s;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (at(x, y)) s.insert({x, y});
    return s;
  }
  // Leftmost and one-past-rightmost drawn x of row y, or {0, 0} when the row is empty.
  std::pair<int, int> extent(int y) const {
    int l = -1, r = -1;
    for (int x = 0; x < w; ++x)
      if (at(x, y)) { if (l < 0) l = x; r = x + 1; }
    return l < 0 ? std::pair{0, 0} : std::pair{l, r};
  }
};

Points rect(int x1, int y1, int x2, int y2) {  // inclusive
  Points s;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) s.insert({x, y});
  return s;
}

TEST(CorePoints, DotClipsToViewport) {
  Canvas c(320, 240);
  QRIX_Dot(320, 10, 0xFFFFFF, 1);
  QRIX_Dot(-1, 10, 0xFFFFFF, 1);
  QRIX_Dot(5, 240, 0xFFFFFF, 1);
  EXPECT_TRUE(c.drawn().empty());
  QRIX_Dot(319, 239, 0x123456, 1);
  EXPECT_EQ(c.drawn(), (Points{{319, 239}}));
  EXPECT_EQ(c.at(319, 239), 0x123456u);
  QRIX_SetBufferViewPort(5, 5, 5, 50);  // empty viewport
  QRIX_Dot(5, 10, 0xFFFFFF, 1);
  EXPECT_EQ(c.drawn().size(), 1u);
  QRIX_FastDot(0, 0, 0xABCDEF, 2);
  EXPECT_EQ(c.at(0, 0), 0xABCDEFu);
}

TEST(CorePoints, ReadsOfFormat3AgreeEverywhere) {
  Canvas c(8, 4, 3);
  uint8_t* p = c.mem.data() + 2 * c.pitch + 5 * 3;
  p[0] = 128, p[1] = 64, p[2] = 192;
  EXPECT_EQ(QRIX_FastPoint(5, 2), 0x8040C0);
  EXPECT_EQ(QRIX_FastPoint_JT(5, 2), 0x8040C0);
  EXPECT_EQ(QRIX_Point(5, 2), 0x8040C0);
  EXPECT_EQ(QRIX_Point(8, 2), 0);
  SurfaceDesc* d = QRIX_AllocSurfaceDesc(3, c.mem.data(), c.pitch, 8, 4);
  int out[3] = {-1, -1, -1};
  QRIX_PeekPixelStrip(d, 4, 6, 2, out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0x8040C0);
  EXPECT_EQ(out[2], -1);
  EXPECT_EQ(QRIX_PeekSurface(d, 5, 2), 0x8040C0);
  QRIX_FreeSurfaceDesc(d);
}

TEST(CorePoints, ReadBackPerFormat) {
  struct { int f; uint32_t stored, rgb; } cases[] = {
      {1, 0xFFFF, 0x00F8FCF8}, {2, 0xFFFF, 0x00F8F8F8}, {4, 0xAB123456, 0xAB123456}, {5, 0xAB123456, 0xAB123456},
  };
  for (auto k : cases) {
    Canvas c(4, 4, k.f);
    c.set(1, 1, k.stored);
    EXPECT_EQ(uint32_t(QRIX_Point(1, 1)), k.rgb) << k.f;
    EXPECT_EQ(uint32_t(QRIX_FastPoint_JT(1, 1)), k.rgb) << k.f;
  }
  Canvas bad(4, 4, 4);
  QRIX_SetBuffer(bad.mem.data(), bad.pitch, 9);
  EXPECT_EQ(QRIX_Point(1, 1), 0);
  EXPECT_EQ(QRIX_FastPoint_JT(1, 1), 0);
  // The reader table also has codes 0 (5-6-5) and 6 (32-bit), which the plain reads refuse.
  bad.set(1, 1, 0xAB12FFFF);
  QRIX_SetBuffer(bad.mem.data(), bad.pitch, 0);
  EXPECT_EQ(uint32_t(QRIX_FastPoint_JT(2, 1)), 0x00F8FCF8u);  // 16-bit pixel 2: the low half of 0xAB12FFFF
  EXPECT_EQ(QRIX_FastPoint(2, 1), 0);
  QRIX_SetBuffer(bad.mem.data(), bad.pitch, 6);
  EXPECT_EQ(uint32_t(QRIX_FastPoint_JT(1, 1)), 0xAB12FFFFu);
  EXPECT_EQ(QRIX_FastPoint(1, 1), 0);
}

TEST(CorePoints, PokeRespectsDescriptorViewport) {
  struct { int f; uint32_t colour, stored; } cases[] = {
      {1, 0x00FFFFFF, 0xFFFF}, {2, 0x00FFFFFF, 0x7FFF}, {3, 0x00804020, 0x204080}, {5, 0x80FF0000, 0x80FF0000},
  };
  for (auto k : cases) {
    Canvas c(8, 8, k.f);
    SurfaceDesc* d = QRIX_AllocSurfaceDesc(k.f, c.mem.data(), c.pitch, 8, 8);
    QRIX_SetSurfaceDescVP(d, 2, 2, 6, 6);
    QRIX_PokeSurface(d, 6, 3, int(k.colour));
    QRIX_PokeSurface(d, 1, 3, int(k.colour));
    EXPECT_TRUE(c.drawn().empty()) << k.f;
    EXPECT_EQ(QRIX_PeekSurface(d, 6, 3), 0);
    QRIX_PokeSurface(d, 5, 5, int(k.colour));
    EXPECT_EQ(c.at(5, 5), k.stored) << k.f;  // format 3 as raw bytes R, G, B from the low end
    QRIX_PokeSurfaceNC(d, 7, 7, int(k.colour));
    EXPECT_EQ(c.at(7, 7), k.stored) << k.f;
    QRIX_FreeSurfaceDesc(d);
  }
  QRIX_PokeSurface(nullptr, 0, 0, 1);
  QRIX_PeekPixelStrip(nullptr, 0, 4, 0, nullptr);
}

TEST(CorePoints, PixelRunLength) {
  Canvas c(10, 4, 1);
  for (int x = 5; x < 10; ++x) c.set(x, 1, 0xFFFF);
  EXPECT_EQ(QRIX_PixelRunLength(5, 1, 0, 0, 0xFFFFFF), 0);
  EXPECT_EQ(QRIX_PixelRunLength(4, 1, 1, 0, 0xFFFFFF), 0);
  EXPECT_EQ(QRIX_PixelRunLength(5, 1, 1, 0, 0xFFFFFF), 5);  // reduced to 5-6-5, stops at the edge
  EXPECT_EQ(QRIX_PixelRunLength(9, 1, -1, 0, 0xFFFFFF), 5);
  EXPECT_EQ(QRIX_PixelRunLength(9, 1, -2, 0, 0xF8FCF8), 3);
  EXPECT_EQ(QRIX_PixelRunLength(10, 1, -1, 0, 0xFFFFFF), 0);  // starts outside
  EXPECT_EQ(QRIX_PixelRunLength(0, 0, 1, 1, 0), 4);           // diagonal (0,0) .. (3,3), then outside
  Canvas a(4, 1, 5);
  a.set(0, 0, 0x80FFFFFF), a.set(1, 0, 0x80FFFFFF), a.set(2, 0, 0xFFFFFFFF);
  EXPECT_EQ(QRIX_PixelRunLength(0, 0, 1, 0, int(0x80FFFFFF)), 2);  // format 5 compares alpha
  Canvas x(4, 1, 4);
  x.set(0, 0, 0x80FFFFFF), x.set(1, 0, 0x00FFFFFF);
  EXPECT_EQ(QRIX_PixelRunLength(0, 0, 1, 0, int(0x12FFFFFF)), 2);  // format 4 ignores it
}

TEST(CoreBoxes, FilledAndOutlined) {
  Canvas c(40, 40);
  QRIX_Box(10, 10, 20, 20, 0xFFFFFF, 2);
  EXPECT_EQ(c.drawn(), rect(10, 10, 19, 19));
  Canvas d(40, 40);
  QRIX_Box(20, 20, 10, 10, 0xFFFFFF, 2 | 64);  // span path, reversed corners
  EXPECT_EQ(d.drawn(), rect(10, 10, 19, 19));
  Points outline;
  for (int i = 10; i <= 20; ++i) outline.insert({i, 10}), outline.insert({i, 20}), outline.insert({10, i}), outline.insert({20, i});
  for (int flags : {1, 3, 1 | 32, 1 | 1024}) {
    Canvas e(40, 40);
    QRIX_Box(20, 20, 10, 10, 0xFFFFFF, flags);
    EXPECT_EQ(e.drawn(), outline) << flags;
  }
  Canvas three(40, 40);
  QRIX_Box(5, 5, 9, 7, 0xFFFFFF, 1);  // three rows: no side pixels on the middle row
  EXPECT_EQ(three.drawn().count({5, 6}), 0u);
  EXPECT_EQ(three.drawn().size(), 10u);
  Canvas thin(40, 40);
  QRIX_Box(5, 5, 5, 9, 0xFFFFFF, 1);  // one column: no top or bottom edge
  EXPECT_EQ(thin.drawn(), rect(5, 6, 5, 8));
  Canvas none(40, 40);
  QRIX_Box(5, 5, 9, 9, 0xFFFFFF, 4 | 32);
  QRIX_Box(40, 5, 49, 9, 0xFFFFFF, 2);
  EXPECT_TRUE(none.drawn().empty());
}

TEST(CoreBoxes, ClippedEdges) {
  Canvas c(40, 40);
  QRIX_SetBufferViewPort(10, 10, 30, 30);
  QRIX_Box(0, 0, 35, 35, 0xFFFFFF, 2);
  EXPECT_EQ(c.drawn(), rect(10, 10, 29, 29));
  Canvas s(40, 40);
  QRIX_SetBufferViewPort(10, 10, 30, 30);
  QRIX_Box(15, 15, 35, 25, 0xFFFFFF, 1);  // right edge outside: horizontal edges end at 29
  Points want = rect(15, 15, 29, 15);
  for (auto p : rect(15, 25, 29, 25)) want.insert(p);
  for (auto p : rect(15, 16, 15, 24)) want.insert(p);
  EXPECT_EQ(s.drawn(), want);
  Canvas b(40, 40);
  QRIX_SetBufferViewPort(10, 10, 30, 30);
  QRIX_Box(15, 15, 35, 25, 0xFFFFFF, 1 | 64);  // blending edges leave out their clamped end, 29
  for (int y : {15, 25}) EXPECT_EQ(b.extent(y), (std::pair{15, 29}));
}

// Row extents of a filled circle: {row, left, right (exclusive)}.
struct RowExtent { int dy, left, right; };

TEST(CoreCircles, FillRowsOfBothForms) {
  Canvas c(64, 64);
  QRIX_Circle(30, 30, 1, 0xFFFFFF, 2);
  EXPECT_TRUE(c.drawn().empty());
  QRIX_Circle(30, 30, 5, 0xFFFFFF, 2);  // wholly inside: the unclipped form
  const RowExtent inside[] = {{-5, 0, 0}, {-4, 28, 32}, {-3, 27, 33}, {-2, 26, 34}, {-1, 26, 34},
                              {0, 26, 34}, {1, 26, 34}, {2, 27, 33}, {3, 28, 32}, {4, 0, 0}};
  for (auto e : inside) EXPECT_EQ(c.extent(30 + e.dy), (std::pair{e.left, e.right})) << e.dy;

  Canvas d(64, 64);
  QRIX_Circle(4, 30, 5, 0xFFFFFF, 2);  // crosses the left edge: the clipped form, one row lower
  const RowExtent crossing[] = {{-4, 0, 0}, {-3, 2, 6}, {-2, 1, 7}, {-1, 0, 8}, {0, 0, 8},
                                {1, 0, 8}, {2, 0, 8}, {3, 1, 7}, {4, 2, 6}, {5, 0, 0}};
  for (auto e : crossing) EXPECT_EQ(d.extent(30 + e.dy), (std::pair{e.left, e.right})) << e.dy;
  // Same shape one row apart.
  for (int dy = -4; dy <= 3; ++dy) {
    auto a = c.extent(30 + dy), b = d.extent(31 + dy);
    EXPECT_EQ(a.second - a.first, b.second - b.first) << dy;
  }
}

TEST(CoreCircles, ClassificationAndClipping) {
  Canvas c(64, 64);
  QRIX_Circle(-20, 30, 5, 0xFFFFFF, 2);
  QRIX_Circle(30, 100, 5, 0xFFFFFF, 1);
  EXPECT_TRUE(c.drawn().empty());
  QRIX_SetBufferViewPort(20, 20, 40, 40);
  QRIX_Circle(30, 30, 200, 0xFFFFFF, 2 | 512);  // huge, clipped to the viewport
  EXPECT_EQ(c.drawn(), rect(20, 20, 39, 39));
}

TEST(CoreCircles, FilledEllipseSpansAndModes) {
  Canvas c(64, 64, 1);
  QRIX_FilledEllipseNC(30, 30, 10, 3, 0x001F, 0);  // rows 27 .. 32; the first record is empty
  EXPECT_EQ(c.extent(27), (std::pair{0, 0}));
  EXPECT_NE(c.extent(28).first, 0);
  EXPECT_NE(c.extent(31).first, 0);
  EXPECT_EQ(c.extent(32), (std::pair{0, 0}));
  EXPECT_EQ(c.extent(29), (std::pair{21, 39}));  // k = 1: half-width 9
  QRIX_FilledEllipseNC(30, 30, 10, 3, 0x001F, 64);  // add saturates the blue already there
  EXPECT_EQ(c.at(30, 29), 0x001Fu);
  QRIX_FilledEllipse(30, 30, 0, 5, 0xFFFF, 2);
  QRIX_FilledEllipse(30, 30, 5, 1, 0xFFFF, 2);
  EXPECT_EQ(c.at(30, 30), 0x001Fu);
}

// A centre far above or below the viewport: only the rows inside are drawn, each from its own
// offset, and the far-below ellipse is the mirror of the far-above one. The radius of 10^9 once
// walked every offset from 1 to the radius.
TEST(CoreCircles, FilledEllipseFarFromTheViewport) {
  auto hw = [](int64_t k, int r, int s) { return int((g_raster.quarterCircle[k * 16384 / r] * int64_t(s)) >> 14); };
  for (const int far : {100000, 1000000000}) {
    SCOPED_TRACE(far);
    const int ry = far + 10;
    std::vector<std::pair<int, int>> top, bottom;
    {
      Canvas c(64, 16, 4);
      QRIX_FilledEllipse(32, -far, 20, ry, 0xFFFFFF, 2);  // rows y = -far + k
      for (int y = 0; y < 16; ++y) top.push_back(c.extent(y));
    }
    {
      Canvas c(64, 16, 4);
      QRIX_FilledEllipse(32, 14 + far, 20, ry, 0xFFFFFF, 2);  // rows y = 14 + far - k + 1
      for (int y = 15; y >= 0; --y) bottom.push_back(c.extent(y));
    }
    EXPECT_EQ(bottom, top);
    if (far > 100000) continue;  // beyond 2^17 the offset times 16384 wraps, as in the code
    for (int y = 0; y < 16; ++y) {
      const int k = y + far, w = k <= ry - 1 ? hw(k, ry, 20) : 0;
      const std::pair<int, int> want = w > 0 ? std::pair{32 - w, 32 + w} : std::pair{0, 0};
      EXPECT_EQ(top[y], want) << "row " << y;
    }
  }
}

// The outline's point set, computed from the table as the drawing code must.
std::vector<std::pair<int, int>> outline_points(int cx, int cy, int rx, int ry) {
  auto hw = [](int k, int r, int s) { return (g_raster.quarterCircle[k * 16384 / r] * s) >> 14; };
  std::vector<std::pair<int, int>> v;
  for (int k = 0; k < ry; ++k) {
    const int w = hw(k, ry, rx);
    v.insert(v.end(), {{cx - w, cy - k}, {cx + w, cy - k}, {cx - w, cy + k}, {cx + w, cy + k}});
  }
  for (int k = 0; k < rx; ++k) {
    const int h = hw(k, rx, ry);
    v.insert(v.end(), {{cx - k, cy - h}, {cx + k, cy - h}, {cx - k, cy + h}, {cx + k, cy + h}});
  }
  return v;
}

TEST(CoreCircles, OutlinesDrawTheirPointSet) {
  for (int f : {4, 5}) {
    Canvas c(64, 64, f);
    QRIX_Ellipse(30, 30, 12, 7, 0xFFFFFF, 1);
    const auto pts = outline_points(30, 30, 12, 7);
    EXPECT_EQ(c.drawn(), Points(pts.begin(), pts.end())) << f;
  }
  // XOR counts occurrences: a point drawn an even number of times is back to 0.
  Canvas x(64, 64);
  QRIX_OpenCircle(30, 30, 9, 0xFFFFFF, 1 | 1024);
  std::map<std::pair<int, int>, int> hits;
  for (auto p : outline_points(30, 30, 9, 9)) ++hits[p];
  Points odd;
  for (auto [p, n] : hits)
    if (n % 2) odd.insert(p);
  EXPECT_EQ(x.drawn(), odd);
  EXPECT_EQ(x.at(30 - 8, 30), 0u);  // (cx - w, cy) occurs twice
  // Crossing the edge: only the points inside are drawn, through the clipped path.
  Canvas e(64, 64, 1);
  QRIX_SetBufferViewPort(30, 0, 64, 64);
  QRIX_OpenCircle(30, 30, 9, 0xFFFFFF, 1 | 512);
  for (auto [x_, y_] : e.drawn()) EXPECT_GE(x_, 30);
  EXPECT_EQ(e.at(38, 30), 0xFFFFu);  // the RGB colour converted once
  Canvas in(64, 64, 1);
  QRIX_OpenCircle(30, 30, 9, 0xFFFFFF, 1 | 512);  // inside: direct pixels, converted once too
  EXPECT_EQ(in.at(38, 30), 0xFFFFu);
  EXPECT_EQ(in.at(22, 30), 0xFFFFu);
}

TEST(CoreCircles, HugeOutlinesAroundTheViewport) {
  for (int flags : {1, 1 | 1024}) {
    Canvas c(64, 64);
    QRIX_Circle(30, 1030, 1000, 0xFFFFFF, flags);  // only its top crosses the viewport
    QRIX_Ellipse(-900, 20, 930, 15, 0xFFFFFF, flags);
    std::map<std::pair<int, int>, int> hits;
    for (auto p : outline_points(30, 1030, 1000, 1000)) ++hits[p];
    for (auto p : outline_points(-900, 20, 930, 15)) ++hits[p];
    Points want;
    for (auto [p, n] : hits)
      if (p.first >= 0 && p.first < 64 && p.second >= 0 && p.second < 64 && (flags == 1 || n % 2)) want.insert(p);
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(c.drawn(), want) << flags;
    QRIX_Circle(30, 30, 2000000000, 0xFFFFFF, flags);  // returns at once, draws nothing here
    EXPECT_EQ(c.drawn(), want) << flags;
  }
}

// A negative radius turns the classification box inside out; such outlines take the clipped
// path, so nothing lands outside the viewport (row 12 here, which the buffer still holds).
TEST(CoreCircles, NegativeRadiiStayInsideTheViewport) {
  for (int flags : {1, 1 | 512}) {
    Canvas c(32, 16, 3);
    QRIX_SetBufferViewPort(0, 0, 25, 12);
    QRIX_Ellipse(6, 6, 2, -6, 0xFFFFFF, flags);
    QRIX_Ellipse(6, 6, -6, 2, 0xFFFFFF, flags);
    QRIX_Circle(6, 6, -6, 0xFFFFFF, flags);
    QRIX_Ellipse(16, 6, 3, -1700656716, 0xFFFFFF, flags);  // once walked 1.7 * 10^9 offsets
    QRIX_OpenEllipseFX(16, 6, -1700656716, 3, 0xFFFFFF, 512, 0);
    const Points drawn = c.drawn();
    EXPECT_FALSE(drawn.empty()) << flags;  // the points inside are still drawn
    for (auto [x, y] : drawn) EXPECT_TRUE(x < 25 && y < 12) << flags << ": " << x << ", " << y;
  }
}

// Outlines whose centre lies far above, below, left or right of the viewport: the points inside
// are those of the point set, and each far side mirrors its opposite. A radius of 10^9 once
// walked every offset up to the radius; at 1.4 * 10^9 the far points wrap past the int range.
TEST(CoreCircles, OutlinesFarFromTheViewport) {
  // Plain stores, clipped dots in a draw mode, and the clipped draw-mode entry called directly
  // (QRIX_Ellipse's own test of the bounds wraps too and skips the widest of these).
  for (int flags : {1, 1 | 512, 512}) {
    for (const int far : {100000, 1000000000, 1400000000}) {
      SCOPED_TRACE(testing::Message() << flags << " " << far);
      auto drawn = [&](int cx, int cy, int rx, int ry, bool flipX, bool flipY) {
        Canvas c(64, 16);
        if (flags & 1) QRIX_Ellipse(cx, cy, rx, ry, 0xFFFFFF, flags);
        else QRIX_OpenEllipseFX(cx, cy, rx, ry, 0xFFFFFF, flags, 0);
        Points p;
        for (auto [x, y] : c.drawn()) p.insert({flipX ? 63 - x : x, flipY ? 15 - y : y});
        return p;
      };
      const Points top = drawn(32, -far, 20, far + 10, false, false);
      EXPECT_EQ(drawn(32, 15 + far, 20, far + 10, false, true), top);
      EXPECT_EQ(drawn(63 + far, 8, far + 10, 5, true, false), drawn(-far, 8, far + 10, 5, false, false));
      if (far > 100000) continue;  // beyond 2^17 the offset times 16384 wraps, as in the code
      std::map<std::pair<int, int>, int> hits;
      for (auto p : outline_points(32, -far, 20, far + 10)) ++hits[p];
      Points want;
      for (auto [p, n] : hits)
        if (p.first >= 0 && p.first < 64 && p.second >= 0 && p.second < 16) want.insert(p);
      EXPECT_FALSE(want.empty());
      EXPECT_EQ(top, want);
    }
  }
}

// Clipped fills whose centre lies outside the viewport: the spans of rows cy + k and
// cy - k + 1 for k = 1 .. ry - 1, clipped, straight from the table.
TEST(CoreCircles, HugeFillsAroundTheViewport) {
  auto hw = [](int k, int r, int s) {
    const int idx = int(int64_t(k) * 16384 / r);
    return int((int64_t(idx < 16384 ? g_raster.quarterCircle[idx] : 0) * s) >> 14);
  };
  struct { int cx, cy, rx, ry; } cases[] = {{30, 1030, 1000, 1000}, {30, -970, 1000, 1000}, {-900, 20, 930, 15}, {20, 70, 40, 13}};
  for (auto e : cases) {
    Canvas c(64, 64);
    QRIX_Ellipse(e.cx, e.cy, e.rx, e.ry, 0xFFFFFF, 2);
    Points want;
    for (int k = 1; k < e.ry; ++k) {
      const int w = hw(k, e.ry, e.rx);
      for (int y : {e.cy + k, e.cy - k + 1})
        for (int x = std::max(e.cx - w, 0); x < std::min(e.cx + w, 64); ++x)
          if (y >= 0 && y < 64) want.insert({x, y});
    }
    EXPECT_FALSE(want.empty()) << e.cx << "," << e.cy;
    EXPECT_EQ(c.drawn(), want) << e.cx << "," << e.cy;
  }
}

std::vector<std::pair<int, int>> in_order(const Canvas& c) {
  std::vector<std::pair<int, int>> v;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (c.at(x, y)) v.push_back({x, y});
  return v;
}

TEST(CoreLines, PixelSequences) {
  struct { int x1, y1, x2, y2, flags; std::vector<std::pair<int, int>> want; } cases[] = {
      {0, 0, 0, 0, 1, {{0, 0}}},
      {0, 0, 3, 9, 1, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}, {2, 7}, {3, 8}, {3, 9}}},
      {3, 9, 0, 0, 1, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}, {2, 7}, {3, 8}, {3, 9}}},
      {0, 9, 3, 0, 1, {{3, 0}, {3, 1}, {2, 2}, {2, 3}, {2, 4}, {1, 5}, {1, 6}, {1, 7}, {0, 8}, {0, 9}}},
      {0, 0, 9, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 3}, {9, 3}}},
      {0, 0, 3, 9, 64, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}, {2, 7}, {3, 8}, {3, 9}}},
      {2, 0, 2, 4, 32, {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}}},
  };
  for (const auto& k : cases) {
    Canvas c(16, 16);
    QRIX_WriteLine(k.x1, k.y1, k.x2, k.y2, 0xFFFFFF, k.flags);
    auto got = in_order(c);
    auto want = k.want;
    std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    EXPECT_EQ(got, want) << k.x1 << "," << k.y1 << " -> " << k.x2 << "," << k.y2 << " flags " << k.flags;
  }
}

// The draw-mode line steps in 18.14, the solid line in 16.16: on (0, 0) - (2, 113) the
// coarser slope falls behind and row 85 is drawn one column further left.
TEST(CoreLines, DrawModeLineStepsInCoarserFixedPoint) {
  Canvas solid(4, 120), blend(4, 120);
  QRIX_SetBuffer(solid.mem.data(), solid.pitch, 4);
  QRIX_WriteLine(0, 0, 2, 113, 0xFFFFFF, 1);
  QRIX_SetBuffer(blend.mem.data(), blend.pitch, 4);
  QRIX_WriteDrawModeLine(0, 0, 2, 113, 0xFFFFFF, 32);
  EXPECT_EQ(solid.at(2, 85), 0xFFFFFFu);
  EXPECT_EQ(solid.at(1, 85), 0u);
  EXPECT_EQ(blend.at(1, 85), 0x7F7F7Fu);
  EXPECT_EQ(blend.at(2, 85), 0u);
  for (int y = 0; y <= 113; ++y) {
    EXPECT_EQ(solid.extent(y).second - solid.extent(y).first, 1) << y;
    if (y != 85) {
      EXPECT_EQ(blend.extent(y), solid.extent(y)) << y;
    }
  }
}

TEST(CoreLines, HorizontalEnds) {
  struct { int flags, count; } cases[] = {{1, 10}, {2, 10}, {0, 10}, {7, 10}, {32, 9}, {64 | 1, 9}};
  for (auto k : cases) {
    Canvas c(16, 4);
    QRIX_WriteLine(9, 1, 0, 1, 0xFFFFFF, k.flags);
    EXPECT_EQ(c.drawn().size(), size_t(k.count)) << k.flags;
    EXPECT_EQ(c.extent(1).first, 0);
  }
  Canvas d(16, 4);
  QRIX_WriteDrawModeLine(0, 0, 9, 0, 0xFFFFFF, 32);
  EXPECT_EQ(d.drawn().size(), 9u);
  QRIX_WriteDrawModeLine(0, 1, 9, 1, 0xFFFFFF, 1);  // mode 1 on a horizontal line is solid
  EXPECT_EQ(d.extent(1), (std::pair{0, 9}));
  QRIX_WriteDrawModeLine(0, 2, 5, 3, 0xFFFFFF, 0);  // no mode: nothing
  EXPECT_EQ(d.extent(2), (std::pair{0, 0}));
}

TEST(CoreLines, DiagnosticLineMarksInterior) {
  Canvas c(16, 16);
  QRIX_WriteLine_32Bit(1, 1, 3, 9, 0x0000FF, 0);
  EXPECT_EQ(c.at(1, 1), 0xFFu);
  EXPECT_EQ(c.at(3, 9), 0xFFu);
  for (int y = 2; y <= 8; ++y) {
    const int x = (65536 + (y - 1) * ((2 * 65536) / 8)) >> 16;
    EXPECT_EQ(c.at(x, y), 0x00FF0000u) << y;
  }
  EXPECT_EQ(c.drawn().size(), 9u);
  Canvas s(16, 16);
  QRIX_WriteLine_32Bit(10, 4, 0, 0, 0x0000FF, 0);  // shallow: columns 1 .. 8 marked green
  EXPECT_EQ(s.drawn().size(), 2u + 8u);
  EXPECT_EQ(s.at(9, 3) | s.at(9, 4), 0u);
  EXPECT_EQ(s.at(1, 0), 0x0000FF00u);
  Canvas v(16, 16);
  QRIX_SetBufferViewPort(0, 0, 4, 16);
  QRIX_WriteLine_32Bit(5, 0, 5, 9, 0x0000FF, 0);  // vertical outside the viewport's columns
  QRIX_WriteLine_32Bit(9, 2, 0, 2, 0x0000FF, 0);  // horizontal: not clipped
  EXPECT_EQ(v.drawn().size(), 10u);
  Canvas w(16, 16, 1);
  QRIX_WriteLine_32Bit(0, 0, 5, 5, 0xFFFFFF, 0);
  EXPECT_TRUE(w.drawn().empty());
}

}  // namespace
