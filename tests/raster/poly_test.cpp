// Polygon scan conversion: fill rule, winding, clipping and rejection, attribute accumulators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/state.h"
#include "core/writers.h"
#include "poly/poly_fill.h"
#include "poly/poly_state.h"
#include "poly/scan_convert.h"
#include "poly_canvas.h"

namespace {
using namespace qrix::poly;

struct Span {
  int y, l, r;
  bool operator==(const Span&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Span& s) {
  return os << "{y" << s.y << " " << s.l << ".." << s.r << "}";
}

struct Walk {
  std::vector<Span> spans;
  int lines = 0;  // scanlines reported by the walker, emitted or not
};

// Runs the walker with the flat span rule, the way the flat polygon fill does.
Walk walk_flat(std::initializer_list<std::pair<int, int>> pts, ScanClip clip) {
  int32_t xs[8] = {}, ys[8] = {};
  int n = 0;
  for (auto [x, y] : pts) { xs[n] = x; ys[n] = y; ++n; }
  Walk w;
  PolyBounds b = poly_bounds(n, xs, ys);
  ClipClass cls = classify(b, clip);
  if (cls == ClipClass::Rejected) return w;
  scan_walk(n, xs, ys, b, NoAttributes{}, &clip, [&](int32_t y, const Chain<0>& L, const Chain<0>& R) {
    ++w.lines;
    int32_t l, r;
    bool ok = cls == ClipClass::HClip ? flat_span_ends<true>(L.x, R.x, clip, l, r)
                                      : flat_span_ends<false>(L.x, R.x, clip, l, r);
    if (ok) w.spans.push_back({y, l, r});
  });
  return w;
}

const ScanClip kWide{0, 0, 100, 100};

std::vector<Span> listed_triangle_spans() {
  std::vector<Span> v;
  for (int y = 0; y < 10; ++y) v.push_back({y, 0, 10 - y});
  return v;
}

TEST(ScanConvert, ListedTriangleFollowsTopLeftRule) {
  // Scanlines 0..9; row 0 covers 0..9, row 9 only x 0; no right edge, no bottom row.
  EXPECT_EQ(walk_flat({{0, 0}, {10, 0}, {0, 10}}, kWide).spans, listed_triangle_spans());
}

TEST(ScanConvert, VertexOrderDoesNotChangeTheSpans) {
  const std::vector<Span> want = listed_triangle_spans();
  const std::vector<std::vector<std::pair<int, int>>> orders = {
      {{0, 0}, {0, 10}, {10, 0}}, {{10, 0}, {0, 10}, {0, 0}}, {{0, 10}, {0, 0}, {10, 0}},
      {{10, 0}, {0, 0}, {0, 10}}, {{0, 10}, {10, 0}, {0, 0}}};
  for (const auto& o : orders) {
    Walk w = walk_flat({o[0], o[1], o[2]}, kWide);
    EXPECT_EQ(w.spans, want) << "first vertex " << o[0].first << "," << o[0].second;
  }
}

TEST(ScanConvert, CollinearFirstThreeCountAsCounterClockwise) {
  // Clockwise with a collinear start: both chains run the wrong way and nothing is drawn.
  EXPECT_TRUE(walk_flat({{5, 0}, {10, 5}, {15, 10}, {0, 10}}, kWide).spans.empty());
  // The same outline counter-clockwise from (0,10) draws: left edge x = 5 - y/2, right x = 5 + y.
  std::vector<Span> want;
  for (int y = 1; y < 10; ++y) want.push_back({y, (5 * 65536 - 32768 * y) >> 16, 5 + y});
  EXPECT_EQ(walk_flat({{0, 10}, {15, 10}, {10, 5}, {5, 0}}, kWide).spans, want);
}

TEST(ScanConvert, DegeneratePolygonsDrawNothing) {
  EXPECT_TRUE(walk_flat({{0, 5}, {10, 5}, {20, 5}}, kWide).spans.empty());   // one scanline
  EXPECT_TRUE(walk_flat({{3, 0}, {3, 10}, {3, 20}}, kWide).spans.empty());   // zero width
  EXPECT_TRUE(walk_flat({{0, 0}, {10, 10}}, kWide).spans.empty());           // two vertices
}

TEST(ScanConvert, HorizontalClipping) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> pts;
    ScanClip clip;
    std::vector<Span> want;
  };
  std::vector<Case> cases;
  {
    // Crossing vpX1: spans start at vpX1; from row 5 on the span lies left of it and is gone.
    Case c{"crosses left edge", {{0, 0}, {10, 0}, {0, 10}}, {5, 0, 100, 100}, {}};
    for (int y = 0; y < 5; ++y) c.want.push_back({y, 5, 10 - y});
    cases.push_back(c);
  }
  {
    // Crossing vpX2: the right end is cut to vpX2 (exclusive).
    Case c{"crosses right edge", {{0, 0}, {10, 0}, {0, 10}}, {0, 0, 4, 100}, {}};
    for (int y = 0; y < 10; ++y) c.want.push_back({y, 0, std::min(10 - y, 4)});
    cases.push_back(c);
  }
  {
    // Clipped spans truncate toward zero: the left edge at -19.5 gives -19, not -20.
    Case c{"truncates negative ends", {{-20, 0}, {10, 0}, {-15, 10}}, {-30, 0, 5, 100}, {}};
    for (int y = 0; y < 10; ++y) {
      int32_t xl = -20 * 65536 + y * 32768, xr = 10 * 65536 - y * 163840;
      int l = xl / 65536, r = std::min(xr / 65536, 5);
      if (r > l) c.want.push_back({y, l, r});
    }
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    Walk w = walk_flat({c.pts[0], c.pts[1], c.pts[2]}, c.clip);
    EXPECT_EQ(w.spans, c.want) << c.what;
  }
}

