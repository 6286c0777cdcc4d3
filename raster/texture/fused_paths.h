// Copy and per-texel alpha straight from texture to destination, for records without effects
// or filtering: the same pixels as sampling into the line buffer and writing it out.
#pragma once
#include <cstdint>
#include "texture/output_writers.h"
#include "texture/texel_format.h"

namespace qrix::texel {

// A texel packed for the destination: 16-bit fields from the top bits, 32-bit words whole. Equal
// formats (and 32-bit to 32-bit) are the identity, 5-5-5 less its unused bit.
template <class T, class D> inline uint32_t convert(uint32_t raw) {
  if constexpr (T::code == FMT_555 && D::code == FMT_555) return raw & 0x7FFF;
  else if constexpr (T::code == D::code || (T::bpp == 4 && D::bpp == 4)) return raw;
  else return D::from_rgb(T::to_rgb(raw));
}

// SSE2 rows for the unit walk of unscaled textures (texels one after another); false where the
// pair of formats has none, and the caller goes on per texel. rows rows of n, each the next
// destination and texture row.
template <class T, class D, int Test>
bool copy_row_sse2(uint8_t* p, const uint8_t* s, int n, const MaskKey& k, uint32_t maskNative, int rows,
                   int32_t dstPitch, int32_t texPitch);
template <class D, bool Test>
bool alpha_row_sse2(uint8_t* p, const uint8_t* s, int n, const MaskKey& k, int rows, int32_t dstPitch,
                    int32_t texPitch);

// The walk in one of two forms: along one texture row (vStep 0), or across rows.
template <class Texel>
inline void walk(uint8_t* p, int n, int bpp, const TexView& tv, int32_t u, int32_t v, int32_t du, int32_t dv,
                 int tbpp, Texel texel) {
  const uint8_t* const px = tv.pixels;
  if (dv == 0) {
    const uint8_t* row = tv.row(v >> 16);
    for (int i = 0; i < n; ++i, p += bpp, u = int32_t(uint32_t(u) + uint32_t(du))) texel(p, row + (u >> 16) * tbpp);
    return;
  }
  uint8_t* const end = p + intptr_t(n) * bpp;
  if (const int32_t shift = tv.shift) {
    for (; p != end; p += bpp, u = int32_t(uint32_t(u) + uint32_t(du)), v = int32_t(uint32_t(v) + uint32_t(dv)))
      texel(p, px + (intptr_t(v >> 16) << shift) + (u >> 16) * tbpp);
    return;
  }
  const int32_t pitch = tv.pitch;
  for (; p != end; p += bpp, u = int32_t(uint32_t(u) + uint32_t(du)), v = int32_t(uint32_t(v) + uint32_t(dv)))
    texel(p, px + intptr_t(v >> 16) * pitch + (u >> 16) * tbpp);
}

template <class T, class D, int Test, bool Fast>
void fused_copy(uint8_t* p, int n, const TexView& tv, int32_t u, int32_t v, int32_t du, int32_t dv, const MaskKey& k,
                uint32_t maskNative, int rows, int32_t dstPitch) {
  if constexpr (Fast) {
    if (dv == 0 && du == 65536 &&
        copy_row_sse2<T, D, Test>(p, tv.row(v >> 16) + (u >> 16) * T::bpp, n, k, maskNative, rows, dstPitch,
                                  tv.row_step()))
      return;
  }
  const uint32_t key = k.native, keep = k.keep;
  const auto texel = [=](uint8_t* q, const uint8_t* s) {
    const uint32_t raw = T::load(s);
    if constexpr (Test == 0) {
      D::store(q, convert<T, D>(raw));
    } else {
      // Both outcomes stored, the one chosen without a jump: mask texels come in patches.
      const bool mask = ((raw ^ key) & keep) == 0;
      D::store(q, mask ? (Test == 2 ? maskNative : D::load(q)) : convert<T, D>(raw));
    }
  };
  for (int r = 0; r < rows; ++r, p += dstPitch, v = int32_t(uint32_t(v) + 65536u))
    walk(p, n, D::bpp, tv, u, v, du, dv, T::bpp, texel);
}

template <class D, bool Test, bool Fast>
void fused_alpha(uint8_t* p, int n, const TexView& tv, int32_t u, int32_t v, int32_t du, int32_t dv, const MaskKey& k,
                 uint32_t, int rows, int32_t dstPitch) {
  if constexpr (Fast) {
    if (dv == 0 && du == 65536 &&
        alpha_row_sse2<D, Test>(p, tv.row(v >> 16) + (u >> 16) * 4, n, k, rows, dstPitch,
                                tv.row_step()))
      return;
  }
  const uint32_t key = k.native;
  const auto texel = [=](uint8_t* q, const uint8_t* s) {
    const uint32_t raw = FmtARGB32::load(s);
    if (!Test || raw != key) alpha_pixel<D>(q, raw);
  };
  for (int r = 0; r < rows; ++r, p += dstPitch, v = int32_t(uint32_t(v) + 65536u))
    walk(p, n, D::bpp, tv, u, v, du, dv, 4, texel);
}

}  // namespace qrix::texel
