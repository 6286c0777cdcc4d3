// The demo game's frame time at 640 x 480: examples/game.kxb compiled at that size and run by the
// host in this process with its recorded input (ours), against the same game written in C over
// Allegro 4.4 on a memory bitmap (the peer): the tile map blitted a tile at a time, the ship by
// rotate_scaled_sprite, the orbs by draw_trans_sprite under the add blender and draw_lit_sprite
// towards blue, the panel by a gouraud quad3d, the title and score by textout_ex, and the pause.
// Our frames are timed by the host's own per-frame stats. An iteration is a run of 600 frames, its
// time 600 times the run's median frame; the counters median_us and p99_us are over every frame.
#define ALLEGRO_NO_MAGIC_MAIN
#define ALLEGRO_NO_FIX_CLASS
#include <allegro.h>
#undef min
#undef max
#include <benchmark/benchmark.h>
#include <spng.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "compiler.h"
#include "exports.h"
#include "korvex.h"
#include "stats.h"

namespace {

constexpr int kW = 640, kH = 480, kFrames = 600, kTile = 16, kCols = 40, kRows = 29, kOrbs = 5;
const std::string kSource = KX_SOURCE_DIR;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void report(benchmark::State& st, std::vector<double>& all) {
  if (all.empty()) return;
  st.counters["median_us"] = kx::host::percentile(all, 50);
  st.counters["p99_us"] = kx::host::percentile(all, 99);
  st.SetItemsProcessed(int64_t(all.size()));
}

// ---- ours: the game itself ----------------------------------------------------------------------

// The game compiled at 640 x 480 in `depth` to a program file; empty with the reason in `why`.
std::string game_program(int depth, std::string& why) {
  const std::string line = "CONST W = 320, H = 240, DEPTH = 32, COLS = 20, ROWS = 14";
  std::string text = read_file(kSource + "/examples/game.kxb");
  const size_t at = text.find(line);
  if (at == std::string::npos) return why = "examples/game.kxb no longer starts with '" + line + "'", "";
  text.replace(at, line.size(), "CONST W = 640, H = 480, DEPTH = " + std::to_string(depth) + ", COLS = " +
                                    std::to_string(kCols) + ", ROWS = " + std::to_string(kRows));
  static kx::host::Exports exports;
  static const bool loaded = exports.load(why);
  kx::basic::Compiled out;
  if (!loaded || !kx::basic::compile("game.kxb", text, exports, out)) return why += out.messages, "";
  const std::string path = "/tmp/kx_demo_game_" + std::to_string(getpid()) + "_" + std::to_string(depth) + ".kxp";
  const std::vector<uint8_t> bytes = kx::host::encode_program(out.image);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

void game_ours(benchmark::State& st, int depth) {
  std::string why;
  const std::string path = game_program(depth, why);
  if (path.empty()) return st.SkipWithError(why.c_str());
  kx::host::Options opt;
  opt.program = path;
  opt.input = kSource + "/examples/game.input";
  opt.headless = true;
  opt.frames = kFrames;
  opt.stats = kx::host::STATS_FRAMES;
  char* was = getcwd(nullptr, 0);
  if (chdir(kSource.c_str()) != 0) return st.SkipWithError("cannot enter the source folder");  // the game's pictures
  std::vector<double> all;
  for (auto _ : st) {
    kx::host::Host host(opt);
    if (host.prepare() != 0) {
      st.SkipWithError("korvex cannot start (are the libraries beside kx_bench?)");
      break;
    }
    const int status = host.execute();
    std::vector<double> us = host.stats().frame_micros();
    if (status != kx::host::EXIT_ENDED || us.size() != size_t(kFrames)) {
      st.SkipWithError("the game did not run its frames");
      break;
    }
    st.SetIterationTime(kx::host::percentile(us, 50) * 1e-6 * kFrames);
    all.insert(all.end(), us.begin(), us.end());
  }
  if (was && chdir(was) != 0) st.SkipWithError("cannot go back to the working folder");
  std::free(was);
  std::remove(path.c_str());
  report(st, all);
}

// ---- the peer: the same game in C over Allegro -------------------------------------------------

BITMAP* load_png(const std::string& path, int depth) {
  const std::string file = read_file(path);
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, file.data(), file.size());
  spng_ihdr ihdr{};
  size_t size = 0;
  BITMAP* b = nullptr;
  if (!spng_get_ihdr(ctx, &ihdr) && !spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size)) {
    std::vector<uint8_t> rgba(size);
    if (!spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, 0)) {
      b = create_bitmap_ex(depth, int(ihdr.width), int(ihdr.height));
      for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x) {
          const uint8_t* p = &rgba[(size_t(y) * ihdr.width + size_t(x)) * 4];
          putpixel(b, x, y, makecol_depth(depth, p[0], p[1], p[2]));
        }
    }
  }
  spng_ctx_free(ctx);
  return b;
}

