// The window's keyboard and close on SDL's off-screen driver with injected events, the key
// commands over the key-state table, and sync's pacing in a window on a virtual X server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <thread>
#include "host_support.h"
#include "korvex.h"
#if __has_include(<SDL.h>)
#include <SDL.h>
#define KX_HAVE_SDL 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kx::host {
namespace {

#ifdef KX_HAVE_SDL
// SDL's video drivers (mesa, dbus) keep allocations until exit: not ours to report as leaks.
std::unique_ptr<Window> offscreen_window(std::string& why) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler keep_driver_allocations;
#endif
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  return open_window(32, 24, "keys", why);
}

void push_key(SDL_Scancode code, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

TEST(WindowKeyboard, KeysFillTheTableByDirectInputCodeAndEscCloses) {
  std::string why;
  std::unique_ptr<Window> w = offscreen_window(why);
  ASSERT_TRUE(w) << why;
  int32_t table[2 * Keyboard::kKeys];
  Keyboard keys{table};
  keys.all_up();
  w->keyboard = &keys;
  struct Case {
    SDL_Scancode sdl;
    int code;
  };
  for (const Case& c : {Case{SDL_SCANCODE_A, 0x1E}, Case{SDL_SCANCODE_F12, 0x58}, Case{SDL_SCANCODE_LEFT, 0xCB},
                        Case{SDL_SCANCODE_SPACE, 0x39}, Case{SDL_SCANCODE_KP_ENTER, 0x9C}}) {
    push_key(c.sdl, true);
    EXPECT_FALSE(w->closed());
    EXPECT_EQ(table[2 * c.code], 0) << c.code;
    EXPECT_TRUE(keys.down(c.code));
    EXPECT_EQ(keys.last, c.code);
    push_key(c.sdl, false);
    EXPECT_FALSE(w->closed());
    EXPECT_EQ(table[2 * c.code], 1) << c.code;
    EXPECT_EQ(keys.last, c.code);  // the last key pressed stays after it is let go
  }
  push_key(SDL_SCANCODE_ESCAPE, true);
  EXPECT_TRUE(w->closed());
  EXPECT_EQ(keys.last, 0x01);
}

TEST(WindowKeyboard, TheCloseButtonCloses) {
  std::string why;
  std::unique_ptr<Window> w = offscreen_window(why);
  ASSERT_TRUE(w) << why;
  EXPECT_FALSE(w->closed());
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  EXPECT_TRUE(w->closed());
}
#endif

// The commands read the table the library keeps: all up at start-up, a key down once its entry
// holds 0. The program writes the entry itself, standing in for the window.
TEST(KeyCommands, ReadTheKeyStateTable) {
  const std::string p = test::program_file("keys",
                                           "int t, at, down, last, up\n"
                                           "  invoke t, KX_KeyStateTable\n"
                                           "  keydown down, 0x1E\n  lastkey last\n  print down, last\n"
                                           "  add at, t, 240                 ; entry 0x1E, 8 bytes each\n"
                                           "  invoke _, PutInteger, at, 0\n"
                                           "  keydown down, 0x1E\n  keydown up, 0x1F\n  print down, up\n"
                                           "  invoke up, GetInteger, t       ; entry 0: up, like every other\n"
                                           "  keydown down, 300              ; no such code\n"
                                           "  print up, down\n");
  const test::Run r = test::run_tool("korvex", {"run", p, "--headless"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0 0\n1 0\n1 0\n");
  std::remove(p.c_str());
}

// Starts Xvfb on a free display; its pid, or 0 when it cannot start.
pid_t start_xvfb(std::string& display, const char* size = "320x240x24") {
  for (int n = 90 + getpid() % 50; n < 200; ++n) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (access(lock.c_str(), F_OK) == 0) continue;
    display = ":" + std::to_string(n);
    const pid_t pid = fork();
    if (pid == 0) {
      if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
      execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", size, "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    for (int i = 0; i < 500; ++i) {
      if (access(socket.c_str(), F_OK) == 0) return pid;
      int st = 0;
      if (waitpid(pid, &st, WNOHANG) == pid) break;  // gone: no Xvfb, or the display was taken
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  return 0;
}

// 60 frame intervals at the default 60 frames per second take one second, within 10 %.
TEST(WindowPacing, SyncPacesSixtyFramesToOneSecond) {
  std::string display;
  const pid_t xvfb = start_xvfb(display);
  if (!xvfb) GTEST_SKIP() << "Xvfb could not start";
  const std::string p = test::program_file("paced",
                                           "int k, t0, t1, ms, n = 60\n  screen 64, 48, 32\n"
                                           "  sync                  ; opens the window\n"
                                           "  invoke t0, Timer\n  move k, 1\n"
                                           "top: sync\n  next k, n, top\n"
                                           "  invoke t1, Timer\n  frame k\n  sub ms, t1, t0\n  print k, ms\n");
  const std::vector<std::string> env{"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"};
  const test::Run r = test::run_tool("korvex", {"run", p, "--trace"}, 30, env);
  const test::Run fast = test::run_tool("korvex", {"run", p, "--fps", "0"}, 30, env);
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  if (r.err.find("built without SDL2") != std::string::npos) GTEST_SKIP() << "korvex was built without SDL2";
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("headless"), std::string::npos) << r.err;
  int frames = 0, ms = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%d %d", &frames, &ms), 2) << r.out;
  EXPECT_EQ(frames, 61);
  EXPECT_NEAR(ms, 1000, 100) << "60 paced frames";
  ASSERT_EQ(std::sscanf(fast.out.c_str(), "%d %d", &frames, &ms), 2) << fast.out << fast.err;
  EXPECT_LT(ms, 500) << "60 frames at --fps 0";
  std::remove(p.c_str());
}

// The demo game in a real window: the window's pixels, read back from the X server, are the
// frame the same recorded input draws headless. The input pauses the game at frame 50, so
// every later frame is the same still picture, whenever the window is captured. It moves no
// mouse: in a window the pointer of the X server drives the mouse as well.
TEST(WindowGame, WindowShowsTheHeadlessFrame) {
  const std::string program = test::bin_dir() + "/../examples/game.kxp";
  ASSERT_EQ(access(program.c_str(), R_OK), 0) << program;
  const std::string input = test::temp_path("game-window.input");
  {
    FILE* f = std::fopen(input.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("50 key 25 down\n51 key 25 up\n", f);
    std::fclose(f);
  }
  const std::string headless_png = test::temp_path("game-headless.png"), window_png = test::temp_path("game-window.png");
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(test::source_dir().c_str()), 0);  // the game reads examples/game/*.png
  const test::Run headless = test::run_tool(
      "korvex", {"run", program, "--headless", "--frames", "60", "--input", input, "--screenshot", headless_png});
  std::string display;
  const pid_t xvfb = start_xvfb(display, "1280x1024x24");  // room for the centred window
  if (!xvfb) {
    ASSERT_EQ(chdir(here), 0);
    GTEST_SKIP() << "Xvfb could not start";
  }
  const std::vector<std::string> env{"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"};
  test::Run windowed;
  std::thread game([&] { windowed = test::run_tool("korvex", {"run", program, "--frames", "240", "--input", input}, 30, env); });
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // frame 150 of 240 at 60 a second
  const std::string grab = "import -display " + display + " -window 'korvex " + program + "' " + window_png + " 2>/dev/null";
  const int grabbed = std::system(grab.c_str());
  game.join();
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  ASSERT_EQ(chdir(here), 0);
  ASSERT_EQ(headless.status, 0) << headless.err;
  if (windowed.err.find("built without SDL2") != std::string::npos) GTEST_SKIP() << "korvex was built without SDL2";
  ASSERT_EQ(windowed.status, 0) << windowed.err;
  ASSERT_EQ(grabbed, 0) << grab;
  std::vector<uint32_t> want, got;
  int ww = 0, wh = 0, gw = 0, gh = 0;
  ASSERT_TRUE(test::read_png(headless_png, want, ww, wh));
  ASSERT_TRUE(test::read_png(window_png, got, gw, gh));
  ASSERT_EQ(ww, 320);
  ASSERT_EQ(gw, 320);
  ASSERT_EQ(gh, 240);
  size_t differ = 0;
  for (size_t i = 0; i < want.size(); ++i) differ += want[i] != got[i];
  EXPECT_EQ(differ, 0u) << "pixels of the window that are not the headless frame";
  for (const std::string& f : {input, headless_png, window_png}) std::remove(f.c_str());
}

}  // namespace
}  // namespace kx::host
