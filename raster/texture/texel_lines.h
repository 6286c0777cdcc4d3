// The texel pipeline's library-owned state: the texel and Gouraud line buffers and the run list
// that every textured span passes through, and the writer tables QRIX_Init_Lib puts in force.
#pragma once
#include <cstdint>
#include "kx_qrix.h"

namespace qrix::texel {

constexpr int kLineTexels = 4096;          // a span is sampled in pieces of at most this many texels
constexpr int kMaxRuns = kLineTexels / 2;  // alternating mask and non-mask texels
constexpr int kMaxEffects = 32;

// A run of non-mask texels: start offset within the piece and length.
struct Run {
  int32_t start, length;
};

struct PipelineTables;

struct TexelLines {
  alignas(16) uint32_t texels[kLineTexels];   // 0xAARRGGBB, run texels one after another
  alignas(16) uint32_t gouraud[kLineTexels];  // 0x00RRGGBB, one per texel of texels[]
  Run runs[kMaxRuns];
  const PipelineTables* tables = nullptr;     // null until QRIX_Init_Lib: nothing is drawn
};

extern TexelLines g_lines;

// Points the span pipeline at its sampler and writer tables (QRIX_Init_Lib). The SSE2 and AVX2
// tables follow the writers' kernel level, chosen once for the whole rasteriser.
void install_tables();

}  // namespace qrix::texel