// What the recorded input gives each frame: the mouse and whether P is down.
struct Replay {
  std::vector<kx::host::InputEvent> events;
  size_t next = 0;
  int mx = 0, my = 0;
  bool p = false;
  void frame(int f) {
    for (; next < events.size() && events[next].frame <= f; ++next) {
      const kx::host::InputEvent& e = events[next];
      if (e.kind == kx::host::InputEvent::MOVE)
        mx = std::clamp(mx + e.a, 0, kW - 1), my = std::clamp(my + e.b, 0, kH - 1);
      if (e.kind == kx::host::InputEvent::KEY && e.a == 25) p = e.b != 0;
    }
  }
};

struct AllegroGame {
  int depth;
  BITMAP *screen, *tiles, *sheet, *ship, *orb;
  int cells[kRows][kCols];
  int ox[kOrbs], oy[kOrbs], ov[kOrbs];
  int score = 0, paused = 0;
  bool was_p = false;
  float angle = 0;
  Replay input;

  explicit AllegroGame(int d) : depth(d) {
    screen = create_bitmap_ex(depth, kW, kH);
    clear_to_color(screen, 0);
    tiles = load_png(kSource + "/examples/game/tiles.png", depth);
    sheet = load_png(kSource + "/examples/game/sprites.png", depth);
    ship = sheet ? create_sub_bitmap(sheet, 0, 0, 32, 32) : nullptr;
    orb = sheet ? create_sub_bitmap(sheet, 32, 0, 16, 16) : nullptr;
    for (int ty = 0; ty < kRows; ++ty)
      for (int tx = 0; tx < kCols; ++tx) {
        int t = (tx * 7 + ty * 3) % 11 < 2 ? 2 : 0;
        if (ty > 8 && tx > 11) t = 1;
        if (ty == 8 || tx == 11) t = 3;
        cells[ty][tx] = t;
      }
    for (int i = 0; i < kOrbs; ++i) ox[i] = 30 + i * 60, oy[i] = 30 + (i * 37) % 150, ov[i] = 1 + i % 3;
    std::string error;
    kx::host::parse_input(read_file(kSource + "/examples/game.input"), input.events, error);
  }
  ~AllegroGame() {
    for (BITMAP* b : {orb, ship, sheet, tiles, screen})
      if (b) destroy_bitmap(b);
  }
  bool ready() const { return tiles && sheet && !input.events.empty(); }
  int rgb(int c) const { return makecol_depth(depth, (c >> 16) & 255, (c >> 8) & 255, c & 255); }

  void panel(int x1, int y1, int x2, int y2, int c1, int c2, int c3, int c4) {
    V3D v[4] = {{itofix(x1), itofix(y1), 0, 0, 0, rgb(c1)},
                {itofix(x2), itofix(y1), 0, 0, 0, rgb(c2)},
                {itofix(x2), itofix(y2), 0, 0, 0, rgb(c3)},
                {itofix(x1), itofix(y2), 0, 0, 0, rgb(c4)}};
    quad3d(screen, POLYTYPE_GCOL, nullptr, &v[0], &v[1], &v[2], &v[3]);
  }

