// VM_Image_Load and VM_Image_QueryLastLoad: the readers tried in their order on the file's bytes.
#include <cstdio>
#include <new>
#include <vector>
#include "files/file_access.h"
#include "picture.h"

namespace kx::imageio {
namespace {

// The whole file, or false when it cannot be read.
bool read_file(FILE* f, std::vector<uint8_t>& bytes) {
  if (std::fseek(f, 0, SEEK_END) != 0) return false;
  const long size = std::ftell(f);
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
  try {
    bytes.resize(size_t(size));
  } catch (...) {
    return false;
  }
  return std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

}  // namespace

// BMP first, then TGA, then PNG; each starts from the file's first byte. No PNG file can pass
// as a TGA (its first byte would be a non-zero identification length), so PNG is tried only
// after TGA has refused.
int32_t load_picture(const uint8_t* data, size_t size, LoadRecord& record) noexcept {
  if (int32_t bank = read_bmp(data, size, record)) return bank;
  if (int32_t bank = read_tga(data, size, record)) return bank;
  return read_png(data, size, record);
}

}  // namespace kx::imageio

using namespace kx::imageio;

KXAPI int KXCALL VM_Image_Load(int name) noexcept {
  image_load.last = {};
  FILE* f = kx::files::open_named(name, "rb");
  if (!f) return 0;
  std::vector<uint8_t> bytes;
  int32_t bank = 0;
  LoadRecord record;
  if (read_file(f, bytes)) bank = load_picture(bytes.data(), bytes.size(), record);
  std::fclose(f);
  if (bank) image_load.last = record;
  return bank;
}

KXAPI int KXCALL VM_Image_QueryLastLoad(int which) noexcept {
  const LoadRecord& r = image_load.last;
  switch (which) {
    case 0: return r.width;
    case 1: return r.height;
    case 2: return r.depth;
    case 3: return r.palette;
    default: return 0;
  }
}
