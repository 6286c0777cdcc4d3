// Korvex BASIC source: the compiler never crashes or hangs, and whatever it accepts verifies
// against the catalogues and is what its own assembly text assembles to.
#include <cstdio>
#include <cstdlib>
#include "assembler.h"
#include "compiler.h"
#include "exports.h"

using namespace kx::host;

static void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz_basic: %s: %s\n", what, detail.c_str());
  abort();
}

static const Exports& catalogues() {
  static Exports ex;
  static const bool loaded = [] {
    std::string why;
    return ex.load(why);
  }();
  if (!loaded) fail("the libraries did not load", "");
  return ex;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Exports& ex = catalogues();
  const std::string text(reinterpret_cast<const char*>(data), size);
  // INCLUDE reads files: a name the fuzzer writes must not reach outside the corpus folder.
  if (text.find("INCLUDE") != std::string::npos || text.find("include") != std::string::npos) return 0;
  kx::basic::Compiled out;
  if (!kx::basic::compile("f.kxb", text, ex, out)) {
    // The generated text failing in the assembler is the compiler's fault, never the program's.
    if (out.internal_fault) fail("generated assembly refused", out.messages);
    return 0;
  }
  const ExportQuery query = ex.query();
  std::string error;
  if (!verify_program(out.image, &query, error)) fail("accepted program refused by the verifier", error);
  ProgramImage again;
  if (!assemble("f.kxs", out.assembly, &ex, again, error)) fail("its assembly does not assemble", error);
  if (encode_program(again) != encode_program(out.image)) fail("its assembly gives another image", out.assembly);
  return 0;
}
