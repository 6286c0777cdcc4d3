// CRF files: duplicate detection, CRF_Write and CRF_Read over the host's file services, and
// loading and saving by file name.
#include <algorithm>
#include <unordered_map>
#include <vector>
#include "fonts/fonts.h"

using namespace qrix;
using namespace qrix::fonts;

namespace {

constexpr char kMagic[8] = {'K', 'O', 'R', 'V', 'C', 'R', 'F', 0};
constexpr int kVersion = 1;
constexpr int kHeaderInts = 6;  // maxChrWidth, maxChrHeight, chrDepth, chrCount, drawMode, backdrop

// Two glyphs are equal when they are one block, or their sizes match and so do that many bytes.
bool same_glyph(const CrfGlyph* a, const CrfGlyph* b) {
  return a == b || (a->size == b->size && (a->size <= 0 || std::memcmp(a, b, size_t(a->size)) == 0));
}

uint64_t glyph_hash(const CrfGlyph* g) {
  uint64_t h = 1469598103934665603ull ^ uint32_t(g->size);
  const uint8_t* p = bytes_of(g);
  for (int32_t i = 0; i < g->size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// out[j] becomes the smallest i in 1..j-1 whose glyph equals j's (only where out[j] is 0):
// what comparing every later character with every earlier one in order gives, where a match
// with character 0 leaves 0 behind. Equal glyphs are found by hash, then compared.
void find_duplicates(const CrfFont* f, int32_t* out) {
  std::unordered_map<uint64_t, std::vector<int32_t>> firsts;  // per hash: first index of each class
  for (int32_t j = 0; j < f->chrCount; ++j) {
    const CrfGlyph* g = f->chrBmp[j];
    if (!g) continue;
    std::vector<int32_t>& seen = firsts[glyph_hash(g)];
    int32_t match = 0;
    for (int32_t i : seen)
      if (same_glyph(f->chrBmp[i], g)) { match = i; break; }
    if (match) {
      if (out[j] == 0) out[j] = match;
    } else if (j > 0) {
      seen.push_back(j);
    }
  }
}

bool services_ready() {
  const HostServices& s = host_services();
  return s.VM_FilePos && s.VM_FileSetPos && s.VM_FileReadMem && s.VM_FileWriteMem && s.VM_FileWriteL;
}

void write_font(const CrfFont* f, int file) {
  const HostServices& s = host_services();
  const int start = s.VM_FilePos(file);
  int32_t head[2 + 2 + kHeaderInts];
  std::memcpy(head, kMagic, 8);
  head[2] = 0;  // length, patched at the end
  head[3] = kVersion;
  const int32_t fields[kHeaderInts] = {f->maxChrWidth, f->maxChrHeight, f->chrDepth,
                                       f->chrCount,    f->drawMode,     int32_t(f->backdropColour)};
  std::memcpy(head + 4, fields, sizeof fields);
  s.VM_FileWriteMem(file, -1, head, head + 10);
  s.VM_FileWriteMem(file, -1, f->chrInfo, f->chrInfo + f->chrCount);
  std::vector<int32_t> dup(size_t(f->chrCount), 0);
  find_duplicates(f, dup.data());
  for (int i = 0; i < f->chrCount; ++i) {
    const CrfGlyph* g = f->chrBmp[i];
    // A block shorter than its header would put the file out of step: written as no glyph.
    if (g && dup[size_t(i)] == 0 && g->size >= kGlyphHeader)
      s.VM_FileWriteMem(file, -1, g, bytes_of(g) + g->size);
    else
      s.VM_FileWriteL(file, -1, 0);
  }
  std::vector<uint16_t> table(dup.begin(), dup.end());
  s.VM_FileWriteMem(file, -1, table.data(), table.data() + table.size());
  const int end = s.VM_FilePos(file);
  s.VM_FileWriteL(file, start + 8, end - (start + 8));
}

// Reader state: the file, whether every byte asked for so far was there, and room for a block.
// Nothing is allocated on a size's word alone: blocks are read in steps and kept only once they
// are complete, so a damaged size costs no more memory than the file has bytes.
struct FontReader {
  int file;
  bool ok = true;
  std::vector<uint8_t> block;

  void read(void* dst, int n) {
    if (ok && host_services().VM_FileReadMem(file, -1, dst, n) != n) ok = false;
  }
  int32_t int32() {
    int32_t v = 0;
    read(&v, 4);
    return v;
  }
};

constexpr int kReadStep = 1 << 16;

// Reads one glyph block whose size int has just been read; false when the file ends first. A
// glyph that is not sound is dropped and its slot left empty.
bool read_glyph(FontReader& r, CrfFont* f, int i, int32_t size) {
  if (size < kGlyphHeader) return false;
  r.block.resize(4);
  std::memcpy(r.block.data(), &size, 4);
  for (int32_t got = 4; got < size && r.ok;) {
    const int32_t step = std::min(size - got, kReadStep);
    r.block.resize(size_t(got) + size_t(step));
    r.read(r.block.data() + got, step);
    got += step;
  }
  if (!r.ok) return false;
  if (!glyph_is_sound(r.block.data(), size, f->chrDepth)) return true;
  if (void* glyph = alloc_block(size)) {
    std::memcpy(glyph, r.block.data(), size_t(size));
    CRF_SetChrBmp(f, i, static_cast<CrfGlyph*>(glyph));
  }
  return true;
}

CrfFont* read_font(int file) {
  const HostServices& s = host_services();
  FontReader r{file, true, {}};
  const int at = s.VM_FilePos(file);
  char magic[8];
  r.read(magic, 8);
  if (!r.ok || std::memcmp(magic, kMagic, 8) != 0) {
    s.VM_FileSetPos(file, at);
    return nullptr;
  }
  r.int32();  // the length is not needed to read the file
  if (r.int32() != kVersion || !r.ok) return nullptr;
  int32_t h[kHeaderInts];
  r.read(h, sizeof h);
  const int32_t count = h[3];
  if (!r.ok || count < 1 || count > kMaxChrCount) return nullptr;
  std::vector<uint16_t> dup(size_t(count), 0);
  CrfFont* f = CRF_Alloc(count);
  if (!f) return nullptr;
  f->maxChrWidth = h[0], f->maxChrHeight = h[1], f->chrDepth = h[2];
  f->drawMode = h[4], f->backdropColour = uint32_t(h[5]);
  r.read(f->chrInfo, count * int(sizeof(RFCI)));
  for (int i = 0; i < count && r.ok; ++i) {
    const int32_t size = r.int32();
    if (r.ok && size > 0 && !read_glyph(r, f, i, size)) r.ok = false;
  }
  r.read(dup.data(), 2 * count);
  if (!r.ok) {
    CRF_Free(f);
    return nullptr;
  }
  for (int i = 0; i < count; ++i)
    if (int d = dup[size_t(i)]) CRF_SetChrBmp(f, i, d < count ? f->chrBmp[d] : nullptr);
  return f;
}

}  // namespace

// out[j] = i for each character j whose glyph equals that of an earlier character i > 0.
KXAPI void KXCALL CRF_Find_Duplicate_Chr_Buffers(CrfFont* font, int32_t* out) noexcept {
  if (!live_font(font) || !font->chrBmp || !out) return;
  try {
    find_duplicates(font, out);
  } catch (...) {
  }
}

// Writes the font as CRF at the file's current position.
KXAPI void KXCALL CRF_Write(CrfFont* font, int file) noexcept {
  if (!live_font(font) || !font->chrInfo || !font->chrBmp || !file || !services_ready()) return;
  try {
    write_font(font, file);
  } catch (...) {
  }
}

// Reads a CRF font at the file's position; 0 for a wrong magic or version or a damaged file.
KXAPI CrfFont* KXCALL CRF_Read(int file) noexcept {
  if (!file || !services_ready()) return nullptr;
  try {
    return read_font(file);
  } catch (...) {
    return nullptr;
  }
}

// Reads a font from the named file.
KXAPI CrfFont* KXCALL CRF_Load(int name) noexcept {
  const HostServices& s = host_services();
  if (!s.VM_FileRead || !s.VM_FileClose) return nullptr;
  int file = s.VM_FileRead(name);
  if (!file) return nullptr;
  CrfFont* f = CRF_Read(file);
  s.VM_FileClose(file);
  return f;
}

// Writes the font to the named file, created or truncated.
KXAPI void KXCALL CRF_Save(CrfFont* font, int name) noexcept {
  const HostServices& s = host_services();
  if (!live_font(font) || !s.VM_FileWrite || !s.VM_FileClose) return;
  int file = s.VM_FileWrite(name);
  if (!file) return;
  CRF_Write(font, file);
  s.VM_FileClose(file);
}
