// kxasm: assembles Korvex assembly into a program file, or (-d) disassembles one.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include "api_listing.h"
#include "assembler.h"
#include "exports.h"
#include "output_file.h"

namespace {

// Runs one of three jobs chosen by the arguments: printing the API listing, disassembling a
// program, or assembling a source file. Each job reads its whole input into memory and opens an
// output file only after the conversion has succeeded, so bad input leaves an existing output
// untouched. The exit status is 0 on success, 2 for wrong usage or unusable input, and 1 when the
// exports needed by --api do not load or output cannot be written.
int usage(FILE* to = stderr, int status = 2) {
  std::fprintf(to,
               "usage: kxasm [-o OUT.kxp] FILE.kxs     assemble (every error found, up to 20)\n"
               "       kxasm -d FILE.kxp [-o OUT.kxs]  disassemble\n"
               "       kxasm --api                     the API listing (docs/api.md)\n"
               "       kxasm --help\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kx::host;
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return usage(stdout, 0);
  // Recognised only as the sole argument; next to others, --api reaches the option loop and ends
  // in the usage text.
  if (argc == 2 && !std::strcmp(argv[1], "--api")) {
    Exports exports;
    std::string error;
    if (!exports.load(error)) {
      std::fprintf(stderr, "kxasm: %s\n", error.c_str());
      return 1;
    }
    const std::string text = api_listing(exports);
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
  }
  bool dis = false;
  std::string in, out;
  for (int i = 1; i < argc; ++i) {
    // -d may stand anywhere. An -o without a value, an unknown option or a second input file ends
    // in usage.
    if (!std::strcmp(argv[i], "-d")) dis = true;
    else if (!std::strcmp(argv[i], "-o") && i + 1 < argc) out = argv[++i];
    else if (argv[i][0] == '-' || !in.empty()) return usage();
    else in = argv[i];
  }
  if (in.empty()) return usage();

  if (dis) {
    std::vector<uint8_t> bytes;
    std::string error;
    ProgramImage image;
    // The order matters: disassemble indexes the image's tables unchecked, so it may run only
    // after verify_program has accepted them.
    if (!read_file(in, bytes, error) || !decode_program(bytes.data(), bytes.size(), image, error) ||
        !verify_program(image, nullptr, error)) {
      std::fprintf(stderr, "kxasm: %s: %s\n", in.c_str(), error.c_str());
      return 2;
    }
    // The heading starts with ';', which the tokenizer skips, so the output can be assembled
    // again.
    const std::string text = "; disassembled from " + in + "\n" + disassemble(image);
    if (out.empty()) return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
    if (!write_file(out, text.data(), text.size())) {
      std::fprintf(stderr, "kxasm: cannot write %s\n", out.c_str());
      return 1;
    }
    return 0;
  }

  std::vector<uint8_t> source;
  std::string error;
  if (!read_file(in, source, error)) {
    std::fprintf(stderr, "kxasm: %s: %s\n", in.c_str(), error.c_str());
    return 2;
  }
  const std::string text(source.begin(), source.end());
  // The catalogues resolve export names and check argument counts; without the libraries only
  // decorated names are accepted.
  Exports exports;
  std::string why;
  // A failed load does not stop assembly. The reason is kept and shown only if assembly then
  // fails, since a missing catalogue may explain the errors.
  const bool have_exports = exports.load(why);
  ProgramImage image;
  if (!assemble(in, text, have_exports ? &exports : nullptr, image, error)) {
    // For "a\nbc" the slices are 0 to 1 and 2 to 4; the last message needs no newline at its end.
    for (size_t at = 0, end; at < error.size(); at = end + 1) {  // one message a line
      end = error.find('\n', at);
      if (end == std::string::npos) end = error.size();
      std::fprintf(stderr, "kxasm: %.*s\n", int(end - at), error.c_str() + at);
    }
    if (!have_exports) std::fprintf(stderr, "kxasm: (export names unchecked: %s)\n", why.c_str());
    return 2;
  }
  if (out.empty()) out = output_path(in, ".kxp");
  const std::vector<uint8_t> bytes = encode_program(image);
  if (!write_file(out, bytes.data(), bytes.size())) {
    std::fprintf(stderr, "kxasm: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
