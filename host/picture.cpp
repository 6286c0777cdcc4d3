// Screen pixels to RGB, and RGB to a PNG file with libpng.
#include <png.h>
#include <cstdio>
#include <cstring>
#include "korvex.h"
#include "pixel_formats.h"

namespace kx::host {

// Converts a surface's pixels to one 32-bit word each, red in bits 16 to 23, green in 8 to 15 and
// blue in 0 to 7, and writes such words out as an 8-bit RGB PNG. The array between the two steps
// holds width * height words, row after row without padding, so write_png needs the same width and
// height that to_rgb was given. The pitch matters only while reading the surface.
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

bool write_png(const std::string& path, const std::vector<uint32_t>& rgb, int width, int height, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot create the file";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row(size_t(width) * 3);
  // An error inside libpng jumps back here, so a failure in any later png call also ends in this
  // cleanup. A null png leaves info null, and png_jmpbuf is then not evaluated.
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
      // A word 0x00FF8040 becomes the bytes FF, 80, 40.
      row[3 * x] = uint8_t(p >> 16), row[3 * x + 1] = uint8_t(p >> 8), row[3 * x + 2] = uint8_t(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes stdio's buffer, so a full disk may show up only here.
  const bool ok = std::fclose(f) == 0;
  if (!ok) error = "cannot finish writing the file";
  return ok;
}

}  // namespace kx::host
