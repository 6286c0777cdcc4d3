// korvex's window record, mouse and recorded input end to end, headless and on SDL's off-screen
// driver, and the tile-map and cube examples by their pictures.
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include "host_support.h"

namespace kx::host {
namespace {

// SDL's off-screen driver for a window without a display (its drivers keep allocations to exit).
const std::vector<std::string> kOffscreen = {"DISPLAY=:0", "SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0"};

std::string input_file(const std::string& name, const std::string& text) {
  const std::string path = test::temp_path(name + ".input");
  std::ofstream(path) << text;
  return path;
}

struct Mode {
  const char* name;
  std::vector<std::string> args, env;
};
// --trace says "headless:" when a window was asked for and could not be had.
const Mode kModes[] = {{"headless", {"--headless"}, {}}, {"SDL off-screen", {"--trace"}, kOffscreen}};

bool sdl_missing(const test::Run& r) { return r.err.find("built without SDL2") != std::string::npos; }

// Placement read back after moving, sizing, centring and full screen, and the title set and read.
TEST(KorvexWindow, PlacementAndTitleReadBack) {
  const std::string p = test::program_file("window_ops",
      "int win, x, y, w, h, fw, fh\n"
      "str title = \"placed by the program\", got = \"?\"\n"
      "  screen 160, 120, 32\n"
      "  sync                                   ; the window opens here when there is one\n"
      "  window_bank win\n"
      "  position_window win, 31, 42\n"
      "  window_x x, win\n  window_y y, win\n  window_width w, win\n  window_height h, win\n"
      "  print x, y, w, h\n"
      "  size_window win, 200, 100\n"
      "  window_x x, win\n  window_width w, win\n  window_height h, win\n"
      "  print x, w, h\n"
      "  fullscreen_window win\n"
      "  window_x x, win\n  window_y y, win\n  window_width fw, win\n  window_height fh, win\n"
      "  print x, y, fw, fh\n"
      "  size_window win, 200, 100\n"
      "  center_window win\n"
      "  window_x x, win\n  window_y y, win\n"
      "  print x, y\n"
      "  window_title win, title\n"
      "  get_window_title win, got\n"
      "  print $got\n");
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.name);
    std::vector<std::string> args = {"run", p};
    args.insert(args.end(), m.args.begin(), m.args.end());
    const test::Run r = test::run_tool("korvex", args, 30, m.env);
    if (sdl_missing(r)) continue;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("headless:"), std::string::npos) << r.err;
    std::istringstream out(r.out);
    int x, y, w, h, fw, fh;
    out >> x >> y >> w >> h;
    EXPECT_EQ(x, 31);
    EXPECT_EQ(y, 42);
    EXPECT_EQ(w, 160);  // the screen's size
    EXPECT_EQ(h, 120);
    out >> x >> w >> h;
    EXPECT_EQ(x, 31);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
    out >> x >> y >> fw >> fh;
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    if (m.env.empty()) {
      EXPECT_EQ(fw, 1920);  // the model's display
      EXPECT_EQ(fh, 1080);
    }
    EXPECT_GT(fw, 200);
    out >> x >> y;
    EXPECT_EQ(x, fw / 2 - 100);
    EXPECT_EQ(y, fh / 2 - 50);
    std::string title;
    std::getline(out >> std::ws, title);
    EXPECT_EQ(title, "placed by the program");
  }
  std::remove(p.c_str());
}

