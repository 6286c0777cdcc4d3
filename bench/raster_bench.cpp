// Rasteriser core against pixman and Allegro 4.4 memory bitmaps, on the same pixel buffers:
// boxes (solid, add, 50 %, ink alpha), filled circles, random lines and dots, plus memset. Over
// the full-HD buffer every blending box also runs against memset of the same bytes: a blend reads
// and writes, so about twice memset's time is what memory allows. Those boxes run once more at
// each kernel level below the one the library chose (case names ending .sse2, .avx2), so a
// machine without the widest level has its figures too.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <pixman.h>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#include "core/writers.h"
#include "kx_qrix.h"

namespace {

// One Allegro memory bitmap, also bound to pixman and to our destination.
struct Target {
  // The bitmap owns the memory; img and pixels only refer to it, so all the libraries write the
  // same bytes.
  BITMAP* bmp = nullptr;
  pixman_image_t* img = nullptr;
  // format is 1 for 565 and 4 for XRGB32; pitch is in bytes.
  int w = 0, h = 0, format = 0, pitch = 0;
  uint8_t* pixels = nullptr;
  std::vector<int> lines, dots;  // x1 y1 x2 y2 ..., x y ...

  // The buffer, viewport and ink alpha are library-wide state that another target may have
  // changed, so each run sets them first.
  void bind_ours() const {
    QRIX_SetBuffer(pixels, pitch, format);
    QRIX_SetBufferViewPort(0, 0, w, h);
    QRIX_SetInkAlpha(255);
  }
  int colour_ours() const { return 0x00C08040; }                          // RGB
  int colour_native() const { return format == 1 ? 0xC208 : 0x00C08040; }  // same colour, native
};

// Builds a target on first use and then returns the same one. References stay valid because a
// std::map does not move its elements when others are added.
Target& target(int w, int h, int format) {
  static std::map<std::tuple<int, int, int>, Target> all;
  static bool ready = false;
  // Both libraries are set up once, before the first bitmap is made.
  if (!ready) {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    QRIX_Init_Lib();
    ready = true;
  }
  Target& t = all[{w, h, format}];
  // The map's [] inserts an empty Target for a new key, so a null bmp means it still has to be
  // filled.
  if (t.bmp) return t;
  t.w = w, t.h = h, t.format = format;
  t.bmp = create_bitmap_ex(format == 1 ? 16 : 32, w, h);
  t.pixels = t.bmp->line[0];
  // Taken from two row addresses, so it includes whatever padding Allegro uses; h must be at least
  // 2.
  t.pitch = int(t.bmp->line[1] - t.bmp->line[0]);
  // pixman wraps these pixels without copying them and wants a stride in bytes that is a multiple
  // of 4, which 1280 and 3840 are.
  t.img = pixman_image_create_bits(format == 1 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, w, h,
                                   reinterpret_cast<uint32_t*>(t.pixels), t.pitch);
  // Touches every page before timing, so no run pays for first access.
  std::memset(t.pixels, 0x55, size_t(t.pitch) * h);
  std::mt19937 rng(7);
  // 10000 lines of four numbers. The fixed seed gives each library the same work, and the
  // remainders keep all points inside the bitmap.
  t.lines.resize(4 * 10000);
  for (size_t i = 0; i < t.lines.size(); i += 2) t.lines[i] = int(rng() % w), t.lines[i + 1] = int(rng() % h);
  t.dots.resize(2 * 1000000);
  for (size_t i = 0; i < t.dots.size(); i += 2) t.dots[i] = int(rng() % w), t.dots[i + 1] = int(rng() % h);
  return t;
}

// The order matters: registration takes everything up to Dots as having an Allegro peer, so an
// operation without one belongs after it.
enum class Op { Solid, Add, Half, Ink, Circle50, Circle200, Lines, Dots, Sub, RevSub, And, Or, Xor, Mul };

// The draw mode of a box, 0 for the other operations.
int box_mode(Op op) {
  // Each box mode includes 2 and is therefore nonzero, which lets registration use the result as a
  // test for a box.
  switch (op) {
    case Op::Solid: return 2;
    case Op::Add: return 2 | DM_ADD;
    case Op::Half: return 2 | DM_HALF;
    case Op::Ink: return 2 | DM_INKALPHA;
    case Op::Sub: return 2 | DM_SUB;
    case Op::RevSub: return 2 | DM_REVSUB;
    case Op::And: return 2 | DM_AND;
    case Op::Or: return 2 | DM_OR;
    case Op::Xor: return 2 | DM_XOR;
    case Op::Mul: return 2 | DM_MUL;
    default: return 0;
  }
}

const char* op_name(Op op) {
  switch (op) {
    case Op::Solid: return "SolidBox";
    case Op::Add: return "AddBox";
    case Op::Half: return "HalfBox";
    case Op::Ink: return "InkAlphaBox128";
    case Op::Circle50: return "FilledCircle50";
    case Op::Circle200: return "FilledCircle200";
    case Op::Lines: return "Lines1e4";
    case Op::Dots: return "Dots1e6";
    case Op::Sub: return "SubBox";
    case Op::RevSub: return "RevSubBox";
    case Op::And: return "AndBox";
    case Op::Or: return "OrBox";
    case Op::Xor: return "XorBox";
    case Op::Mul: return "MulBox";
  }
  return "";
}

// The kernel level and ink alpha are global, so both are put back at the end; otherwise later
// cases would run with this one's settings.
void run_ours(benchmark::State& st, Target& t, Op op, qrix::KernelLevel level) {
  t.bind_ours();
  qrix::set_kernel_level(level);
  const int c = t.colour_ours();
  for (auto _ : st) {
    switch (op) {
      case Op::Ink:
        // Replaces the 255 set by bind_ours.
        QRIX_SetInkAlpha(128);
        QRIX_Box(0, 0, t.w, t.h, c, box_mode(op));
        break;
      case Op::Circle50: QRIX_Circle(t.w / 2, t.h / 2, 50, c, 2); break;
      case Op::Circle200: QRIX_Circle(t.w / 2, t.h / 2, 200, c, 2); break;
      case Op::Lines:
        for (size_t i = 0; i < t.lines.size(); i += 4) QRIX_WriteLine(t.lines[i], t.lines[i + 1], t.lines[i + 2], t.lines[i + 3], c, 1);
        break;
      case Op::Dots:
        for (size_t i = 0; i < t.dots.size(); i += 2) QRIX_Dot(t.dots[i], t.dots[i + 1], c, 1);
        break;
      default: QRIX_Box(0, 0, t.w, t.h, c, box_mode(op)); break;
    }
    benchmark::ClobberMemory();
  }
  QRIX_SetInkAlpha(255);
  qrix::set_kernel_level(qrix::best_kernel_level());
}

void run_allegro(benchmark::State& st, Target& t, Op op) {
  BITMAP* b = t.bmp;
  const int c = t.colour_native();
  drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
  // DRAW_MODE_TRANS draws through the current blender, so one is chosen along with it.
  if (op == Op::Add) set_add_blender(0, 0, 0, 255), drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
  // Half and Ink share one blender: an alpha of 128 out of 255 is about 50 %.
  if (op == Op::Half || op == Op::Ink) set_trans_blender(0, 0, 0, 128), drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
  for (auto _ : st) {
    switch (op) {
      // rectfill includes both corners, so the last column is w - 1, for instance 639.
      case Op::Solid: case Op::Add: case Op::Half: case Op::Ink: rectfill(b, 0, 0, t.w - 1, t.h - 1, c); break;
      case Op::Circle50: circlefill(b, t.w / 2, t.h / 2, 50, c); break;
      case Op::Circle200: circlefill(b, t.w / 2, t.h / 2, 200, c); break;
      case Op::Lines:
        for (size_t i = 0; i < t.lines.size(); i += 4) line(b, t.lines[i], t.lines[i + 1], t.lines[i + 2], t.lines[i + 3], c);
        break;
      case Op::Dots:
        for (size_t i = 0; i < t.dots.size(); i += 2) putpixel(b, t.dots[i], t.dots[i + 1], c);
        break;
      // Operations after Dots would do nothing here; they are not registered for Allegro.
      default: break;
    }
    benchmark::ClobberMemory();
  }
  // The drawing mode is global in Allegro as well.
  drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
}

void run_pixman(benchmark::State& st, Target& t, Op op) {
  const int bpp = t.format == 1 ? 16 : 32;
  // pixman colours have 16 bits per channel; repeating the byte, 0xC0 to 0xC0C0, scales it
  // exactly.
  pixman_color_t pc = {0xC0C0, 0x8080, 0x4040, 0xFFFF};
  pixman_image_t* solid = pixman_image_create_solid_fill(&pc);
  for (auto _ : st) {
    // pixman_fill counts its stride in 32-bit units, unlike the image call: 1280 bytes become 320.
    // Any operation other than Solid is composited with ADD, so only Solid and Add are registered.
    if (op == Op::Solid)
      pixman_fill(reinterpret_cast<uint32_t*>(t.pixels), t.pitch / 4, bpp, 0, 0, t.w, t.h, uint32_t(t.colour_native()));
    else
      pixman_image_composite32(PIXMAN_OP_ADD, solid, nullptr, t.img, 0, 0, 0, 0, 0, 0, t.w, t.h);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(solid);
}

void run_memset(benchmark::State& st, Target& t) {
  for (auto _ : st) {
    std::memset(t.pixels, 0x40, size_t(t.pitch) * t.h);
    benchmark::ClobberMemory();
  }
}

// Runs during static initialisation, before main. The lambdas copy what they need, since the loop
// variables are gone when they run, and target() is called only then, so cases that are filtered
// out build no bitmap.
bool registered = [] {
  const struct { int w, h; } sizes[] = {{640, 480}, {1920, 1080}};
  const Op ops[] = {Op::Solid, Op::Add, Op::Half, Op::Ink, Op::Circle50, Op::Circle200, Op::Lines, Op::Dots,
                    Op::Sub, Op::RevSub, Op::And, Op::Or, Op::Xor, Op::Mul};
  for (auto s : sizes)
    for (int format : {1, 4})
      for (Op op : ops) {
        const bool allegro = op <= Op::Dots, fullHd = s.w == 1920;
        // The operations without an Allegro peer run at full HD only.
        if (!allegro && !fullHd) continue;
        const std::string base = std::string("Raster.") + op_name(op) + "." + (format == 1 ? "565" : "XRGB32") + "." +
                                 std::to_string(s.w) + "x" + std::to_string(s.h);
        const int w = s.w, h = s.h;
        const qrix::KernelLevel best = qrix::best_kernel_level();
        benchmark::RegisterBenchmark((base + "/ours").c_str(), [=](benchmark::State& st) { run_ours(st, target(w, h, format), op, best); });
        if (allegro)
          benchmark::RegisterBenchmark((base + "/allegro").c_str(), [=](benchmark::State& st) { run_allegro(st, target(w, h, format), op); });
        if (op == Op::Solid || op == Op::Add)
          benchmark::RegisterBenchmark((base + "/pixman").c_str(), [=](benchmark::State& st) { run_pixman(st, target(w, h, format), op); });
        // Solid boxes get a memset peer at both sizes, the blending boxes only at full HD.
        if (op == Op::Solid || (fullHd && box_mode(op)))
          benchmark::RegisterBenchmark((base + "/memset").c_str(), [=](benchmark::State& st) { run_memset(st, target(w, h, format)); });
        if (!fullHd || op == Op::Solid || !box_mode(op)) continue;
        for (auto [level, name] : {std::pair{qrix::KernelLevel::Sse2, ".sse2"}, std::pair{qrix::KernelLevel::Avx2, ".avx2"}}) {
          // Relies on the levels being ordered. With Avx2 as the best only .sse2 is added; with
          // Sse2 neither is, as the plain case already covers it.
          if (level >= best) continue;
          benchmark::RegisterBenchmark((base + name + "/ours").c_str(), [=](benchmark::State& st) { run_ours(st, target(w, h, format), op, level); });
          // memset does not depend on the level; it is registered again so that each suffixed name
          // has its own peer.
          benchmark::RegisterBenchmark((base + name + "/memset").c_str(), [=](benchmark::State& st) { run_memset(st, target(w, h, format)); });
        }
      }
  return true;
}();

}  // namespace
