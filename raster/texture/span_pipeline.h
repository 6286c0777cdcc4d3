// The span pipeline of textured polygons, sprites and textures: sample, shade, effects, output.
#pragma once
#include <cstdint>
#include "core/state.h"
#include "kx_qrix.h"
#include "texture/fused_paths.h"
#include "texture/output_writers.h"
#include "texture/samplers.h"
#include "texture/texel_lines.h"

namespace qrix::texel {

// Every inner loop of the pipeline, by format code (row 0 empty).
struct PipelineTables {
  SamplerFn sampler[6][3][2];    // texture format, filter (nearest, bilinear, bilinear MMX weights), compression
  WriterFn masked[6][6];         // output mode 1..5, destination format
  WriterFn filled[2][6];         // copy or 50 % mix, destination format
  WriterFn alpha[6];             // destination format
  FusedFn fused[6][6][3];        // texture format, destination format, mask test
  FusedFn fusedAlpha[6][2];      // FMT_ARGB32 texture with per-texel alpha: destination format, mask test
  FusedSpansFn fusedSpans[6][6][3];    // the same two over span lists
  FusedSpansFn fusedAlphaSpans[6][2];
};

// Plain loops (the reference the others are held to), the SSE2 ones and those with AVX2 kernels
// where there are.
extern const PipelineTables kPlainTables;
extern const PipelineTables kFastTables;
extern const PipelineTables kAvx2Tables;

// Applies the record's effect list to the first n texels of the line buffers.
void run_effects(const TexelPipeline& r, int n);

// Draws count spans of the texture into dst through the record; nothing for a null or empty
// texture, a null record, output mode 0 or an unknown format. inside: the producer guarantees
// that every span's walk stays in the texture (the copy paths then skip their check).
void draw_textured_spans(const Buffer& dst, const SurfaceDesc* texture, const SpanRecord* spans, int count,
                         const TexelPipeline* record, bool inside = false);

// Draws the w x h block of the texture from texel (u0, v0) at (x, y) of dst, all inside both
// (the unscaled texture of QRIX_DrawTexture): the same pixels as one span a row, the copy paths
// taking the whole block at once.
void draw_texture_block(const Buffer& dst, const SurfaceDesc* texture, int x, int y, int w, int h, int u0, int v0,
                        const TexelPipeline* record);

}  // namespace qrix::texel
