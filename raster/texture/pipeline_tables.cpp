// The pipeline's dispatch tables, built at compile time over formats x filters x modes.
#include <tuple>
#include <utility>
#include "texture/fused_paths.h"
#include "texture/row_writers.h"
#include "texture/span_pipeline.h"

namespace qrix::texel {
namespace {

using Formats = std::tuple<Fmt565, Fmt555, FmtRGB24, FmtXRGB32, FmtARGB32>;
using OutModes = std::tuple<OutCopy, OutBlend, OutHalf, OutAdd, OutSub>;  // output modes 1 to 5

// The copy with mask test Test over spans: the SSE2 rows and walks, or one plain call a span.
template <class T, class D, int Test, int L> constexpr FusedSpansFn copy_spans() {
  // This condition must match the pairs instantiated with KX_SPANS_DEST in texel_avx2.cpp, where
  // CopyGroup8 has a kernel. FMT_565 to FMT_565 qualifies, while FMT_565 to FMT_555 takes the SSE2
  // walk even at kAvx2.
  if constexpr (L == kAvx2 && ((T::bpp == 4 && D::bpp == 4) || (T::code == D::code && T::bpp == 2)))
    return &copy_spans_avx2<T, D, Test>;
  else if constexpr (L > kPlain) return &copy_spans_sse2<T, D, Test>;
  else return &fused_spans<D::bpp, &fused_copy<T, D, Test, kPlain>>;
}

template <class T, class D, int L> constexpr void fill_fused(PipelineTables& t) {
  // Writing the mask colour where a texel equals it is copying the texel, except where the
  // comparison ignores bits the copy keeps (the top byte of FMT_XRGB32).
  constexpr int fillTest = T::code == FMT_XRGB32 ? 2 : 0;
  t.fused[T::code][D::code][0] = &fused_copy<T, D, 0, L>;
  t.fused[T::code][D::code][1] = &fused_copy<T, D, 1, L>;
  // Slot 2 serves compression with the mask off, as prepare() picks it. Except for FMT_XRGB32 it
  // holds the same function as slot 0.
  t.fused[T::code][D::code][2] = &fused_copy<T, D, fillTest, L>;
  t.fusedSpans[T::code][D::code][0] = copy_spans<T, D, 0, L>();
  t.fusedSpans[T::code][D::code][1] = copy_spans<T, D, 1, L>();
  t.fusedSpans[T::code][D::code][2] = copy_spans<T, D, fillTest, L>();
  // These tables have no texture index, because prepare() asks for per-texel alpha only on
  // FMT_ARGB32 textures.
  if constexpr (T::code == FMT_ARGB32) {
    t.fusedAlpha[D::code][0] = &fused_alpha<D, false, L>;
    t.fusedAlpha[D::code][1] = &fused_alpha<D, true, L>;
    t.fusedAlphaSpans[D::code][0] = &fused_spans<D::bpp, &fused_alpha<D, false, L>>;
    t.fusedAlphaSpans[D::code][1] = &fused_spans<D::bpp, &fused_alpha<D, true, L>>;
  }
}

// M counts from 0 and output modes from 1, so M = 2 fills masked[3] with OutHalf. masked[0] stays
// null, and prepare() refuses mode 0 before any lookup.
template <class D, int L, size_t... M> constexpr void fill_writers(PipelineTables& t, std::index_sequence<M...>) {
  if constexpr (L > kPlain) {
    ((t.masked[M + 1][D::code] = &write_masked_rows<D, int(M) + 1, std::tuple_element_t<M, OutModes>>), ...);
    // The first index is mode == 3, so with the mask off modes 2, 4 and 5 write plain copies too.
    t.filled[0][D::code] = &write_filled_rows<D, false, OutCopy>;
    t.filled[1][D::code] = &write_filled_rows<D, true, OutHalf>;
  } else {
    ((t.masked[M + 1][D::code] = &write_masked<D, std::tuple_element_t<M, OutModes>>), ...);
    t.filled[0][D::code] = &write_filled<D, OutCopy>;
    t.filled[1][D::code] = &write_filled<D, OutHalf>;
  }
  t.alpha[D::code] = &write_alpha<D>;
}

template <class T, int L> constexpr void fill_samplers(PipelineTables& t) {
  t.sampler[T::code][0][0] = &sample_nearest<T, false>;
  t.sampler[T::code][0][1] = &sample_nearest<T, true>;
  // The SSE2 filter handles 4-byte texels only; 16-bit and 24-bit textures keep the plain loop at
  // every level.
  if constexpr (L > kPlain && T::bpp == 4) {
    t.sampler[T::code][1][0] = &sample_bilinear_sse2<T, false, false>;
    t.sampler[T::code][1][1] = &sample_bilinear_sse2<T, true, false>;
    // The indices run filter then compression, but the template arguments run compression then MMX
    // weights, so [2][0] is <false, true>.
    t.sampler[T::code][2][0] = &sample_bilinear_sse2<T, false, true>;
    t.sampler[T::code][2][1] = &sample_bilinear_sse2<T, true, true>;
  } else {
    t.sampler[T::code][1][0] = &sample_bilinear<T, false, false>;
    t.sampler[T::code][1][1] = &sample_bilinear<T, true, false>;
    t.sampler[T::code][2][0] = &sample_bilinear<T, false, true>;
    t.sampler[T::code][2][1] = &sample_bilinear<T, true, true>;
  }
}

template <class T, int L, size_t... D> constexpr void fill_texture(PipelineTables& t, std::index_sequence<D...>) {
  fill_samplers<T, L>(t);
  (fill_fused<T, std::tuple_element_t<D, Formats>, L>(t), ...);
}

template <int L, size_t... F> constexpr PipelineTables make_tables(std::index_sequence<F...>) {
  // Value initialisation leaves the unused row 0 entries null.
  PipelineTables t{};
  (fill_texture<std::tuple_element_t<F, Formats>, L>(t, std::make_index_sequence<5>()), ...);
  (fill_writers<std::tuple_element_t<F, Formats>, L>(t, std::make_index_sequence<5>()), ...);
  return t;
}

}  // namespace

// The header's extern declaration gives these constants external linkage, which constexpr alone
// would not.
constexpr PipelineTables kPlainTables = make_tables<kPlain>(std::make_index_sequence<5>());
constexpr PipelineTables kFastTables = make_tables<kSse2>(std::make_index_sequence<5>());
// Samplers and writers test only L > kPlain, so this table shares them with kFastTables and
// differs in the fused copy and alpha paths.
constexpr PipelineTables kAvx2Tables = make_tables<kAvx2>(std::make_index_sequence<5>());

}  // namespace qrix::texel
