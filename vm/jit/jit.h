// The compiling tier: hot loops of the decoded form translated to 32-bit x86 with SSE2. Compiled
// code keeps variables in the tables, counts the budget like the decoded form and leaves at the
// first instruction it does not translate; the decoded form carries on from there.
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/interpreter.h"

namespace kx {

// What compiled code reads and leaves: the tables, the units left, the position to go on at.
struct JitFrame {
  int32_t* ints;
  float* floats;
  int32_t left;
  int32_t pc;
};
using JitCode = void (*)(JitFrame*);

// Backward jumps to a loop head before it is compiled (tests lower it to compile at once).
extern uint32_t jit_threshold;

struct Jit {
  uint32_t* heat;   // per position: backward jumps taken to it
  JitCode* entry;   // per position: compiled code starting there
  struct Pages {
    void* base;
    size_t bytes;
  };
  Pages* pages;
  int page_count, page_max;
};

// Whether this processor and system can run the tier (SSE2, pages that can be made executable).
bool jit_supported() noexcept;
Jit* jit_new(int words) noexcept;
void jit_free(Jit* j) noexcept;
// Drops every compiled run and every count (the decoded form was invalidated).
void jit_discard(Jit& j, int words) noexcept;
// Compiles a run entered at p (decoding what it reaches); false when nothing there compiles.
bool jit_compile(DecodedImage& d, const int32_t* code, const Tables& v, int p) noexcept;

}  // namespace kx
