// korvex: runs a Korvex program file in a window or headless.
#include <strings.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "korvex.h"

namespace {

// Turns the command line into an Options record and hands it to a Host, whose exit status becomes
// that of the process. Arguments are read from left to right, and the first one that does not fit
// ends the start through refuse, before a Host exists and anything is loaded. Options that take a
// value also step the loop index past it, so the value is not read again as an option or a program
// name.
constexpr int kMaxCount = 1 << 30;

// A printf format: usage fills the two %d with the headless frame count and the default rate, in
// that order. The other limits and the budget default are typed in by hand and must follow the
// code.
const char* const kHelp =
    "usage: korvex run PROGRAM.kxp [options]\n"
    "       korvex --help | --version\n"
    "\n"
    "  --frames N        end after N frames presented by sync (1..1073741824); without it a\n"
    "                    window runs until closed (or Esc), a headless run stops after %d frames\n"
    "  --fps N           frames per second sync paces to in a window (0..1000, default %d;\n"
    "                    0: as fast as possible); headless runs are never paced\n"
    "  --screenshot F    write the screen at the end to F, a .png file in an existing folder\n"
    "  --headless        no window (also when there is no display)\n"
    "  --budget N        interpreter cycles per slice (1..1073741824, default 10000)\n"
    "  --trace           start-up, each slice and hand-off, shut-down, on standard error\n"
    "  --no-jit          run the program without compiling its hot loops (same results, slower)\n"
    "  --input F         replay the mouse, key and close events recorded in F by frame number\n"
    "  --stats[=json]    at the end, on standard error: frames presented, frames per second, and\n"
    "                    per frame the median and 99th-percentile time of the whole frame, in\n"
    "                    the interpreter, in each host command and in presenting (a table, or\n"
    "                    one JSON object)\n"
    "\n"
    "Esc ends a windowed run; the close button asks the program to close, and a second click\n"
    "while the first is unread ends the run. SIGINT and SIGTERM end any run cleanly (the\n"
    "screenshot is still written). Exit status: 0 ended, 1 start-up failed, 2 program or\n"
    "options refused (nothing run), 3 run-time fault.\n";

// Help that was asked for goes to stdout with status 0, a malformed command to stderr with
// EXIT_REFUSED.
int usage(FILE* to, int status) {
  std::fprintf(to, kHelp, kx::host::kHeadlessFrames, kx::host::kDefaultFps);
  return status;
}

int refuse(const std::string& why) {
  std::fprintf(stderr, "korvex: %s (korvex --help lists the options)\n", why.c_str());
  return kx::host::EXIT_REFUSED;
}

// A whole number in lo..hi, or false.
bool number(const char* s, int lo, int hi, int& out) {
  char* end = nullptr;
  // Base 10 only, so 0x10 stops at the x and is refused. A number too large for long comes back as
  // its limit, which lies above hi. The caller must rule out a null s.
  const long v = std::strtol(s, &end, 10);
  if (!*s || *end || v < lo || v > hi) return false;
  out = int(v);
  return true;
}

// The screenshot must be a PNG in a folder that exists and can be written: found now, not
// after the whole run.
bool screenshot_path_ok(const std::string& path, std::string& why) {
  // The last dot of the whole path counts: for shots.d/pic the ending is .d/pic, which is refused.
  // Case does not matter, so .PNG passes.
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || strcasecmp(path.c_str() + dot, ".png") != 0) {
    why = "--screenshot " + path + ": only PNG pictures are written; give a name ending in .png";
    return false;
  }
  const size_t slash = path.rfind('/');
  // A bare name means the current folder. For /a.png the slash is at 0 and the part before it
  // would be empty, hence the root by name.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (access(folder.c_str(), W_OK) != 0) {
    why = "--screenshot " + path + ": the folder " + folder + " does not exist or cannot be written";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  kx::host::Options opt;
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return usage(stdout, 0);
  if (argc == 2 && !std::strcmp(argv[1], "--version")) {
    std::printf("korvex %s\n", KORVEX_VERSION);
    return 0;
  }
  if (argc < 3 || std::strcmp(argv[1], "run") != 0) return usage(stderr, kx::host::EXIT_REFUSED);
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto counted = [&](int lo, int hi, int& out) {
      // The index moves only on success, so after a failure range can still quote the refused
      // word.
      if (value && number(value, lo, hi, out)) return ++i, true;
      return false;
    };
    auto range = [&](int lo, int hi) {
      return a + " needs a whole number " + std::to_string(lo) + ".." + std::to_string(hi) + ", found " +
             (value ? "'" + std::string(value) + "'" : "nothing");
    };
    // Reached in argument order: an unknown option before --help is refused first, one after it is
    // never looked at.
    if (a == "--help" || a == "-h") return usage(stdout, 0);
    if (a == "--headless") opt.headless = true;
    else if (a == "--trace") opt.trace = true;
    else if (a == "--stats") opt.stats = kx::host::STATS_TABLE;
    else if (a == "--stats=json") opt.stats = kx::host::STATS_JSON;
    else if (a == "--no-jit") opt.no_jit = true;
    else if (a == "--frames") { if (!counted(1, kMaxCount, opt.frames)) return refuse(range(1, kMaxCount)); }
    else if (a == "--budget") { if (!counted(1, kMaxCount, opt.budget)) return refuse(range(1, kMaxCount)); }
    else if (a == "--fps") { if (!counted(0, 1000, opt.fps)) return refuse(range(0, 1000)); }
    else if (a == "--screenshot") {
      if (!value) return refuse("--screenshot needs a file name");
      // The next word is taken whatever it looks like, so --screenshot --trace fails on the
      // missing .png ending.
      opt.screenshot = argv[++i];
      std::string why;
      if (!screenshot_path_ok(opt.screenshot, why)) return refuse(why);
    }
    else if (a == "--input") {
      if (!value) return refuse("--input needs a file name");
      opt.input = argv[++i];
    }
    else if (a[0] == '-') return refuse("unknown option " + a);
    else if (!opt.program.empty()) return refuse("one program only: " + opt.program + " and " + a);
    else opt.program = a;
  }
  // Reached when only options were given, and also for an empty program argument, which leaves the
  // name empty.
  if (opt.program.empty()) return refuse("no program file given");
  // No display: headless, whatever was asked.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) opt.headless = true;
  return kx::host::Host(opt).run();
}
