// Screen pixels to RGB, RGB to a PNG file with libpng, and loaded pictures onto a surface.
#include <png.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "korvex.h"
#include "pixel_formats.h"
#include "pixel_formats.h"

namespace kx::host {

void to_rgb(const uint8_t* pixels, int32_t pitch, int format, int width, int height, std::vector<uint32_t>& out) {
  out.assign(size_t(width) * size_t(height), 0);
  // Channels are widened by repeating their top bits, so full intensity stays full.
  auto convert = [&](auto f) {
    using F = decltype(f);
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = pixels + ptrdiff_t(y) * pitch;
      uint32_t* o = out.data() + size_t(y) * size_t(width);
      for (int x = 0; x < width; ++x) o[x] = F::to_rgb_widened(F::load(row + x * F::bpp));
    }
  };
  // A code outside the formats is read as 0xAARRGGBB words.
  if (kx::is_format(format)) kx::with_format(format, convert);
  else convert(kx::FmtXRGB32{});
}

// The picture bank's layout as a pixel format: its depth codes are the formats' own layouts.
static int picture_format(int depth) {
  switch (depth) {
    case 32: return FMT_ARGB32;
    case 24: return FMT_RGB24;
    case 15: return FMT_555;
    default: return 0;
  }
}

bool draw_picture(const uint8_t* picture, int width, int height, int depth, uint8_t* pixels, int32_t pitch, int format,
                  int x, int y, const Viewport& clip) {
  const int from = picture_format(depth);
  if (!from || !is_format(format)) return false;
  const int x1 = std::max({x, clip.x1, 0}), y1 = std::max({y, clip.y1, 0});
  const int x2 = int(std::min<int64_t>(int64_t(x) + width, clip.x2));
  const int y2 = int(std::min<int64_t>(int64_t(y) + height, clip.y2));
  if (x1 >= x2 || y1 >= y2) return true;
  with_format(from, [&](auto src) {
    using S = decltype(src);
    with_format(format, [&](auto dst) {
      using D = decltype(dst);
      for (int row = y1; row < y2; ++row) {
        const uint8_t* s = picture + (size_t(row - y) * size_t(width) + size_t(x1 - x)) * S::bpp;
        uint8_t* d = pixels + ptrdiff_t(row) * pitch + ptrdiff_t(x1) * D::bpp;
        for (int col = x1; col < x2; ++col, s += S::bpp, d += D::bpp) D::store(d, D::from_rgb(S::to_rgb(S::load(s))));
      }
    });
  });
  return true;
}

bool write_png(const std::string& path, const std::vector<uint32_t>& rgb, int width, int height, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot create the file";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row(size_t(width) * 3);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(f);
    error = "libpng could not write the picture";
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = rgb[size_t(y) * size_t(width) + size_t(x)];
      row[3 * x] = uint8_t(p >> 16), row[3 * x + 1] = uint8_t(p >> 8), row[3 * x + 2] = uint8_t(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  const bool ok = std::fclose(f) == 0;
  if (!ok) error = "cannot finish writing the file";
  return ok;
}

}  // namespace kx::host