// A recorded input file: mouse moves (clamped at the edges), wheel, buttons, F5, a device taken
// away and acquired again, close requests read by the program, and two unread ones ending the run.
TEST(KorvexInput, RecordedEventsReachTheProgramByFrame) {
  const std::string p = test::program_file("input_ops",
      "int scr, win, ok, f, x, y, b, z, k, c, acquired\n"
      "  screen 100, 80, 32\n"
      "  screen_bank scr\n"
      "  window_bank win\n"
      "  mouse_acquire acquired, scr\n"
      "top: mouse_update ok, scr\n"
      "  frame f\n  mouse_x x, scr\n  mouse_y y, scr\n  mouse_button b, scr\n  mouse_z z, scr\n"
      "  fkeys k\n"
      "  branch_lt f, 9, read_close\n"
      "  goto show                ; from frame 9 on the program stops reading close requests\n"
      "read_close: window_close c, win\n"
      "show: print f, ok, x, y, b, z, k, c\n"
      "  move c, 0\n"
      "  sync\n  goto top\n");
  const std::string in = input_file("input_ops",
      "# frame event\n"
      "1 move 10 5\n"
      "2 move 200 -50          # clamped to 99, 0\n"
      "2 button 1 down\n2 button 3 down\n"
      "3 wheel 120\n3 key F5 down\n3 button 1 up\n"
      "4 key F5 up\n4 key F2 down\n4 move -500 500\n"
      "5 lose                  # the device is taken away: the read fails and re-acquires\n"
      "6 move 7 -3\n6 close\n"
      "10 close\n11 close       # unread: the second request ends the run\n");
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.name);
    std::vector<std::string> args = {"run", p, "--input", in, "--frames", "50"};
    args.insert(args.end(), m.args.begin(), m.args.end());
    const test::Run r = test::run_tool("korvex", args, 30, m.env);
    if (sdl_missing(r)) continue;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("headless:"), std::string::npos) << r.err;
    // frame, read ok, x, y, buttons, wheel, first F key down, close request taken
    EXPECT_EQ(r.out,
              "0 1 0 0 0 0 0 0\n"      // acquired at the start: a read of nothing
              "1 1 10 5 0 0 0 0\n"
              "2 1 99 0 5 0 0 0\n"
              "3 1 99 0 4 120 5 0\n"
              "4 1 0 79 4 120 2 0\n"
              "5 0 0 79 4 120 2 0\n"   // lost: nothing read, acquired again
              "6 1 7 76 4 120 2 1\n"
              "7 1 7 76 4 120 2 0\n"
              "8 1 7 76 4 120 2 0\n"
              "9 1 7 76 4 120 2 0\n"
              "10 1 7 76 4 120 2 0\n");
  }
  std::remove(p.c_str());
  std::remove(in.c_str());
}

TEST(KorvexInput, BadInputFilesAreRefusedWithTheLine) {
  const std::string p = test::program_file("input_none", "  end\n");
  struct Case {
    const char* text;
    const char* why;
  };
  const Case cases[] = {
      {"1 move 1\n", "line 1: expected"},
      {"# ok\n\nx close\n", "line 3: a frame number"},
      {"2 button 5 down\n", "line 1: expected"},
      {"2 key F13 down\n", "line 1: expected"},
      {"-1 close\n", "line 1: a frame number"},
  };
  for (const Case& c : cases) {
    const std::string in = input_file("bad", c.text);
    const test::Run r = test::run_tool("korvex", {"run", p, "--headless", "--input", in});
    EXPECT_EQ(r.status, 2) << c.text;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << c.text << r.err;
    std::remove(in.c_str());
  }
  const test::Run r = test::run_tool("korvex", {"run", p, "--headless", "--input", test::temp_path("missing.input")});
  EXPECT_EQ(r.status, 2);
  std::remove(p.c_str());
}

// The tile-map example driven by its input file: the frame on screen when the close request came.
TEST(KorvexExamples, TileMapScrollsAndFollowsTheMouse) {
  const std::string png = test::temp_path("tilemap.png");
  const test::Run r = test::run_tool("korvex", {"run", test::example_program("tilemap"), "--headless", "--input",
                                                test::source_dir() + "/examples/tilemap.input", "--screenshot", png});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "closed with the title \"mouse 103, 78\"\n");
  std::vector<uint32_t> rgb;
  int w = 0, h = 0;
  ASSERT_TRUE(test::read_png(png, rgb, w, h));
  ASSERT_EQ(w, 320);
  // Eight frames drawn: scroll 14, so screen x shows map column (x + 14) / 16; cell value
  // (column + row) & 3 picks the palette colour.
  const uint32_t palette[4] = {0x204060, 0x306030, 0x605020, 0x503050};
  for (const auto& [x, y] : {std::pair{200, 100}, {10, 10}, {300, 230}, {150, 20}}) {
    const int col = (x + 14) / 16, row = y / 16;
    EXPECT_EQ(rgb[size_t(y) * 320 + size_t(x)], palette[(col + row) & 3]) << x << ", " << y;
  }
  test::expect_pixels(rgb, 320, {
      {103, 78, 0xFF0000, "cursor centre, button 1 held"},
      {97, 78, 0xFF0000, "cursor bar, left end"},
      {103, 84, 0xFF0000, "cursor bar, bottom end"},
      {96, 78, 0x605020, "left of the cursor: column 6, row 4, value 2"},
      {17, 50, 0x000000, "the gap between tiles"},
  });
  std::remove(png.c_str());
}

