// VM_Execute on arbitrary images: words are drawn mostly from opcodes, type tags and small
// indexes so the fuzzer reaches deep into the dispatch; ASan watches every table.
#include <cstdlib>
#include "fuzz_input.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxfuzz::Input in(data, size);
  const int ints = in.range(0, 40), floats = in.range(0, 40), stack = in.range(0, 64);
  const int codeWords = in.range(0, 512);
  ProgramContext* ctx = VM_AllocProgram(codeWords, stack, ints, floats);
  if (!ctx) return 0;
  for (int i = 0; i < codeWords && !in.empty(); ++i) ctx->code[i] = word(in, codeWords);
  // A loop of uncounted instructions never returns, by design; the only uncounted jump is
  // OP_IFZERO, so wherever its word appears its target word points forward of it.
  for (int i = 0; i + 3 < codeWords; ++i)
    if (ctx->code[i] == OP_IFZERO) ctx->code[i + 3] = i + 1 + int(uint32_t(ctx->code[i + 3]) % uint32_t(codeWords + 2 - i));
  for (int i = 0; i < ints; ++i) ctx->intVars[i] = in.range(-3, 8);
  for (int i = 0; i < floats; ++i) ctx->floatVars[i] = float(in.range(-3, 8)) * 0.5f;
  int pc = in.range(-2, codeWords + 2);
  const int slices = in.range(1, 4);
  for (int s = 0; s < slices; ++s) {
    pc = VM_Execute(ctx, pc, in.range(0, 2000));
    if (ctx->stackCount < 0 || ctx->stackCount > ctx->stackMax) abort();
    if (VM_GetLastExecutionState(ctx) != XS_BUDGET_SPENT) break;
  }
  VM_DeleteProgram(ctx);
  return 0;
}
