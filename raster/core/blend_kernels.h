// The blending kernels once, over a register width. V is the vector type of one kernel level
// (V128: SSE2, V256: AVX2, V512: AVX-512BW), defined by the file that includes this; each of
// those files is built with its own instruction set. Everything here has internal linkage, so
// a copy built for a wider level can never stand in for a narrower one at link time.
//
// A kernel holds its constants; prepare(source register, one colour?) readies the second
// input once per register of source pixels (or once per run for one colour), apply(destination,
// prepared) gives the new register. Every kernel gives exactly the per-pixel formula's bytes.
#pragma once
#include <algorithm>
#include <cstdint>
#include <type_traits>
#include "pixel.h"

namespace qrix {
namespace {

// The second input of a run: one colour for every pixel (fills, strips, span lists), or a row
// of pixels of the same format (blits, texel output, glyphs).
template <class V, class F> struct Broadcast {
  static constexpr bool kOnce = true;
  uint32_t c;
  uint32_t pixel(int) const { return c; }
  typename V::R vector(int) const { return F::bpp == 2 ? V::set16(uint16_t(c)) : V::set32(c); }
};
template <class V, class F> struct SourceRow {
  static constexpr bool kOnce = false;
  const uint8_t* s;
  uint32_t pixel(int i) const { return F::load(s + i * F::bpp); }
  typename V::R vector(int i) const { return V::load(s + i * F::bpp); }
};

// Edge pixels (before the first register boundary, after the last whole register) go to
// edge(first, count); the registers between go through the kernel, two at a time for one colour.
template <class V, class F, class Src, class K, class Edge>
inline void drive(uint8_t* p, int n, const Src& src, const K& kernel, const Edge& edge) {
  using R = typename V::R;
  constexpr int per = V::bytes / F::bpp;
  int i = 0;
  const unsigned mis = unsigned(uintptr_t(p) & (V::bytes - 1));
  if (mis % F::bpp == 0) {  // pixels on pixel boundaries: walk to a register boundary first
    i = std::min(n, int((V::bytes - mis) & (V::bytes - 1)) / F::bpp);
    if (i > 0) edge(0, i);
  }
  if constexpr (Src::kOnce) {
    const auto c = kernel.prepare(src.vector(0), true);
    for (; i + 2 * per <= n; i += 2 * per) {
      uint8_t* q = p + i * F::bpp;
      const R d0 = V::load(q), d1 = V::load(q + V::bytes);
      V::store(q, kernel.apply(d0, c));
      V::store(q + V::bytes, kernel.apply(d1, c));
    }
    for (; i + per <= n; i += per) V::store(p + i * F::bpp, kernel.apply(V::load(p + i * F::bpp), c));
  } else {
    for (; i + per <= n; i += per)
      V::store(p + i * F::bpp, kernel.apply(V::load(p + i * F::bpp), kernel.prepare(src.vector(i), false)));
  }
  if (i < n) edge(i, n - i);
}

// ---- 16-bit formats: the three channels in place, each in a register of its own ----

// Channel i's bits in the native value.
template <class F, int I> constexpr uint16_t kField = uint16_t(((1u << F::bits[I]) - 1) << F::shift[I]);
template <class F> constexpr uint16_t kFields = kField<F, 0> | kField<F, 1> | kField<F, 2>;
// Channel i moved to the top of the lane: shift left by 16 - shift - bits.
template <class F, int I> constexpr int kUp = 16 - F::shift[I] - F::bits[I];

// Channel i at the top of each lane, zero below; the shift alone drops the bits above it.
template <class V, class F, int I> inline typename V::R lift(typename V::R v) {
  const auto up = V::template sll16<kUp<F, I>>(v);
  return F::shift[I] == 0 ? up : V::and_(up, V::set16(uint16_t(kField<F, I> << kUp<F, I>)));
}
// Channel i as a plain number in each lane; the top channel needs no mask.
template <class V, class F, int I> inline typename V::R channel(typename V::R v) {
  const auto down = V::template srl16<F::shift[I]>(v);
  return kUp<F, I> == 0 ? down : V::and_(down, V::set16(uint16_t((1u << F::bits[I]) - 1)));
}

template <class R> struct Three { R c[3]; };
static_assert(Fmt565::shift[2] == 0 && Fmt555::shift[2] == 0, "the last channel is the lowest: it needs no mask");
template <class V, class F> struct Fields16 {
  typename V::R f[3] = {V::set16(kField<F, 0>), V::set16(kField<F, 1>), V::set16(kField<F, 2>)};
  Three<typename V::R> split(typename V::R v) const { return {{V::and_(v, f[0]), V::and_(v, f[1]), V::and_(v, f[2])}}; }
};

template <class V, class F> struct Half16 {
  using R = typename V::R;
  R m = V::set16(uint16_t(F::halfMask));
  R prepare(R s, bool) const { return V::and_(V::template srl16<1>(s), m); }
  R apply(R d, R c) const { return V::add16(V::and_(V::template srl16<1>(d), m), c); }
};

// Saturating add / subtract per channel: the unsigned saturation of a lane holding one channel
// in place (zero elsewhere) is the channel's own at zero. A sum saturates at the top instead:
// max - min(d + c, max) is the saturated difference of the complement max - d and c.
enum class Sat { Add, Sub, RevSub };
template <class V, class F, Sat K> struct Saturate16 : Fields16<V, F> {
  using R = typename V::R;
  using Fields16<V, F>::f;
  R all = V::set16(kFields<F>);
  Three<R> prepare(R s, bool) const { return this->split(s); }
  R op(R d, R c, int i) const {
    if constexpr (K == Sat::Add) return V::subs_u16(V::andnot(d, f[i]), c);
    else if constexpr (K == Sat::Sub) return V::subs_u16(V::and_(d, f[i]), c);
    else return V::subs_u16(c, V::and_(d, f[i]));
  }
  R apply(R d, const Three<R>& c) const {
    const R r = V::or3(op(d, c.c[0], 0), op(d, c.c[1], 1), op(d, c.c[2], 2));
    return K == Sat::Add ? V::xor_(r, all) : r;
  }
};

// Multiply: with the source channel at the top of a lane (m = cc << (16 - bits)), the high half
// of (dc << shift) * m is dc * cc << (shift - bits), floored when shift < bits; the channel's
// bits of that are floor(dc * cc / 2^bits) << shift. At shift 0 nothing lies below.
template <class V, class F> struct Mul16 : Fields16<V, F> {
  using R = typename V::R;
  using Fields16<V, F>::f;
  Three<R> prepare(R s, bool) const { return {{lift<V, F, 0>(s), lift<V, F, 1>(s), lift<V, F, 2>(s)}}; }
  R product(R d, R m, int i) const { return V::mulhi_u16(V::and_(d, f[i]), m); }
  R apply(R d, const Three<R>& c) const {
    return V::and_or(product(d, c.c[0], 0), f[0], V::and_or(product(d, c.c[1], 1), f[1], product(d, c.c[2], 2)));
  }
};

// Ink alpha: d + floor((c - d) a / 256) == floor(t / 256) with t = d (256 - a) + c a, which
// needs at most bits + 8 bits. Each channel's t is taken scaled by 2^e, e chosen so that
// placing floor(t / 256) at the channel's shift is a mask alone when shift - 8 fits the
// headroom; the lowest channel takes a shift alone, the middle one a shift and a mask.
template <class F, int I> constexpr int kInkScale =
    F::shift[I] >= 8 && F::shift[I] - 8 <= 8 - F::bits[I] ? F::shift[I] - 8 : 0;
template <class V, class F> struct Ink16 : Fields16<V, F> {
  using R = typename V::R;
  using Fields16<V, F>::f;
  R ia[3], a[3];
  explicit Ink16(int alpha) {
    ia[0] = V::set16(uint16_t((256 - alpha) << kInkScale<F, 0>)), a[0] = V::set16(uint16_t(alpha << kInkScale<F, 0>));
    ia[1] = V::set16(uint16_t((256 - alpha) << kInkScale<F, 1>)), a[1] = V::set16(uint16_t(alpha << kInkScale<F, 1>));
    ia[2] = V::set16(uint16_t((256 - alpha) << kInkScale<F, 2>)), a[2] = V::set16(uint16_t(alpha << kInkScale<F, 2>));
  }
  Three<R> prepare(R s, bool) const {
    return {{V::mullo16(channel<V, F, 0>(s), a[0]), V::mullo16(channel<V, F, 1>(s), a[1]),
             V::mullo16(channel<V, F, 2>(s), a[2])}};
  }
  // floor(t / 256) << shift, with bits below the channel left for the mask (none at shift 0).
  template <int I> R blend(R d, R k) const {
    const R t = V::add16(V::mullo16(channel<V, F, I>(d), ia[I]), k);  // t << e
    constexpr int s = F::shift[I], e = kInkScale<F, I>;
    static_assert(s == 8 + e || 8 + e > s, "a channel above bit 8 has its scale");
    return V::template srl16<s == 8 + e ? 0 : 8 + e - s>(t);
  }
  R apply(R d, const Three<R>& k) const {
    return V::and_or(blend<0>(d, k.c[0]), f[0], V::and_or(blend<1>(d, k.c[1]), f[1], blend<2>(d, k.c[2])));
  }
};
static_assert(kInkScale<Fmt565, 0> == 3 && kInkScale<Fmt555, 0> == 2 && kInkScale<Fmt565, 1> == 0, "ink scales");

// ---- 32-bit formats: bytes; the top byte comes out clear ----

struct Consts32 {
  static constexpr uint32_t kRB = 0x00FF00FF, kG = 0x0000FF00, kRGB = 0x00FFFFFF;
};

template <class V> struct Half32 {
  using R = typename V::R;
  R m = V::set32(FmtXRGB32::halfMask);
  R prepare(R s, bool) const { return V::and_(V::template srl32<1>(s), m); }
  R apply(R d, R c) const { return V::add32(V::and_(V::template srl32<1>(d), m), c); }
};

template <class V, Sat K> struct Saturate32 {
  using R = typename V::R;
  R keep = V::set32(Consts32::kRGB);
  R prepare(R s, bool) const { return s; }
  R apply(R d, R c) const {
    const R r = K == Sat::Add ? V::adds_u8(d, c) : K == Sat::Sub ? V::subs_u8(d, c) : V::subs_u8(c, d);
    return V::and_(r, keep);
  }
};

// Bitwise modes combine the whole native value, in any lane width.
enum class Bits { And, Or, Xor };
template <class V, Bits K> struct Bitwise {
  using R = typename V::R;
  R prepare(R s, bool) const { return s; }
  R apply(R d, R c) const { return K == Bits::And ? V::and_(d, c) : K == Bits::Or ? V::or_(d, c) : V::xor_(d, c); }
};

// Red and blue sit in the low bytes of 16-bit lanes (d & 0x00FF00FF); green, kept in place at
// bits 8..15 (d & 0xFF00), meets a factor f << 8 in the high half of the product: g f exactly.
template <class R> struct RbG { R rb, g; };

// floor(d c / 256) per channel.
template <class V> struct Mul32 {
  using R = typename V::R;
  R rbMask = V::set32(Consts32::kRB), gMask = V::set32(Consts32::kG);
  RbG<R> prepare(R s, bool) const { return {V::and_(s, rbMask), V::and_(s, gMask)}; }
  R apply(R d, const RbG<R>& c) const {
    const R rb = V::template srl16<8>(V::mullo16(V::and_(d, rbMask), c.rb));
    return V::and_or(V::mulhi_u16(V::and_(d, gMask), c.g), gMask, rb);
  }
};

// Ink alpha as floor((d (256 - a) + c a) / 256) per channel; t stays below 2^16. The alpha is
// 1 .. 255 (0 draws nothing and never comes here), so (256 - a) << 8 fits a lane.
template <class V> struct Ink32 {
  using R = typename V::R;
  R rbMask = V::set32(Consts32::kRB), gMask = V::set32(Consts32::kG), ia, ia8, a, a8;
  explicit Ink32(int alpha)
      : ia(V::set16(uint16_t(256 - alpha))), ia8(V::set16(uint16_t((256 - alpha) << 8))),
        a(V::set16(uint16_t(alpha))), a8(V::set16(uint16_t(alpha << 8))) {}
  RbG<R> prepare(R s, bool) const {
    return {V::mullo16(V::and_(s, rbMask), a), V::mulhi_u16(V::and_(s, gMask), a8)};
  }
  R apply(R d, const RbG<R>& k) const {
    const R rb = V::template srl16<8>(V::add16(V::mullo16(V::and_(d, rbMask), ia), k.rb));
    return V::and_or(V::add16(V::mulhi_u16(V::and_(d, gMask), ia8), k.g), gMask, rb);
  }
};

// The kernel of a format and a blending mode.
template <class V, class F, class M> auto kernel_for(int a) {
  constexpr bool w16 = F::bpp == 2;
  if constexpr (std::is_same_v<M, ModeHalf>) { if constexpr (w16) return Half16<V, F>{}; else return Half32<V>{}; }
  else if constexpr (std::is_same_v<M, ModeAdd>) { if constexpr (w16) return Saturate16<V, F, Sat::Add>{}; else return Saturate32<V, Sat::Add>{}; }
  else if constexpr (std::is_same_v<M, ModeSub>) { if constexpr (w16) return Saturate16<V, F, Sat::Sub>{}; else return Saturate32<V, Sat::Sub>{}; }
  else if constexpr (std::is_same_v<M, ModeRevSub>) { if constexpr (w16) return Saturate16<V, F, Sat::RevSub>{}; else return Saturate32<V, Sat::RevSub>{}; }
  else if constexpr (std::is_same_v<M, ModeAnd>) return Bitwise<V, Bits::And>{};
  else if constexpr (std::is_same_v<M, ModeOr>) return Bitwise<V, Bits::Or>{};
  else if constexpr (std::is_same_v<M, ModeXor>) return Bitwise<V, Bits::Xor>{};
  else if constexpr (std::is_same_v<M, ModeInkAlpha>) { if constexpr (w16) return Ink16<V, F>(a); else return Ink32<V>(a); }
  else { static_assert(std::is_same_v<M, ModeMul>); if constexpr (w16) return Mul16<V, F>{}; else return Mul32<V>{}; }
}

// A blending run over one colour or a source row, its edges handed to edge(first, count).
template <class V, class F, class M, class Edge>
inline void blend_run(uint8_t* p, int n, uint32_t c, int a, const Edge& edge) {
  drive<V, F>(p, n, Broadcast<V, F>{c}, kernel_for<V, F, M>(a), edge);
}
template <class V, class F, class M, class Edge>
inline void blend_row(uint8_t* p, const uint8_t* s, int n, int a, const Edge& edge) {
  drive<V, F>(p, n, SourceRow<V, F>{s}, kernel_for<V, F, M>(a), edge);
}

}  // namespace
}  // namespace qrix

// A wide level's run and row (Level##_run, Level##_row) over vector type V, the edges of a run
// going to the next narrower level's; instantiated for every pair with wide runs.
#define KX_WIDE_LEVEL(Level, V, Narrow)                                                               \
  template <class F, class M> void Level##_run(uint8_t* p, int n, uint32_t c, int a) {                \
    blend_run<V, F, M>(p, n, c, a, [=](int i, int k) { Narrow##_run<F, M>(p + i * F::bpp, k, c, a); }); \
  }                                                                                                   \
  template <class F, class M> void Level##_row(uint8_t* p, const uint8_t* s, int n, int a) {          \
    blend_row<V, F, M>(p, s, n, a,                                                                    \
                       [=](int i, int k) { Narrow##_row<F, M>(p + i * F::bpp, s + i * F::bpp, k, a); }); \
  }                                                                                                   \
  KX_BLEND_PAIRS(KX_RUNS_OF, Level)
