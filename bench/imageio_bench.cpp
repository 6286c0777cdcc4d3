// Image loading against the usual libraries: inflate against zlib and libdeflate, PNG decoding
// against libpng, libspng and stb_image, BMP and TGA decoding against stb_image.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <spng.h>
#include <stb/stb_image.h>
#include <zlib.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "imageio/inflate.h"
#include "imageio/picture.h"
#include "kx_vm.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Inflate: 16 MB of mixed text and image rows, zlib level 6 ------------------------------

struct ZlibStream {
  // The raw bytes and their zlib stream. The benchmarks decode packed into a buffer of exactly
  // plain's size.
  Bytes plain, packed;
  ZlibStream() {
    // The fixed seed makes the same input in each run, so timings of separate runs can be
    // compared.
    std::mt19937 rng(11);
    const char* words[] = {"korvex ", "the ", "bank ", "image ", "of ", "string ", "file ", "\r\n",
                           "draws ", "pixel ", "and ", "program "};
    plain.reserve(16 << 20);
    // Size is tested only between blocks, so the last block can run past 16 MB; a picture block
    // alone adds 16 x 3072 = 49152 bytes. The resize after the loop cuts the excess.
    while (plain.size() < (16u << 20)) {
      if (rng() % 2) {  // a paragraph of text
        for (int k = 0; k < 2000; ++k)
          for (const char* w = words[rng() % 12]; *w; ++w) plain.push_back(uint8_t(*w));
      } else {  // rows of a picture: smooth gradients with noise, as filtered PNG rows look
        const int width = 1024 * 3;
        uint8_t prev[1024 * 3] = {};
        for (int row = 0; row < 16; ++row)
          for (int x = 0; x < width; ++x) {
            // Each row adds to the row above and wraps modulo 256. Without noise, column 2 runs 2,
            // 4, 6 down the rows; about one byte in five gets 0 to 8 more.
            prev[x] = uint8_t(prev[x] + (x % 3) + (rng() % 5 == 0 ? rng() % 9 : 0));
            plain.push_back(prev[x]);
          }
      }
    }
    plain.resize(16u << 20);
    // compress2 reads n as the room available and writes back the length used. Starting from
    // compressBound leaves room for the worst case, and the second resize then drops the unused
    // tail.
    uLongf n = compressBound(uLong(plain.size()));
    packed.resize(n);
    compress2(packed.data(), &n, plain.data(), uLong(plain.size()), 6);
    packed.resize(n);
  }
};

