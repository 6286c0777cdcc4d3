// The compiling tier: hot loops of the decoded form translated to 32-bit x86 with SSE2. Compiled
// code keeps the stack in memory and variables in the tables (the most used in registers within
// a run), counts the budget like the decoded form and leaves at the first instruction it does not
// translate; the decoded form carries on.
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/interpreter.h"

namespace kx {

// What compiled code reads and leaves: the tables, the stack (storage, count, capacity), the
// units left and the position to go on at.
struct JitFrame {
  int32_t* ints;
  float* floats;
  StackEntry* stack;
  int32_t left;
  int32_t sp;
  int32_t stack_max;
  int32_t pc;
};
using JitCode = void (*)(JitFrame*);

// Backward jumps to a loop head before it is compiled (tests lower it to compile at once).
extern uint32_t jit_threshold;
// Instructions emitted again in place after a stack transfer, where what it pushed is known
// (tests set 0 to run every transfer's general code).
extern int jit_inline_budget;

struct Jit {
  uint32_t* heat;   // per position: backward jumps taken to it
  JitCode* entry;   // per position: compiled code starting there
  uint8_t* head;    // per entry: its decoded handler, for when its instruction leaves at once
  struct Pages {
    void* base;
    size_t bytes;
  };
  Pages* pages;
  int page_count, page_max;
  int stack_transfers;  // stack instructions in the compiled runs (tests look)
};

// Whether two blocks of memory share no byte.
inline bool apart(const void* a, size_t a_bytes, const void* b, size_t b_bytes) {
  const uintptr_t x = uintptr_t(a), y = uintptr_t(b);
  return x + a_bytes <= y || y + b_bytes <= x;
}

// Whether this processor and system can run the tier (SSE2, pages that can be made executable).
bool jit_supported() noexcept;
Jit* jit_new(int words) noexcept;
void jit_free(Jit* j) noexcept;
// Drops every compiled run and every count (the decoded form was invalidated).
void jit_discard(Jit& j, int words) noexcept;
// Compiles a run entered at p (decoding what it reaches); false when nothing there compiles.
bool jit_compile(DecodedImage& d, const int32_t* code, const Tables& v, int p) noexcept;

}  // namespace kx
