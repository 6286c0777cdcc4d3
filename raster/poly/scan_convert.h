// The one polygon scan converter: a 16.16 edge walk over up to 8 integer vertices, shared by
// flat, Gouraud and textured polygons, sprites and collision through per-caller attribute sets.
#pragma once
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "numeric.h"

namespace qrix::poly {

// Clip rectangle of the walk: left/top inclusive, right/bottom exclusive.
struct ScanClip {
  int32_t x1, y1, x2, y2;
};

// Bounding box and the first vertex on the top scanline.
struct PolyBounds {
  int32_t minX, maxX, minY, maxY;
  int top;
};

inline PolyBounds poly_bounds(int n, const int32_t* x, const int32_t* y) {
  PolyBounds b{x[0], x[0], y[0], y[0], 0};
  for (int i = 1; i < n; ++i) {
    if (x[i] < b.minX) b.minX = x[i];
    if (x[i] > b.maxX) b.maxX = x[i];
    if (y[i] < b.minY) { b.minY = y[i]; b.top = i; }
    if (y[i] > b.maxY) b.maxY = y[i];
  }
  return b;
}

enum class ClipClass { Rejected, Inside, HClip };

// Whole-polygon rejection, and whether spans need horizontal clipping.
inline ClipClass classify(const PolyBounds& b, const ScanClip& c) {
  if (b.maxY < c.y1 || b.minY >= c.y2 || b.minX >= c.x2 || b.maxX < c.x1) return ClipClass::Rejected;
  return (b.minX < c.x1 || b.maxX >= c.x2) ? ClipClass::HClip : ClipClass::Inside;
}

// Span ends from 16.16 edge positions: floor when the polygon lies inside horizontally,
// truncation plus clamping when it is hclip.
inline int32_t fx_floor(int32_t v) { return v >> 16; }
inline int32_t fx_trunc(int32_t v) { return v / 65536; }

// Ends of a flat span at the line's edge positions; false when nothing is emitted.
template <bool HClip>
inline bool flat_span_ends(int32_t xL, int32_t xR, const ScanClip& c, int32_t& l, int32_t& r) {
  if constexpr (HClip) {
    l = fx_trunc(xL);
    r = fx_trunc(xR);
    if (l >= c.x2 || r < c.x1) return false;
    l = std::max(l, c.x1);
    r = std::min(r, c.x2);
  } else {
    l = fx_floor(xL);
    r = fx_floor(xR);
  }
  return r > l;
}

// Unclipped ends of a span whose attributes move with its clipped ends (shaded and textured
// spans): floor when the polygon lies inside, truncation when it is hclip, where a line wholly
// outside or less than a pixel wide is skipped (false). The caller clips after moving them.
template <bool HClip>
inline bool attribute_span_ends(int32_t xL, int32_t xR, const ScanClip& c, int32_t& l, int32_t& r) {
  if constexpr (HClip) {
    l = fx_trunc(xL);
    r = fx_trunc(xR);
    return l < c.x2 && r >= c.x1 && r - l >= 1;
  } else {
    l = fx_floor(xL);
    r = fx_floor(xR);
    return r > l;
  }
}

// An attribute set is what a caller adds to the walk: `count` values per chain, and
// value(attr, vertex), the 16.16 value an edge starts from and heads for at a vertex (colour
// channel x 65536 for Gouraud, u x 65536 + 0x8000 for texel-centred collision, ...). The line
// callback reads the chains' accumulators `a[]` and decides what its spans carry.
// The attribute set of an untextured, unshaded polygon.
struct NoAttributes {
  static constexpr int count = 0;
  int32_t value(int, int) const { return 0; }
};

// Accumulator arithmetic: 32-bit sets wrap like the hardware they model; an attribute set that
// declares `using Acc = int64_t` walks with 64-bit accumulators, exact for coordinates far
// beyond the 16.16 range.
inline int32_t acc_add(int32_t a, int32_t b) { return kx::wrap_add(a, b); }
inline int32_t acc_sub(int32_t a, int32_t b) { return kx::wrap_sub(a, b); }
inline int32_t acc_mul(int32_t a, int32_t b) { return kx::wrap_mul(a, b); }
inline int32_t acc_fixed(int32_t, int32_t v) { return int32_t(uint32_t(v) << 16); }
inline int64_t acc_add(int64_t a, int64_t b) { return a + b; }
inline int64_t acc_sub(int64_t a, int64_t b) { return a - b; }
inline int64_t acc_mul(int64_t a, int64_t b) { return a * b; }
inline int64_t acc_fixed(int64_t, int32_t v) { return int64_t(v) * 65536; }

template <class A, class = void>
struct AccOf {
  using type = int32_t;
};
template <class A>
struct AccOf<A, std::void_t<typename A::Acc>> {
  using type = typename A::Acc;
};

// One chain of edges (left or right). Attribute accumulators carry on across vertices; only x
// restarts exactly at each vertex.
template <int N, class T = int32_t>
struct Chain {
  T x, dx;                          // 16.16 position and per-line slope
  T a[N > 0 ? N : 1];               // attribute accumulators, 16.16
  T da[N > 0 ? N : 1];              // attribute slopes
  int target;                       // vertex the current edge runs to
  int dir;                          // +1 forwards, -1 backwards through the vertex list

