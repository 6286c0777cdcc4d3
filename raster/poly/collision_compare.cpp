// Collision tests on span lists: overlapping spans of the same scanline are walked texel by
// texel until both sides (or the textured side against a filled span) hold a non-mask texel.
// The last entry of an overlap and overlaps of one pixel are never examined, as the lists'
// readers have always done. Each list's texels are read in its own format; 24-bit texels are
// read as three bytes against the mask colour's low 24 bits.
#include <algorithm>
#include <cstdint>

#include "kx_qrix.h"
#include "numeric.h"
#include "pixel_formats.h"

namespace {

const TexturedSpan* entries(const TexturedSpanList* l) { return reinterpret_cast<const TexturedSpan*>(l + 1); }
const FilledSpan* entries(const FilledSpanList* l) { return reinterpret_cast<const FilledSpan*>(l + 1); }

// A position in a textured span: 16.16 texel coordinates and their per-pixel steps.
struct TexelWalk {
  int32_t u, v, du, dv;
  void skip(int32_t pixels) {
    u = kx::wrap_add(u, kx::wrap_mul(du, pixels));
    v = kx::wrap_add(v, kx::wrap_mul(dv, pixels));
  }
  void step() { u = kx::wrap_add(u, du), v = kx::wrap_add(v, dv); }
};

// (r - l) / w truncated; 32-bit division whenever the difference fits (64-bit is a call here).
int32_t step_of(int32_t l, int32_t r, int32_t w) {
  const int64_t d = int64_t(r) - l;
  return d == int32_t(d) ? int32_t(d) / w : int32_t(d / w);
}

TexelWalk walk_of(const TexturedSpan& s) {
  const int32_t w = kx::wrap_sub(s.xRight, s.xLeft);
  return {s.uLeft, s.vLeft, step_of(s.uLeft, s.uRight, w), step_of(s.vLeft, s.vRight, w)};
}

// The texel under a walk in format F; the coordinates come unchecked from the caller's list.
template <class F>
const uint8_t* texel_address(const TexturedSpanList* l, const TexelWalk& t) {
  return static_cast<const uint8_t*>(l->texPixels) + intptr_t(t.v >> 16) * l->texPitch + intptr_t(t.u >> 16) * F::bpp;
}
template <class F>
uint32_t texel(const TexturedSpanList* l, const TexelWalk& t) { return F::load(texel_address<F>(l, t)); }

template <class F>
uint32_t mask_of(const TexturedSpanList* l) {
  return F::bpp == 3 ? uint32_t(l->maskColour) & 0xFFFFFFu : F::bpp == 2 ? uint32_t(l->maskColour) & 0xFFFFu
                                                                           : uint32_t(l->maskColour);
}

bool readable(const TexturedSpanList* l) {
  return l->texPixels && kx::is_format(l->texFormat);
}

// Width of a span, 0 when it is less than a pixel wide. Differences wrap as 32-bit values do, so
// ends that lie further apart than the int range give no span.
int32_t width(int32_t l, int32_t r) { return kx::wrap_sub(r, l) >= 1 ? kx::wrap_sub(r, l) : 0; }

// An unscaled walk along one texel row: consecutive texels from where it starts.
bool unit_row(const TexelWalk& t) { return t.du == 65536 && t.dv == 0; }

// Rows of consecutive texels tested in blocks without branches, so the compiler can vectorise.
template <class FA, class FB, bool Both>
bool rows_hit(const uint8_t* pa, uint32_t ma, const uint8_t* pb, uint32_t mb, int32_t length) {
  constexpr int kBlock = 16;
  auto hit = [&](int32_t i) -> unsigned {
    const unsigned a = FA::load(pa + intptr_t(i) * FA::bpp) != ma;
    if constexpr (Both) return a & unsigned(FB::load(pb + intptr_t(i) * FB::bpp) != mb);
    return a;
  };
  int32_t i = 0;
  for (; i + kBlock <= length; i += kBlock) {
    unsigned any = 0;
    for (int k = 0; k < kBlock; ++k) any |= hit(i + k);
    if (any) return true;
  }
  for (; i < length; ++i)
    if (hit(i)) return true;
  return false;
}

// True when some pixel of length pixels has non-mask texels under both walks.
template <class FA, class FB>
bool both_hit(const TexturedSpanList* A, TexelWalk a, const TexturedSpanList* B, TexelWalk b, int32_t length) {
  const uint32_t ma = mask_of<FA>(A), mb = mask_of<FB>(B);
  if (unit_row(a) && unit_row(b))
    return rows_hit<FA, FB, true>(texel_address<FA>(A, a), ma, texel_address<FB>(B, b), mb, length);
  for (int32_t i = 0; i < length; ++i, a.step(), b.step())
    if (texel<FA>(A, a) != ma && texel<FB>(B, b) != mb) return true;
  return false;
}

template <class F>
bool any_hit(const TexturedSpanList* T, TexelWalk t, int32_t length) {
  const uint32_t m = mask_of<F>(T);
  if (unit_row(t)) return rows_hit<F, F, false>(texel_address<F>(T, t), m, nullptr, 0, length);
  for (int32_t i = 0; i < length; ++i, t.step())
    if (texel<F>(T, t) != m) return true;
  return false;
}

}  // namespace

