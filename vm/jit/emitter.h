// The code generator of the compiling tier: one run of decoded instructions to machine code.
#pragma once
#include <cstddef>
#include <vector>
#include "core/interpreter.h"

namespace kx {

// A decoded instruction of a run, with its jump target and following position (-1: none).
struct Insn {
  int pos;
  DecodedHandler h;
  Slot s;
  int target, next;
};

// Whether instructions with this handler are translated.
bool translated(DecodedHandler h);
// Whether the instruction pushes or pops.
bool stack_transfer(DecodedHandler h);
// The positions an instruction goes on at (a call also at its return position); n of them.
void successors(const Insn& i, int out[2], int& n);
// Writes the run's code (run[0] is the entry; index_of maps a position to its place in run or
// -1) into the `bytes` at `at`. `words`: the image's length.
enum class EmitResult { kDone, kTooBig, kFailed };
EmitResult emit_run(void* at, size_t bytes, const std::vector<Insn>& run, const std::vector<int>& index_of,
                    int words);

}  // namespace kx
