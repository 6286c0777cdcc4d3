// A string's characters as a set of bytes, for trimming, delimiters and splitting.
#pragma once
#include <cstdint>
#include "string_access.h"

namespace kx::strlib {

class CharSet {
 public:
  explicit CharSet(int set) {
    View v = view(set);
    for (int i = 0; i < v.n; ++i) bits_[v.p[i] >> 5] |= 1u << (v.p[i] & 31);
    empty_ = v.n == 0;
  }
  CharSet(const char* members, int n) {
    for (int i = 0; i < n; ++i) bits_[uint8_t(members[i]) >> 5] |= 1u << (uint8_t(members[i]) & 31);
    empty_ = n == 0;
  }
  bool has(uint8_t c) const { return bits_[c >> 5] >> (c & 31) & 1; }
  bool empty() const { return empty_; }

 private:
  uint32_t bits_[8] = {};
  bool empty_ = true;
};

}  // namespace kx::strlib
