// One view over the interpreter's opcodes and the host's commands, for korvex, kxasm and the verifier.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include "kx_opcodes.h"
#include "operand_layout.h"
#include "../host/commands.def"  // the host commands stay with the host that carries them out

namespace kx::host {

enum HostCommand {
#define KX_HOST_ENUM(number, name, operands, export_name, flags, effect) CMD_##name = number,
  KX_HOST_COMMANDS(KX_HOST_ENUM)
#undef KX_HOST_ENUM
};

// Tags of print items beside VT_INT and VT_FLOAT.
enum { KX_ITEM_TEXT = 1072, KX_ITEM_STRING = 1073 };

struct Instruction {
  int number;
  const char* name;        // "OP_ADD", "BOX"
  const char* operands;    // layout letters
  int counted;             // interpreter opcodes only
  const char* export_name; // host commands carried out by one export, else ""
  bool host;               // a host command
  std::string mnemonic;    // what the assembly text calls it: "add", "box"
  const char* effect;      // one line of what it does
  int flags;               // KX_OP_*
  bool ends() const { return flags & KX_OP_ENDS; }
  // Whether the instruction stores into the operand at layout position k.
  bool writes(int k) const {
    return (k == 0 && (flags & KX_OP_WRITES_0)) || (k == 2 && (flags & KX_OP_WRITES_2)) ||
           ((flags & KX_OP_WRITES_LIST) && operands[k] == 'V');
  }
};

// Host commands' words: cmd::words_SCREEN is the command word plus its fixed operands (lists
// of a PRINT or an INVOKE come on top).
namespace cmd {
#define KX_HOST_WORDS(number, name, operands, export_name, flags, effect) \
  constexpr int words_##name = 1 + fixed_operand_words(operands);
KX_HOST_COMMANDS(KX_HOST_WORDS)
#undef KX_HOST_WORDS
}  // namespace cmd

// Null when the number is neither an opcode nor a host command.
const Instruction* find_instruction(int32_t number);
const Instruction* find_mnemonic(std::string_view mnemonic);

// Every instruction, opcodes first.
const Instruction* instructions_begin();
const Instruction* instructions_end();

// The layout's list count: the first 'n' of a layout holding a list (V, T or P), else -1.
int list_count_position(const char* operands);

constexpr bool host_numbers_clear_of_opcodes() {
  const int numbers[] = {
#define KX_HOST_NUMBER(number, name, operands, export_name, flags, effect) number,
      KX_HOST_COMMANDS(KX_HOST_NUMBER)
#undef KX_HOST_NUMBER
  };
  for (int n : numbers)
    if (n >= KX_OPCODE_FIRST && n <= KX_OPCODE_LAST) return false;
  return true;
}
static_assert(host_numbers_clear_of_opcodes(), "host command numbers must lie outside 1003..1123");

}  // namespace kx::host
