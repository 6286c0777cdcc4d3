// The disassembler: a verified image back to text that assembles to the same words.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include "assembler.h"
#include "tokenizer.h"
#include "kx_vm.h"

namespace kx::host {
namespace {

using kxasm::quote;


// Writes an image as source text, declarations first and code after them. The stack size, texts,
// variables and lists come straight from the image's tables. Instructions are decoded in one pass
// that also gathers jump targets and printed in a second, because a label has to stand before its
// instruction even when the jump to it comes later. Names are made from indices and word positions
// (i3, f0, D40, L12), so declarations and operands agree without a symbol table. The image must
// already be verified: string and variable indices are used here without a range check.
std::string ref(int32_t tag, int32_t index) {
  if (tag == VT_INT) return "i" + std::to_string(index);
  if (tag == VT_FLOAT) return "f" + std::to_string(index);
  return "_";
}

// Nine significant digits are enough to read a 32-bit float back to the same bits. Infinities and
// NaNs have no decimal form, so their bits are written instead: infinity becomes "# 0x7f800000".
std::string float_text(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  char buf[40];
  if (!std::isfinite(f)) std::snprintf(buf, sizeof buf, "# 0x%08x", bits);
  else std::snprintf(buf, sizeof buf, "%.9g", double(f));
  return buf;
}

}  // namespace

std::string disassemble(const ProgramImage& im) {
  std::string out = "stack " + std::to_string(im.stack_size) + "\n";
  for (const std::string& s : im.strings) out += "text " + quote(s) + "\n";
  // -1 marks a plain integer; a variable bound to a string is declared with its text instead of
  // its stored number.
  std::vector<int32_t> str_of(im.ints.size(), -1);
  for (const StringVariable& sv : im.string_variables) str_of[sv.variable] = sv.string;
  for (size_t i = 0; i < im.ints.size(); ++i) {
    if (str_of[i] >= 0) out += "str i" + std::to_string(i) + " = " + quote(im.strings[str_of[i]]) + "\n";
    else out += "int i" + std::to_string(i) + " = " + std::to_string(im.ints[i]) + "\n";
  }
  for (size_t i = 0; i < im.floats.size(); ++i) out += "float f" + std::to_string(i) + " = " + float_text(im.floats[i]) + "\n";
  // Lists lie behind the instructions, each a count n and then n tag/index pairs. With n = 3 a
  // list at word 40 takes 7 words, so the next starts at 47.
  for (int32_t at = im.instruction_words; at < int32_t(im.code.size());) {
    const int32_t n = im.code[at];
    out += "list D" + std::to_string(at) + " = [";
    for (int32_t k = 0; k < n; ++k)
      out += (k ? ", " : "") + ref(im.code[at + 1 + 2 * k], im.code[at + 2 + 2 * k]);
    out += "]\n";
    at += 1 + 2 * n;
  }

  std::vector<Decoded> all;
  std::set<int32_t> targets;
  Decoded d;
  std::string error;
  for (int32_t pos = 0; pos < im.instruction_words; pos += d.length) {
    // A decoding error discards the text built so far and returns just a comment line.
    if (!decode_instruction(im.code.data(), im.instruction_words, pos, d, error)) return "; " + error + "\n";
    for (const Operand& o : d.operands)
      if (o.letter == 't' || o.letter == 'T') targets.insert(o.value);
    all.push_back(d);
  }
  for (const Decoded& i : all) {
    if (targets.count(i.position)) out += "L" + std::to_string(i.position) + ":\n";
    out += "    " + i.instruction->mnemonic;
    const char* layout = i.instruction->operands;
    const int count_at = list_count_position(layout);
    std::vector<std::string> parts;
    size_t k = 0;
    for (int l = 0; layout[l]; ++l) {
      const char c = layout[l];
      if (c == 'V' || c == 'T' || c == 'P' || c == 'R') {
        std::string items;
        // One layout letter takes the whole run of operands carrying it. An empty run still prints
        // [] except for 'R', which adds nothing.
        for (; k < i.operands.size() && i.operands[k].letter == c; ++k) {
          const Operand& o = i.operands[k];
          if (!items.empty()) items += ", ";
          if (c == 'T') items += "L" + std::to_string(o.value);
          else if (c == 'P' && o.tag == KX_ITEM_TEXT) items += quote(im.strings[o.value]);
          else if (c == 'P' && o.tag == KX_ITEM_STRING) items += "$i" + std::to_string(o.value);
          else items += ref(o.tag, o.value);
        }
        if (c != 'R') parts.push_back("[" + items + "]");
        else if (!items.empty()) parts.push_back(items);
        continue;
      }
      const Operand& o = i.operands[k++];
      // The bracketed items already show the count. k has moved past it, so the later operands
      // stay matched to their letters.
      if (c == 'n' && l == count_at) continue;
      switch (c) {
        case 'v': case 'd': parts.push_back(ref(o.tag, o.value)); break;
        case 'x': parts.push_back("i" + std::to_string(o.value)); break;
        case 't': parts.push_back("L" + std::to_string(o.value)); break;
        case 'a': parts.push_back("D" + std::to_string(o.value)); break;
        case 'e': parts.push_back(im.strings[o.value]); break;
        default: parts.push_back(std::to_string(o.value)); break;
      }
    }
    for (size_t p = 0; p < parts.size(); ++p) out += (p ? ", " : " ") + parts[p];
    out += "\n";
  }
  return out;
}

}  // namespace kx::host
