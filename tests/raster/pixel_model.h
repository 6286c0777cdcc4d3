// An independent model of the five pixel formats for the differential tests: layouts, loads and
// stores byte by byte, and the RGB <-> native rules written from the format table.
#pragma once
#include <cstdint>

namespace model {

struct Layout { int bpp, shift[3], bits[3]; };
inline Layout layout(int f) {
  switch (f) {
    case 1: return {2, {11, 5, 0}, {5, 6, 5}};
    case 2: return {2, {10, 5, 0}, {5, 5, 5}};
    case 3: return {3, {16, 8, 0}, {8, 8, 8}};
    default: return {4, {16, 8, 0}, {8, 8, 8}};
  }
}

inline uint32_t load(int f, const uint8_t* p) {
  if (f <= 2) return uint32_t(p[0]) | uint32_t(p[1]) << 8;
  if (f == 3) return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void store(int f, uint8_t* p, uint32_t v) {
  if (f == 3) { p[0] = uint8_t(v >> 16); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v); return; }
  for (int i = 0; i < layout(f).bpp; ++i) p[i] = uint8_t(v >> (8 * i));
}

// RGB value to native, from the channel layout: the top bits of each 8-bit channel.
inline uint32_t native(int f, uint32_t c) {
  if (f == 3) return c & 0xFFFFFF;
  if (f >= 4) return c;
  const Layout L = layout(f);
  uint32_t v = 0;
  for (int i = 0; i < 3; ++i) v |= ((c >> (16 - 8 * i)) & 0xFF) >> (8 - L.bits[i]) << L.shift[i];
  return v;
}
// Native to RGB: each field moved to the top of its byte, low bits zero; 32-bit words as stored.
inline uint32_t rgb(int f, uint32_t n) {
  if (f == 3) return n & 0xFFFFFF;
  if (f >= 4) return n;
  const Layout L = layout(f);
  uint32_t v = 0;
  for (int i = 0; i < 3; ++i) v |= ((n >> L.shift[i]) & ((1u << L.bits[i]) - 1)) << (8 - L.bits[i]) << (16 - 8 * i);
  return v;
}

}  // namespace model
