// The BMP reader on fuzzed files.
#include "fuzz_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kxfuzz::run_picture_reader(kx::imageio::read_bmp, data, size);
}