TEST(ScanConvert, VerticalClippingKeepsTheEdgePositions) {
  // Rows 3..6 of the listed triangle, exactly as in the unclipped walk.
  std::vector<Span> want;
  for (int y = 3; y < 7; ++y) want.push_back({y, 0, 10 - y});
  Walk w = walk_flat({{0, 0}, {10, 0}, {0, 10}}, {0, 3, 100, 7});
  EXPECT_EQ(w.spans, want);
  EXPECT_EQ(w.lines, 4);  // nothing outside the rows is even reported
}

TEST(ScanConvert, PolygonsOutsideTheViewportAreRejected) {
  const ScanClip vp{10, 10, 20, 20};
  struct Case {
    const char* what;
    std::pair<int, int> a, b, c;
  } cases[] = {
      {"above", {10, 0}, {15, 9}, {12, 5}},   {"below", {10, 20}, {15, 30}, {12, 25}},
      {"left", {0, 10}, {9, 15}, {3, 19}},    {"right", {20, 10}, {30, 15}, {25, 19}},
  };
  for (const Case& c : cases) {
    Walk w = walk_flat({c.a, c.b, c.c}, vp);
    EXPECT_EQ(w.lines, 0) << c.what;
  }
  // A polygon touching the first column inside is kept.
  EXPECT_GT(walk_flat({{0, 10}, {10, 15}, {0, 19}}, vp).lines, 0);
}

// One attribute taken straight from a per-vertex array, in 16.16.
struct OneAttribute {
  static constexpr int count = 1;
  const int32_t* v;
  int32_t value(int, int i) const { return v[i] * 65536; }
};

TEST(ScanConvert, AttributeAccumulatorsContinueAcrossVertices) {
  // Left chain (0,0) -> (0,3) -> (0,6) with values 0, 100, 0. The first edge's slope
  // 100 * 65536 / 3 truncates, so the accumulator reaches 6553599 at y = 3, not 6553600; the
  // next edge starts from there instead of restarting at the vertex value.
  const int32_t xs[8] = {0, 0, 0, 9}, ys[8] = {0, 3, 6, 0}, vals[8] = {0, 100, 0, 0};
  PolyBounds b = poly_bounds(4, xs, ys);
  std::vector<int32_t> left;
  scan_walk(4, xs, ys, b, OneAttribute{vals}, nullptr,
            [&](int32_t, const Chain<1>& L, const Chain<1>&) { left.push_back(L.a[0]); });
  const int32_t s1 = 100 * 65536 / 3, s2 = (0 - 3 * s1) / 3;
  ASSERT_EQ(left.size(), 6u);
  EXPECT_EQ(left[2], 2 * s1);
  EXPECT_EQ(left[3], 3 * s1);
  EXPECT_EQ(left[3] >> 16, 99);
  EXPECT_EQ(left[5], 3 * s1 + 2 * s2);
}

