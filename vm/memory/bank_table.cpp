// The memory manager: opening and closing, bank numbers from the free list, growth, allocation and release.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "bank_table.h"
#include "graphics/raster_binding.h"
#include "link_list.h"
#include "numeric.h"
#include "strings/case_table.h"

namespace kx {

BankTable bank_table;

namespace {

void step_generation() noexcept {
  if (bank_table.surfaceGeneration != kGenerationTop) ++bank_table.surfaceGeneration;
}

// Only screen and image records are checked against the generation.
void changing(int32_t type) noexcept {
  if (type == KX_BANK_SCREEN || type == KX_BANK_IMAGE) step_generation();
}

void close_table() noexcept {
  std::free(bank_table.banks);
  std::free(bank_table.numbers);
  const uint32_t generation = bank_table.surfaceGeneration;
  bank_table = BankTable{};
  bank_table.surfaceGeneration = generation;
  step_generation();
}

// Grows the table to m numbers once every number is in use. The result is that of rebuilding the
// free list: numbers in use without a block become free again, ascending, then the new numbers,
// ascending; records and blocks stay. Done by extending the list in place, so that a table grown
// in steps of 10000 does not pay for its whole size at every step.
bool grow_table(int32_t m) noexcept {
  BankTable& t = bank_table;
  if (m <= t.size || ll::first_free(t.numbers) >= 0) return false;
  auto* banks = static_cast<Bank*>(std::realloc(t.banks, (size_t(m) + 1) * sizeof(Bank)));
  if (!banks) return false;
  t.banks = banks;
  std::memset(banks + t.size, 0, (size_t(m) + 1 - size_t(t.size)) * sizeof(Bank));
  LinkList* numbers = ll::expand(t.numbers, m - t.size);
  if (!numbers) return false;
  t.numbers = numbers;
  int32_t old = t.size;
  t.size = m;
  // Released from the top down, so the smallest ends at the head, before the new numbers.
  for (int32_t n = old - 1; n >= 1 && t.blockless > 0; --n) {
    if (banks[n].data) continue;
    banks[n] = Bank{};
    ll::release(numbers, n);
    --t.blockless;
  }
  t.blockless = 0;
  return true;
}

}  // namespace

int32_t alloc_bank(int32_t size, int32_t type, int32_t structure) noexcept {
  BankTable& t = bank_table;
  if (!t.numbers) return -1;
  int32_t n = ll::first_free(t.numbers);
  if (n < 0) {
    if (t.size > INT32_MAX - kTableGrowth - 1 || !grow_table(t.size + kTableGrowth)) return 0;
    n = ll::first_free(t.numbers);
  }
  ll::add(t.numbers, n);
  // A block that cannot be had leaves the number consumed and the bank missing.
  void* block = size >= 0 ? std::calloc(size > 0 ? size_t(size) : 1, 1) : nullptr;
  if (block) t.banks[n] = Bank{int16_t(type), int16_t(structure), 0, static_cast<uint8_t*>(block), size};
  else ++t.blockless;
  return n;
}

void free_bank(int32_t n) noexcept {
  Bank* b = find_bank(n);
  if (!b) return;
  // Each extra reference needs one more VM_Free: the block goes once the count drops below 0.
  b->refCount = wrap_sub(b->refCount, 1);
  if (b->refCount >= 0) return;
  changing(b->type);
  std::free(b->data);
  *b = Bank{};
  ll::release(bank_table.numbers, n);
}

bool resize_bank(int32_t n, int32_t newSize) noexcept {
  Bank* b = find_bank(n);
  if (!b || newSize < 0) return false;
  if (newSize == b->size) return true;
  // Eight zero bytes beyond the recorded size, so a string's terminator always has room.
  size_t bytes = size_t(newSize) + 8;
  auto* block = static_cast<uint8_t*>(std::realloc(b->data, bytes));
  if (!block) return false;
  size_t kept = size_t(std::min(b->size, newSize));
  std::memset(block + kept, 0, bytes - kept);
  changing(b->type);
  b->data = block;
  b->size = newSize;
  return true;
}

void swap_banks(int32_t a, int32_t b) noexcept {
  BankTable& t = bank_table;
  // Bank 0 stays reserved: it never receives a block.
  if (a == b || a <= 0 || b <= 0 || a >= t.size || b >= t.size) return;
  Bank& x = t.banks[a];
  Bank& y = t.banks[b];
  if (!x.data && !y.data) return;
  changing(x.type);
  changing(y.type);
  if (x.data && y.data) {
    std::swap(x.data, y.data);
    std::swap(x.size, y.size);
    std::swap(x.type, y.type);
    std::swap(x.structure, y.structure);
    return;
  }
  // One block moves to a number without one; the free list follows it: the number that now holds
  // the block is in use, the one left without a block is freed (its record cleared).
  int32_t from = x.data ? a : b, to = x.data ? b : a;
  Bank& src = t.banks[from];
  Bank& dst = t.banks[to];
  dst = Bank{src.type, src.structure, dst.refCount, src.data, src.size};
  src = Bank{};
  if (t.numbers[ll::position(to) + ll::kStatus] == 1) --t.blockless;
  else ll::add(t.numbers, to);
  ll::release(t.numbers, from);
}

}  // namespace kx

