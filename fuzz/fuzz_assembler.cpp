// Assembly text: whatever assembles must verify, and disassemble to text that assembles to the
// same image.
#include <cstdio>
#include <cstdlib>
#include "assembler.h"
#include "fuzz_input.h"

using namespace kx::host;

static void fail(const char* what, const std::string& detail) {
  // The abort is what makes the fuzzer keep the input as a failing case, so the message has to be
  // printed before it.
  std::fprintf(stderr, "fuzz_assembler: %s: %s\n", what, detail.c_str());
  abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ProgramImage image;
  std::string error;
  // Most fuzzed text is not valid assembly, so a refusal here is an ordinary result and ends the
  // run quietly.
  if (!assemble("f.kxs", text, nullptr, image, error)) return 0;
  if (!verify_program(image, nullptr, error)) fail("assembled image refused", error);
  const std::string back = disassemble(image);
  ProgramImage again;
  if (!assemble("d.kxs", back, nullptr, again, error)) fail("disassembly does not assemble", error + "\n" + back);
  // Comparing the two images rather than the texts lets the disassembly differ from the input in
  // layout.
  if (again.code != image.code || again.ints != image.ints || again.floats != image.floats ||
      again.strings != image.strings || again.instruction_words != image.instruction_words ||
      again.stack_size != image.stack_size)
    fail("round trip changed the image", back);
  return 0;
}