// ---- Drawn polygons -----------------------------------------------------------------------

// Pixels of the canvas that differ from the guard pattern, as (x, y) over the whole block.
std::vector<std::pair<int, int>> touched(const PolyCanvas& c) {
  std::vector<std::pair<int, int>> v;
  for (int y = -c.guard(); y < c.height() + c.guard(); ++y)
    for (int x = -c.guard(); x < c.width() + c.guard(); ++x)
      if (c.at(x, y) != c.guard_value()) v.push_back({x, y});
  return v;
}

TEST(Polygons, ListedTriangleInEveryFormatWritesExactlyItsPixels) {
  std::vector<std::pair<int, int>> want;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10 - y; ++x) want.push_back({x, y});
  for (int fmt : {FMT_565, FMT_555, FMT_RGB24, FMT_XRGB32}) {
    PolyCanvas c(16, 16, fmt);
    QRIX_Tri(0, 0, 10, 0, 0, 10, 0x123456, 0);
    EXPECT_EQ(touched(c), want) << "format " << fmt;
    EXPECT_EQ(c.at(0, 0), qrix::rgb_to_native(0x123456, fmt)) << "format " << fmt;
  }
  // A quad covering columns 2..5 and rows 1..3: right and bottom edges excluded.
  PolyCanvas c(16, 16, FMT_XRGB32);
  QRIX_Quad(2, 1, 6, 1, 6, 4, 2, 4, 0x10, 0);
  std::vector<std::pair<int, int>> rect;
  for (int y = 1; y < 4; ++y)
    for (int x = 2; x < 6; ++x) rect.push_back({x, y});
  EXPECT_EQ(touched(c), rect);
}

TEST(Polygons, ModeArgumentUsesBitsFourToFifteen) {
  struct Case {
    int mode;
    uint32_t want;  // over a 0x80808080 background, colour 0x00FF0000
  } cases[] = {{0, 0x00FF0000}, {1, 0x00FF0000}, {2, 0x00FF0000}, {0x20, 0x00BF4040}, {0x2F, 0x00BF4040}};
  for (const Case& k : cases) {
    PolyCanvas c(16, 16, FMT_XRGB32);
    c.clear(0x80);
    QRIX_Tri(0, 0, 10, 0, 0, 10, 0x00FF0000, k.mode);
    EXPECT_EQ(c.at(1, 1), k.want) << "mode " << k.mode;
    EXPECT_EQ(c.at(12, 1), 0x80808080u) << "mode " << k.mode;
  }
}

TEST(Polygons, GouraudWithOneColourDoesNotDrift) {
  for (int fmt : {FMT_565, FMT_XRGB32}) {
    PolyCanvas c(64, 64, fmt);
    QRIX_TriG(3, 1, 0x7F3A91, 61, 17, 0x7F3A91, 9, 58, 0x7F3A91, 0);
    uint32_t want = qrix::rgb_to_native(0x7F3A91, fmt);
    int seen = 0;
    for (auto [x, y] : touched(c)) {
      ASSERT_EQ(c.at(x, y), want) << x << "," << y << " format " << fmt;
      ++seen;
    }
    EXPECT_GT(seen, 1000);
  }
}

int channel(uint32_t c, int i) { return int(c >> (16 - 8 * i)) & 255; }

