// The line clipper of KX_Line: outcodes, then edge hits tried in a fixed order per end.
#include "line_clip.h"
#include <cmath>

namespace kx::graphics {

namespace {

enum : int { kRight = 1, kLeft = 2, kBelow = 4, kAbove = 8 };

struct Rect {
  float l, t, r, b;
};

struct Pt {
  float x, y;
};

int outcode(const Rect& c, Pt p) {
  int code = p.x < c.l ? kLeft : p.x > c.r ? kRight : 0;
  if (p.y < c.t) code += kAbove;
  else if (p.y > c.b) code += kBelow;
  return code;
}

// Crossing of the segment with the horizontal line y = e, accepted when f <= x <= g.
bool hit_horizontal(Pt a, Pt b, float e, float f, float g, Pt* out) {
  const Pt lo = a.y <= b.y ? a : b, hi = a.y <= b.y ? b : a;
  if (e < lo.y || e > hi.y) return false;
  const float slope = hi.y == lo.y ? 0.0f : (hi.x - lo.x) / (hi.y - lo.y);
  const float x = lo.x + (e - lo.y) * slope;
  if (!(x >= f && x <= g)) return false;  // also refuses the NaN of an infinite end point
  *out = Pt{x, e};
  return true;
}

// The same for the vertical line x = e with f <= y <= g.
bool hit_vertical(Pt a, Pt b, float e, float f, float g, Pt* out) {
  const Pt lo = a.x <= b.x ? a : b, hi = a.x <= b.x ? b : a;
  if (e < lo.x || e > hi.x) return false;
  const float slope = hi.x == lo.x ? 0.0f : (hi.y - lo.y) / (hi.x - lo.x);
  const float y = lo.y + (e - lo.x) * slope;
  if (!(y >= f && y <= g)) return false;
  *out = Pt{e, y};
  return true;
}

Pt floored(Pt p) { return Pt{std::floor(p.x), std::floor(p.y)}; }

// One end outside, the other inside: top, left, right, bottom.
bool clip_single(const Rect& c, Pt a, Pt b, int code, Pt* out) {
  Pt p;
  if (((code & kAbove) && hit_horizontal(a, b, c.t, c.l, c.r, &p)) ||
      ((code & kLeft) && hit_vertical(a, b, c.l, c.t, c.b, &p)) ||
      ((code & kRight) && hit_vertical(a, b, c.r, c.t, c.b, &p)) ||
      ((code & kBelow) && hit_horizontal(a, b, c.b, c.l, c.r, &p))) {
    *out = floored(p);
    return true;
  }
  return false;
}

// Both ends outside, each end by its own code: right, left, top, bottom, every edge over its
// whole length (a line along the bottom row entering from the right keeps its length).
bool clip_double(const Rect& c, Pt a, Pt b, int code, Pt* out) {
  Pt p;
  if (((code & kRight) && hit_vertical(a, b, c.r, c.t, c.b, &p)) ||
      ((code & kLeft) && hit_vertical(a, b, c.l, c.t, c.b, &p)) ||
      ((code & kAbove) && hit_horizontal(a, b, c.t, c.l, c.r, &p)) ||
      ((code & kBelow) && hit_horizontal(a, b, c.b, c.l, c.r, &p))) {
    *out = floored(p);
    return true;
  }
  return false;
}

}  // namespace

ClippedLine clip_line(const Viewport& vp, float x1, float y1, float x2, float y2) noexcept {
  const Rect c{float(vp.x1), float(vp.y1), float(kx::wrap_sub(vp.x2, 1)), float(kx::wrap_sub(vp.y2, 1))};
  ClippedLine out;
  if (x1 != x1 || y1 != y1 || x2 != x2 || y2 != y2) return out;
  // No pixel inside: an edge hit would lie on the far side (row y2 or column x2), and the
  // rasteriser's line does not clip.
  if (c.l > c.r || c.t > c.b) return out;
  Pt a{x1, y1}, b{x2, y2};
  const int ca = outcode(c, a), cb = outcode(c, b);
  if ((ca | cb) == 0) {
    out = ClippedLine{true, x1, y1, x2, y2};
    return out;
  }
  if (ca == cb || (ca & cb) != 0) return out;
  if (ca == 0 || cb == 0) {
    Pt hit;
    if (!clip_single(c, a, b, ca | cb, &hit)) return out;
    (ca ? a : b) = hit;
    return ClippedLine{true, a.x, a.y, b.x, b.y};
  }
  Pt ha, hb;
  const bool gotA = clip_double(c, a, b, ca, &ha), gotB = clip_double(c, a, b, cb, &hb);
  if (!gotA && !gotB) return out;
  if (!gotA) ha = hb;
  if (!gotB) hb = ha;
  return ClippedLine{true, ha.x, ha.y, hb.x, hb.y};
}

}  // namespace kx::graphics
