// File services on fuzzed file contents: line and text reads, typed reads at fuzzed offsets,
// number parsing and memory reads into a guarded block.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "fuzz_support.h"

using namespace kxfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  open_manager();
  static const std::string path = "/tmp/kx_fuzz_file_" + std::to_string(getpid());
  static const int cleanup = std::atexit([] { std::remove(path.c_str()); });
  (void)cleanup;
  Input in(data, size);
  const std::string script = in.text(64);  // the operations; the rest is the file
  const std::string contents = in.rest();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
  }
  const int name = make_string(path);
  const int handle = VM_FileRead(name);
  if (!handle) abort();
  const int size_seen = VM_FileSize(name);
  if (size_seen != int(contents.size())) abort();
  Input ops(reinterpret_cast<const uint8_t*>(script.data()), script.size());
  int str = make_string(ops.text(4));
  uint8_t block[80];
  constexpr int kGuard = 8;
  for (auto& b : block) b = 0xA5;
  auto pos = [&] { return ops.coordinate(-1, int(contents.size()) + 2); };
  while (!ops.empty()) {
    switch (ops.byte() % 12) {
      case 0: VM_FileReadB(handle, pos()); break;
      case 1: VM_FileReadW(handle, pos()); break;
      case 2: VM_FileReadL(handle, pos()); break;
      case 3: VM_FileReadF(handle, pos()); break;
      case 4: VM_FileReadStr(handle, pos(), str); break;
      case 5: {  // a count grows the string first, so a wild one only measures the allocator
        int p = pos();
        VM_FileReadCHR(handle, p, str, ops.range(-2, int(contents.size()) + 40));
      } break;
      case 6: VM_FileReadValueL(handle, pos()); break;
      case 7: VM_FileReadValueF(handle, pos()); break;
      case 8: {
        int p = pos();
        int count = ops.range(-2, int(sizeof block) - 2 * kGuard);
        VM_FileReadMem(handle, p, block + kGuard, count);
      } break;
      case 9: VM_FileSetPos(handle, pos()); break;
      case 10: VM_FileEOF(handle); VM_FilePos(handle); break;
      case 11: str = ops.byte() & 1 ? make_string(ops.text(4)) : 0; break;
    }
  }
  for (int i = 0; i < kGuard; ++i)
    if (block[i] != 0xA5 || block[sizeof block - 1 - i] != 0xA5) abort();
  VM_FileClose(handle);
  release_banks();
  return 0;
}
