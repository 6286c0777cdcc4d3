// Picture files for the image-loading tests: a temporary folder, loads through VM_Image_Load,
// and the result bank's pixels.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "temp_folder_fixture.h"

using Bytes = std::vector<uint8_t>;

inline Bytes read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string source_dir() {
  const char* s = std::getenv("KX_SOURCE");
  return s && *s ? s : KX_SOURCE_DIR;
}

// The shared test data beside the checkout; a worktree one level further down finds it too.
inline std::string testdata_dir() {
  std::vector<std::string> candidates;
  if (const char* s = std::getenv("KX_TESTDATA")) candidates.push_back(s);
  candidates.push_back(source_dir() + "/../../shared/testdata");
  for (const std::string& c : candidates)
    if (access((c + "/pngsuite").c_str(), R_OK) == 0) return c;
  return candidates.front();
}

class PictureFiles : public TempFolderFixture {
 protected:
  // Writes the bytes to a file and loads it; the result bank or 0.
  int load(const Bytes& file) {
    const std::string path = dir_ + "/picture";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return load_path(path);
  }
  int load_path(const std::string& path) { return VM_Image_Load(make_string(path)); }
  // The last-load record, as {width, height, depth, palette}.
  static std::vector<int> record() {
    return {VM_Image_QueryLastLoad(0), VM_Image_QueryLastLoad(1), VM_Image_QueryLastLoad(2), VM_Image_QueryLastLoad(3)};
  }
  static Bytes bank_bytes(int bank) {
    const uint8_t* p = static_cast<const uint8_t*>(VM_BankPtr(bank));
    return p ? Bytes(p, p + VM_BankSize(bank)) : Bytes();
  }
  static std::vector<uint32_t> bank_words(int bank) {
    Bytes b = bank_bytes(bank);
    std::vector<uint32_t> w(b.size() / 4);
    if (!w.empty()) std::memcpy(w.data(), b.data(), w.size() * 4);
    return w;
  }
};