const ZlibStream& zlib_stream() {
  // Built on the first call and shared by the three inflate benchmarks, each of which fetches it
  // before its timed loop.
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
  // Counts decompressed bytes, so the reported rate is output speed and is the same measure for
  // all three libraries.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
}
BENCHMARK(Inflate16MB_ours)->Name("Inflate.16MB_level6/ours")->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void Inflate16MB_zlib(benchmark::State& state) {
  const ZlibStream& s = zlib_stream();
  Bytes out(s.plain.size());
  for (auto _ : state) {
    // Zeroed fields select zlib's default allocator. Set-up and inflateEnd sit inside the loop, so
    // their cost is part of each timing.
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(s.packed.data());
    z.avail_in = uInt(s.packed.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    // All the input and room for all the output are supplied at once, so a single call must reach
    // the end of the stream; any other result is a failure.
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
  // One decompressor serves all iterations, so its allocation is not timed, unlike the
  // per-iteration set-up in the zlib benchmark.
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

// ---- Pictures: a 2048 x 2048 RGBA PNG (libpng's adaptive filters), 24-bit BMP and TGA -------

constexpr uint32_t kSide = 2048;

void open_banks() {
  // Opens the memory manager only while its cache size reads zero, so repeated calls from the
  // decode benchmarks do not open it again.
  if (VM_MMCacheSize() == 0) VM_OpenMemoryManager(1024);
}

// Smooth shapes with noise and flat areas, the way game art looks to a compressor.
Bytes picture_rgba() {
  Bytes rgba(size_t(kSide) * kSide * 4);
  std::mt19937 rng(21);
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      uint8_t* p = &rgba[(size_t(y) * kSide + x) * 4];
      // Marks 256-pixel squares along every third diagonal: x = 300, y = 600 gives 1 + 2 = 3, so
      // that square is flat. Flat pixels take no random number, so the noise sequence depends on
      // the scan order.
      const bool flat = ((x / 256) + (y / 256)) % 3 == 0;
      const uint32_t noise = flat ? 0 : rng() % 7;
      // Sums wrap to a byte: x = 2047 with noise 6 gives 255 + 6 = 261, stored as 5.
      p[0] = uint8_t(x / 8 + noise);
      p[1] = uint8_t(y / 8 + (x * y) / 4096 + noise);
      p[2] = uint8_t((x + y) / 16);
      p[3] = uint8_t(flat ? 255 : 128 + (x % 64));
    }
  return rgba;
}

Bytes encode_png(const Bytes& rgba) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands over the encoded bytes in pieces; the callback gets the vector back through the
  // io pointer and appends, so the file is built in memory.
  png_set_write_fn(png, &out, [](png_structp p, png_bytep d, png_size_t n) {
    Bytes* o = static_cast<Bytes*>(png_get_io_ptr(p));
    o->insert(o->end(), d, d + n);
  }, nullptr);
  png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Lets libpng choose among all the filter types row by row, so the decoders have to undo a
  // mixture of them.
  png_set_filter(png, 0, PNG_ALL_FILTERS);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  for (uint32_t y = 0; y < kSide; ++y) png_write_row(png, &rgba[size_t(y) * kSide * 4]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

const Bytes& png_file() {
  static const Bytes f = encode_png(picture_rgba());
  return f;
}

// Low byte first, as BMP and TGA headers need: 2048 is written as 0, 8.
void put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(Bytes& b, uint32_t v) { put16(b, v & 0xFFFF), put16(b, v >> 16); }

// The picture's colours as 24-bit rows, bottom first, blue-green-red: the body of both files.
Bytes bottom_up_bgr() {
  // The generator reseeds on each call, so these are the same colours as in the PNG; alpha is
  // dropped.
  const Bytes rgba = picture_rgba();
  Bytes out;
  out.reserve(size_t(kSide) * kSide * 3);
  // Testing before the decrement visits 2047 down to 0 and stops without the unsigned counter
  // wrapping inside the body.
  for (uint32_t y = kSide; y-- > 0;)
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * kSide + x) * 4];
      // A row is 2048 x 3 = 6144 bytes, a multiple of 4, so BMP's row padding is not needed. A
      // side that breaks this would need padding in the BMP but not in the TGA.
      out.insert(out.end(), {p[2], p[1], p[0]});
    }
  return out;
}

const Bytes& bmp_file() {
  static const Bytes f = [] {
    Bytes b = {'B', 'M'};
    const Bytes body = bottom_up_bgr();
    // Pixels start at 54: 14 bytes of file header plus the 40-byte info header whose size is the
    // last value here.
    put32(b, 54 + uint32_t(body.size())), put32(b, 0), put32(b, 54), put32(b, 40);
    // A positive height tells BMP readers that the rows run bottom first, matching the body.
    put32(b, kSide), put32(b, kSide), put16(b, 1), put16(b, 24), put32(b, 0), put32(b, uint32_t(body.size()));
    put32(b, 2835), put32(b, 2835), put32(b, 0), put32(b, 0);
    b.insert(b.end(), body.begin(), body.end());
    return b;
  }();
  return f;
}

const Bytes& tga_file() {
  static const Bytes f = [] {
    // Type 2 is uncompressed true colour, with no ID field or colour map. These 12 bytes, the two
    // sizes and the last pair make the 18-byte header.
    Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(b, kSide), put16(b, kSide);
    // 24 bits per pixel; descriptor 0 puts the origin at the bottom left, which matches the row
    // order of the body.
    b.insert(b.end(), {24, 0});
    const Bytes body = bottom_up_bgr();
    b.insert(b.end(), body.begin(), body.end());
    return b;
  }();
  return f;
}

