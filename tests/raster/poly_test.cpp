// Polygon scan conversion: fill rule, winding, clipping and rejection, attribute accumulators.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "poly/scan_convert.h"

namespace {
using namespace kx::poly;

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

}  // namespace
