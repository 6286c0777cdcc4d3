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

namespace {

// What a record asks for on one texture and destination, chosen once per call.
struct Setup {
  const PipelineTables* T = nullptr;
  MaskKey key{};
  uint32_t maskNative = 0;
  int level = 0, dbpp = 0;
  TexView view{};
  bool noEffects = false;
  FusedFn fused = nullptr;
  FusedSpansFn fusedSpans = nullptr;
  SamplerFn sample = nullptr;
  WriterFn write = nullptr;
};

bool prepare(Setup& S, const Buffer& dst, const SurfaceDesc* tex, const TexelPipeline* rec) {
  const PipelineTables* T = g_lines.tables;
  if (!T || !rec || !usable_texture(tex)) return false;
  const int mode = rec->outputMode, df = dst.format, tf = tex->type;
  if (mode < 1 || mode > 5 || df < FMT_565 || df > FMT_ARGB32) return false;
  if (g_raster.sse2) T = g_raster.wide ? &kAvx2Tables : &kFastTables;  // AVX-512 CPUs have AVX2

  const bool maskOn = rec->maskFlag & 1, compress = rec->maskCompression & 1, filter = rec->filterFlag & 1;
  const bool alpha = maskOn && tf == FMT_ARGB32;
  S.T = T;
  S.level = mode == 2 ? rec->outputLevel & 255 : 0;
  S.key = mask_key(tf, uint32_t(tex->maskColour));
  S.maskNative = rgb_to_native(S.key.reduced, df);
  const int tbpp = bytes_per_pixel(tf);
  S.dbpp = bytes_per_pixel(df);
  const int shift = tbpp == 4 && compress && tex->pitchShift >= 1 && tex->pitchShift <= 23 ? tex->pitchShift : 0;
  S.view = TexView{static_cast<const uint8_t*>(tex->pixels), tex->pitch, shift, tex->width, tex->height};

  S.noEffects = rec->effects[0].code == 0;
  if (S.noEffects && !filter && alpha) {
    S.fused = T->fusedAlpha[df][compress];
    S.fusedSpans = T->fusedAlphaSpans[df][compress];
  } else if (S.noEffects && !filter && mode == 1) {
    const int test = !compress ? 0 : maskOn ? 1 : 2;
    S.fused = T->fused[tf][df][test];
    S.fusedSpans = T->fusedSpans[tf][df][test];
  }
  S.sample = T->sampler[tf][filter ? (g_raster.mmx ? 2 : 1) : 0][compress];
  S.write = alpha ? T->alpha[df] : maskOn ? T->masked[mode][df] : T->filled[mode == 3][df];
  return true;
}

// One span through the line buffers. Pieces of a wide span carry on from where the last one
// ended: the same pixels as one piece.
void draw_span(const Setup& S, const Buffer& dst, const SpanRecord& s, const TexelPipeline* rec) {
  const int w = s.xRight - s.xLeft;
  if (w < 1) return;
  uint8_t* row = dst.row(s.y) + intptr_t(s.xLeft) * S.dbpp;
  for (int k0 = 0; k0 < w; k0 += kLineTexels) {
    const int n = w - k0 < kLineTexels ? w - k0 : kLineTexels;
    const int32_t u = int32_t(uint32_t(s.uLeft) + uint32_t(s.uStep) * uint32_t(k0));
    const int32_t v = int32_t(uint32_t(s.vLeft) + uint32_t(s.vStep) * uint32_t(k0));
    int nruns = 0;
    const int m = S.sample(S.view, S.key, u, v, s.uStep, s.vStep, n, g_lines.texels, g_lines.runs, nruns);
    if (rec->gouraud) fill_gouraud(s, w, k0, g_lines.runs, nruns, g_lines.gouraud);
    if (!S.noEffects) run_effects(*rec, m);
    S.write(row + intptr_t(k0) * S.dbpp, n, g_lines.runs, nruns, g_lines.texels, S.maskNative, S.level);
  }
}

// The direct path takes every span whose walk stays in the texture; the line buffers the rest.
void draw_spans(const Setup& S, const Buffer& dst, const SpanRecord* spans, int count, const TexelPipeline* rec,
                bool inside) {
  for (int i = 0; i < count; ++i) {
    if (S.fusedSpans) {
      i += S.fusedSpans(dst, spans + i, count - i, S.view, S.key, S.maskNative, inside);
      if (i == count) return;
    }
    draw_span(S, dst, spans[i], rec);
  }
}

}  // namespace

void draw_textured_spans(const Buffer& dst, const SurfaceDesc* tex, const SpanRecord* spans, int count,
                         const TexelPipeline* rec, bool inside) {
  Setup S;
  if (!spans || count <= 0 || !prepare(S, dst, tex, rec)) return;
  draw_spans(S, dst, spans, count, rec, inside);
}

void draw_texture_block(const Buffer& dst, const SurfaceDesc* tex, int x, int y, int w, int h, int u0, int v0,
                        const TexelPipeline* rec) {
  Setup S;
  if (w < 1 || h < 1 || !prepare(S, dst, tex, rec)) return;
  // Texel offsets past 32767 do not fit 16.16: such textures keep the per-span walk check.
  const bool small = tex->width <= 32767 && tex->height <= 32767;
  if (S.fused && small) {
    S.fused(dst.row(y) + intptr_t(x) * S.dbpp, w, S.view, int32_t(uint32_t(u0) << 16), int32_t(uint32_t(v0) << 16),
            65536, 0, S.key, S.maskNative, h, dst.pitch);
    return;
  }
  // One span a row through the line buffers, in bounded batches (spans carry colour 0).
  constexpr int kBatch = 64;
  SpanRecord spans[kBatch];
  for (int r0 = 0; r0 < h; r0 += kBatch) {
    const int m = h - r0 < kBatch ? h - r0 : kBatch;
    for (int j = 0; j < m; ++j) {
      SpanRecord& s = spans[j];
      s = SpanRecord{};
      s.y = y + r0 + j;
      s.xLeft = x;
      s.xRight = x + w;
      s.uLeft = int32_t(uint32_t(u0) << 16);
      s.vLeft = int32_t(uint32_t(v0 + r0 + j) << 16);
      s.uStep = 65536;
    }
    draw_spans(S, dst, spans, m, rec, small);
  }
}

}  // namespace qrix::texel
