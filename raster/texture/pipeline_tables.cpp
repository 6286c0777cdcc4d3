// The pipeline's dispatch tables, built at compile time over formats x filters x modes.
#include <tuple>
#include <utility>
#include "texture/span_pipeline.h"

namespace qrix::texel {
namespace {

using Formats = std::tuple<Fmt565, Fmt555, FmtRGB24, FmtXRGB32, FmtARGB32>;
using OutModes = std::tuple<OutCopy, OutBlend, OutHalf, OutAdd, OutSub>;  // output modes 1 to 5

// Nearest-texel copy straight from texture to destination; the walk stays inside the texture.
template <class T, class D, int Test>
void fused_copy(uint8_t* p, int n, const TexView& t, int32_t u, int32_t v, int32_t du, int32_t dv, const MaskKey& k,
                uint32_t maskNative) {
  for (int i = 0; i < n; ++i, p += D::bpp) {
    const uint32_t raw = T::load(t.row(v >> 16) + (u >> 16) * T::bpp);
    if (Test == 0 || !is_mask<T>(raw, k)) D::store(p, D::from_rgb(T::to_rgb(raw)));
    else if (Test == 2) D::store(p, maskNative);
    u = int32_t(uint32_t(u) + uint32_t(du));
    v = int32_t(uint32_t(v) + uint32_t(dv));
  }
}

template <class T, class D> constexpr void fill_fused(PipelineTables& t) {
  t.fused[T::code][D::code][0] = &fused_copy<T, D, 0>;
  t.fused[T::code][D::code][1] = &fused_copy<T, D, 1>;
  t.fused[T::code][D::code][2] = &fused_copy<T, D, 2>;
}

template <class D, size_t... M> constexpr void fill_writers(PipelineTables& t, std::index_sequence<M...>) {
  ((t.masked[M + 1][D::code] = &write_masked<D, std::tuple_element_t<M, OutModes>>), ...);
  t.filled[0][D::code] = &write_filled<D, OutCopy>;
  t.filled[1][D::code] = &write_filled<D, OutHalf>;
  t.alpha[D::code] = &write_alpha<D>;
}

template <class T> constexpr void fill_samplers(PipelineTables& t) {
  t.sampler[T::code][0][0] = &sample_nearest<T, false>;
  t.sampler[T::code][0][1] = &sample_nearest<T, true>;
  t.sampler[T::code][1][0] = &sample_bilinear<T, false, false>;
  t.sampler[T::code][1][1] = &sample_bilinear<T, true, false>;
  t.sampler[T::code][2][0] = &sample_bilinear<T, false, true>;
  t.sampler[T::code][2][1] = &sample_bilinear<T, true, true>;
}

template <class T, size_t... D> constexpr void fill_texture(PipelineTables& t, std::index_sequence<D...>) {
  fill_samplers<T>(t);
  (fill_fused<T, std::tuple_element_t<D, Formats>>(t), ...);
}

template <size_t... F> constexpr PipelineTables make_plain(std::index_sequence<F...>) {
  PipelineTables t{};
  (fill_texture<std::tuple_element_t<F, Formats>>(t, std::make_index_sequence<5>()), ...);
  (fill_writers<std::tuple_element_t<F, Formats>>(t, std::make_index_sequence<5>()), ...);
  return t;
}

}  // namespace

constexpr PipelineTables kPlainTables = make_plain(std::make_index_sequence<5>());
constexpr PipelineTables kFastTables = kPlainTables;

}  // namespace qrix::texel