  void frame(int f) {
    input.frame(f);
    if (input.p && !was_p) paused = paused == 0;
    was_p = input.p;
    if (paused == 1) {
      // The frame darkened (Allegro has no blur), a panel over it.
      drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
      set_trans_blender(0, 0, 0, 128);
      rectfill(screen, 0, 0, kW - 1, kH - 1, rgb(0));
      solid_mode();
      panel(90, 100, 230, 140, 0x404080, 0x404080, 0x202040, 0x202040);
      textout_ex(screen, font, "paused", 130, 110, rgb(0xFFFFFF), -1);
      paused = 2;
      return;
    }
    if (paused == 2) return;
    for (int ty = 0; ty < kRows; ++ty)
      for (int tx = 0; tx < kCols; ++tx)
        blit(tiles, screen, cells[ty][tx] * kTile, 0, tx * kTile, kTile + ty * kTile, kTile, kTile);
    for (int i = 0; i < kOrbs; ++i) {
      oy[i] += ov[i];
      if (oy[i] > kH) oy[i] = 16;
      if (i % 2 == 0) {
        set_add_blender(0x40, 0x40, 0x40, 255);
        draw_trans_sprite(screen, orb, ox[i], oy[i]);
      } else {
        set_trans_blender(0x20, 0x60, 0xFF, 0);
        draw_lit_sprite(screen, orb, ox[i], oy[i], 128);
      }
    }
    angle += 3.0f;
    const float rad = angle * 3.14159265f / 180.0f, size = 16.0f + 3.0f * std::sin(2 * rad);
    // Allegro's angle: 256 to the turn, 16.16 fixed point; the scale is relative to 32 x 32.
    rotate_scaled_sprite(screen, ship, input.mx - int(size), input.my - int(size), ftofix(angle * 256.0f / 360.0f),
                         ftofix(size / 16.0f));
    // Collision by boxes: a C game would test the sprites' rectangles first.
    for (int i = 0; i < kOrbs; ++i)
      if (std::abs(ox[i] + 8 - input.mx) < 8 + int(size) && std::abs(oy[i] + 8 - input.my) < 8 + int(size))
        score += 10, oy[i] = 16;
    panel(0, 0, kW - 1, 15, 0x203060, 0x602030, 0x301020, 0x102040);
    textout_ex(screen, font, "Orb catcher", 4, 0, rgb(0xFFFFFF), -1);
    textout_ex(screen, font, ("score " + std::to_string(score)).c_str(), 220, 0, rgb(0xFFE040), -1);
  }
};

void game_allegro(benchmark::State& st, int depth) {
  static const bool installed = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
  if (!installed) return st.SkipWithError("Allegro did not start");
  std::vector<double> all;
  for (auto _ : st) {
    AllegroGame g(depth);
    if (!g.ready()) {
      st.SkipWithError("the game's pictures or input are missing");
      break;
    }
    std::vector<double> us(kFrames);
    for (int f = 0; f < kFrames; ++f) {
      const auto t0 = std::chrono::steady_clock::now();
      g.frame(f);
      us[size_t(f)] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    }
    benchmark::DoNotOptimize(g.score);
    st.SetIterationTime(kx::host::percentile(us, 50) * 1e-6 * kFrames);
    all.insert(all.end(), us.begin(), us.end());
  }
  report(st, all);
}

bool registered = [] {
  for (int depth : {32, 16}) {
    const std::string base = std::string("DemoGame.640x480x600.") + (depth == 16 ? "565" : "XRGB32");
    benchmark::RegisterBenchmark((base + "/ours").c_str(), [=](benchmark::State& st) { game_ours(st, depth); })
        ->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((base + "/allegro").c_str(), [=](benchmark::State& st) { game_allegro(st, depth); })
        ->UseManualTime()->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
