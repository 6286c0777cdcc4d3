// Canonical Huffman decode tables for DEFLATE: one lookup of the next bits gives a symbol's
// meaning and how many bits it takes, extra bits included.
#pragma once
#include <cstdint>

namespace kx::imageio {

// A table entry:
//   bits 0-7    bits to consume: the codeword (within its table) plus the extra bits
//   bits 8-11   codeword bits within its table (the extra bits follow them)
//   bits 16-30  value: a literal byte, a length or distance base, or a subtable's first entry
// and flags. A subtable pointer consumes the main table's bits and keeps the subtable's index
// width in bits 8-11.
constexpr uint32_t kLiteral = 0x80000000u;  // value is a literal byte
constexpr uint32_t kSpecial = 0x8000u;      // one of the three below
constexpr uint32_t kSubtable = 0x4000u;
constexpr uint32_t kEndOfBlock = 0x2000u;
constexpr uint32_t kInvalid = 0x1000u;      // no symbol has this code, or the symbol is not allowed

constexpr int kLitlenBits = 11;             // main table index widths
constexpr int kDistBits = 8;
constexpr int kPrecodeBits = 7;
constexpr int kMaxCodeBits = 15;
constexpr int kLitlenSymbols = 288;
constexpr int kDistSymbols = 32;
constexpr int kPrecodeSymbols = 19;

// Room for the main table and every subtable a valid code can need: each symbol longer than the
// main width opens at most one subtable of at most 2^(15 - width) entries.
constexpr int kLitlenTableSize = (1 << kLitlenBits) + kLitlenSymbols * (1 << (kMaxCodeBits - kLitlenBits));
constexpr int kDistTableSize = (1 << kDistBits) + kDistSymbols * (1 << (kMaxCodeBits - kDistBits));
constexpr int kPrecodeTableSize = 1 << kPrecodeBits;

// What each symbol of an alphabet means, without the codeword fields.
extern const uint32_t* const kLitlenMeaning;  // kLitlenSymbols entries
extern const uint32_t* const kDistMeaning;    // kDistSymbols entries
extern const uint32_t* const kPrecodeMeaning; // kPrecodeSymbols entries

enum class CodeShape { Complete, SingleOrEmptyAllowed };

// Builds the table for n code lengths (0 = symbol unused). A code must be complete; with
// SingleOrEmptyAllowed also one code of length 1, or none at all, is accepted (the unused
// codewords decode as kInvalid). False for an oversubscribed or otherwise incomplete code.
bool build_table(uint32_t* table, int main_bits, const uint8_t* lengths, int n, const uint32_t* meaning,
                 CodeShape shape) noexcept;

}  // namespace kx::imageio
