// Decode tables of canonical Huffman codes, and the DEFLATE alphabets' symbol meanings.
#include "huffman.h"

namespace kx::imageio {
namespace {

constexpr uint32_t meaning(uint32_t base, uint32_t extra) { return base << 16 | extra; }

struct LitlenMeanings {
  uint32_t v[kLitlenSymbols];
  constexpr LitlenMeanings() : v() {
    // A symbol covers 2^extra lengths from its base: 284 spans 227 to 258, and 285 also gives 258
    // without extra bits.
    constexpr uint16_t base[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                                   35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    constexpr uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                   3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    for (int s = 0; s < 256; ++s) v[s] = kLiteral | uint32_t(s) << 16;
    v[256] = kSpecial | kEndOfBlock;
    for (int s = 0; s < 29; ++s) v[257 + s] = meaning(base[s], extra[s]);
    // The fixed code gives these two codewords and would be incomplete without them, yet decoding
    // one is an error.
    v[286] = v[287] = kSpecial | kInvalid;
  }
};

struct DistMeanings {
  uint32_t v[kDistSymbols];
  constexpr DistMeanings() : v() {
    uint32_t base = 1;
    for (int s = 0; s < 30; ++s) {
      // Symbol 4 has base 5 and one extra bit, covering 5 and 6, so symbol 5 starts at 7.
      const uint32_t extra = s < 4 ? 0 : uint32_t(s / 2 - 1);
      v[s] = meaning(base, extra);
      base += 1u << extra;
    }
    v[30] = v[31] = kSpecial | kInvalid;
  }
};

struct PrecodeMeanings {
  uint32_t v[kPrecodeSymbols];
  constexpr PrecodeMeanings() : v() {
    // The decoder reads the repeat bits of 16 to 18 itself, so no extra bits are recorded.
    for (int s = 0; s < kPrecodeSymbols; ++s) v[s] = uint32_t(s) << 16;
  }
};

constexpr LitlenMeanings kLitlen;
constexpr DistMeanings kDist;
constexpr PrecodeMeanings kPrecode;
static_assert(kDist.v[29] >> 16 == 24577 && (kDist.v[29] & 0xFF) == 13, "distance alphabet");
static_assert(kLitlen.v[284] >> 16 == 227 && (kLitlen.v[284] & 0xFF) == 5, "length alphabet");

// Codewords arrive highest bit first but the bit buffer is indexed from its low end, so 110 is
// looked up as 011.
uint32_t reverse_bits(uint32_t code, int len) {
  uint32_t r = 0;
  for (int i = 0; i < len; ++i, code >>= 1) r = r << 1 | (code & 1);
  return r;
}

// The entry of a symbol whose codeword takes `len` bits of its table.
uint32_t entry_of(uint32_t meaning, int len) { return meaning + uint32_t(len) + (uint32_t(len) << 8); }

}  // namespace

const uint32_t* const kLitlenMeaning = kLitlen.v;
const uint32_t* const kDistMeaning = kDist.v;
const uint32_t* const kPrecodeMeaning = kPrecode.v;

// Lengths must not exceed kMaxCodeBits, nor n kLitlenSymbols. A refused code leaves the table
// untouched.
bool build_table(uint32_t* table, int main_bits, const uint8_t* lengths, int n, const uint32_t* meaning,
                 CodeShape shape) noexcept {
  uint16_t count[kMaxCodeBits + 1] = {};
  for (int s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  int32_t left = 1, used = 0, longest = 0;
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    // Codewords still free at this length: lengths 1, 2, 2 give 1, then 0, a complete code.
    left = left * 2 - count[len];
    if (left < 0) return false;  // oversubscribed
    used += count[len];
    if (count[len]) longest = len;
  }
  const uint32_t main_size = 1u << main_bits;
  if (left > 0) {
    const bool single = used == 1 && count[1] == 1;
    if (shape != CodeShape::SingleOrEmptyAllowed || !(used == 0 || single)) return false;
    // A single code overwrites only the even entries below; a complete code needs no filling, as
    // its symbols reach every entry.
    for (uint32_t i = 0; i < main_size; ++i) table[i] = kSpecial | kInvalid | 1u | 1u << 8;
  }
  // Symbols sorted by (length, symbol): the canonical order of their codewords.
  uint16_t offset[kMaxCodeBits + 2] = {};
  for (int len = 1; len <= kMaxCodeBits; ++len) offset[len + 1] = uint16_t(offset[len] + count[len]);
  uint16_t sorted[kLitlenSymbols];
  for (int s = 0; s < n; ++s)
    if (lengths[s]) sorted[offset[lengths[s]]++] = uint16_t(s);

  // All subtables share the width the longest code needs.
  const int sub_bits = longest > main_bits ? longest - main_bits : 0;
  uint32_t next_sub = main_size, prefix = ~0u, sub_start = 0;
  uint32_t code = 0;
  int prev_len = 0;
  for (int i = 0; i < used; ++i) {
    const int s = sorted[i];
    const int len = lengths[s];
    // Lengths 1, 2, 2 get the codes 0, 10, 11.
    if (i) code = (code + 1) << (len - prev_len);
    prev_len = len;
    const uint32_t rev = reverse_bits(code, len);
    if (len <= main_bits) {
      const uint32_t e = entry_of(meaning[s], len);
      // The bits above the codeword belong to whatever follows, so every value of them gets the
      // entry: 3 bits in an 11-bit table fill 256 places.
      for (uint32_t k = rev; k < main_size; k += 1u << len) table[k] = e;
      continue;
    }
    // Codes sharing their first main_bits bits are consecutive in canonical order.
    const uint32_t p = rev & (main_size - 1);
    // The initial prefix exceeds any index, so the first long code opens a subtable.
    if (p != prefix) {
      prefix = p;
      sub_start = next_sub;
      next_sub += 1u << sub_bits;
      table[p] = kSpecial | kSubtable | sub_start << 16 | uint32_t(sub_bits) << 8 | uint32_t(main_bits);
    }
    const int sub_len = len - main_bits;
    // The pointer entry has already consumed main_bits, so only the remainder counts: 13 bits
    // after 11 leave 2, repeated every 4 entries.
    const uint32_t e = entry_of(meaning[s], sub_len);
    for (uint32_t k = rev >> main_bits; k < (1u << sub_bits); k += 1u << sub_len) table[sub_start + k] = e;
  }
  return true;
}

}  // namespace kx::imageio
