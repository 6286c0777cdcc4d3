// A bounded reader over a block of bytes, for every file format we parse (programs, pictures,
// fonts). Each read checks what is left first: it either succeeds whole and moves on, or
// returns false (or null) and moves nothing, so a reader can never step outside the block.
//
//   kx::ByteReader r(data, size);
//   uint32_t magic, count;
//   if (!r.u32(magic) || !r.u32(count)) return refuse("truncated header");
//   const uint8_t* rows = r.take(bytes);     // null when fewer than `bytes` remain
//
// Multi-byte reads are little-endian unless named *_be. Sizes are size_t or uint64_t, so a
// count from a header can be passed without first being checked to fit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kx {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : p_(data), size_(size) {}

  size_t at() const { return at_; }            // bytes consumed
  size_t left() const { return size_ - at_; }  // bytes still to read
  size_t size() const { return size_; }
  bool has(uint64_t n) const { return n <= left(); }

  bool u8(uint8_t& v) { return fixed(v, 1, false); }
  bool u16(uint16_t& v) { return fixed(v, 2, false); }
  bool u32(uint32_t& v) { return fixed(v, 4, false); }
  bool i32(int32_t& v) {
    uint32_t w;
    return u32(w) ? (v = int32_t(w), true) : false;
  }
  bool u16_be(uint16_t& v) { return fixed(v, 2, true); }
  bool u32_be(uint32_t& v) { return fixed(v, 4, true); }

  // The next n bytes in place, then past them; null (nothing consumed) when fewer remain.
  const uint8_t* take(uint64_t n) {
    if (!has(n)) return nullptr;
    const uint8_t* q = p_ + at_;
    at_ += size_t(n);
    return q;
  }
  bool bytes(void* out, uint64_t n) {
    const uint8_t* q = take(n);
    return q ? (std::memcpy(out, q, size_t(n)), true) : false;
  }
  bool skip(uint64_t n) { return take(n) != nullptr; }
  // Moves to an absolute position within the block (the end included).
  bool seek(uint64_t pos) { return pos <= size_ ? (at_ = size_t(pos), true) : false; }

 private:
  template <class T> bool fixed(T& v, int n, bool big) {
    const uint8_t* q = take(size_t(n));
    if (!q) return false;
    uint32_t w = 0;
    for (int i = 0; i < n; ++i) w |= uint32_t(q[big ? i : n - 1 - i]) << (8 * (n - 1 - i));
    v = T(w);
    return true;
  }

  const uint8_t* p_;
  size_t size_, at_ = 0;
};

}  // namespace kx
