// korvex end to end: the examples run headless, their output and their pictures checked by value.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fstream>
#include <random>
#include "host_support.h"

namespace kx::host {
namespace {

using ToolRun = test::Run;

std::string program(const std::string& name, const std::string& text) { return test::program_file(name, text); }
std::string example(const std::string& name) { return test::example_program(name); }

class KorvexRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every library is merged: a missing export is a fault, never a reason to skip.
    for (const char* name : {"VM_Execute", "VM_SetP", "KX_Box", "KX_Power"})
      ASSERT_TRUE(test::exported(name)) << name << " is not exported (or the libraries did not load)";
  }
};

TEST_F(KorvexRun, LoopExamplePrintsWhatTheInterpreterComputed) {
  // With the loops compiled and, under --no-jit, without: the same output.
  for (bool jit : {true, false}) {
    std::vector<std::string> args = {"run", example("loop"), "--headless"};
    if (!jit) args.push_back("--no-jit");
    const ToolRun r = test::run_tool("korvex", args);
    EXPECT_EQ(r.status, 0) << r.err;
    // A million and one passes; the sum of 0..1000000 wrapped to 32 bits; 0.5 added each pass.
    EXPECT_EQ(r.out, "passes = 1000001 sum = 1784293664 x = 500000.5\n") << (jit ? "compiled" : "--no-jit");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(KorvexRun, FramesEndTheRunAndTraceShowsSlicesAndHandOffs) {
  const std::string p = program("frames", "int k\nfloat f = 0.1\ntop: frame k\n  print k, f\n  sync\n  goto top\n");
  ToolRun r = test::run_tool("korvex", {"run", p, "--headless", "--frames", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0 0.1\n1 0.1\n2 0.1\n");
  r = test::run_tool("korvex", {"run", p, "--headless", "--frames", "1", "--trace", "--budget", "7"});
  EXPECT_EQ(r.status, 0);
  // The start-up in its order, then the slices.
  size_t at = 0;
  for (const char* line : {"korvex: start-up: memory manager open, rasteriser bound\n",
                           "korvex: start-up: service table handed to the rasteriser\n",
                           "korvex: start-up: rasteriser initialised\n", "korvex: start-up: screen 640x480x32 in bank",
                           "korvex: start-up: program context of 12 words\n",
                           "korvex: slice from 0 to 0, 0 cycles, hand-off\n"}) {
    const size_t found = r.err.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << " after byte " << at << " of\n" << r.err;
    if (found != std::string::npos) at = found;
  }
  EXPECT_NE(r.err.find("korvex: word 0: hand-off FRAME\n"), std::string::npos) << r.err;
  // Slices end on their budget between hand-offs.
  const std::string counted = program("counted", "int k, n = 20\ntop: inc k\n  next k, n, top\n  print k\n");
  const ToolRun c = test::run_tool("korvex", {"run", counted, "--headless", "--trace", "--budget", "7"});
  EXPECT_EQ(c.out, "21\n");  // the last inc runs after the loop step that stored 20
  EXPECT_NE(c.err.find("korvex: slice from 0 to 3, 7 cycles, budget spent\n"), std::string::npos) << c.err;
  std::remove(counted.c_str());
  EXPECT_NE(r.err.find("hand-off SYNC\n"), std::string::npos) << r.err;
  std::remove(p.c_str());
}

// The window path, on SDL's off-screen video driver: every sync presents, nothing falls back.
TEST_F(KorvexRun, WindowedRunPresentsEachFrame) {
  const std::string p = program("window", "int k\n  screen 64, 48, 16\ntop: box 0, 0, 64, 48, 0xFF00FF, 6\n  frame k\n"
                                          "  print k\n  sync\n  wait 1\n  goto top\n");
  const ToolRun r = test::run_tool("korvex", {"run", p, "--frames", "3", "--trace"}, 30,
                                   // SDL's video drivers (mesa, dbus) keep allocations until exit
                                   {"DISPLAY=:0", "SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0"});
  if (r.err.find("built without SDL2") != std::string::npos) GTEST_SKIP() << "korvex was built without SDL2";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\n1\n2\n");
  EXPECT_EQ(r.err.find("headless"), std::string::npos) << r.err;
  std::remove(p.c_str());
}

TEST_F(KorvexRun, RunningOffTheEndEndsAndBadScreensFault) {
  const std::string p = program("offend", "int k\n  inc k\n  print k\n");
  ToolRun r = test::run_tool("korvex", {"run", p, "--headless"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\n");
  const std::string s = program("badscreen", "int w = 64\n  screen w, w, 12\n  end\n");
  r = test::run_tool("korvex", {"run", s, "--headless"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "korvex: " + s + ": word 0: cannot open a 64x64 screen at depth 12 (sizes 1..8192, depth 16, 24 or 32)\n");
  const std::string ret = program("badreturn", "int k\n  inc k\n  return\n");
  r = test::run_tool("korvex", {"run", ret, "--headless"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "korvex: " + ret + ": word 3: the interpreter handed back OP_RETURN (for example a return with no "
                   "address on the stack)\n");
  for (const std::string& f : {p, s, ret}) std::remove(f.c_str());
}

// The screen after an example's first 30 frames, headless, as 320 x 240 RGB values.
void example_picture(const std::string& name, std::vector<uint32_t>& rgb) {
  const std::string png = test::temp_path(name + ".png");
  const ToolRun r = test::run_tool("korvex", {"run", example(name), "--headless", "--frames", "30", "--screenshot", png});
  ASSERT_EQ(r.status, 0) << r.err;
  int w = 0, h = 0;
  ASSERT_TRUE(test::read_png(png, rgb, w, h));
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240);
  std::remove(png.c_str());
}

TEST_F(KorvexRun, DrawingDemoPictureHasTheExpectedPixels) {
  std::vector<uint32_t> rgb;
  ASSERT_NO_FATAL_FAILURE(example_picture("demo", rgb));
  test::expect_pixels(rgb, 320, {
      {300, 10, 0x202040, "background"},
      {30, 80, 0xFF0000, "solid box"},
      {35, 35, 0xFFA000, "add over the red box"},
      {80, 30, 0x00FFFF, "xor of white over red"},
      {80, 80, 0x7F007F, "half of blue over red"},
      {120, 120, 0x10109F, "half of blue over the background"},
      {45, 125, 0x002040, "subtract 0x400000 from the background, red saturating at 0"},
      {240, 60, 0xFFFF00, "filled circle"},
      {290, 120, 0x2020FF, "filled circle adding blue to the background"},
      {5, 175, 0xFFFFFF, "outline box, left side"},
      {30, 175, 0x202040, "outline box, inside"},
      {240, 170, 0x00FFFF, "filled ellipse"},
      {5, 200, 0xFFFFFF, "clipped line, left end"},
      {315, 200, 0xFFFFFF, "clipped line, right end"},
      {136, 222, 0xFF8000, "sliding box after 29 steps of 4 pixels"},
      {120, 222, 0x202040, "where the sliding box was a frame earlier"},
  });
  // The title, white text in the default font, centred on rows 100 to 118 right of the boxes.
  int white = 0;
  for (int y = 100; y < 119; ++y)
    for (int x = 160; x < 320; ++x) white += (rgb[size_t(y) * 320 + size_t(x)] & 0xF0F0F0) == 0xF0F0F0;
  EXPECT_GT(white, 100);
}

// The images example: tiles of an FX image scrolling a pixel a frame, a row of grey copies, a
// blurred copy scaled twice, a faded clone and a masked surface image moving 4 pixels a frame.
TEST_F(KorvexRun, ImagesExamplePictureHasTheExpectedPixels) {
  std::vector<uint32_t> rgb;
  ASSERT_NO_FATAL_FAILURE(example_picture("images", rgb));
  // The last frame drew the tile scrolled 29 pixels right: its circle centre (16, 16) lands on
  // column 45 mod 32 = 13 of every tile.
  test::expect_pixels(rgb, 320, {
      {13, 16, 0xFFC040, "tile circle, scrolled 29 pixels"},
      {13 + 32 * 6, 16 + 32 * 4, 0xFFC040, "the same in another tile"},
      {29, 1, 0x203060, "tile background"},
      {2, 162, 0x303030, "grey copy of the background in the grid row"},
      {16, 176, 0xC4C4C4, "grey copy of the circle"},
      {272, 48, 0xBF9030, "blurred circle (nine cells over 12), scaled twice"},
      {40, 40, 0x1F5F7E, "faded clone of the ball: the rasteriser's 50 %"},
      {21, 21, 0x7E007E, "faded mask colour, no longer masked"},
      {136, 120, 0x40C0FF, "moving ball after 29 steps of 4 pixels"},
      {117, 101, 0x203060, "masked corner of the ball shows the tiles"},
  });
}

// The screenshot reads each screen depth's pixel format back to the same colours. Boxes of flags 6
// (filled, solid, not exactly 2) go through the rasteriser's colour conversion, not the hardware fill.
TEST_F(KorvexRun, ScreenshotsOfEveryDepthShowTheSameColours) {
  for (int depth : {16, 24, 32}) {
    SCOPED_TRACE(depth);
    const std::string p = program("depth", "int d = " + std::to_string(depth) +
                                                ", w = 16, h = 8\n  screen w, h, d\n"
                                                "  box 0, 0, 8, 8, 0xFF0000, 6\n  box 8, 0, 16, 4, 0x0000FF, 6\n  sync\n  end\n");
    const std::string png = test::temp_path("depth.png");
    const ToolRun r = test::run_tool("korvex", {"run", p, "--headless", "--screenshot", png});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<uint32_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(test::read_png(png, rgb, w, h));
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 8);
    EXPECT_EQ(rgb[2 * 16 + 3], 0xFF0000u);
    EXPECT_EQ(rgb[1 * 16 + 12], 0x0000FFu);
    EXPECT_EQ(rgb[6 * 16 + 12], 0x000000u);
    std::remove(p.c_str());
    std::remove(png.c_str());
  }
}

// Commands with results store them into their destination; invoke reaches the lock exports.
TEST_F(KorvexRun, PointsReadBackWhatDotsWrote) {
  const std::string p = program("points",
                                "int c, s, ok\n"
                                "  screen 16, 16, 32\n"
                                "  dot 5, 6, 0x123456, 2\n"
                                "  point c, 5, 6\n  print c\n"
                                "  point c, 99, 6\n  print c\n"
                                "  invoke s, KX_GetCurrentSurface\n"
                                "  invoke ok, KX_LockSurface, s\n"
                                "  fastdot_setbuffer\n"
                                "  fastdot 1, 1, 0xABCDEF, 2\n"
                                "  dot2 2, 2, 0x00FF00, 2\n"
                                "  fastpoint c, 1, 1\n  print c, ok\n"
                                "  fastpoint c, 2, 2\n  print c\n"
                                "  invoke ok, KX_UnLockSurface, s\n  print ok\n");
  const ToolRun r = test::run_tool("korvex", {"run", p, "--headless"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::to_string(0x123456) + "\n0\n" + std::to_string(0xABCDEF) + " 1\n" + std::to_string(0x00FF00) +
                       "\n1\n");
  std::remove(p.c_str());
}

TEST_F(KorvexRun, StringDemoCallsTheStringAndFileExports) {
  const ToolRun r = test::run_tool("korvex", {"run", example("strings"), "--headless"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "upper: HELLO, KORVEX (13 characters); \"korvex\" at 8\n"
            "zero-terminated: 13 characters\n"
            "3.25 * 2 = 6.5 written as \"6.5\"\n"
            "read back: HELLO, KORVEX and 123456789 from 19 bytes\n");
}

// The generic call converts each argument to the kind the export's prototype gives, whatever the
// variable's own kind, and stores the result by the export's result kind.
TEST_F(KorvexRun, InvokePassesArgumentsAndTakesResultsByTheirKinds) {
  const std::string p = program("kinds",
                                "int two = 2, i, root, n\n"
                                "float three = 3.0, f, s\n"
                                "  invoke f, KX_Power, two, three   ; an int variable where a float goes\n"
                                "  invoke i, KX_Power, 2.0, 10      ; a float result into an int variable\n"
                                "  invoke root, KX_Power, 2.0, 0.5  ; truncated toward zero\n"
                                "  invoke s, VM_NewKXStr, 0         ; an int result kept in a float variable\n"
                                "  invoke _, VM_StrStringF, s, 6.5  ; and passed back where an int goes\n"
                                "  invoke n, VM_StrLen, s\n"
                                "  print f, i, root, n\n");
  const ToolRun r = test::run_tool("korvex", {"run", p, "--headless"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "8 1024 1 3\n");
  std::remove(p.c_str());
}

// Shut-down in its order: the banks, then the program context, then the memory manager.
TEST_F(KorvexRun, TraceShowsTheShutDownInItsOrder) {
  const std::string p = program("shutdown", "int k\n  inc k\n");
  const ToolRun r = test::run_tool("korvex", {"run", p, "--headless", "--trace"});
  EXPECT_EQ(r.status, 0) << r.err;
  const size_t banks = r.err.find("korvex: shut-down: banks freed (VM_FreeALLBanks)\n");
  const size_t context = r.err.find("korvex: shut-down: program context deleted (VM_DeleteProgram)\n");
  const size_t manager = r.err.find("korvex: shut-down: memory manager closed (VM_CloseMemoryManager)\n");
  ASSERT_NE(banks, std::string::npos) << r.err;
  ASSERT_NE(context, std::string::npos) << r.err;
  ASSERT_NE(manager, std::string::npos) << r.err;
  EXPECT_LT(r.err.rfind("korvex: slice from"), banks);
  EXPECT_LT(banks, context);
  EXPECT_LT(context, manager);
  std::remove(p.c_str());
}

// Damaged copies of the demo that still verify are run: whatever they do, korvex ends with one of
// its statuses (or is still drawing when stopped), never by a crash.
TEST_F(KorvexRun, DamagedProgramsThatVerifyNeverCrashTheHost) {
  ProgramImage im;
  std::string error;
  const std::string src = test::source_dir() + "/examples/demo.kxs";
  ASSERT_TRUE(assemble(src, test::read_text(src), test::exports(), im, error)) << error;
  const std::vector<uint8_t> good = encode_program(im);
  const size_t code_start = good.size() - 4 * im.code.size();
  std::mt19937 rng(99);
  int ran = 0;
  for (int trial = 0; trial < 400 && ran < 60; ++trial) {
    std::vector<uint8_t> bytes = good;
    const size_t at = code_start + rng() % (bytes.size() - code_start);
    bytes[at] ^= uint8_t(1 << (rng() % 8));
    ProgramImage read;
    if (!decode_program(bytes.data(), bytes.size(), read, error) || !verify_program(read, nullptr, error)) continue;
    ++ran;
    const std::string path = test::temp_path("flipped.kxp");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const ToolRun r = test::run_tool("korvex", {"run", path, "--headless", "--frames", "3"}, 5);
    EXPECT_TRUE(r.status == 0 || r.status == 2 || r.status == 3 || r.status == 128 + SIGALRM)
        << "byte " << at << ": status " << r.status << "\n" << r.err;
    std::remove(path.c_str());
  }
  EXPECT_GT(ran, 20);
}


// The font commands: the default font by its bare name (found beside korvex), measuring and
// drawing with the current font, a missing file giving 0, and freeing.
TEST(KorvexText, DefaultFontMeasuresAndDraws) {
  const std::string p = program("text",
                                "int f, w, h, e, none\n"
                                "str name = \"DejaVuSans16.crf\"\n"
                                "str missing = \"no such font.crf\"\n"
                                "str word = \"Korvex\"\n"
                                "str empty = \"\"\n"
                                "  screen 64, 24, 32\n"
                                "  fontload f, name\n"
                                "  fontload none, missing\n"
                                "  font f\n"
                                "  textwidth w, word\n"
                                "  textheight h, word\n"
                                "  textwidth e, empty\n"
                                "  fontmode f, 0\n"
                                "  drawtext 2, 2, word, 0xFFFFFFFF\n"
                                "  print none, w, h, e\n"
                                "  fontfree f\n"
                                "  textwidth w, word\n"
                                "  print w\n"
                                "  sync\n  end\n");
  const std::string png = test::temp_path("text.png");
  const ToolRun r = test::run_tool("korvex", {"run", p, "--headless", "--screenshot", png});
  ASSERT_EQ(r.status, 0) << r.err;
  int none = -1, w = 0, h = 0, e = -1, after = -1;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%d %d %d %d\n%d", &none, &w, &h, &e, &after), 5) << r.out;
  EXPECT_EQ(none, 0);
  EXPECT_GT(w, 40);  // the converter's own test checks the exact advance against FreeType
  EXPECT_LT(w, 70);
  EXPECT_EQ(h, 19);  // DejaVu Sans at 16 px: ascent 15 + descent 4, rounded up
  EXPECT_EQ(e, 0);
  EXPECT_EQ(after, 0);  // a freed font is no longer the current one
  std::vector<uint32_t> rgb;
  int pw = 0, ph = 0;
  ASSERT_TRUE(test::read_png(png, rgb, pw, ph));
  int ink = 0;
  for (uint32_t v : rgb) ink += v != 0;
  EXPECT_GT(ink, 50);
  std::remove(png.c_str());
}

}  // namespace
}  // namespace kx::host

namespace kx::host {
namespace {

// The pictures example with its file names made absolute, so it runs from the test's folder.
std::string pictures_program(const std::string& name, const std::string& edit_from = "", const std::string& edit_to = "") {
  std::string text = test::read_text(test::source_dir() + "/examples/pictures.kxs");
  for (size_t at; (at = text.find("\"examples/")) != std::string::npos;)
    text.replace(at, 10, "\"" + test::source_dir() + "/examples/");
  if (!edit_from.empty()) text.replace(text.find(edit_from), edit_from.size(), edit_to);
  return test::program_file(name, text);
}

// A 24-bit bottom-up BMP as 0x00RRGGBB, read here on its own terms.
std::vector<uint32_t> read_bmp24(const std::string& path, int& w, int& h) {
  const std::string b = test::read_text(path);
  auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, b.data() + at, 4); return v; };
  w = int(u32(18)), h = int(u32(22));
  const size_t row = (size_t(w) * 3 + 3) / 4 * 4, data = u32(10);
  std::vector<uint32_t> rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(b.data() + data + size_t(h - 1 - y) * row + size_t(x) * 3);
      rgb.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
  return rgb;
}

TEST(KorvexPictures, ExampleShowsThePngAndTheBmpWhereItDrawsThem) {
  const std::string shot = test::temp_path("pictures.png");
  const ToolRun r = test::run_tool("korvex", {"run", pictures_program("pictures"), "--headless", "--screenshot", shot});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "png drawn: 1, bmp drawn: 1\nbmp: 96 x 64, depth 24\n");
  std::vector<uint32_t> screen, png;
  int sw, sh, pw, ph, bw, bh;
  ASSERT_TRUE(test::read_png(shot, screen, sw, sh));
  ASSERT_TRUE(test::read_png(test::source_dir() + "/examples/pictures/plasma.png", png, pw, ph));
  const std::vector<uint32_t> bmp = read_bmp24(test::source_dir() + "/examples/pictures/plasma.bmp", bw, bh);
  ASSERT_EQ(sw, 320);
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) ASSERT_EQ(screen[size_t(80 + y) * 320 + 40 + x], png[size_t(y) * pw + x]) << x << "," << y;
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) ASSERT_EQ(screen[size_t(80 + y) * 320 + 184 + x], bmp[size_t(y) * bw + x]) << x << "," << y;
  EXPECT_EQ(screen[0], 0x203040u);
  EXPECT_EQ(screen[size_t(80 + ph) * 320 + 40], 0x203040u);  // nothing below the picture
  std::remove(shot.c_str());
}

TEST(KorvexPictures, PicturesPartlyOffTheScreenAreClippedAndMissingFilesGiveZero) {
  const std::string shot = test::temp_path("clipped.png");
  const std::string p = pictures_program("clipped", "png, 40, 80", "png, -50, -30");
  const ToolRun r = test::run_tool("korvex", {"run", p, "--headless", "--screenshot", shot});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint32_t> screen, png;
  int sw, sh, pw, ph;
  ASSERT_TRUE(test::read_png(shot, screen, sw, sh));
  ASSERT_TRUE(test::read_png(test::source_dir() + "/examples/pictures/plasma.png", png, pw, ph));
  EXPECT_EQ(screen[0], png[size_t(30) * pw + 50]);
  EXPECT_EQ(screen[size_t(33) * 320 + 45], png[size_t(63) * pw + 95]);
  EXPECT_EQ(screen[size_t(34) * 320 + 45], 0x203040u);
  // A 16-bit screen: the blit reduces the picture to 5-6-5 (the screenshot widens it back).
  const std::string png_path = test::source_dir() + "/examples/pictures/plasma.png";
  const std::string p16 = test::program_file("pictures16", "int ok\nstr f = \"" + png_path +
                                                             "\"\n  screen 128, 96, 16\n  showpicture ok, f, 8, 4\n  print ok\n  sync\n");
  const std::string shot16 = test::temp_path("pictures16.png");
  const ToolRun r16 = test::run_tool("korvex", {"run", p16, "--headless", "--screenshot", shot16});
  ASSERT_EQ(r16.status, 0) << r16.err;
  EXPECT_EQ(r16.out, "1\n");
  std::vector<uint32_t> screen16;
  int w16, h16;
  ASSERT_TRUE(test::read_png(shot16, screen16, w16, h16));
  auto widen = [](uint32_t v, int bits) { v >>= 8 - bits; return v << (8 - bits) | v >> (2 * bits - 8); };
  for (int y = 0; y < ph; y += 7)
    for (int x = 0; x < pw; x += 5) {
      const uint32_t c = png[size_t(y) * pw + x];
      const uint32_t want = widen(c >> 16 & 255, 5) << 16 | widen(c >> 8 & 255, 6) << 8 | widen(c & 255, 5);
      ASSERT_EQ(screen16[size_t(4 + y) * 128 + 8 + x], want) << x << "," << y;
    }
  std::remove(shot16.c_str());
  const std::string missing = test::program_file("missing", "int ok = 7\nstr f = \"/nonexistent/x.png\"\n"
                                                            "  screen 64, 64, 16\n  showpicture ok, f, 0, 0\n  print ok\n");
  const ToolRun m = test::run_tool("korvex", {"run", missing, "--headless"});
  EXPECT_EQ(m.status, 0) << m.err;
  EXPECT_EQ(m.out, "0\n");
  std::remove(shot.c_str());
}

}  // namespace
}  // namespace kx::host