  void advance(int32_t lines) {
    x = acc_add(x, acc_mul(dx, T(lines)));
    for (int i = 0; i < N; ++i) a[i] = acc_add(a[i], acc_mul(da[i], T(lines)));
  }
  void step() {
    x = acc_add(x, dx);
    for (int i = 0; i < N; ++i) a[i] = acc_add(a[i], da[i]);
  }
};

namespace detail {

inline int wrap_index(int i, int n) { return i < 0 ? i + n : (i >= n ? i - n : i); }

// Starts the chain's next edge when its target lies on scanline y; gives the edge's remaining
// height in h. False when the chain has run out (the new target is above y).
template <int N, class T, class Attrs>
inline bool start_edge(Chain<N, T>& c, int32_t y, int n, const int32_t* xs, const int32_t* ys, const Attrs& attrs,
                       int32_t& h) {
  if (ys[c.target] != y) {
    h = kx::wrap_sub(ys[c.target], y);
    return true;
  }
  c.x = acc_fixed(T(), xs[c.target]);
  int t = c.target;
  for (int i = 0; i < n; ++i) {
    t = wrap_index(t + c.dir, n);
    if (ys[t] != y) break;
  }
  h = kx::wrap_sub(ys[t], y);
  if (h < 0) return false;
  if (h == 0) h = 1;
  c.dx = acc_sub(acc_fixed(T(), xs[t]), c.x) / h;
  for (int i = 0; i < N; ++i) c.da[i] = acc_sub(T(attrs.value(i, t)), c.a[i]) / h;
  c.target = t;
  return true;
}

}  // namespace detail

// Walks a convex polygon of n (2..8) vertices from its top scanline down and calls
// line(y, left, right) once per scanline, in increasing y, with both chains' accumulators.
// With clip, scanlines outside clip->y1 .. clip->y2 - 1 are skipped without calls (the caller
// has already rejected polygons wholly outside); without clip every walked scanline is reported.
// The arrays must hold at least 3 entries (the winding reads the first three vertices).
template <class Attrs, class Line>
inline void scan_walk(int n, const int32_t* xs, const int32_t* ys, const PolyBounds& b, const Attrs& attrs,
                      const ScanClip* clip, Line&& line) {
  constexpr int N = Attrs::count;
  using T = typename AccOf<Attrs>::type;
  if (n < 2) return;

  // Ends of the top run; the one further left starts the left chain (ties: the backward end).
  int back = b.top, fwd = b.top;
  for (int i = 0; i < n; ++i) {
    int t = detail::wrap_index(back - 1, n);
    if (ys[t] != b.minY) break;
    back = t;
  }
  for (int i = 0; i < n; ++i) {
    int t = detail::wrap_index(fwd + 1, n);
    if (ys[t] != b.minY) break;
    fwd = t;
  }

  // Winding from the first three vertices only; collinear counts as counter-clockwise.
  // (in the accumulators' width: 32-bit wraps, 64-bit is exact for coordinates below 2^30).
  const T cross = acc_sub(acc_mul(acc_sub(T(xs[1]), T(xs[0])), acc_sub(T(ys[2]), T(ys[0]))),
                          acc_mul(acc_sub(T(xs[2]), T(xs[0])), acc_sub(T(ys[1]), T(ys[0]))));

  Chain<N, T> L, R;
  L.target = xs[back] > xs[fwd] ? fwd : back;
  R.target = xs[back] > xs[fwd] ? back : fwd;
  L.dir = cross > 0 ? -1 : 1;
  R.dir = -L.dir;
  L.x = R.x = L.dx = R.dx = 0;
  for (int i = 0; i < N; ++i) {
    L.a[i] = attrs.value(i, L.target);
    R.a[i] = attrs.value(i, R.target);
    L.da[i] = R.da[i] = 0;
  }

  int32_t y = b.minY;
  for (int k = 0;;) {
    int32_t hL, hR;
    if (!detail::start_edge(L, y, n, xs, ys, attrs, hL)) return;
    if (!detail::start_edge(R, y, n, xs, ys, attrs, hR)) return;
    int64_t count = std::min(hL, hR);

    if (clip) {
      int64_t end = int64_t(y) + count;
      if (end < clip->y1) {
        L.advance(int32_t(count));
        R.advance(int32_t(count));
        y = int32_t(end);
      } else {
        if (end > clip->y2) count = int64_t(clip->y2) - y;
        if (y < clip->y1) {
          int64_t skip = int64_t(clip->y1) - y;
          L.advance(int32_t(skip));
          R.advance(int32_t(skip));
          y = clip->y1;
          count -= skip;
        }
        for (; count > 0; --count, ++y) {
          line(y, L, R);
          L.step();
          R.step();
        }
      }
      if (y >= clip->y2) return;
    } else {
      for (; count > 0; --count) {
        line(y, L, R);
        L.step();
        R.step();
        y = kx::wrap_add(y, 1);
      }
    }
    if (L.target == R.target) return;
    if (++k >= n - 1) return;
  }
}

}  // namespace qrix::poly
