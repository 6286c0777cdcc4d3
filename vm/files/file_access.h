// Handles, file names and the offset rule shared by the file services.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include "kx_vm.h"

namespace kx::files {

// A handle is the stream's address; the services keep the set of streams they opened, so a
// handle that was closed, never opened or made up is refused instead of followed.
// The open stream a handle names, or null.
FILE* stream(int handle) noexcept;
// The handle of a stream just opened, recorded as open; 0 (the stream closed) when it cannot be.
int handle_of(FILE* f) noexcept;
// Forgets an open stream; false when the handle names none.
bool forget(FILE* f) noexcept;

// Opens the file a string names; directories and other non-regular files are refused, as
// they are on the platform these programs were written for. Null on failure.
FILE* open_named(int name, const char* mode);

// pos >= 0: moves to pos for one transfer and puts the position back afterwards;
// pos < 0: the transfer happens at the current position.
class AtOffset {
 public:
  AtOffset(FILE* f, int pos) : f_(f) {
    if (pos >= 0) {
      saved_ = std::ftell(f);
      std::fseek(f, pos, SEEK_SET);
    }
  }
  ~AtOffset() {
    if (saved_ >= 0) std::fseek(f_, saved_, SEEK_SET);
  }
  bool restores() const { return saved_ >= 0; }
  AtOffset(const AtOffset&) = delete;
  AtOffset& operator=(const AtOffset&) = delete;

 private:
  FILE* f_;
  long saved_ = -1;
};

// A line is read in chunks of kLineChunk bytes; a string receiving one grows by kLineGrowth
// whenever the characters so far plus a chunk reach its capacity.
constexpr int kLineChunk = 48, kLineGrowth = 96;

// Up to `want` bytes before the next byte 13 into p; the 13 itself is consumed and not stored.
// Returns how many were stored; `ended` tells a 13 was met, `at_end` that the stream ran out.
inline int take_line_bytes(FILE* f, uint8_t* p, int want, bool* ended, bool* at_end, long* consumed) {
  int k = 0;
  while (k < want) {
#ifdef __GLIBC__
    // Straight from the stream's buffer, the way getc_unlocked takes single bytes: one memchr
    // and one copy per buffered run instead of a call per byte, and the stream's position stays
    // exactly what byte-wise reading would leave. Other C libraries take the byte-wise path.
    if (f->_IO_read_ptr < f->_IO_read_end) {
      int n = int(f->_IO_read_end - f->_IO_read_ptr);
      if (n > want - k) n = want - k;
      const char* src = f->_IO_read_ptr;
      const void* cr = std::memchr(src, 13, size_t(n));
      int m = cr ? int(static_cast<const char*>(cr) - src) : n;
      std::memcpy(p + k, src, size_t(m));
      k += m;
      f->_IO_read_ptr += cr ? m + 1 : m;
      *consumed += cr ? m + 1 : m;
      if (cr) { *ended = true; return k; }
      continue;
    }
#endif
    int c = getc_unlocked(f);
    if (c == EOF) { *at_end = true; return k; }
    ++*consumed;
    if (c == 13) { *ended = true; return k; }
    p[k++] = uint8_t(c);
  }
  return k;
}

// Reads one text line at pos into a sink and returns its length: up to kLineChunk bytes at a
// time, each after sink.room(n) has given space for kLineChunk bytes at offset n (null stops the read);
// only byte 13 ends the line. At the current position the stream then stands just after the 13
// and the byte that follows it, even past the end; at an offset it stays where it was.
template <class Sink> int read_line(FILE* f, int pos, Sink& sink) {
  AtOffset at(f, pos);
  int len = 0;
  long consumed = 0;
  bool ended = false, at_end = false;
  if (!feof_unlocked(f)) {
    while (!ended && !at_end) {
      uint8_t* p = sink.room(len);
      if (!p) break;
      len += take_line_bytes(f, p, kLineChunk, &ended, &at_end, &consumed);
    }
  }
  if (!at.restores()) {
    if (ended && getc_unlocked(f) != EOF) ++consumed;
    long ahead = len + 2 - consumed;
    if (ahead) std::fseek(f, ahead, SEEK_CUR);
  }
  return len;
}

// Process-wide state of the file services.
struct FileServicesState {
  std::vector<uint8_t> valueLine;  // the line behind VM_FileReadValueL / VM_FileReadValueF
  std::vector<FILE*> open;         // the streams opened and not yet closed
  FILE* last = nullptr;            // the last one found: most calls name the same file again
};
extern FileServicesState file_services;

}  // namespace kx::files