KXAPI int KXCALL QRIX_CompareTexturedSpans(const TexturedSpanList* A, const TexturedSpanList* B) noexcept {
  if (!A || !B) return 0;
  if (A->bottom < B->top || A->top > B->bottom) return 0;
  const TexturedSpan* a = entries(A);
  const TexturedSpan* b = entries(B);
  if (A->top < B->top)
    a += int64_t(B->top) - A->top;
  else
    b += int64_t(A->top) - B->top;
  const int64_t n = int64_t(std::min(A->bottom, B->bottom)) - std::max(A->top, B->top);
  if (n < 2 || !readable(A) || !readable(B)) return 0;
  for (int64_t i = 0; i + 1 < n; ++i, ++a, ++b) {
    if (a->y != b->y || a->xRight <= b->xLeft || a->xLeft >= b->xRight) continue;
    const int32_t wa = width(a->xLeft, a->xRight), wb = width(b->xLeft, b->xRight);
    if (wa == 0 || wb == 0) continue;
    TexelWalk ta = walk_of(*a), tb = walk_of(*b);
    int32_t length;
    if (a->xLeft > b->xLeft) {
      tb.skip(kx::wrap_sub(a->xLeft, b->xLeft));
      length = a->xRight < b->xRight ? wa : kx::wrap_sub(b->xRight, a->xLeft);
    } else {
      ta.skip(kx::wrap_sub(b->xLeft, a->xLeft));
      length = a->xRight > b->xRight ? wb : kx::wrap_sub(a->xRight, b->xLeft);
    }
    if (length < 2) continue;
    const bool hit = kx::with_format(A->texFormat, [&](auto fa) {
      return kx::with_format(B->texFormat, [&](auto fb) {
        return both_hit<decltype(fa), decltype(fb)>(A, ta, B, tb, length);
      }, false);
    }, false);
    if (hit) return 1;
  }
  return 0;
}

KXAPI int KXCALL QRIX_CompareFilledToTexturedSpans(const FilledSpanList* F, const TexturedSpanList* T) noexcept {
  if (!F || !T) return 0;
  if (F->bottom < T->top || F->top > T->bottom || F->count < 2 || !readable(T)) return 0;
  const FilledSpan* f = entries(F);
  const TexturedSpan* rows = entries(T);
  for (int32_t i = 0; i + 1 < F->count; ++i, ++f) {
    if (f->y < T->top || f->y >= T->bottom) continue;
    const TexturedSpan& t = rows[int64_t(f->y) - T->top];
    if (f->xRight <= t.xLeft || f->xLeft >= t.xRight) continue;
    const int32_t wt = width(t.xLeft, t.xRight);
    if (kx::wrap_sub(f->xRight, f->xLeft) < 1 || wt == 0) continue;
    TexelWalk tw = walk_of(t);
    int32_t length;
    if (f->xLeft > t.xLeft) {
      tw.skip(kx::wrap_sub(f->xLeft, t.xLeft));
      length = f->xRight < t.xRight ? kx::wrap_sub(f->xRight, f->xLeft) : kx::wrap_sub(t.xRight, f->xLeft);
    } else {
      length = f->xRight > t.xRight ? wt : kx::wrap_sub(f->xRight, t.xLeft);
    }
    if (length <= 1) continue;
    if (kx::with_format(T->texFormat, [&](auto ft) { return any_hit<decltype(ft)>(T, tw, length); }, false)) return 1;
  }
  return 0;
}
