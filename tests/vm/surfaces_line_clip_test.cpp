// KX_Line's clipper: the listed cases and a brute-force check over random float segments.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include "graphics/line_clip.h"

using kx::graphics::clip_line;
using kx::graphics::ClippedLine;

namespace {

struct Case {
  const char* what;
  Viewport vp;
  float x1, y1, x2, y2;
  bool draw;
  float ex1, ey1, ex2, ey2;
};

TEST(LineClip, ListedCases) {
  const Viewport screen{0, 0, 320, 200};
  const Case cases[] = {
      {"inside, unchanged (not floored)", screen, 10.5f, 20.25f, 300.75f, 150.5f, true, 10.5f, 20.25f, 300.75f, 150.5f},
      {"horizontal across both side edges", screen, -10, 100, 330, 100, true, 0, 100, 319, 100},
      {"both ends left", screen, -5, -5, -1, 300, false, 0, 0, 0, 0},
      {"both ends above", screen, 10, -5, 300, -1, false, 0, 0, 0, 0},
      {"both ends below right", screen, 330, 250, 400, 201, false, 0, 0, 0, 0},
      {"same outcode", screen, 330, 50, 400, 60, false, 0, 0, 0, 0},
      {"one end above: top edge hit, floored", screen, 100.7f, -50, 100.7f, 50, true, 100, 0, 100.7f, 50},
      {"one end below: bottom edge is y2 - 1", screen, 50, 100, 50, 500, true, 50, 100, 50, 199},
      {"one end right", screen, 100, 100, 400, 100, true, 100, 100, 319, 100},
      {"one end above-left, misses top, hits left", screen, -20, -1, 20, 9, true, 0, 4, 20, 9},
      {"vertical through top and bottom", screen, 7.9f, -100, 7.9f, 1000, true, 7, 0, 7, 199},
      // Both ends outside along the bottom row: the right edge counts rows T..B as the others
      // do, so the line keeps its length instead of collapsing onto the left end's hit.
      {"bottom row across both sides", screen, -10, 198.5f, 330, 198.5f, true, 0, 198, 319, 198},
      {"bottom row entering from the right", screen, 400, 198.7f, -100, 198.7f, true, 319, 198, 0, 198},
      {"diagonal corner to corner", screen, -10, -10, 330, 330, true, 0, 0, 199, 199},
      {"offset viewport", Viewport{100, 50, 200, 150}, 0, 100, 1000, 100, true, 100, 100, 199, 100},
      {"empty viewport draws nothing", Viewport{10, 10, 10, 10}, 0, 0, 20, 20, false, 0, 0, 0, 0},
      // Empty in one direction only, at the far edge of a 320 x 200 surface: an edge hit would lie
      // on row 200 or column 320, outside the surface.
      {"no rows: top-edge hit refused", Viewport{0, 200, 320, 200}, 50, 199.5f, 50, 300, false, 0, 0, 0, 0},
      {"no rows, line across", Viewport{0, 200, 320, 200}, 50, 150, 60, 250, false, 0, 0, 0, 0},
      {"no columns: left-edge hit refused", Viewport{320, 0, 320, 200}, 319.5f, 50, 400, 50, false, 0, 0, 0, 0},
      {"no columns, line across", Viewport{320, 0, 320, 200}, 300, 40, 340, 60, false, 0, 0, 0, 0},
      {"NaN end point", screen, NAN, 10, 20, 20, false, 0, 0, 0, 0},
      {"NaN inside", screen, 10, 10, 20, NAN, false, 0, 0, 0, 0},
      {"infinite end meets the left edge as NaN: no hit", screen, -INFINITY, 5, 10, 5, false, 0, 0, 0, 0},
      {"infinite end, sloped", screen, -INFINITY, -INFINITY, 10, 5, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ClippedLine got = clip_line(c.vp, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(got.draw, c.draw) << c.what;
    if (!got.draw || !c.draw) continue;
    EXPECT_FLOAT_EQ(got.x1, c.ex1) << c.what;
    EXPECT_FLOAT_EQ(got.y1, c.ey1) << c.what;
    EXPECT_FLOAT_EQ(got.x2, c.ex2) << c.what;
    EXPECT_FLOAT_EQ(got.y2, c.ey2) << c.what;
  }
}

// Parametric range [t0, t1] of the segment inside the box, by Liang-Barsky in double.
bool segment_in_box(double x1, double y1, double x2, double y2, double l, double t, double r, double b,
                    double* t0, double* t1) {
  double lo = 0, hi = 1;
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x1 - l, r - x1, y1 - t, b - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double u = q[i] / p[i];
    if (p[i] < 0) lo = std::max(lo, u);
    else hi = std::min(hi, u);
  }
  *t0 = lo;
  *t1 = hi;
  return lo <= hi;
}

// An end point the clipper produced lies on the original segment: either it is an original end
// point, or it is a crossing floored to the pixel grid, so the segment passes through its pixel.
bool on_segment(float px, float py, float x1, float y1, float x2, float y2) {
  if ((px == x1 && py == y1) || (px == x2 && py == y2)) return true;
  const double eps = 1e-3 * (1 + std::fabs(x2 - x1) + std::fabs(y2 - y1));
  double t0, t1;
  return px == std::floor(px) && py == std::floor(py) &&
         segment_in_box(x1, y1, x2, y2, px - eps, py - eps, px + 1 + eps, py + 1 + eps, &t0, &t1);
}

TEST(LineClip, RandomSegmentsStayInsideOnTheLineAndMissesDrawNothing) {
  std::mt19937 rng(20261222);
  std::uniform_int_distribution<int> corner(-50, 300), extent(0, 200);
  std::uniform_real_distribution<float> coord(-400.0f, 700.0f);
  std::bernoulli_distribution whole(0.2);
  int drawn = 0, missed = 0;
  for (int i = 0; i < 100000; ++i) {
    const int vx = std::max(0, corner(rng)), vy = std::max(0, corner(rng));
    const Viewport vp{vx, vy, vx + 1 + extent(rng), vy + 1 + extent(rng)};
    float x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
    if (whole(rng)) {  // integral end points, as programs often pass
      x1 = std::round(x1), y1 = std::round(y1), x2 = std::round(x2), y2 = std::round(y2);
    }
    const ClippedLine c = clip_line(vp, x1, y1, x2, y2);
    const double L = vp.x1, T = vp.y1, R = vp.x2 - 1, B = vp.y2 - 1;
    double t0, t1;
    const double eps = 1e-3;
    const bool meets = segment_in_box(x1, y1, x2, y2, L - eps, T - eps, R + eps, B + eps, &t0, &t1);
    SCOPED_TRACE(::testing::Message() << "segment (" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ") vp "
                                      << vp.x1 << "," << vp.y1 << "," << vp.x2 << "," << vp.y2);
    if (!meets) {
      ++missed;
      ASSERT_FALSE(c.draw);
      continue;
    }
    if (!c.draw) continue;
    ++drawn;
    for (auto [px, py] : {std::pair{c.x1, c.y1}, std::pair{c.x2, c.y2}}) {
      ASSERT_GE(px, L);
      ASSERT_LE(px, R);
      ASSERT_GE(py, T);
      ASSERT_LE(py, B);
      ASSERT_TRUE(on_segment(px, py, x1, y1, x2, y2)) << "end (" << px << "," << py << ")";
    }
  }
  // The distribution reaches every branch in bulk; neither count may be vanishingly small.
  EXPECT_GT(drawn, 10000);
  EXPECT_GT(missed, 10000);
}

}  // namespace
