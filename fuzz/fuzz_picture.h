// Shared by the picture-reader fuzz targets: one reader on the input, its result checked.
#pragma once
#include <cstdlib>
#include "fuzz_support.h"
#include "imageio/picture.h"

namespace kxfuzz {

using PictureReader = int32_t (*)(const uint8_t*, size_t, kx::imageio::LoadRecord&) noexcept;

// A result must be a bank of exactly width x height pixels of its depth; a refusal must leave
// the record alone.
inline int run_picture_reader(PictureReader read, const uint8_t* data, size_t size) {
  open_manager();
  kx::imageio::image_load.max_picture_bytes = 16u << 20;  // keeps each input cheap
  kx::imageio::LoadRecord rec{-1, -1, -1, -1};
  const int32_t bank = read(data, size, rec);
  if (bank) {
    const int bytes = rec.depth == 32 ? 4 : rec.depth == 24 ? 3 : rec.depth == 15 ? 2 : 0;
    if (!bytes || rec.width < 1 || rec.height < 1 ||
        int64_t(VM_BankSize(bank)) != int64_t(rec.width) * rec.height * bytes)
      abort();
  } else if (rec.width != -1 || rec.height != -1 || rec.depth != -1 || rec.palette != -1) {
    abort();
  }
  if (VM_UsedBankQuantity() != (bank ? 1 : 0)) abort();  // nothing else left behind
  release_banks();
  return 0;
}

}  // namespace kxfuzz
