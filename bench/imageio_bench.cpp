// Image loading against the usual libraries: inflate against zlib and libdeflate, PNG decoding
// against libpng, libspng and stb_image, BMP and TGA decoding against stb_image.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>
#include <random>
#include <string>
#include <vector>
#include "imageio/inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Inflate: 16 MB of mixed text and image rows, zlib level 6 ------------------------------

struct ZlibStream {
  Bytes plain, packed;
  ZlibStream() {
    std::mt19937 rng(11);
    const char* words[] = {"korvex ", "the ", "bank ", "image ", "of ", "string ", "file ", "\r\n",
                           "draws ", "pixel ", "and ", "program "};
    plain.reserve(16 << 20);
    while (plain.size() < (16u << 20)) {
      if (rng() % 2) {  // a paragraph of text
        for (int k = 0; k < 2000; ++k)
          for (const char* w = words[rng() % 12]; *w; ++w) plain.push_back(uint8_t(*w));
      } else {  // rows of a picture: smooth gradients with noise, as filtered PNG rows look
        const int width = 1024 * 3;
        uint8_t prev[1024 * 3] = {};
        for (int row = 0; row < 16; ++row)
          for (int x = 0; x < width; ++x) {
            prev[x] = uint8_t(prev[x] + (x % 3) + (rng() % 5 == 0 ? rng() % 9 : 0));
            plain.push_back(prev[x]);
          }
      }
    }
    plain.resize(16u << 20);
    uLongf n = compressBound(uLong(plain.size()));
    packed.resize(n);
    compress2(packed.data(), &n, plain.data(), uLong(plain.size()), 6);
    packed.resize(n);
  }
};

const ZlibStream& zlib_stream() {
  static ZlibStream s;
  return s;
}

void Inflate16MB_ours(benchmark::State& state) {
  const ZlibStream& s = zlib_stream();
  Bytes out(s.plain.size());
  for (auto _ : state) {
    auto r = kx::imageio::inflate_zlib(s.packed.data(), s.packed.size(), out.data(), out.size());
    if (!r.ok || r.written != s.plain.size()) state.SkipWithError("bad decode");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
}
BENCHMARK(Inflate16MB_ours)->Name("Inflate.16MB_level6/ours")->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void Inflate16MB_zlib(benchmark::State& state) {
  const ZlibStream& s = zlib_stream();
  Bytes out(s.plain.size());
  for (auto _ : state) {
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(s.packed.data());
    z.avail_in = uInt(s.packed.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("bad decode");
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
}
BENCHMARK(Inflate16MB_zlib)->Name("Inflate.16MB_level6/zlib")->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void Inflate16MB_libdeflate(benchmark::State& state) {
  const ZlibStream& s = zlib_stream();
  Bytes out(s.plain.size());
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    size_t n = 0;
    if (libdeflate_zlib_decompress(d, s.packed.data(), s.packed.size(), out.data(), out.size(), &n) !=
        LIBDEFLATE_SUCCESS)
      state.SkipWithError("bad decode");
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
}
BENCHMARK(Inflate16MB_libdeflate)->Name("Inflate.16MB_level6/libdeflate")->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
