// Flat and Gouraud triangles and 64-edge shapes against Allegro 4.4 memory bitmaps, 640x480.
#define ALLEGRO_NO_MAGIC_MAIN
#define ALLEGRO_NO_FIX_CLASS
#include <allegro.h>
#undef min
#undef max

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "kx_qrix.h"

namespace {

constexpr int kW = 640, kH = 480;

// Three corners, each with a 0xRRGGBB colour; the flat cases use c[0] only.
struct Tri {
  int x[3], y[3];
  int c[3];
};

// Random triangles of about 500 pixels, inside the screen.
const std::vector<Tri>& triangles() {
  // Built once from a fixed seed, so both libraries draw the same list at both depths.
  static const std::vector<Tri> tris = [] {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> off(-1, 1), px(40, kW - 40), py(40, kH - 40);
    std::uniform_int_distribution<int> col(0, 0xFFFFFF);
    std::vector<Tri> v;
    // Counts accepted triangles only: a sliver or one that leaves the screen is dropped and drawn
    // anew.
    while (v.size() < 10000) {
      double ox[3], oy[3];
      for (int i = 0; i < 3; ++i) { ox[i] = off(rng); oy[i] = off(rng); }
      // Half the absolute cross product of two edges.
      double area = std::fabs((ox[1] - ox[0]) * (oy[2] - oy[0]) - (ox[2] - ox[0]) * (oy[1] - oy[0])) / 2;
      if (area < 0.2) continue;  // keep slivers out: they measure set-up, not filling
      // Area grows with the square of the scale, hence the root: an area of 0.2 gives s = 50.
      // Corners can then lie up to 50 pixels from the centre on either axis, more than the margin
      // of 40, so the test below is needed.
      double s = std::sqrt(500 / area), cx = px(rng), cy = py(rng);
      Tri t;
      bool inside = true;
      for (int i = 0; i < 3; ++i) {
        t.x[i] = int(std::lround(cx + ox[i] * s));
        t.y[i] = int(std::lround(cy + oy[i] * s));
        t.c[i] = col(rng);
        inside &= t.x[i] >= 0 && t.x[i] < kW && t.y[i] >= 0 && t.y[i] < kH;
      }
      if (inside) v.push_back(t);
    }
    return v;
  }();
  return tris;
}

// Star-shaped, concave outlines of 64 edges.
struct Shape {
  // x and y in turn for 64 corners, the layout that Allegro's polygon takes.
  int pts[128];
};
const std::vector<Shape>& shapes() {
  static const std::vector<Shape> v = [] {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> rad(0.4, 1.0), size(20, 60), px(70, kW - 70), py(70, kH - 70);
    std::vector<Shape> out(1000);
    for (Shape& s : out) {
      double r = size(rng), cx = px(rng), cy = py(rng);
      for (int i = 0; i < 64; ++i) {
        // The angles rise evenly while the radius jumps between 0.4 and 1.0 of r, which makes the
        // outline concave. r stays below 60 and the centre at least 70 from the edges, so no
        // corner needs a screen test.
        double a = 2 * M_PI * i / 64, k = rad(rng) * r;
        s.pts[2 * i] = int(std::lround(cx + k * std::cos(a)));
        s.pts[2 * i + 1] = int(std::lround(cy + k * std::sin(a)));
      }
    }
    return out;
  }();
  return v;
}

// A set system_driver means Allegro is already installed. SYSTEM_NONE needs no display and is
// enough for memory bitmaps; the outcome is kept for later calls.
bool allegro_ready() {
  static const bool ok = system_driver != nullptr || install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
  return ok;
}

// Owns the pixels and makes them the library's current buffer, so it has to stay alive while a
// benchmark draws. The pitch is in bytes: 1280 for 565, 2560 for XRGB32.
struct OurScreen {
  std::vector<uint8_t> mem;
  explicit OurScreen(int format) : mem(size_t(kW) * kH * (format == FMT_565 ? 2 : 4)) {
    QRIX_SetBuffer(mem.data(), kW * (format == FMT_565 ? 2 : 4), format);
    QRIX_SetBufferViewPort(0, 0, kW, kH);
  }
};

int format_of(int depth) { return depth == 16 ? FMT_565 : FMT_XRGB32; }

void FlatOurs(benchmark::State& st, int depth) {
  OurScreen scr(format_of(depth));
  const auto& tris = triangles();
  for (auto _ : st) {
    for (const Tri& t : tris) QRIX_Tri(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], t.c[0], 0);
    benchmark::ClobberMemory();
  }
}

void FlatAllegro(benchmark::State& st, int depth) {
  if (!allegro_ready()) return st.SkipWithError("allegro");
  BITMAP* bmp = create_bitmap_ex(depth, kW, kH);
  const auto& tris = triangles();
  std::vector<int> cols;
  // Colours are converted to the bitmap's own format before timing, so the loop measures drawing
  // alone.
  for (const Tri& t : tris) cols.push_back(makecol_depth(depth, t.c[0] >> 16, (t.c[0] >> 8) & 255, t.c[0] & 255));
  for (auto _ : st) {
    for (size_t i = 0; i < tris.size(); ++i) {
      const Tri& t = tris[i];
      triangle(bmp, t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], cols[i]);
    }
    benchmark::ClobberMemory();
  }
  destroy_bitmap(bmp);
}

