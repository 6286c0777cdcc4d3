// Per-pixel tone effects over a descriptor's viewport: fade, grey scale, distance light and
// the light map.
#include <cmath>
#include "effects.h"
#include "numeric.h"

using namespace qrix;

namespace {

// The single-precision value of 1 / 255, as the light formulas use it.
constexpr double kOneOver255f = 0.003921568859368563;

// intensity - distance x falloff, scaled by 1 / 255; squares in 32-bit integers, root in double.
inline double light_level(int x, int y, int lightX, int lightY, float intensity, float falloff) {
  const int32_t dx = kx::wrap_sub(x, lightX), dy = kx::wrap_sub(y, lightY);
  const int32_t sq = kx::wrap_add(kx::wrap_mul(dx, dx), kx::wrap_mul(dy, dy));
  const double d = std::sqrt(double(sq));
  return (double(intensity) - d * double(falloff)) * kOneOver255f;
}

}  // namespace

// Every byte b of each pixel becomes min(255, b x s >> 8), s = percent x 2.56 in 0 .. 1024.
KXAPI void KXCALL QRIX_FillRect_Fade(SurfaceDesc* desc, int percent) noexcept {
  // Single-precision constants, extended-precision product, truncated.
  const long double p = (long double)percent * (long double)0.01f * (long double)256.0f;
  const int32_t s = p <= 0 ? 0 : p >= 1024 ? 1024 : int32_t(p);
  map_viewport(desc, [s](int, int, uint32_t c) {
    return per_byte(c, [s](int32_t b) { const int32_t v = (b * s) >> 8; return v > 255 ? 255 : v; });
  });
}

// Every pixel becomes its luminance (R x 225 + G x 723 + B x 76) >> 10 in all three channels.
KXAPI void KXCALL QRIX_FillRect_GreyScale(SurfaceDesc* desc) noexcept {
  map_viewport(desc, [](int, int, uint32_t c) {
    const uint32_t g = (((c >> 16) & 0xFF) * 225 + ((c >> 8) & 0xFF) * 723 + (c & 0xFF) * 76) >> 10;
    return (c & 0xFF000000) | g << 16 | g << 8 | g;
  });
}

// Each channel scaled by the light level at the pixel; black where the light does not reach.
KXAPI void KXCALL QRIX_FillRect_Light(SurfaceDesc* desc, int lightX, int lightY, float intensity, float falloff,
                                      int) noexcept {
  map_viewport(desc, [=](int x, int y, uint32_t c) -> uint32_t {
    const double v = light_level(x, y, lightX, lightY, intensity, falloff);
    if (!(v > 0)) return 0;
    // Past 2^24 every non-zero channel saturates anyway; the cap keeps the product in range.
    const int64_t k = v * 65536.0 >= double(1 << 24) ? (1 << 24) : int64_t(v * 65536.0);
    uint32_t out = 0;
    for (int s = 0; s <= 16; s += 8) {
      const int64_t ch = ((int64_t((c >> s) & 0xFF)) * k) >> 16;
      out |= uint32_t(ch > 255 ? 255 : ch) << s;
    }
    return out;
  });
}

// The light colour scaled by the light level, its luminance as alpha; the old pixel is not read.
KXAPI void KXCALL QRIX_FillRect_PhongMap(SurfaceDesc* desc, int lightX, int lightY, int colour, float intensity,
                                         float falloff, int) noexcept {
  map_viewport(desc, [=](int x, int y, uint32_t) -> uint32_t {
    const double v = light_level(x, y, lightX, lightY, intensity, falloff);
    if (!(v > 0)) return 0;
    auto channel = [v](uint32_t c) {
      const double t = v * double(c & 0xFF);  // an infinite level times a zero channel is NaN: 0
      return t >= 255 ? 255 : t > 0 ? int(t) : 0;
    };
    return uint32_t(KX_RGB_With_AlphaIntensity(channel(uint32_t(colour) >> 16), channel(uint32_t(colour) >> 8),
                                               channel(uint32_t(colour))));
  });
}
