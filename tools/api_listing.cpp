// The API listing, written from the instruction table, the libraries' own catalogues and the
// public headers' parameter names and comments.
#include "api_listing.h"
#include <cstring>
#include "exports.h"
#include "header_docs.h"
#include "instruction_set.h"
#include "key_codes.h"
#include "kx_qrix.h"

namespace kx::host {
namespace {

// Makes text fit for a Markdown table cell. A bare bar would end the cell, so "a|b" becomes
// "a\|b". Other characters pass unchanged, including a line break, which would split the row, so
// the text has to be a single line.
std::string cell(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

// Letters other than i, f and p fall to "none", which is how the result letter v, for an export
// that returns nothing, is printed.
const char* kind(char k) {
  switch (k) {
    case 'i': return "int";
    case 'f': return "float";
    case 'p': return "pointer";
    default: return "none";
  }
}

// Null means the headers hold no entry for the name, and callers must test for it. Otherwise the
// pointer refers to the entry inside the collection that export_docs() hands out, not to a copy.
const ExportDoc* doc_of(const char* name) {
  const auto& docs = export_docs();
  const auto it = docs.find(name);
  return it == docs.end() ? nullptr : &it->second;
}

// "int x1, int y1": each argument's kind and, from the header, its name.
std::string parameters(const KxExport& e) {
  const ExportDoc* doc = doc_of(e.name);
  std::string out;
  // The argument string has one letter per argument and ends at its zero. Names are matched to it
  // by position, and a missing or empty name leaves the kind alone: letters "ii" with the single
  // name x1 give "int x1, int".
  for (size_t k = 0; e.args[k]; ++k) {
    out += std::string(k ? ", " : "") + kind(e.args[k]);
    if (doc && k < doc->names.size() && !doc->names[k].empty()) out += " " + doc->names[k];
  }
  return out.empty() ? "none" : out;
}

// A host command as written: "box x1, y1, x2, y2, colour, mode", with its meaning.
void command_syntax(const Instruction& i, std::string& syntax, std::string& meaning) {
  syntax = i.mnemonic;
  meaning = i.effect;
  // A command backed by an export takes its operand names and extra explanation from the header
  // entry. The others carry their operand names in the effect text, which is split further down.
  if (*i.export_name) {
    const ExportDoc* doc = doc_of(i.export_name);
    // The header names arguments only, so a leading result operand is written as D in front of
    // them.
    std::string names = i.operands[0] == 'd' ? "D" : "";
    // Without a header entry the loop does not run, and the syntax is then the mnemonic, followed
    // by D if there is a result.
    for (size_t k = 0; doc && k < doc->names.size(); ++k) names += (names.empty() ? "" : ", ") + doc->names[k];
    if (!names.empty()) syntax += " " + names;
    if (doc && !doc->comment.empty()) meaning += ". " + std::string(i.export_name) + ": " + doc->comment;
    return;
  }
  // For a command without an export the effect may read "x, y: what it does". The part before the
  // first ": " joins the syntax, and the meaning starts two characters later, past the colon and
  // the space. If there is no such mark or there are no operands, the whole text stays the
  // meaning.
  const char* colon = std::strstr(i.effect, ": ");
  if (*i.operands && colon) {
    syntax += " " + std::string(i.effect, colon);
    meaning = colon + 2;
  }
}

void opcodes(std::string& out) {
  out += "| opcode | number | operands | counted | effect |\n|---|---|---|---|---|\n";
  for (const Instruction* i = instructions_begin(); i != instructions_end(); ++i) {
    // Host commands are left to host_commands(), which skips on the opposite test, so each
    // instruction is listed in exactly one of the two tables.
    if (i->host) continue;
    const std::string operands = *i->operands ? std::string("`") + i->operands + "`" : "-";
    out += "| `" + i->mnemonic + "` | " + std::to_string(i->number) + " | " + operands + " | ";
    out += std::string(i->counted ? "yes" : "no") + " | " + cell(i->effect) + " |\n";
  }
}

void host_commands(std::string& out) {
  out += "| command | number | operands | export | what it does |\n|---|---|---|---|---|\n";
  for (const Instruction* i = instructions_begin(); i != instructions_end(); ++i) {
    if (!i->host) continue;
    std::string syntax, meaning;
    // The syntax and the meaning are worked out together because the effect text can supply both.
    command_syntax(*i, syntax, meaning);
    out += "| `" + syntax + "` | " + std::to_string(i->number) + " | " +
           (*i->operands ? std::string("`") + i->operands + "`" : std::string("-")) + " | " +
           (*i->export_name ? std::string("`") + i->export_name + "`" : std::string("-")) + " | " + cell(meaning) +
           " |\n";
  }
}

void draw_modes(std::string& out) {
  // The values come from the DM_ constants, so the printed numbers follow the headers, while the
  // descriptions are plain text and have to be kept in step by hand.
  struct Mode {
    int value;
    const char* what;
  };
  const Mode modes[] = {
      {DM_SOLID, "solid: the colour replaces the pixel (so does 1, and 0 where a command says solid)"},
      {DM_INKALPHA, "ink alpha: pixel + (colour - pixel) * alpha / 256 per channel, alpha from QRIX_SetInkAlpha"},
      {DM_HALF, "half: the average of the colour and the pixel"},
      {DM_ADD, "add, saturating per channel"},
      {DM_SUB, "subtract the colour from the pixel, saturating at 0"},
      {DM_AND, "bitwise and"},
      {DM_OR, "bitwise or"},
      {DM_XOR, "bitwise xor"},
      {DM_MUL, "multiply per channel: pixel * colour / 2^bits (full intensity darkens a little)"},
      {DM_REVSUB, "subtract the pixel from the colour, saturating at 0"},
  };
  out += "Commands take one draw mode at a time; other values draw nothing.\n\n"
         "| mode | value | effect |\n|---|---|---|\n";
  // This array is matched to modes by position. A mode added, removed or moved in one needs the
  // same change in the other; the loop below runs to the length of modes and would read past the
  // end of a shorter names.
  static const char* const names[] = {"DM_SOLID", "DM_INKALPHA", "DM_HALF", "DM_ADD", "DM_SUB",
                                      "DM_AND", "DM_OR", "DM_XOR", "DM_MUL", "DM_REVSUB"};
  for (size_t k = 0; k < sizeof modes / sizeof modes[0]; ++k)
    out += std::string("| `") + names[k] + "` | " + std::to_string(modes[k].value) + " | " + modes[k].what + " |\n";
  // The sums in this table split as the text says: 34 = 2 + 32, so its low four bits ask for a
  // fill and 34 AND 0xFFF0 leaves mode 32. In the same way 66 is 2 + 64 and 1026 is 2 + 1024.
  out += "\nFlags of `box`, `circle` and `ellipse`: the low four bits say what to draw, the rest\n"
         "(flags AND 0xFFF0) is the draw mode, solid when 0.\n\n"
         "| command | flags | draws |\n|---|---|---|\n"
         "| `box` | 0 | nothing |\n"
         "| `box` | 1 | the outline, solid |\n"
         "| `box` | 2 | filled, solid (on the screen: a hardware fill, which leaves the surface unlocked) |\n"
         "| `box` | 2 + mode (34, 66, 1026, ...) | filled in that mode |\n"
         "| `box` | 1 + mode | the outline in that mode |\n"
         "| `circle`, `ellipse` | 0 | filled, solid |\n"
         "| `circle`, `ellipse` | 1 | the outline |\n"
         "| `circle`, `ellipse` | mode (32, 64, ...) | filled in that mode |\n";
}

// This section is fixed text and takes nothing from the instruction table, so a change in how
// `next` or `for_test` behaves has to be written in here as well. The 55 in the example is 1 + 2 +
// ... + 10.
void loops(std::string& out) {
  out += "`next K, L, t` adds 1 to K and jumps back to t while the new value is not beyond L; when it\n"
         "would be, K keeps its value and the program goes on after the `next`. A loop from 1 to 10\n"
         "therefore runs its body 10 times and leaves K at 10, not 11:\n\n"
         "    int k, sum\n"
         "            move k, 1\n"
         "    body:   add sum, sum, k        ; runs for k = 1, 2, ... 10\n"
         "            next k, 10, body       ; k stays 10 after the last pass\n"
         "            print k, sum           ; prints 10 55\n\n"
         "A float counter jumps to the word after t (t + 1). `for_test K, L, S, t` is the test at the\n"
         "top of a loop with a step: it jumps to t (out of the loop) once K is past L in the\n"
         "direction of S (above L for S >= 0, below it for S < 0).\n";
}

void keys(std::string& out) {
  out += "`keydown` takes a DirectInput key code; `lastkey` gives one. The host fills the key-state\n"
         "table (`KX_KeyStateTable`) from the window's keyboard; headless, every key is up.\n\n"
         "| key | code | key | code | key | code | key | code |\n|---|---|---|---|---|---|---|---|\n";
  // Counts the key and code pairs already in the current row. A row holds four pairs, matching the
  // eight columns of the heading.
  int column = 0;
  for (const KeyCode* k = key_codes_begin(); k != key_codes_end(); ++k) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", k->code);
    // A pair writes the bar in front of each of its two cells but none after the last, so the
    // row's closing bar is added once, when the row is full or has been padded.
    out += std::string("| ") + k->name + " | " + code + " ";
    // Both the closing bar and the reset belong to the if, joined by the comma.
    if (++column == 4) out += "|\n", column = 0;
  }
  // A row left incomplete is filled with empty pairs: after 1 pair, three more. When the number of
  // keys divides by four, column is 0 here and nothing is added.
  if (column) {
    for (; column < 4; ++column) out += "|  |  ";
    out += "|\n";
  }
}

void catalogue(std::string& out, const Library& lib) {
  out += "| export | decorated | parameters | result | what it does |\n|---|---|---|---|---|\n";
  // Rows keep the order of the catalogue, and their number is the count that the section heading
  // gives.
  for (int k = 0; k < lib.catalogue->count; ++k) {
    const KxExport& e = lib.catalogue->entries[k];
    const ExportDoc* doc = doc_of(e.name);
    // An export without a header entry, or with an empty comment, still gets its row, with "-" as
    // the description.
    out += std::string("| `") + e.name + "` | `" + e.decorated + "` | " + parameters(e) + " | " + kind(e.result) +
           " | " + cell(doc && !doc->comment.empty() ? doc->comment : "-") + " |\n";
  }
}

}  // namespace

// Builds the whole document in one string to which the section functions append in turn. Each
// heading brings its own blank line before and after, so a section has to end with a line break
// and add no blank line of its own.
std::string api_listing(const Exports& exports) {
  std::string out =
      "# Korvex API\n\n"
      "Generated by `kxasm --api` from the instruction table, the libraries' export catalogues\n"
      "and the comments and parameter names of `include/kx_vm.h` and `include/kx_qrix.h`; do not\n"
      "edit by hand.\n\n"
      "Operand letters, one per operand in word order: `v` variable, `d` result variable (`_` drops\n"
      "it), `x` int variable, `t` label, `a` variable list, `e` export name, `n` count (implied by\n"
      "the list it sizes), `V` variables, `T` labels, `P` print items, `R` variables to the end.\n"
      "Every argument and result is one 32-bit word; `invoke` converts each variable to the kind\n"
      "the export takes and stores the result by the kind it returns. A `pointer` parameter takes\n"
      "an address (for text: `VM_StrFirstChrPtr` of a string), never a string's number. File\n"
      "services take a position `pos`: -1 reads or writes at the current position, a position\n"
      "from 0 reads or writes there and leaves the current position where it was.\n\n";
  out += "## Interpreter opcodes\n\n";
  opcodes(out);
  out += "\n## Loops\n\n";
  loops(out);
  out += "\n## Host commands\n\n";
  host_commands(out);
  out += "\n## Draw modes and drawing flags\n\n";
  draw_modes(out);
  out += "\n## Key codes\n\n";
  keys(out);
  for (const Library* lib : {&exports.vm, &exports.qrix}) {
    std::string name = lib->file;
    // Drops the extension from the last dot on. A name without a dot stays whole, because rfind
    // then gives npos and substr takes everything.
    name = name.substr(0, name.rfind('.'));
    out += "\n## " + name + " exports (" + std::to_string(lib->catalogue->count) + ")\n\n";
    catalogue(out, *lib);
  }
  return out;
}

}  // namespace kx::host