using kx::bank_table;

// Opens the manager with n bank numbers; 1 when KX_QRIX was bound.
KXAPI int KXCALL VM_OpenMemoryManager(int tableSize) noexcept {
  // Opened again while open: the new table would lose every live bank's block, so they go first
  // (whatever their reference counts), then the old table.
  if (bank_table.numbers) {
    for (int32_t n = 0; n < bank_table.size; ++n) std::free(bank_table.banks[n].data);
    VM_CloseMemoryManager();
  }
  int32_t n = std::max(tableSize, 1);
  LinkList* numbers = kx::ll::create(n - 1);
  auto* banks = numbers ? static_cast<kx::Bank*>(std::calloc(size_t(n) + 1, sizeof(kx::Bank))) : nullptr;
  if (!banks) {
    std::free(numbers);
    return 0;
  }
  kx::ll::add(numbers, 0);
  bank_table.banks = banks;
  bank_table.numbers = numbers;
  bank_table.size = n;
  kx::step_generation();
  kx::build_case_tables();
  return kx::bind_rasteriser();
}

// Releases KX_QRIX and the table; blocks of banks still alive stay allocated.
KXAPI void KXCALL VM_CloseMemoryManager(void) noexcept {
  kx::release_rasteriser();
  kx::close_table();
}

// The table size.
KXAPI int KXCALL VM_MMCacheSize(void) noexcept { return bank_table.size; }

// New zero-filled bank of the given type and structure.
KXAPI int KXCALL VM_TypedAlloc(int size, int type, int structure) noexcept {
  return kx::alloc_bank(size, type, structure);
}

// New plain bank.
KXAPI int KXCALL VM_Alloc(int size) noexcept { return kx::alloc_bank(size, 0, 0); }

// Resizes a bank's block, keeping the bytes that fit.
KXAPI void KXCALL VM_Resize(int bank, int newSize) noexcept { kx::resize_bank(bank, newSize); }

// Drops a reference; frees the bank below one.
KXAPI void KXCALL VM_Free(int bank) noexcept { kx::free_bank(bank); }

// VM_Free on every bank whose block is at the address.
KXAPI int KXCALL VM_FreeFromPtr(void* address) noexcept {
  if (!address) return 0;
  int count = 0;
  for (int32_t n = 0; n < bank_table.size; ++n) {
    if (bank_table.banks[n].data != address) continue;
    kx::free_bank(n);
    ++count;
  }
  return count;
}

// VM_Free once on every existing bank, in ascending order.
KXAPI int KXCALL VM_FreeALLBanks(void) noexcept {
  for (int32_t n = 0; n < bank_table.size; ++n)
    if (bank_table.banks[n].data) kx::free_bank(n);
  return bank_table.size;
}

// One more reference.
KXAPI void KXCALL VM_IncBankRef(int bank) noexcept {
  if (kx::Bank* b = kx::find_bank(bank)) b->refCount = kx::wrap_add(b->refCount, 1);
}

// One reference less; never frees.
KXAPI void KXCALL VM_DecBankRef(int bank) noexcept {
  if (kx::Bank* b = kx::find_bank(bank)) b->refCount = kx::wrap_sub(b->refCount, 1);
}

// Number of existing banks.
KXAPI int KXCALL VM_UsedBankQuantity(void) noexcept {
  int count = 0;
  for (int32_t n = 0; n < bank_table.size; ++n) count += bank_table.banks[n].data != nullptr;
  return count;
}

// Exchanges two banks' blocks, sizes, types and structures.
KXAPI void KXCALL VM_SwapBankPtrs(int bankA, int bankB) noexcept { kx::swap_banks(bankA, bankB); }
