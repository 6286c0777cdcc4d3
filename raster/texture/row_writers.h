// Output writers over the core's row runs: the run texels packed to the destination format in
// place, then each run combined with the destination by the draw mode that computes the same
// output mode (SSE2 where the core has it). Where no draw mode matches, the per-texel writers.
#pragma once
#include <cstring>
#include "core/writers.h"
#include "texture/output_writers.h"

namespace qrix::texel {

// The draw mode that computes output mode m on format D at level l, 0 when none does: the
// level blend is ink alpha only for levels 1 to 254, and the 50 % mix of 24-bit destinations
// rounds differently.
template <class D> inline int row_mode(int m, int l) {
  switch (m) {
    case 1: return DM_SOLID;
    case 2: return l >= 1 && l <= 254 ? DM_INKALPHA : 0;
    case 3: return D::bpp == 3 ? 0 : DM_HALF;
    case 4: return DM_ADD;
    case 5: return DM_SUB;
    default: return 0;
  }
}

// Packs the first n texels to D's native pixels, one after another from the buffer's start.
// Forward and in place: pixel i ends before texel i + 1 begins.
template <class D> inline const uint8_t* pack_in_place(uint32_t* t, int n) {
  if constexpr (D::bpp == 4) {
    return reinterpret_cast<const uint8_t*>(t);
  } else {
    uint8_t* out = reinterpret_cast<uint8_t*>(t);
    for (int i = 0; i < n; ++i) {
      uint32_t texel;
      std::memcpy(&texel, out + 4 * i, 4);
      D::store(out + i * D::bpp, D::from_rgb(texel));
    }
    return out;
  }
}

inline int run_texels(const Run* runs, int nruns) {
  int m = 0;
  for (int r = 0; r < nruns; ++r) m += runs[r].length;
  return m;
}

// Mask on: each run through the row run of output mode M.
template <class D, int M, class Out>
void write_masked_rows(uint8_t* p, int n, const Run* runs, int nruns, uint32_t* t, uint32_t mask, int level) {
  const int mode = row_mode<D>(M, level);
  const RowRunFn row = mode ? resolve_row_run(D::code, mode, level) : nullptr;
  if (!row) return write_masked<D, Out>(p, n, runs, nruns, t, mask, level);
  const uint8_t* s = pack_in_place<D>(t, run_texels(runs, nruns));
  for (int r = 0; r < nruns; ++r) {
    row(p + runs[r].start * D::bpp, s, runs[r].length, level);
    s += runs[r].length * D::bpp;
  }
}

// Mask off: the gaps filled with the mask colour, the runs copied or (Half) mixed.
template <class D, bool Half, class Out>
void write_filled_rows(uint8_t* p, int n, const Run* runs, int nruns, uint32_t* t, uint32_t mask, int level) {
  const RowRunFn row = resolve_row_run(D::code, Half ? row_mode<D>(3, 0) : DM_SOLID, 255);
  const RunFn fill = resolve_run(D::code, DM_SOLID, Writer::Spans, 255);
  if (!row || !fill) return write_filled<D, Out>(p, n, runs, nruns, t, mask, level);
  const uint8_t* s = pack_in_place<D>(t, run_texels(runs, nruns));
  int x = 0;
  for (int r = 0; r < nruns; ++r) {
    if (runs[r].start > x) fill(p + x * D::bpp, runs[r].start - x, mask, 255);
    row(p + runs[r].start * D::bpp, s, runs[r].length, 255);
    s += runs[r].length * D::bpp;
    x = runs[r].start + runs[r].length;
  }
  if (n > x) fill(p + x * D::bpp, n - x, mask, 255);
}

}  // namespace qrix::texel