TEST(Polygons, GouraudClippedAtTheLeftKeepsItsColours) {
  // The second triangle's apex row lies inside the viewport with zero width: no colour step is
  // taken from it.
  const int tris[2][9] = {{2, 0, 0xFF0000, 60, 10, 0x00FF00, 20, 45, 0x0000FF},
                          {30, 2, 0xFF0000, 60, 40, 0x00FF00, 5, 40, 0x0000FF}};
  for (const int* t : tris) {
    PolyCanvas wide(64, 48, FMT_XRGB32), clipped(64, 48, FMT_XRGB32);
    wide.bind();
    QRIX_TriG(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], 0);
    clipped.bind();
    QRIX_SetBufferViewPort(25, 0, 64, 48);
    QRIX_TriG(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], 0);
    int compared = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        if (x < 25) {
          ASSERT_EQ(clipped.at(x, y), clipped.guard_value()) << x << "," << y;
          continue;
        }
        ASSERT_EQ(clipped.at(x, y) == clipped.guard_value(), wide.at(x, y) == wide.guard_value()) << x << "," << y;
        if (wide.at(x, y) == wide.guard_value()) continue;
        for (int i = 0; i < 3; ++i)  // only the per-span step's truncation may differ
          ASSERT_LE(std::abs(channel(clipped.at(x, y), i) - channel(wide.at(x, y), i)), 1) << x << "," << y;
        ++compared;
      }
    EXPECT_GT(compared, 500);
  }
}

TEST(Polygons, GouraudClippedAtTopAndBottomKeepsItsRowsExactly) {
  // The colour accumulators advance over the rows above the viewport as x does, so every visible
  // row is the unclipped one. The pentagon's first edges end above the viewport (skipped whole);
  // the triangle's straddle it.
  struct Case {
    int n, x[5], y[5], c[5];
  } cases[] = {{5, {20, 36, 44, 24, 4}, {0, 6, 30, 44, 14}, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x102030}},
               {3, {3, 40, 21}, {2, 20, 45}, {0x0000FF, 0xFF00FF, 0x00FF00}}};
  for (const Case& k : cases) {
    PolyCanvas wide(48, 48, FMT_XRGB32), clipped(48, 48, FMT_XRGB32);
    for (PolyCanvas* c : {&wide, &clipped}) {
      c->bind();
      if (c == &clipped) QRIX_SetBufferViewPort(0, 9, 48, 31);
      auto& v = poly_state.verts;
      for (int i = 0; i < k.n; ++i) v.x[i] = k.x[i], v.y[i] = k.y[i], v.colour[i] = k.c[i];
      QRIX_DrawGouraudPoly(k.n, 0);
    }
    int compared = 0;
    for (int y = -8; y < 56; ++y)
      for (int x = -8; x < 56; ++x) {
        const bool inside = y >= 9 && y < 31;
        ASSERT_EQ(clipped.at(x, y), inside ? wide.at(x, y) : clipped.guard_value()) << x << "," << y << " n " << k.n;
        compared += inside && wide.at(x, y) != wide.guard_value();
      }
    EXPECT_GT(compared, 300) << "n " << k.n;
  }
}

TEST(Polygons, GouraudClippedSpanMovesColoursAlongTheUnclippedStep) {
  // Every row spans x -10 .. 10, black to red; the viewport keeps x 0 .. 4. Step = 255 * 65536
  // / 20; the left end advances 10 steps (red 127.5 -> 127), the right end is pulled back 5 steps
  // from 255 (191.25 -> 191), and the writer ramps 127 -> 191 over the 5 visible pixels.
  PolyCanvas c(8, 6, FMT_XRGB32);
  QRIX_SetBufferViewPort(0, 0, 5, 6);
  QRIX_QuadG(-10, 0, 0x000000, 10, 0, 0xFF0000, 10, 4, 0xFF0000, -10, 4, 0x000000, 0);
  const uint32_t want[5] = {0x7F0000, 0x8B0000, 0x980000, 0xA50000, 0xB20000};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(c.at(x, y), want[x]) << x << "," << y;
    EXPECT_EQ(c.at(5, y), c.guard_value()) << y;
  }
  EXPECT_EQ(c.at(0, 4), c.guard_value());
}