void GouraudOurs(benchmark::State& st, int depth) {
  OurScreen scr(format_of(depth));
  const auto& tris = triangles();
  for (auto _ : st) {
    for (const Tri& t : tris)
      QRIX_TriG(t.x[0], t.y[0], t.c[0], t.x[1], t.y[1], t.c[1], t.x[2], t.y[2], t.c[2], 0);
    benchmark::ClobberMemory();
  }
}

void GouraudAllegro(benchmark::State& st, int depth) {
  if (!allegro_ready()) return st.SkipWithError("allegro");
  BITMAP* bmp = create_bitmap_ex(depth, kW, kH);
  const auto& tris = triangles();
  // Vertices are also prepared outside the timed loop, three in a row for each triangle.
  std::vector<V3D> verts(tris.size() * 3);
  for (size_t i = 0; i < tris.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      V3D& v = verts[3 * i + k];
      v = V3D{};
      // Allegro wants 16.16 fixed point, so x = 100 becomes 6553600.
      v.x = itofix(tris[i].x[k]);
      v.y = itofix(tris[i].y[k]);
      // POLYTYPE_GRGB takes 0xRRGGBB at every colour depth, so makecol is not needed here.
      v.c = tris[i].c[k];
    }
  for (auto _ : st) {
    for (size_t i = 0; i < tris.size(); ++i)
      triangle3d(bmp, POLYTYPE_GRGB, nullptr, &verts[3 * i], &verts[3 * i + 1], &verts[3 * i + 2]);
    benchmark::ClobberMemory();
  }
  destroy_bitmap(bmp);
}

// Each shape is buffered edge by edge and then drawn in one call. Both arrays are lent to the
// library for the whole run.
void ShapeOurs(benchmark::State& st, int depth) {
  OurScreen scr(format_of(depth));
  std::vector<int32_t> rows(1 + kH, 0);
  std::vector<uint8_t> pool(12 * (8 * 1024 + 1));
  Shape_Set_Buffers(rows.data(), pool.data());
  const auto& all = shapes();
  for (auto _ : st) {
    for (const Shape& s : all) {
      // Set again before each shape. The row entries start at index 1, which is why the draw call
      // gets rows.data() + 1; the loop itself does not clear them between shapes.
      rows[0] = 12;
      for (int i = 0; i < 64; ++i) {
        // Wraps 63 to 0, so the last edge closes the outline; the mask works because 64 is a power
        // of two.
        int j = (i + 1) & 63;
        Shape_BufferEdge(float(s.pts[2 * i]), float(s.pts[2 * i + 1]), float(s.pts[2 * j]), float(s.pts[2 * j + 1]),
                         0, kH);
      }
      QRIX_Draw_Shape_Span_Buffer(rows.data() + 1, 0, 0x336699, 2);
    }
    benchmark::ClobberMemory();
  }
  // The arrays are locals: without this the library would keep pointers to freed memory.
  Shape_Set_Buffers(nullptr, nullptr);
}

void ShapeAllegro(benchmark::State& st, int depth) {
  if (!allegro_ready()) return st.SkipWithError("allegro");
  BITMAP* bmp = create_bitmap_ex(depth, kW, kH);
  // The same colour as the 0x336699 of the other side, converted once.
  const int col = makecol_depth(depth, 0x33, 0x66, 0x99);
  const auto& all = shapes();
  for (auto _ : st) {
    for (const Shape& s : all) polygon(bmp, 64, s.pts, col);
    benchmark::ClobberMemory();
  }
  destroy_bitmap(bmp);
}

// Pastes fn into both function names and fmt into the case name: POLY_CASE(FlatTri10k, Flat, 16,
// 565) registers FlatOurs and FlatAllegro with depth 16 as Poly.FlatTri10k.565/ours and /allegro.
#define POLY_CASE(name, fn, depth, fmt)                                                   \
  BENCHMARK_CAPTURE(fn##Ours, fmt, depth)->Name("Poly." #name "." #fmt "/ours")->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(fn##Allegro, fmt, depth)->Name("Poly." #name "." #fmt "/allegro")->Unit(benchmark::kMillisecond)

POLY_CASE(FlatTri10k, Flat, 16, 565);
POLY_CASE(FlatTri10k, Flat, 32, XRGB32);
POLY_CASE(GouraudTri10k, Gouraud, 16, 565);
POLY_CASE(GouraudTri10k, Gouraud, 32, XRGB32);
POLY_CASE(Shape64x1k, Shape, 16, 565);
POLY_CASE(Shape64x1k, Shape, 32, XRGB32);

}  // namespace
