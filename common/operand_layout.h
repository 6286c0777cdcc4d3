// Facts that follow from an instruction's operand layout letters (kx_opcodes.h, commands.def),
// for the interpreter, the verifier and the host alike.
#pragma once

namespace kx {

// Words taken by the fixed part of an operand layout: two for a reference (v, d), one for a
// target, count, index, list address or export name (t, n, x, a, e). The lists (upper-case
// letters) sized at run time are not included.
constexpr int fixed_operand_words(const char* layout) {
  int words = 0;
  for (; *layout; ++layout) {
    switch (*layout) {
      case 'v': case 'd': words += 2; break;
      case 't': case 'n': case 'x': case 'a': case 'e': words += 1; break;
      default: break;  // V, T, P, R: lists
    }
  }
  return words;
}

}  // namespace kx
