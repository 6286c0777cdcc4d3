// SSE2 rows of the 50 %, add and subtract BlitFX effects: eight 16-bit or four 32-bit pixels of
// the source and of the operand per step.
#include <emmintrin.h>
#include <type_traits>
#include "blit_fx.h"

namespace qrix {
namespace {

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Channel i of a 16-bit format moved to the top of its lane, so that the lane's unsigned
// saturation is the channel's; and back.
template <class F, int I> constexpr int kUp = 16 - F::shift[I] - F::bits[I];
template <class F, int I> constexpr short kTop = short(((1 << F::bits[I]) - 1) << (16 - F::bits[I]));
template <class F, int I> inline __m128i lift(__m128i v) { return _mm_and_si128(_mm_slli_epi16(v, kUp<F, I>), _mm_set1_epi16(kTop<F, I>)); }
template <class F, int I> inline __m128i drop(__m128i v) {
  return _mm_srli_epi16(_mm_and_si128(v, _mm_set1_epi16(kTop<F, I>)), kUp<F, I>);
}
template <class F, class Sat> inline __m128i per_channel16(__m128i s, __m128i b, Sat sat) {
  return _mm_or_si128(_mm_or_si128(drop<F, 0>(sat(lift<F, 0>(s), lift<F, 0>(b))), drop<F, 1>(sat(lift<F, 1>(s), lift<F, 1>(b)))),
                      drop<F, 2>(sat(lift<F, 2>(s), lift<F, 2>(b))));
}

template <class F, class Op> inline __m128i kernel(__m128i s, __m128i b) {
  if constexpr (std::is_same_v<Op, FxMix>) {
    const __m128i m = F::bpp == 2 ? _mm_set1_epi16(short(F::halfMask)) : _mm_set1_epi32(int(F::halfMask));
    const __m128i hs = _mm_and_si128(F::bpp == 2 ? _mm_srli_epi16(s, 1) : _mm_srli_epi32(s, 1), m);
    const __m128i hb = _mm_and_si128(F::bpp == 2 ? _mm_srli_epi16(b, 1) : _mm_srli_epi32(b, 1), m);
    return _mm_add_epi32(hs, hb);  // no carry leaves a channel: each half is below its field
  } else if constexpr (F::bpp == 2) {
    if constexpr (std::is_same_v<Op, FxAdd>) return per_channel16<F>(s, b, [](__m128i x, __m128i y) { return _mm_adds_epu16(x, y); });
    else return per_channel16<F>(s, b, [](__m128i x, __m128i y) { return _mm_subs_epu16(x, y); });
  } else {
    const __m128i rgb = _mm_set1_epi32(0xFFFFFF);
    if constexpr (std::is_same_v<Op, FxAdd>) return _mm_and_si128(_mm_adds_epu8(s, b), rgb);
    else return _mm_and_si128(_mm_subs_epu8(s, b), rgb);
  }
}

template <class F, class Op, bool Blend> void row(uint8_t* d, uint8_t* s, const uint8_t* b, int n, uint32_t c) {
  constexpr int per = 16 / F::bpp;
  const __m128i cv = F::bpp == 2 ? _mm_set1_epi16(short(c)) : _mm_set1_epi32(int(c));
  int i = 0;
  for (; i + per <= n; i += per) {
    const __m128i sv = load(s + i * F::bpp), bv = Blend ? load(b + i * F::bpp) : cv;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * F::bpp), kernel<F, Op>(sv, bv));
  }
  for (; i < n; ++i)
    F::store(d + i * F::bpp, Op::template apply<F>(F::load(s + i * F::bpp), Blend ? F::load(b + i * F::bpp) : c));
}

}  // namespace

FxRowFn sse2_fx_row(int format, int effect, bool blend) {
  auto pick = [blend](auto f, auto op) -> FxRowFn {
    using F = decltype(f);
    using Op = decltype(op);
    return blend ? &row<F, Op, true> : &row<F, Op, false>;
  };
  auto by_op = [&](auto f) -> FxRowFn {
    switch (effect) {
      case 32: return pick(f, FxMix{});
      case 64: return pick(f, FxAdd{});
      case 128: return pick(f, FxSub{});
      default: return nullptr;
    }
  };
  return with_format(format, [&](auto f) -> FxRowFn {
    if constexpr (decltype(f)::code == FMT_RGB24 || decltype(f)::code == FMT_ARGB32) return nullptr;
    else return by_op(f);
  });
}

}  // namespace qrix