TEST(Polygons, ViewportAboveRowZeroGetsRoomForAllItsRows) {
  // 2 x vpY2 records would be 8 here, but 54 rows are visible; a fresh scratch must not overflow.
  PolyCanvas c(16, 4, FMT_XRGB32, 60);
  QRIX_SetBufferViewPort(0, -50, 16, 4);
  std::free(qrix::g_raster.spans.records);
  qrix::g_raster.spans = {};
  QRIX_Quad(0, -50, 12, -50, 12, 4, 0, 4, 0xFFFFFF, 0);
  EXPECT_GE(qrix::g_raster.spans.capacity, 54);  // an overflow would pass unseen without sanitizers
  EXPECT_NE(c.at(0, -50), c.guard_value());
  EXPECT_NE(c.at(0, 3), c.guard_value());
  EXPECT_EQ(c.at(0, 4), c.guard_value());
  EXPECT_EQ(c.at(0, -51), c.guard_value());
}

TEST(Polygons, QuadSetGouraudReusesTheLastPositions) {
  PolyCanvas a(40, 40, FMT_XRGB32), b(40, 40, FMT_XRGB32);
  a.bind();
  QRIX_QuadG(2, 3, 0x000000, 35, 5, 0x000000, 30, 36, 0x000000, 4, 30, 0x000000, 0);
  a.clear();
  EXPECT_EQ(QRIX_QuadSetGouraud(0xFF0000, 0x00FF00, 0x0000FF, 0x808080), 0x808080);
  QRIX_DrawGouraudPoly(4, 0);
  b.bind();
  QRIX_QuadG(2, 3, 0xFF0000, 35, 5, 0x00FF00, 30, 36, 0x0000FF, 4, 30, 0x808080, 0);
  EXPECT_EQ(a.bytes(), b.bytes());
  EXPECT_NE(a.at(18, 18), a.guard_value());
}

// ---- Colour strips --------------------------------------------------------------------------

TEST(GouraudStrips, RampsStopOneStepShortOfTheEndColour) {
  struct Case {
    const char* what;
    bool vertical;
    int a, ca, b, cb, at;
    std::vector<std::pair<int, uint32_t>> want;  // position along the strip, pixel; others untouched
  } cases[] = {
      {"listed ramp", false, 0, 0x000000, 4, 0xFF0000, 2, {{0, 0}, {1, 0x3F0000}, {2, 0x7F0000}, {3, 0xBF0000}}},
      {"reversed ends follow their x", false, 4, 0xFF0000, 0, 0x000000, 2,
       {{0, 0}, {1, 0x3F0000}, {2, 0x7F0000}, {3, 0xBF0000}}},
      {"equal ends draw nothing", false, 3, 0xFFFFFF, 3, 0, 2, {}},
      {"all channels", false, 1, 0x0000FF, 3, 0xFF00FF, 0, {{1, 0x0000FF}, {2, 0x7F00FF}}},
      {"clipped at the left advances", false, -2, 0x000000, 2, 0x0000FF, 5, {{0, 0x00007F}, {1, 0x0000BF}}},
      {"clipped at the right", false, 14, 0x000000, 20, 0x00FF00, 5, {{14, 0}, {15, 0x002A00}}},
      {"vertical ramp", true, 0, 0x000000, 4, 0x00FF00, 7, {{0, 0}, {1, 0x3F00}, {2, 0x7F00}, {3, 0xBF00}}},
      {"vertical clipped at the top advances", true, -2, 0x000000, 2, 0x0000FF, 5, {{0, 0x00007F}, {1, 0x0000BF}}},
      {"vertical on column vpX2", true, 0, 0x000000, 4, 0x00FF00, 16, {}},
      {"horizontal on row vpY2", false, 0, 0x000000, 4, 0x00FF00, 16, {}},
  };
  for (const Case& k : cases) {
    PolyCanvas c(16, 16, FMT_XRGB32);
    if (k.vertical) QRIX_VertGouraudStrip(k.a, k.ca, k.b, k.cb, k.at);
    else QRIX_HoriGouraudStrip(k.a, k.ca, k.b, k.cb, k.at);
    std::vector<std::pair<int, int>> want_xy;
    for (auto [pos, px] : k.want) {
      int x = k.vertical ? k.at : pos, y = k.vertical ? pos : k.at;
      want_xy.push_back({x, y});
      EXPECT_EQ(c.at(x, y), px) << k.what << " at " << pos;
    }
    std::sort(want_xy.begin(), want_xy.end(), [](auto p, auto q) { return std::tie(p.second, p.first) < std::tie(q.second, q.first); });
    EXPECT_EQ(touched(c), want_xy) << k.what;
  }
}

