// kxbasic: compiles a Korvex BASIC file to a program file, or (--asm) to assembly text.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include "compiler.h"
#include "exports.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: kxbasic FILE.kxb [-o OUT.kxp]       compile to a program file\n"
               "       kxbasic FILE.kxb --asm [-o OUT.kxs] write the equivalent assembly text\n");
  return 2;
}

std::string default_output(const std::string& in, const char* extension) {
  const auto dot = in.rfind('.');
  const auto slash = in.rfind('/');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? in.substr(0, dot) : in;
  return stem + extension;
}

bool write(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  bool assembly = false;
  std::string in, out;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--asm")) assembly = true;
    else if (!std::strcmp(argv[i], "-o") && i + 1 < argc) out = argv[++i];
    else if (argv[i][0] == '-' || !in.empty()) return usage();
    else in = argv[i];
  }
  if (in.empty()) return usage();
  std::ifstream file(in, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "kxbasic: %s: cannot open the file\n", in.c_str());
    return 2;
  }
  std::stringstream text;
  text << file.rdbuf();
  // Commands and exports come from the libraries' catalogues, so the libraries must load.
  kx::host::Exports exports;
  std::string why;
  if (!exports.load(why)) {
    std::fprintf(stderr, "kxbasic: %s\n", why.c_str());
    return 1;
  }
  kx::basic::Compiled result;
  const bool ok = kx::basic::compile(in, text.str(), exports, result);
  std::fputs(result.messages.c_str(), stderr);
  if (!ok) return 2;
  if (assembly) {
    if (out.empty()) return std::fwrite(result.assembly.data(), 1, result.assembly.size(), stdout) == result.assembly.size() ? 0 : 1;
    if (!write(out, result.assembly.data(), result.assembly.size())) {
      std::fprintf(stderr, "kxbasic: cannot write %s\n", out.c_str());
      return 1;
    }
    return 0;
  }
  if (out.empty()) out = default_output(in, ".kxp");
  const std::vector<uint8_t> bytes = kx::host::encode_program(result.image);
  if (!write(out, bytes.data(), bytes.size())) {
    std::fprintf(stderr, "kxbasic: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