// The reader is a template argument, so the PNG, BMP and TGA benchmarks share one loop, and a
// reader must match this signature exactly, noexcept included.
template <int32_t (*Read)(const uint8_t*, size_t, kx::imageio::LoadRecord&) noexcept>
void decode_ours(benchmark::State& state, const Bytes& file) {
  open_banks();
  for (auto _ : state) {
    kx::imageio::LoadRecord rec;
    const int32_t bank = Read(file.data(), file.size(), rec);
    if (!bank) state.SkipWithError("refused");
    benchmark::DoNotOptimize(VM_BankPtr(bank));
    // Freed inside the loop so that decoded pictures do not pile up in the memory manager; the
    // timing therefore includes the release, as it does for stb_image.
    VM_Free(bank);
  }
}

// channels is the count stb_image must deliver; 0 keeps the file's own, which is 3 for the 24-bit
// files.
void decode_stb(benchmark::State& state, const Bytes& file, int channels) {
  for (auto _ : state) {
    int w, h, n;
    stbi_uc* p = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, channels);
    if (!p) state.SkipWithError("refused");
    benchmark::DoNotOptimize(p);
    stbi_image_free(p);
  }
}

// The file is an argument, so it is encoded before decode_ours starts its loop and stays outside
// the timing.
void Png_ours(benchmark::State& state) { decode_ours<kx::imageio::read_png>(state, png_file()); }
BENCHMARK(Png_ours)->Name("PngDecode.2048x2048_rgba/ours")->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void Png_libpng(benchmark::State& state) {
  const Bytes& f = png_file();
  // Kept across iterations, so after the first one the resize reuses the same storage.
  Bytes out;
  for (auto _ : state) {
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&im, f.data(), f.size())) state.SkipWithError("refused");
    // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from it, and before the
    // read is finished.
    im.format = PNG_FORMAT_RGBA;
    out.resize(PNG_IMAGE_SIZE(im));
    if (!png_image_finish_read(&im, nullptr, out.data(), 0, nullptr)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(Png_libpng)->Name("PngDecode.2048x2048_rgba/libpng")->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void Png_libspng(benchmark::State& state) {
  const Bytes& f = png_file();
  Bytes out;
  for (auto _ : state) {
    // A context decodes a single image, so each iteration makes and frees its own.
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, f.data(), f.size());
    size_t n = 0;
    spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &n);
    out.resize(n);
    if (spng_decode_image(ctx, out.data(), n, SPNG_FMT_RGBA8, 0)) state.SkipWithError("refused");
    spng_ctx_free(ctx);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(Png_libspng)->Name("PngDecode.2048x2048_rgba/libspng")->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void Png_stb(benchmark::State& state) { decode_stb(state, png_file(), 4); }
BENCHMARK(Png_stb)->Name("PngDecode.2048x2048_rgba/stb_image")->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void Bmp_ours(benchmark::State& state) { decode_ours<kx::imageio::read_bmp>(state, bmp_file()); }
BENCHMARK(Bmp_ours)->Name("BmpDecode.2048x2048_24bit/ours")->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);
void Bmp_stb(benchmark::State& state) { decode_stb(state, bmp_file(), 0); }
BENCHMARK(Bmp_stb)->Name("BmpDecode.2048x2048_24bit/stb_image")->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void Tga_ours(benchmark::State& state) { decode_ours<kx::imageio::read_tga>(state, tga_file()); }
BENCHMARK(Tga_ours)->Name("TgaDecode.2048x2048_24bit/ours")->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);
void Tga_stb(benchmark::State& state) { decode_stb(state, tga_file(), 0); }
BENCHMARK(Tga_stb)->Name("TgaDecode.2048x2048_24bit/stb_image")->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