TEST(GouraudStrips, PackingPerFormat) {
  // Red 0 -> 255 over 4 pixels, pixel 3 has red 191 = 0xBF; green and blue held at 0x80 and 0x40.
  struct Case {
    int fmt;
    uint32_t want;
  } cases[] = {{FMT_565, (0xBFu >> 3) << 11 | (0x80u >> 2) << 5 | 0x40u >> 3},
               {FMT_555, (0xBFu >> 3) << 10 | (0x80u >> 3) << 5 | 0x40u >> 3},
               {FMT_RGB24, 0xBF8040u},
               {FMT_XRGB32, 0x00BF8040u},
               {FMT_ARGB32, 0x00BF8040u}};
  for (const Case& k : cases) {
    PolyCanvas c(8, 8, k.fmt);
    QRIX_HoriGouraudStrip(0, 0x008040, 4, 0xFF8040, 1);
    EXPECT_EQ(c.at(3, 1), k.want) << "format " << k.fmt;
    EXPECT_EQ(c.at(4, 1), c.guard_value()) << "format " << k.fmt;
  }
  PolyCanvas bad(8, 8, FMT_XRGB32);
  QRIX_SetBuffer(nullptr, 0, 9);  // unknown format: nothing, not even an access
  QRIX_HoriGouraudStrip(0, 0, 4, 0xFFFFFF, 1);
  QRIX_VertGouraudStrip(0, 0, 4, 0xFFFFFF, 1);
}

// ---- Property: drawn pixels equal the fill rule evaluated per pixel --------------------------

struct RandomPolygon {
  int n;
  int32_t x[8], y[8];
};

// Strictly convex polygon with integer vertices, either orientation, any first vertex.
RandomPolygon random_convex(std::mt19937& rng) {
  std::uniform_int_distribution<int> nd(3, 8), cd(-30, 120), rd(1, 70), flip(0, 1);
  std::uniform_real_distribution<double> ad(0, 2 * M_PI), sq(0.3, 1.0);
  for (;;) {
    RandomPolygon p;
    p.n = nd(rng);
    double cx = cd(rng), cy = cd(rng), r = rd(rng), squash = sq(rng);
    std::vector<double> angles(size_t(p.n));
    for (double& a : angles) a = ad(rng);
    std::sort(angles.begin(), angles.end());
    if (flip(rng)) std::reverse(angles.begin(), angles.end());
    int start = std::uniform_int_distribution<int>(0, p.n - 1)(rng);
    for (int i = 0; i < p.n; ++i) {
      double a = angles[(i + start) % p.n];
      p.x[i] = int32_t(std::lround(cx + r * std::cos(a)));
      p.y[i] = int32_t(std::lround(cy + r * squash * std::sin(a)));
    }
    for (int i = p.n; i < 8; ++i) p.x[i] = p.y[i] = 0;
    int sign = 0;
    bool ok = true;
    for (int i = 0; i < p.n && ok; ++i) {
      int a = i, b = (i + 1) % p.n, c = (i + 2) % p.n;
      int64_t cr = int64_t(p.x[b] - p.x[a]) * (p.y[c] - p.y[a]) - int64_t(p.x[c] - p.x[a]) * (p.y[b] - p.y[a]);
      int s = cr > 0 ? 1 : cr < 0 ? -1 : 0;
      if (s == 0 || (sign != 0 && s != sign)) ok = false;
      sign = s;
    }
    if (ok) return p;
  }
}

// 16.16 x of edge top -> bottom on scanline y, straight from the edge's end points.
int32_t edge_x(const RandomPolygon& p, int top, int bottom, int y) {
  int32_t slope = (p.x[bottom] * 65536 - p.x[top] * 65536) / (p.y[bottom] - p.y[top]);
  return p.x[top] * 65536 + (y - p.y[top]) * slope;
}

