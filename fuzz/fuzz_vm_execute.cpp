// VM_Execute on arbitrary images: words are drawn mostly from opcodes, type tags and small
// indexes so the fuzzer reaches deep into the dispatch; ASan watches every table. Each image runs
// three ways, compiled (every loop head at its first backward jump), decoded only and by the
// reference, and any difference after a slice aborts.
#include <cstdlib>
#include <cstring>
#include "core/interpreter.h"
#include "fuzz_input.h"
#include "jit/jit.h"
#include "kx_opcodes.h"
#include "kx_vm.h"

namespace {

constexpr int32_t kOpcodes[] = {
#define KX_FUZZ_OPCODE(number, name, operands, counted, flags, effect) number,
    KX_OPCODES(KX_FUZZ_OPCODE)
#undef KX_FUZZ_OPCODE
};

int32_t word(kxfuzz::Input& in, int codeWords) {
  switch (in.byte() & 15) {
    case 0: case 1: case 2: case 3:
      return kOpcodes[in.byte() % (sizeof(kOpcodes) / sizeof(kOpcodes[0]))];
    case 4: case 5: return VT_INT;
    case 6: return VT_FLOAT;
    case 7: return VT_PLACEHOLDER;
    case 8: case 9: case 10: return in.range(-2, 40);
    case 11: return in.range(-2, codeWords + 2);  // a position
    case 12: return in.range(1000, 1130);
    default: return in.i32();
  }
}

bool same(const ProgramContext* a, const ProgramContext* b, int pa, int pb) {
  return pa == pb && a->lastExecutionState == b->lastExecutionState && a->executedCycles == b->executedCycles &&
         a->stackCount == b->stackCount &&
         !std::memcmp(a->intVars, b->intVars, sizeof(int32_t) * size_t(a->intCount)) &&
         !std::memcmp(a->floatVars, b->floatVars, sizeof(float) * size_t(a->floatCount)) &&
         !std::memcmp(a->stack, b->stack, sizeof(StackEntry) * size_t(a->stackMax + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kx::jit_threshold = 1;
  kxfuzz::Input in(data, size);
  kx::jit_inline_budget = (in.byte() & 1) ? 8 : 0;  // stack transfers emitted again in place, or not
  const int ints = in.range(0, 40), floats = in.range(0, 40), stack = in.range(0, 64);
  const int codeWords = in.range(0, 512);
  ProgramContext* c[3] = {VM_AllocProgram(codeWords, stack, ints, floats), VM_AllocProgram(codeWords, stack, ints, floats),
                          VM_AllocProgram(codeWords, stack, ints, floats)};
  if (!c[0] || !c[1] || !c[2]) {
    for (ProgramContext* x : c) VM_DeleteProgram(x);
    return 0;
  }
  VM_SetCompiling(c[1], 0);
  ProgramContext* ctx = c[0];
  for (int i = 0; i < codeWords && !in.empty(); ++i) ctx->code[i] = word(in, codeWords);
  // A loop of uncounted instructions never returns, by design; the only uncounted jump is
  // OP_IFZERO, so wherever its word appears its target word points forward of it.
  for (int i = 0; i + 3 < codeWords; ++i)
    if (ctx->code[i] == OP_IFZERO) ctx->code[i + 3] = i + 1 + int(uint32_t(ctx->code[i + 3]) % uint32_t(codeWords + 2 - i));
  for (int i = 0; i < ints; ++i) ctx->intVars[i] = in.range(-3, 8);
  for (int i = 0; i < floats; ++i) ctx->floatVars[i] = float(in.range(-3, 8)) * 0.5f;
  for (ProgramContext* x : {c[1], c[2]}) {
    std::memcpy(x->code, ctx->code, sizeof(int32_t) * size_t(codeWords));
    std::memcpy(x->intVars, ctx->intVars, sizeof(int32_t) * size_t(ints));
    std::memcpy(x->floatVars, ctx->floatVars, sizeof(float) * size_t(floats));
  }
  int pc = in.range(-2, codeWords + 2);
  const int slices = in.range(1, 6);
  for (int s = 0; s < slices; ++s) {
    const int budget = in.range(0, 2000);
    const int p0 = VM_Execute(c[0], pc, budget);
    const int p1 = VM_Execute(c[1], pc, budget);
    const int p2 = kx::reference_execute(c[2], pc, budget);
    if (!same(c[0], c[2], p0, p2) || !same(c[1], c[2], p1, p2)) abort();
    if (ctx->stackCount < 0 || ctx->stackCount > ctx->stackMax) abort();
    pc = p0;
    // Between slices a poke, so compiled runs are discarded and made again.
    if (!in.empty() && codeWords > 0 && (in.byte() & 3) == 0) {
      const int at = in.range(0, codeWords - 1), w = word(in, codeWords);
      if (w != OP_IFZERO && !(at >= 3 && ctx->code[at - 3] == OP_IFZERO))
        for (ProgramContext* x : c) VM_PokeProgramMemory(x, at, w);
    }
    if (VM_GetLastExecutionState(ctx) != XS_BUDGET_SPENT) pc = in.range(-2, codeWords + 2);
  }
  for (ProgramContext* x : c) VM_DeleteProgram(x);
  return 0;
}
