// The vector type of a kernel level, for blend_kernels.h: the same operations at every width,
// since the intrinsics differ only in their prefix (_mm, _mm256, _mm512) and integer suffix
// (si128, si256, si512). Used inside an unnamed namespace of the level's own file, which is
// built with that level's instruction set. The trailing arguments, if any, are members that
// replace the composite operations of VectorComposites (AVX-512 does each in one step).
#pragma once

// Composite operations from the plain ones.
template <class V> struct VectorComposites {
  template <class R> static R or3(R a, R b, R c) { return V::or_(V::or_(a, b), c); }
  template <class R> static R and_or(R a, R m, R b) { return V::or_(V::and_(a, m), b); }  // (a & m) | b
};

#define KX_VECTOR_TYPE(Name, Reg, Bytes, P, SI, ...)                                          \
  struct Name : VectorComposites<Name> {                                                      \
    using R = Reg;                                                                            \
    static constexpr int bytes = Bytes;                                                       \
    static R load(const uint8_t* p) { return P##_loadu_##SI(reinterpret_cast<const R*>(p)); } \
    static void store(uint8_t* p, R v) { P##_storeu_##SI(reinterpret_cast<R*>(p), v); }       \
    static R set16(uint16_t v) { return P##_set1_epi16(short(v)); }                           \
    static R set32(uint32_t v) { return P##_set1_epi32(int(v)); }                             \
    static R and_(R a, R b) { return P##_and_##SI(a, b); }                                    \
    static R andnot(R a, R b) { return P##_andnot_##SI(a, b); } /* ~a & b */                  \
    static R or_(R a, R b) { return P##_or_##SI(a, b); }                                      \
    static R xor_(R a, R b) { return P##_xor_##SI(a, b); }                                    \
    static R add16(R a, R b) { return P##_add_epi16(a, b); }                                  \
    static R add32(R a, R b) { return P##_add_epi32(a, b); }                                  \
    static R adds_u8(R a, R b) { return P##_adds_epu8(a, b); }                                \
    static R subs_u8(R a, R b) { return P##_subs_epu8(a, b); }                                \
    static R subs_u16(R a, R b) { return P##_subs_epu16(a, b); }                              \
    static R mullo16(R a, R b) { return P##_mullo_epi16(a, b); }                              \
    static R mulhi_u16(R a, R b) { return P##_mulhi_epu16(a, b); }                            \
    template <int K> static R sll16(R v) { return K ? P##_slli_epi16(v, K) : v; }             \
    template <int K> static R srl16(R v) { return K ? P##_srli_epi16(v, K) : v; }             \
    template <int K> static R srl32(R v) { return K ? P##_srli_epi32(v, K) : v; }             \
    __VA_ARGS__                                                                               \
  }