// Covered when floor(xL) <= x < floor(xR) on the row's left and right edges, inside the viewport.
// Clockwise outlines (first-three cross > 0) have their right side on the edges running down in
// list order; counter-clockwise ones on the edges running up.
void reference_fill(const RandomPolygon& p, const ScanClip& vp, uint32_t native, PolyCanvas& img,
                    std::vector<uint32_t>& want) {
  int64_t cross = int64_t(p.x[1] - p.x[0]) * (p.y[2] - p.y[0]) - int64_t(p.x[2] - p.x[0]) * (p.y[1] - p.y[0]);
  const int W = img.width() + 2 * img.guard();
  for (int y = vp.y1; y < vp.y2; ++y) {
    int32_t xl = 0, xr = 0;
    bool hasL = false, hasR = false;
    for (int i = 0; i < p.n; ++i) {
      int a = i, b = (i + 1) % p.n;
      if (p.y[a] <= y && y < p.y[b]) {  // runs down in list order
        (cross > 0 ? xr : xl) = edge_x(p, a, b, y);
        (cross > 0 ? hasR : hasL) = true;
      } else if (p.y[b] <= y && y < p.y[a]) {  // runs up
        (cross > 0 ? xl : xr) = edge_x(p, b, a, y);
        (cross > 0 ? hasL : hasR) = true;
      }
    }
    if (!hasL || !hasR) continue;
    int l = std::max(xl >> 16, vp.x1), r = std::min(xr >> 16, vp.x2);
    for (int x = l; x < r; ++x) want[size_t(y + img.guard()) * W + size_t(x + img.guard())] = native;
  }
}

TEST(PolygonProperty, RandomConvexPolygonsMatchTheFillRule) {
  std::mt19937 rng(20261222);
  const int formats[] = {FMT_565, FMT_RGB24, FMT_XRGB32};
  const int W = 96, H = 80;
  int drawn = 0, clipped = 0;
  for (int iter = 0; iter < 10000; ++iter) {
    const int fmt = formats[iter % 3];
    PolyCanvas img(W, H, fmt);
    // Mostly large viewports, now and then an empty one.
    std::uniform_int_distribution<int> xd(0, W / 3), yd(0, H / 3);
    ScanClip vp{xd(rng), yd(rng), 0, 0};
    vp.x2 = std::uniform_int_distribution<int>(vp.x1, W)(rng);
    vp.y2 = std::uniform_int_distribution<int>(vp.y1, H)(rng);
    QRIX_SetBufferViewPort(vp.x1, vp.y1, vp.x2, vp.y2);
    RandomPolygon p = random_convex(rng);
    auto& v = qrix::poly::poly_state.verts;
    std::copy(p.x, p.x + 8, v.x);
    std::copy(p.y, p.y + 8, v.y);
    const uint32_t rgb = 0x00C03A17;
    qrix::poly::fill_flat_polygon(p.n, rgb, 2);

    // Expected image, pixel by pixel, guard included.
    const int GW = W + 2 * img.guard(), GH = H + 2 * img.guard();
    std::vector<uint32_t> want(size_t(GW) * GH, img.guard_value());
    reference_fill(p, vp, qrix::rgb_to_native(rgb, fmt), img, want);
    bool any = false;
    for (int y = 0; y < GH; ++y)
      for (int x = 0; x < GW; ++x) {
        uint32_t got = img.at(x - img.guard(), y - img.guard()), exp = want[size_t(y) * GW + x];
        any |= got != img.guard_value();
        if (got != exp) {
          std::ostringstream os;
          os << "iteration " << iter << " format " << fmt << " viewport " << vp.x1 << "," << vp.y1 << ","
             << vp.x2 << "," << vp.y2 << " polygon";
          for (int i = 0; i < p.n; ++i) os << " (" << p.x[i] << "," << p.y[i] << ")";
          FAIL() << os.str() << ": pixel " << x - img.guard() << "," << y - img.guard() << " is " << std::hex
                 << got << " not " << exp;
        }
      }
    drawn += any;
    PolyBounds b = poly_bounds(p.n, p.x, p.y);
    clipped += any && (b.minX < vp.x1 || b.maxX >= vp.x2 || b.minY < vp.y1 || b.maxY > vp.y2);
  }
  // The random cases really draw, and many of them only in part.
  EXPECT_GT(drawn, 2000);
  EXPECT_GT(clipped, 1000);
}

}  // namespace
