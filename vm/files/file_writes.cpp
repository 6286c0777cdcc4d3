// File services: writing bytes, words, integers, floats, lines, texts and memory.
#include <cstring>
#include "file_access.h"
#include "strings/string_access.h"

using namespace kx::files;
namespace sl = kx::strlib;

namespace {

int write_bytes(int handle, int pos, const void* p, size_t n) {
  FILE* f = stream(handle);
  if (!f) return 0;
  AtOffset at(f, pos);
  if (n) std::fwrite(p, 1, n, f);
  return 0;
}

int write_le(int handle, int pos, uint32_t v, size_t n) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return write_bytes(handle, pos, b, n);
}

// Characters of a string followed by a tail (13, 10 or a zero byte), in one transfer.
int write_text(int handle, int pos, sl::View v, const char* tail, size_t tail_n) {
  FILE* f = stream(handle);
  if (!f) return 0;
  AtOffset at(f, pos);
  if (v.n > 0) std::fwrite(v.p, 1, size_t(v.n), f);
  if (tail_n) std::fwrite(tail, 1, tail_n, f);
  return 0;
}

}  // namespace

// The low byte of the value.
KXAPI int KXCALL VM_FileWriteB(int handle, int pos, int value) noexcept { return write_le(handle, pos, uint32_t(value), 1); }

// The low 16 bits, low byte first.
KXAPI int KXCALL VM_FileWriteW(int handle, int pos, int value) noexcept { return write_le(handle, pos, uint32_t(value), 2); }

// All 32 bits, low byte first.
KXAPI int KXCALL VM_FileWriteL(int handle, int pos, int value) noexcept { return write_le(handle, pos, uint32_t(value), 4); }

// The float's 4 bytes.
KXAPI int KXCALL VM_FileWriteF(int handle, int pos, float value) noexcept {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return write_le(handle, pos, bits, 4);
}

// The characters and then the bytes 13, 10.
KXAPI int KXCALL VM_FileWriteStr(int handle, int pos, int string) noexcept {
  return write_text(handle, pos, sl::view(string), "\r\n", 2);
}

// count <= 0: every character and a zero byte; else the first min(count, length) characters.
KXAPI int KXCALL VM_FileWriteCHR(int handle, int pos, int string, int count) noexcept {
  sl::View v = sl::view(string);
  if (count <= 0) return write_text(handle, pos, v, "", 1);
  if (count < v.n) v.n = count;
  return write_text(handle, pos, v, nullptr, 0);
}

// The bytes from first up to, not including, end; 1 (0 for a handle that is not open).
KXAPI int KXCALL VM_FileWriteMem(int handle, int pos, const void* first, const void* end) noexcept {
  if (!stream(handle)) return 0;
  auto a = reinterpret_cast<uintptr_t>(first), b = reinterpret_cast<uintptr_t>(end);
  write_bytes(handle, pos, first, first && end && b > a ? size_t(b - a) : 0);
  return 1;
}
