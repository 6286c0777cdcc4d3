// Program files from arbitrary bytes: decoding, verification and the encode round trip.
#include <cstdlib>
#include "program_file.h"

using namespace kx::host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ProgramImage image;
  std::string error;
  if (!decode_program(data, size, image, error)) return 0;
  // What decoded must encode to a file that decodes to the same image.
  std::vector<uint8_t> again = encode_program(image);
  ProgramImage second;
  if (!decode_program(again.data(), again.size(), second, error)) abort();
  if (second.code != image.code || second.ints != image.ints || second.floats != image.floats ||
      second.strings != image.strings || second.instruction_words != image.instruction_words)
    abort();
  verify_program(image, nullptr, error);
  return 0;
}
