// Bank queries and byte access: descriptors, typed peeks and pokes, fills, copies, clones, references.
#include <algorithm>
#include <cstring>
#include "bank_table.h"
#include "numeric.h"

using kx::Bank;
using kx::find_bank;

namespace {

template <class T> T peek(int bank, int offset) {
  T v{};
  const Bank* b = find_bank(bank);
  if (b && kx::bank_span_ok(b, offset, sizeof(T))) std::memcpy(&v, b->data + offset, sizeof(T));
  return v;
}

template <class T> void poke(int bank, int offset, T v) {
  Bank* b = find_bank(bank);
  if (b && kx::bank_span_ok(b, offset, sizeof(T))) std::memcpy(b->data + offset, &v, sizeof(T));
}

}  // namespace

// 1 when the bank exists.
KXAPI int KXCALL VM_BankExist(int bank) noexcept { return find_bank(bank) ? 1 : 0; }

// The bank's block, or null.
KXAPI void* KXCALL VM_BankPtr(int bank) noexcept { return kx::bank_data(bank); }

// The bank's size in bytes, or 0.
KXAPI int KXCALL VM_BankSize(int bank) noexcept { return kx::bank_size(bank); }

// The bank's type, sign-extended from 16 bits, or 0.
KXAPI int KXCALL VM_BankType(int bank) noexcept { return kx::bank_type(bank); }

// The bank's structure code, sign-extended from 16 bits, or 0.
KXAPI int KXCALL VM_BankStructure(int bank) noexcept {
  const Bank* b = find_bank(bank);
  return b ? b->structure : 0;
}

// The bank's extra reference count, or 0.
KXAPI int KXCALL VM_BankRef(int bank) noexcept {
  const Bank* b = find_bank(bank);
  return b ? b->refCount : 0;
}

// Sets every byte of the bank to the low 8 bits of value.
KXAPI void KXCALL VM_ClearBank(int bank, int value) noexcept {
  if (Bank* b = find_bank(bank)) std::memset(b->data, value & 0xFF, size_t(b->size));
}

// Sets the bytes from the smaller offset up to the larger one, kept inside the block.
KXAPI void KXCALL VM_FillBank(int bank, int fromOffset, int toOffset, int value) noexcept {
  Bank* b = find_bank(bank);
  if (!b) return;
  int32_t lo = std::max(std::min(fromOffset, toOffset), 0);
  int32_t hi = std::min(std::max(fromOffset, toOffset), b->size);
  if (lo < hi) std::memset(b->data + lo, value & 0xFF, size_t(hi - lo));
}

// Copies src bytes lo..hi to dst at dstOffset: the source range is clamped to src, a negative
// start shifts the destination, and the count is clamped to the room left in dst.
KXAPI void KXCALL VM_CopyBankBytes(int src, int fromOffset, int toOffset, int dst, int dstOffset) noexcept {
  int64_t lo = std::min(fromOffset, toOffset), hi = std::max(fromOffset, toOffset);
  int64_t srcSize = kx::bank_size(src), dstSize = kx::bank_size(dst), at = dstOffset;
  if (lo > srcSize || hi < 0) return;
  hi = std::min(hi, srcSize);
  if (lo < 0) {
    at -= lo;
    lo = 0;
  }
  if (at < 0 || at >= dstSize) return;
  int64_t count = std::min(hi - lo, dstSize - at);
  if (count <= 0) return;
  // Overlapping ranges of one bank copy as if through a temporary buffer.
  std::memmove(kx::bank_data(dst) + at, kx::bank_data(src) + lo, size_t(count));
}

// A new plain bank holding a copy of the bank (an empty one for a missing bank); 0 for bank 0.
KXAPI int KXCALL VM_CloneBank(int bank) noexcept {
  if (bank == 0) return 0;
  int32_t size = kx::bank_size(bank);
  int32_t copy = kx::alloc_bank(size, 0, 0);
  if (copy <= 0) return 0;
  // Fetched after the allocation: the table may have moved.
  if (size > 0 && kx::bank_data(copy)) std::memcpy(kx::bank_data(copy), kx::bank_data(bank), size_t(size));
  return copy;
}

// Byte access; offsets outside the block are ignored (peeks give 0).
KXAPI void KXCALL VM_PokeByte(int bank, int offset, int value) noexcept { poke<uint8_t>(bank, offset, uint8_t(value)); }
KXAPI int KXCALL VM_PeekByte(int bank, int offset) noexcept { return peek<uint8_t>(bank, offset); }
KXAPI void KXCALL VM_PokeWord(int bank, int offset, int value) noexcept { poke<uint16_t>(bank, offset, uint16_t(value)); }
KXAPI int KXCALL VM_PeekWord(int bank, int offset) noexcept { return peek<uint16_t>(bank, offset); }
KXAPI void KXCALL VM_PokeInt(int bank, int offset, int value) noexcept { poke<int32_t>(bank, offset, value); }
KXAPI int KXCALL VM_PeekInt(int bank, int offset) noexcept { return peek<int32_t>(bank, offset); }
KXAPI void KXCALL VM_PokeFloat(int bank, int offset, float value) noexcept { poke<float>(bank, offset, value); }
KXAPI float KXCALL VM_PeekFloat(int bank, int offset) noexcept { return peek<float>(bank, offset); }

// Stores a reference to bank `ref` (counting it) at the offset, or 0 when ref does not exist.
KXAPI void KXCALL VM_PokeBankRef(int bank, int offset, int ref) noexcept {
  Bank* b = find_bank(bank);
  if (!b || !kx::bank_span_ok(b, offset, 4)) return;
  Bank* r = find_bank(ref);
  int32_t stored = r ? ref : 0;
  if (r) r->refCount = kx::wrap_add(r->refCount, 1);
  std::memcpy(b->data + offset, &stored, 4);
}
