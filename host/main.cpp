// korvex: runs a Korvex program file in a window or headless.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "korvex.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: korvex run PROGRAM.kxp [--frames N] [--screenshot FILE.png] [--headless] [--budget N] [--trace] [--input FILE]\n");
  return 2;
}

bool number(const char* s, int& out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (!*s || *end || v < 0 || v > 1 << 30) return false;
  out = int(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  kx::host::Options opt;
  if (argc < 3 || std::strcmp(argv[1], "run") != 0) return usage();
  for (int i = 2; i < argc; ++i) {
    const char* a = argv[i];
    const bool has_value = i + 1 < argc;
    if (!std::strcmp(a, "--headless")) opt.headless = true;
    else if (!std::strcmp(a, "--trace")) opt.trace = true;
    else if (!std::strcmp(a, "--frames") && has_value) { if (!number(argv[++i], opt.frames)) return usage(); }
    else if (!std::strcmp(a, "--budget") && has_value) { if (!number(argv[++i], opt.budget) || !opt.budget) return usage(); }
    else if (!std::strcmp(a, "--screenshot") && has_value) opt.screenshot = argv[++i];
    else if (!std::strcmp(a, "--input") && has_value) opt.input = argv[++i];
    else if (a[0] == '-' || !opt.program.empty()) return usage();
    else opt.program = a;
  }
  if (opt.program.empty()) return usage();
  // No display: headless, whatever was asked.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) opt.headless = true;
  return kx::host::Host(opt).run();
}
