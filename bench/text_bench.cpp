// Text against Allegro 4.4's textout_ex with its built-in 8x8 font on the same memory bitmap:
// a 40-character line drawn 10^4 times, with DejaVu Sans converted by kxfont at a cell of about
// 8 x 8 pixels (depth-8 glyphs in modes 0 and 1, depth-32 glyphs in mode 1), into 565 and XRGB32.
// Allegro's glyphs are one bit per pixel drawn solid: it does less work per pixel.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include "convert.h"
#include "kx_qrix.h"
#include "kx_vm.h"

namespace {

constexpr int kW = 640, kH = 480, kLines = 10000;
const char kText[] = "The quick brown fox jumps over the lazy.";  // 40 characters
static_assert(sizeof kText == 41, "a 40-character line");

struct Fonts {
  CrfFont* depth8 = nullptr;
  CrfFont* depth32 = nullptr;
};

// The fonts, converted once with the memory manager open for the whole run.
const Fonts& fonts() {
  static Fonts f = [] {
    VM_OpenMemoryManager(64);
    GCF_Retrieve(GCF_INIT());
    QRIX_Init_Lib();
    install_allegro(SYSTEM_NONE, &errno, atexit);
    Fonts out;
    std::string error;
    kx::font::ConvertOptions opt;
    opt.size = 8;  // DejaVu Sans at 8 px: glyphs about 5 x 8 in a cell of 10 rows
    out.depth8 = kx::font::convert_face("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", opt, error);
    opt.depth = 32;
    out.depth32 = kx::font::convert_face("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", opt, error);
    return out;
  }();
  return f;
}

BITMAP* bitmap(int format) {
  static std::map<int, BITMAP*> all;
  BITMAP*& b = all[format];
  if (!b) {
    fonts();
    b = create_bitmap_ex(format == FMT_565 ? 16 : 32, kW, kH);
    clear_to_color(b, format == FMT_565 ? 0x3186 : 0x303030);
  }
  return b;
}

// mmx: the library's MMX flag during the run (depth-32 glyphs on 32-bit pixels round by it).
void run_ours(benchmark::State& st, int format, int depth, int mode, int mmx) {
  BITMAP* b = bitmap(format);
  CrfFont* f = depth == 8 ? fonts().depth8 : fonts().depth32;
  if (!f) return st.SkipWithError("no font");
  CRF_DrawMode(f, mode);
  QRIX_SetBuffer(b->line[0], int(b->line[1] - b->line[0]), format);
  QRIX_SetBufferViewPort(0, 0, kW, kH);
  QRIX_SetMMXState(mmx);
  for (auto _ : st) {
    for (int i = 0; i < kLines; ++i) CRF_Draw(f, kText, 40, 4, (i * 12) % (kH - 12), int(0xFFC08040));
    benchmark::ClobberMemory();
  }
  QRIX_SetMMXState(CPU_CheckMMX());
  st.SetItemsProcessed(int64_t(st.iterations()) * kLines * 40);
}

void run_allegro(benchmark::State& st, int format) {
  BITMAP* b = bitmap(format);
  const int colour = format == FMT_565 ? makecol16(0xC0, 0x80, 0x40) : makecol32(0xC0, 0x80, 0x40);
  for (auto _ : st) {
    for (int i = 0; i < kLines; ++i) textout_ex(b, font, kText, 4, (i * 12) % (kH - 12), colour, -1);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kLines * 40);
}

bool registered = [] {
  const struct { int depth, mode, mmx; const char* name; } kinds[] = {
      {8, 1, 1, "depth8.blend"}, {8, 0, 1, "depth8.palette"}, {32, 1, 1, "depth32.blend"},
      {32, 1, 0, "depth32.blend.mmxoff"}};
  for (int format : {FMT_565, FMT_XRGB32}) {
    const std::string fmt = format == FMT_565 ? "565" : "XRGB32";
    for (auto k : kinds) {
      const std::string base = "Text.Line40x10000." + std::string(k.name) + "." + fmt;
      const int depth = k.depth, mode = k.mode, mmx = k.mmx;
      if (!mmx && format == FMT_565) continue;  // the flag matters on 32-bit pixels only
      benchmark::RegisterBenchmark((base + "/ours").c_str(),
                                   [=](benchmark::State& st) { run_ours(st, format, depth, mode, mmx); });
      benchmark::RegisterBenchmark((base + "/allegro").c_str(), [=](benchmark::State& st) { run_allegro(st, format); });
    }
  }
  return true;
}();

}  // namespace
