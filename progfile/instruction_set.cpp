// The combined table of opcodes and host commands, built from the two X-macro lists.
#include "instruction_set.h"
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace kx::host {
namespace {

// Expands the opcode and host command lists into one table of rows and finds rows by number or by
// mnemonic. The table is built on first use and not changed afterwards, so the pointers handed out
// and the string views used as hash keys stay valid. Opcodes stand before host commands, which
// decides the row returned if two share a mnemonic.
std::string mnemonic_of(const char* name) {
  std::string_view s(name);
  // OP_ADD becomes "add"; a name without the prefix, such as BOX, is only lowered to "box".
  if (s.substr(0, 3) == "OP_") s.remove_prefix(3);
  std::string out;
  for (char c : s) out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const std::vector<Instruction>& table() {
  static const std::vector<Instruction> rows = [] {
    std::vector<Instruction> v;
#define KX_ROW_OP(number, name, operands, counted, flags, effect) \
  v.push_back({number, #name, operands, counted, "", false, mnemonic_of(#name), effect, flags});
    KX_OPCODES(KX_ROW_OP)
#undef KX_ROW_OP
#define KX_ROW_HOST(number, name, operands, export_name, flags, effect) \
  v.push_back({number, #name, operands, 0, export_name, true, mnemonic_of(#name), effect, flags});
    KX_HOST_COMMANDS(KX_ROW_HOST)
#undef KX_ROW_HOST
    return v;
  }();
  return rows;
}

}  // namespace

const Instruction* find_instruction(int32_t number) {
  for (const Instruction& i : table())
    if (i.number == number) return &i;
  return nullptr;
}

// The assembler looks up every statement's mnemonic: by hash, not by walking the table.
const Instruction* find_mnemonic(std::string_view mnemonic) {
  static const std::unordered_map<std::string_view, const Instruction*> by_mnemonic = [] {
    std::unordered_map<std::string_view, const Instruction*> m;
    for (const Instruction& i : table()) m.emplace(i.mnemonic, &i);
    return m;
  }();
  const auto it = by_mnemonic.find(mnemonic);
  return it == by_mnemonic.end() ? nullptr : it->second;
}

const Instruction* instructions_begin() { return table().data(); }
const Instruction* instructions_end() { return table().data() + table().size(); }

int list_count_position(const char* operands) {
  // Without a list letter an 'n' sizes nothing, so the answer is -1 even if one is present; for
  // "tnV" it is 1.
  if (!std::strpbrk(operands, "VTP")) return -1;
  const char* n = std::strchr(operands, 'n');
  return n ? int(n - operands) : -1;
}

}  // namespace kx::host
