// Test canvas for polygon tests: a destination buffer with guard pixels on every side.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "kx_qrix.h"

class PolyCanvas {
 public:
  static constexpr uint8_t kGuard = 0xA5;

  PolyCanvas(int width, int height, int format, int guard = 8)
      : w_(width), h_(height), fmt_(format), g_(guard), bpp_(format == FMT_RGB24 ? 3 : format <= FMT_555 ? 2 : 4),
        pitch_((width + 2 * guard) * bpp_), mem_(size_t(pitch_) * (height + 2 * guard), kGuard) {
    bind();
  }

  // Binds the buffer and a viewport covering all of it.
  void bind() const {
    QRIX_SetBuffer(origin(), pitch_, fmt_);
    QRIX_SetBufferViewPort(0, 0, w_, h_);
  }
  void clear(uint8_t byte = kGuard) { std::memset(mem_.data(), byte, mem_.size()); }

  // Native pixel value at (x, y) (24-bit read red first, as 0x00RRGGBB); guard pixels are
  // reachable with -guard <= x < width + guard.
  uint32_t at(int x, int y) const {
    const uint8_t* p = origin() + intptr_t(y) * pitch_ + intptr_t(x) * bpp_;
    if (bpp_ == 3) return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    uint32_t v = 0;
    std::memcpy(&v, p, size_t(bpp_));
    return v;
  }
  uint32_t guard_value() const {
    uint32_t v = 0;
    std::memset(&v, kGuard, size_t(bpp_));
    return v;
  }
  const std::vector<uint8_t>& bytes() const { return mem_; }
  int width() const { return w_; }
  int height() const { return h_; }
  int guard() const { return g_; }

 private:
  uint8_t* origin() const {
    return const_cast<uint8_t*>(mem_.data()) + size_t(g_) * pitch_ + size_t(g_) * bpp_;
  }
  int w_, h_, fmt_, g_, bpp_, pitch_;
  std::vector<uint8_t> mem_;
};
