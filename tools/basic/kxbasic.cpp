// kxbasic: compiles a Korvex BASIC file to a program file, or (--asm) to assembly text.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include "compiler.h"
#include "exports.h"
#include "output_file.h"

namespace {

// Reads the command line and one source file, compiles it against the loaded exports, and writes
// either the encoded program or its assembly text. Compiler messages go to stderr on success too,
// since they may be warnings, and no output is written after a failed compile. The exit status is
// 2 for bad usage, a source that cannot be opened or compile errors, and 1 when the exports do not
// load or the output cannot be written.
int usage() {
  std::fprintf(stderr,
               "usage: kxbasic FILE.kxb [-o OUT.kxp]       compile to a program file\n"
               "       kxbasic FILE.kxb --asm [-o OUT.kxs] write the equivalent assembly text\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool assembly = false;
  std::string in, out;
  for (int i = 1; i < argc; ++i) {
    // A last -o with no name after it fails the second test and falls to the third, which shows
    // the usage, as does a second input file.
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
    // Without -o the assembly goes to stdout, and a short write counts as a failure.
    if (out.empty()) return std::fwrite(result.assembly.data(), 1, result.assembly.size(), stdout) == result.assembly.size() ? 0 : 1;
    if (!kx::host::write_file(out, result.assembly.data(), result.assembly.size())) {
      std::fprintf(stderr, "kxbasic: cannot write %s\n", out.c_str());
      return 1;
    }
    return 0;
  }
  if (out.empty()) out = kx::host::output_path(in, ".kxp");
  const std::vector<uint8_t> bytes = kx::host::encode_program(result.image);
  if (!kx::host::write_file(out, bytes.data(), bytes.size())) {
    std::fprintf(stderr, "kxbasic: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
