// The span pipeline driver: per span, in pieces the line buffers hold, sample, shade, run the
// effects and write; copy-only records go straight from texture to destination.
#include "texture/span_pipeline.h"
#include "core/writers.h"

namespace qrix::texel {

TexelLines g_lines;

void install_tables() { g_lines.tables = &kPlainTables; }

namespace {

// The Gouraud line for the run texels of a piece starting at span offset k0: per channel
// (left << 16) + k x ((right - left) << 16) / w, the channel its top 16 bits; alpha 0.
void fill_gouraud(const SpanRecord& s, int w, int k0, const Run* runs, int nruns, uint32_t* out) {
  int32_t base[3], step[3];
  for (int c = 0; c < 3; ++c) {
    const int32_t l = (s.colourLeft >> (16 - 8 * c)) & 255, r = (s.colourRight >> (16 - 8 * c)) & 255;
    base[c] = l << 16;
    step[c] = ((r - l) << 16) / w;
  }
  for (int i = 0; i < nruns; ++i) {
    for (int j = 0; j < runs[i].length; ++j) {
      const int32_t k = k0 + runs[i].start + j;
      uint32_t g = 0;
      for (int c = 0; c < 3; ++c) g |= uint32_t(((base[c] + k * step[c]) >> 16) & 255) << (16 - 8 * c);
      *out++ = g;
    }
  }
}

}  // namespace

void draw_textured_spans(const Buffer& dst, const SurfaceDesc* tex, const SpanRecord* spans, int count,
                         const TexelPipeline* rec, bool inside) {
  const PipelineTables* T = g_lines.tables;
  if (!T || !rec || !spans || count <= 0 || !usable_texture(tex)) return;
  const int mode = rec->outputMode, df = dst.format, tf = tex->type;
  if (mode < 1 || mode > 5 || df < FMT_565 || df > FMT_ARGB32) return;
  if (g_raster.sse2) T = &kFastTables;

  const bool maskOn = rec->maskFlag & 1, compress = rec->maskCompression & 1, filter = rec->filterFlag & 1;
  const bool alpha = maskOn && tf == FMT_ARGB32;
  const int level = mode == 2 ? rec->outputLevel & 255 : 0;
  const MaskKey key = mask_key(tf, uint32_t(tex->maskColour));
  const uint32_t maskNative = rgb_to_native(key.reduced, df);
  const int tbpp = bytes_per_pixel(tf), dbpp = bytes_per_pixel(df);
  const int shift = tbpp == 4 && compress && tex->pitchShift >= 1 && tex->pitchShift <= 23 ? tex->pitchShift : 0;
  const TexView view{static_cast<const uint8_t*>(tex->pixels), tex->pitch, shift, tex->width, tex->height};

  const bool noEffects = rec->effects[0].code == 0;
  FusedFn fused = nullptr;
  if (noEffects && !filter && alpha) fused = T->fusedAlpha[df][compress];
  else if (noEffects && !filter && mode == 1) fused = T->fused[tf][df][!compress ? 0 : maskOn ? 1 : 2];
  const SamplerFn sample = T->sampler[tf][filter ? (g_raster.mmx ? 2 : 1) : 0][compress];
  const WriterFn write = alpha ? T->alpha[df] : maskOn ? T->masked[mode][df] : T->filled[mode == 3][df];

  for (int i = 0; i < count; ++i) {
    const SpanRecord& s = spans[i];
    const int w = s.xRight - s.xLeft;
    if (w < 1) continue;
    uint8_t* row = dst.row(s.y) + intptr_t(s.xLeft) * dbpp;
    if (fused && (inside || walk_inside(view, s.uLeft, s.vLeft, s.uStep, s.vStep, w))) {
      fused(row, w, view, s.uLeft, s.vLeft, s.uStep, s.vStep, key, maskNative);
      continue;
    }
    // Pieces of a wide span carry on from where the last one ended: the same pixels as one piece.
    for (int k0 = 0; k0 < w; k0 += kLineTexels) {
      const int n = w - k0 < kLineTexels ? w - k0 : kLineTexels;
      const int32_t u = int32_t(uint32_t(s.uLeft) + uint32_t(s.uStep) * uint32_t(k0));
      const int32_t v = int32_t(uint32_t(s.vLeft) + uint32_t(s.vStep) * uint32_t(k0));
      int nruns = 0;
      const int m = sample(view, key, u, v, s.uStep, s.vStep, n, g_lines.texels, g_lines.runs, nruns);
      if (rec->gouraud) fill_gouraud(s, w, k0, g_lines.runs, nruns, g_lines.gouraud);
      if (!noEffects) run_effects(*rec, m);
      write(row + intptr_t(k0) * dbpp, n, g_lines.runs, nruns, g_lines.texels, maskNative, level);
    }
  }
}

}  // namespace qrix::texel
