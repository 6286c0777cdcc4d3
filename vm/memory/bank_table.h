// The bank table: process-wide bank records and the lookups every subsystem uses to reach a bank.
#pragma once
#include <cstdint>
#include "kx_vm.h"

namespace kx {

// One bank descriptor; a bank exists exactly while `data` is not null.
struct Bank {
  int16_t type;       // 0 plain, 1-3 strings, 8/9 surfaces and images, 13/14 maps, others the host's
  int16_t structure;  // second caller-chosen code
  int32_t refCount;   // extra references; VM_Free releases the block when none is left
  uint8_t* data;      // the block
  int32_t size;       // block size in bytes, as requested
};
static_assert(sizeof(Bank) == 16, "bank records are four words");

struct BankTable {
  Bank* banks = nullptr;       // size + 1 records (the last one is never used)
  int32_t size = 0;            // valid numbers 0..size-1; 0 when the manager is not open
  LinkList* numbers = nullptr; // free list of bank numbers; a number is in use while allocated
  int32_t blockless = 0;       // numbers in use without a block (their allocation failed)
  // Steps whenever a screen or image bank (types 8, 9) may have lost, moved or resized its block
  // or changed its type, and when the table opens or closes: a check of such a bank made at one
  // value holds while the value stays. It stops at its top, and no check is made at that value.
  uint32_t surfaceGeneration = 0;
};

extern BankTable bank_table;

constexpr int32_t kTableGrowth = 10000;

// The record of an existing bank, or null for a bad number or a bank without a block.
// Never keep the pointer across an allocation: the table moves when it grows.
inline Bank* find_bank(int32_t n) noexcept {
  if (uint32_t(n) >= uint32_t(bank_table.size)) return nullptr;
  Bank* b = &bank_table.banks[n];
  return b->data ? b : nullptr;
}

inline uint8_t* bank_data(int32_t n) noexcept {
  Bank* b = find_bank(n);
  return b ? b->data : nullptr;
}

inline int32_t bank_size(int32_t n) noexcept {
  Bank* b = find_bank(n);
  return b ? b->size : 0;
}

// Type of an existing bank (sign-extended), or 0.
inline int32_t bank_type(int32_t n) noexcept {
  Bank* b = find_bank(n);
  return b ? b->type : 0;
}

// True when [offset, offset + width) lies inside the bank's block.
inline bool bank_span_ok(const Bank* b, int32_t offset, int32_t width) noexcept {
  return offset >= 0 && int64_t(offset) + width <= b->size;
}

constexpr uint32_t kGenerationTop = UINT32_MAX;

// Bank operations with the exports' semantics, for internal callers.
int32_t alloc_bank(int32_t size, int32_t type, int32_t structure) noexcept;  // VM_TypedAlloc
void free_bank(int32_t n) noexcept;                                           // VM_Free
bool resize_bank(int32_t n, int32_t newSize) noexcept;                        // VM_Resize; true when it now has newSize
void swap_banks(int32_t a, int32_t b) noexcept;                               // VM_SwapBankPtrs

}  // namespace kx