// The cube example: unrotated, only the near face (vertices red, green, blue, yellow) shows.
TEST(KorvexExamples, CubeShowsItsFrontFacesWithGouraudColours) {
  const std::string png = test::temp_path("cube.png");
  const std::string p = test::example_program("cube");
  test::Run r = test::run_tool("korvex", {"run", p, "--headless", "--frames", "1", "--screenshot", png});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint32_t> rgb;
  int w = 0, h = 0;
  ASSERT_TRUE(test::read_png(png, rgb, w, h));
  ASSERT_EQ(w, 320);
  auto at = [&](int x, int y) { return rgb[size_t(y) * 320 + size_t(x)]; };
  // The near face spans 160 +- 65 across (focal 260, depth 4); its centre lies on the diagonal
  // from red to yellow, so about (255, 128, 0); the far face would be blue-tinted there.
  const uint32_t centre = at(160, 120);
  EXPECT_GE(centre >> 16, 0xF0u);
  EXPECT_NEAR(int(centre >> 8 & 0xFF), 128, 16);
  EXPECT_LE(centre & 0xFF, 0x10u);
  EXPECT_EQ(at(160 - 70, 120), 0x101820u);  // background just outside the face
  EXPECT_EQ(at(160, 120 + 70), 0x101820u);
  EXPECT_NE(at(160 - 60, 120 - 60), 0x101820u);
  // Spun for 40 frames the cube still covers the centre and leaves the corners of the screen.
  r = test::run_tool("korvex", {"run", p, "--headless", "--frames", "40", "--screenshot", png});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(test::read_png(png, rgb, w, h));
  EXPECT_NE(at(160, 120), 0x101820u);
  EXPECT_EQ(at(2, 2), 0x101820u);
  EXPECT_EQ(at(317, 237), 0x101820u);
  std::remove(png.c_str());
  std::remove(p.c_str());
}

// The collide example: at frame 45 the sprites' boxes overlap by two pixels but their discs do
// not, so both stay green; a frame later the opaque texels touch and both turn red.
TEST(KorvexExamples, CollideTurnsTheSpritesRedWhileTheyTouch) {
  const std::string png = test::temp_path("collide.png");
  const std::string p = test::example_program("collide");
  struct Shot {
    int frames;
    uint32_t colour;
  };
  for (const Shot& s : {Shot{31, 0x00FF00}, Shot{46, 0x00FF00}, Shot{47, 0xFF0000}}) {
    SCOPED_TRACE(s.frames);
    test::Run r = test::run_tool("korvex", {"run", p, "--headless", "--frames", std::to_string(s.frames), "--screenshot", png});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<uint32_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(test::read_png(png, rgb, w, h));
    ASSERT_EQ(w, 320);
    const int f = s.frames - 1, ax = 40 + 2 * f, bx = 250 - 2 * f;  // frame f is the last presented
    EXPECT_EQ(rgb[size_t(116) * 320 + size_t(ax + 16)], s.colour) << "sprite A's centre";
    EXPECT_EQ(rgb[size_t(124) * 320 + size_t(bx + 16)], s.colour) << "sprite B's centre";
    EXPECT_EQ(rgb[size_t(2) * 320 + 2], 0x102030u) << "background";
  }
  std::remove(png.c_str());
  std::remove(p.c_str());
}

}  // namespace
}  // namespace kx::host
