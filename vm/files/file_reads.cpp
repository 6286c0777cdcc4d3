// File services: reading bytes, words, integers, floats, lines, texts and memory.
#include <cstring>
#include "file_access.h"
#include "strings/number_text.h"
#include "strings/string_access.h"

using namespace kx::files;
namespace sl = kx::strlib;

namespace {

// Little-endian bytes at pos; bytes missing at the end read as 0.
uint32_t read_bytes(FILE* f, int pos, int n) {
  uint8_t b[4] = {0, 0, 0, 0};
  {
    AtOffset at(f, pos);
    std::fread(b, 1, size_t(n), f);
  }
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// A destination string: a chunk's room, the capacity raised by kLineGrowth whenever the
// characters so far plus a chunk reach it.
struct StringSink {
  int s;
  uint8_t* room(int len) {
    int cap = sl::room(s);
    if (len + kLineChunk >= cap) {
      VM_ResizeStr(s, cap + kLineGrowth);
      cap = sl::room(s);
      if (len + kLineChunk >= cap) return nullptr;
    }
    return sl::chars(s) + len;
  }
};

struct VectorSink {
  std::vector<uint8_t>& v;
  uint8_t* room(int len) {
    try {
      if (v.size() < size_t(len) + kLineChunk) v.resize(size_t(len) + kLineChunk);
    } catch (...) {
      return nullptr;
    }
    return v.data() + len;
  }
};

// A line as VM_FileReadStr reads it, kept apart, for the value readers.
sl::View value_line(FILE* f, int pos) {
  std::vector<uint8_t>& line = file_services.valueLine;
  VectorSink sink{line};
  int n = read_line(f, pos, sink);
  return sl::View{line.data(), n};
}

}  // namespace

// Byte 0 to 255.
KXAPI int KXCALL VM_FileReadB(int handle, int pos) noexcept {
  FILE* f = stream(handle);
  return f ? int(read_bytes(f, pos, 1)) : 0;
}

// Unsigned 16-bit word, low byte first.
KXAPI int KXCALL VM_FileReadW(int handle, int pos) noexcept {
  FILE* f = stream(handle);
  return f ? int(read_bytes(f, pos, 2)) : 0;
}

// Signed 32-bit integer, low byte first.
KXAPI int KXCALL VM_FileReadL(int handle, int pos) noexcept {
  FILE* f = stream(handle);
  return f ? int(read_bytes(f, pos, 4)) : 0;
}

// The float whose 4 bytes are read.
KXAPI float KXCALL VM_FileReadF(int handle, int pos) noexcept {
  FILE* f = stream(handle);
  if (!f) return 0.0f;
  uint32_t bits = read_bytes(f, pos, 4);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// One text line into the string (ended by byte 13 alone; a lone 10 stays in the text).
KXAPI int KXCALL VM_FileReadStr(int handle, int pos, int string) noexcept {
  FILE* f = stream(handle);
  if (!f || !sl::is_string(string)) return 0;
  StringSink sink{string};
  int n = read_line(f, pos, sink);
  sl::finish(string, n);
  return 0;
}

// count bytes into the string, or a zero-terminated text when count <= 0.
KXAPI int KXCALL VM_FileReadCHR(int handle, int pos, int string, int count) noexcept {
  FILE* f = stream(handle);
  if (!f || !sl::is_string(string)) return 0;
  AtOffset at(f, pos);
  int n = 0;
  if (count > 0) {
    if (count >= sl::room(string)) VM_ResizeStr(string, count <= INT32_MAX - 16 ? count + 16 : count);
    if (sl::room(string) < count) {
      sl::finish(string, 0);
      return 0;
    }
    n = int(std::fread(sl::chars(string), 1, size_t(count), f));
  } else {
    int cap = sl::room(string);
    uint8_t* p = sl::chars(string);
    for (int c; (c = getc_unlocked(f)) != EOF && c != 0;) {
      if (n >= cap) {
        // Full: double the capacity (a string of capacity 0 starts at 16).
        int want = cap > 0 ? (cap <= INT32_MAX / 2 ? cap * 2 : INT32_MAX - 16) : 16;
        VM_ResizeStr(string, want);
        cap = sl::room(string);
        p = sl::chars(string);
        if (n >= cap) break;
      }
      p[n++] = uint8_t(c);
    }
  }
  sl::finish(string, n);
  return 0;
}

// Up to count bytes into memory; the number read.
KXAPI int KXCALL VM_FileReadMem(int handle, int pos, void* address, int count) noexcept {
  FILE* f = stream(handle);
  if (!f || !address || count <= 0) return 0;
  AtOffset at(f, pos);
  return int(std::fread(address, 1, size_t(count), f));
}

// A text line read as an integer.
KXAPI int KXCALL VM_FileReadValueL(int handle, int pos) noexcept {
  FILE* f = stream(handle);
  if (!f) return 0;
  sl::View v = value_line(f, pos);
  return kx::numtext::read_int(v.p, v.n);
}

// A text line read as a float.
KXAPI float KXCALL VM_FileReadValueF(int handle, int pos) noexcept {
  FILE* f = stream(handle);
  if (!f) return 0.0f;
  sl::View v = value_line(f, pos);
  return kx::numtext::read_float(v.p, v.n);
}
