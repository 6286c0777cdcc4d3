// Texel effects: each entry of a record's list rewrites the run texels of the line buffer.
#include "texture/span_pipeline.h"

namespace qrix::texel {
namespace {

// op(a, b) on each of the four bytes B, G, R, A; results are 0..255.
template <class Op> inline uint32_t per_byte(uint32_t a, uint32_t b, Op op) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) out |= uint32_t(op(int32_t((a >> s) & 255), int32_t((b >> s) & 255))) << s;
  return out;
}

inline int32_t sat(int32_t x) { return x > 255 ? 255 : x < 0 ? 0 : x; }

// dst[i] = f(src[i]) for texels read from one buffer and written to another (or the same).
template <class F> inline void map(const uint32_t* src, uint32_t* dst, int n, F f) {
  for (int i = 0; i < n; ++i) dst[i] = f(src[i]);
}
// dst[i] = f(dst[i], src[i]) for the effects that combine the Gouraud line with the texels.
template <class F> inline void combine(const uint32_t* src, uint32_t* dst, int n, F f) {
  for (int i = 0; i < n; ++i) dst[i] = f(dst[i], src[i]);
}

void apply(const TexelEffect& e, int n) {
  const bool shaded = e.code >= TX_GOURAUD_HALF && e.code <= TX_GOURAUD_MUL;
  const uint32_t* src = e.src ? e.src : shaded ? g_lines.gouraud : g_lines.texels;
  uint32_t* dst = e.dst ? e.dst : g_lines.texels;
  const uint32_t c = uint32_t(e.p1);
  switch (e.code) {
    case TX_MUL:
      map(src, dst, n, [c](uint32_t t) { return per_byte(t, c, [](int32_t a, int32_t b) { return (a * b) >> 8; }); });
      break;
    case TX_ADD:
      map(src, dst, n, [c](uint32_t t) { return per_byte(t, c, [](int32_t a, int32_t b) { return sat(a + b); }); });
      break;
    case TX_SUB:
      map(src, dst, n, [c](uint32_t t) { return per_byte(t, c, [](int32_t a, int32_t b) { return sat(a - b); }); });
      break;
    case TX_BLEND: {
      const int32_t a = e.p2 & 255, na = (256 - a) & 255;
      map(src, dst, n, [c, a, na](uint32_t t) {
        return per_byte(t, c, [a, na](int32_t x, int32_t y) { return (x * a + y * na) >> 8; });
      });
    } break;
    case TX_GOURAUD_HALF:
      combine(src, dst, n, [](uint32_t d, uint32_t s) {
        return per_byte(d, s, [](int32_t x, int32_t y) { return (x >> 1) + (y >> 1); });
      });
      break;
    case TX_GOURAUD_ADD:
      combine(src, dst, n, [](uint32_t d, uint32_t s) { return per_byte(d, s, [](int32_t x, int32_t y) { return sat(x + y); }); });
      break;
    case TX_GOURAUD_MUL:
      combine(src, dst, n, [](uint32_t d, uint32_t s) { return per_byte(d, s, [](int32_t x, int32_t y) { return (x * y) >> 8; }); });
      break;
    case TX_FILL:
      for (int i = 0; i < n; ++i) dst[i] = c;
      break;
    case TX_AND:
      map(src, dst, n, [c](uint32_t t) { return t & c; });
      break;
    case TX_OR:
      map(src, dst, n, [c](uint32_t t) { return t | c; });
      break;
    case TX_REPLACE: {
      const uint32_t to = uint32_t(e.p3);
      map(src, dst, n, [c, to](uint32_t t) { return t == c ? to : t; });
    } break;
    default:  // 8, 9, 13, 14 and above 15: no operation
      break;
  }
}

}  // namespace

void run_effects(const TexelPipeline& r, int n) {
  if (n <= 0) return;
  for (int i = 0; i < kMaxEffects && r.effects[i].code != 0; ++i) apply(r.effects[i], n);
}

}  // namespace qrix::texel
