// Collision of two 64 x 64 sprites overlapping by half: our span lists (built for both sprites
// and compared, as a moving sprite needs every frame) against the per-pixel test a user writes
// with Allegro 4.4: getpixel on both sprites over the intersection rectangle.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include "kx_qrix.h"

namespace {

constexpr int kSize = 64;
constexpr int kMask = 0xFF00FF;  // magenta: Allegro's mask colour and ours

// A 32-bit sprite bitmap. Opaque texels only where keep(x) holds, so the overlap of the
// "Apart" case never has both sides opaque and both tests walk all of it.
BITMAP* sprite(int seed, bool (*keep)(int), int density) {
  if (!system_driver) install_allegro(SYSTEM_NONE, &errno, atexit);
  BITMAP* b = create_bitmap_ex(32, kSize, kSize);
  std::mt19937 rng(seed);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      reinterpret_cast<uint32_t*>(b->line[y])[x] =
          keep(x) && int(rng() % 100) < density ? (rng() & 0xFFFF00) : uint32_t(kMask);
  return b;
}

// Our test: both sprites' textured lists at their positions, then the comparison.
int ours(BITMAP* a, int ax, int ay, BITMAP* b, int bx, int by, std::vector<int32_t>& la, std::vector<int32_t>& lb) {
  auto list_of = [](BITMAP* s, int x, int y, std::vector<int32_t>& words) {
    VertexBuffer vb{};
    const int xs[4] = {x, x + kSize, x + kSize, x}, ys[4] = {y, y, y + kSize, y + kSize};
    // Texel-centred coordinates: 0 .. 64 across 64 pixels samples texel x at pixel x.
    const int us[4] = {0, kSize, kSize, 0}, vs[4] = {0, 0, kSize, kSize};
    for (int i = 0; i < 4; ++i) vb.x[i] = xs[i], vb.y[i] = ys[i], vb.u[i] = us[i], vb.v[i] = vs[i];
    QRIX_SetSrcBuffer(s->line[0], int(s->line[1] - s->line[0]), FMT_XRGB32);
    QRIX_SpanBufferCollisionPolygon(&vb, 4, reinterpret_cast<TexturedSpanList*>(words.data()), kMask);
  };
  list_of(a, ax, ay, la);
  list_of(b, bx, by, lb);
  return QRIX_CompareTexturedSpans(reinterpret_cast<TexturedSpanList*>(la.data()),
                                   reinterpret_cast<TexturedSpanList*>(lb.data()));
}

// The per-pixel test over the intersection of the two sprites' rectangles.
int per_pixel(BITMAP* a, int ax, int ay, BITMAP* b, int bx, int by) {
  const int x1 = std::max(ax, bx), x2 = std::min(ax, bx) + kSize;
  const int y1 = std::max(ay, by), y2 = std::min(ay, by) + kSize;
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x)
      if (getpixel(a, x - ax, y - ay) != kMask && getpixel(b, x - bx, y - by) != kMask) return 1;
  return 0;
}

void register_collision() {
  struct Case {
    const char* name;
    BITMAP *a, *b;
  };
  static const Case cases[] = {
      // A opaque only left of its middle, B only right of its middle: no hit, all walked.
      {"Apart", sprite(1, [](int x) { return x < kSize / 2; }, 70), sprite(2, [](int x) { return x >= kSize / 2; }, 70)},
      // Sparse texels everywhere: a hit somewhere inside the overlap.
      {"Sparse", sprite(3, [](int) { return true; }, 2), sprite(4, [](int) { return true; }, 2)},
  };
  for (const Case& c : cases) {
    const std::string base = std::string("Collision.Sprites64.") + c.name;
    BITMAP *a = c.a, *b = c.b;
    benchmark::RegisterBenchmark((base + "/ours").c_str(), [a, b](benchmark::State& st) {
      std::vector<int32_t> la(6 + 7 * (kSize + 1)), lb(6 + 7 * (kSize + 1));
      if (ours(a, 100, 50, b, 132, 50, la, lb) != per_pixel(a, 100, 50, b, 132, 50)) st.SkipWithError("answers differ");
      for (auto _ : st) benchmark::DoNotOptimize(ours(a, 100, 50, b, 132, 50, la, lb));
    })->Iterations(100000)->Repetitions(3)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark((base + "/allegro_getpixel").c_str(), [a, b](benchmark::State& st) {
      for (auto _ : st) benchmark::DoNotOptimize(per_pixel(a, 100, 50, b, 132, 50));
    })->Iterations(100000)->Repetitions(3)->ReportAggregatesOnly(true);
  }
}

const int registered = (register_collision(), 0);

}  // namespace
