// Compile-time facts about each opcode, derived from the one opcode list in kx_opcodes.h.
#pragma once
#include "kx_opcodes.h"
#include "operand_layout.h"

namespace kx {

namespace op {
// op::words_OP_ADD: opcode word plus fixed operands; op::counted_OP_ADD: uses a budget unit.
#define KX_OPCODE_INFO(number, name, operands, counted, flags, effect)                 \
  constexpr int words_##name = 1 + fixed_operand_words(operands);               \
  constexpr bool counted_##name = counted != 0;
KX_OPCODES(KX_OPCODE_INFO)
#undef KX_OPCODE_INFO

constexpr int count = 0
#define KX_OPCODE_COUNT(number, name, operands, counted, flags, effect) +1
    KX_OPCODES(KX_OPCODE_COUNT)
#undef KX_OPCODE_COUNT
    ;
static_assert(count == 43, "the interpreter carries out 43 opcodes");
}  // namespace op

}  // namespace kx
