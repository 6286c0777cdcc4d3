// Reads typed values off a fuzz input; past its end every read yields zero.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kxfuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), left_(size) {}
  bool empty() const { return left_ == 0; }
  size_t left() const { return left_; }
  uint8_t byte() {
    if (!left_) return 0;
    --left_;
    return *p_++;
  }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(byte()) << (8 * i);
    return v;
  }
  int32_t i32() { return int32_t(u32()); }
  float f32() {
    uint32_t b = u32();
    float f;
    std::memcpy(&f, &b, 4);
    return f;
  }
  // A value in [lo, hi].
  int32_t range(int32_t lo, int32_t hi) {
    uint32_t span = uint32_t(int64_t(hi) - lo) + 1;
    uint32_t v = span <= 256 ? byte() : span <= 65536 ? (byte() | byte() << 8) : u32();
    return span ? int32_t(int64_t(lo) + v % span) : int32_t(v);
  }
  // Mostly small values near the interesting range, now and then anything at all.
  int32_t coordinate(int32_t lo, int32_t hi) {
    switch (byte() & 7) {
      case 0: return i32();
      case 1: return range(lo - 300, hi + 300);
      default: return range(lo - 4, hi + 4);
    }
  }
  std::string text(size_t max) {
    size_t n = range(0, int32_t(max));
    std::string s;
    while (n-- && left_) s.push_back(char(byte()));
    return s;
  }
  std::string rest() {
    std::string s(reinterpret_cast<const char*>(p_), left_);
    p_ += left_;
    left_ = 0;
    return s;
  }

 private:
  const uint8_t* p_;
  size_t left_;
};

}  // namespace kxfuzz
