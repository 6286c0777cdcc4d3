// The assembler: named variables, pooled constants, labels, variable lists and every instruction.
#include "assembler.h"
#include <cstring>
#include <map>
#include <sstream>
#include "exports.h"
#include "kx_vm.h"
#include "tokenizer.h"

namespace kx::host {
namespace {

using namespace kxasm;

// Whether the interpreter instruction writes its operand at layout position k. A pooled constant
// is shared by every use of its value, so it must never be one of these.
bool writes(const Instruction& ins, int k) {
  // Callers pass the negated answer to variable() as the permission to write a number in that
  // place.
  return !ins.host && ins.writes(k);  // host commands take results through their d operand
}

// How many operands the text of an instruction writes: "3", or "at least 2" when a list ends it.
std::string operand_count(const Instruction& ins) {
  const char* layout = ins.operands;
  const int count_at = list_count_position(layout);
  // The loop counts what the author has to write, which differs from the layout. For a layout of
  // d, n, V the n is filled in from the list and the closing V may take any number of items, so
  // the answer is "at least 1 operand". A list that does not end the layout must stand in brackets
  // and counts as one.
  int fixed = 0;
  bool open_list = false;
  for (int k = 0; layout[k]; ++k) {
    const char c = layout[k];
    if (c == 'n' && k == count_at) continue;  // implied by the list
    if ((c == 'V' || c == 'T' || c == 'P' || c == 'R') && !layout[k + 1]) open_list = true;
    else ++fixed;
  }
  const std::string n = std::to_string(fixed) + (fixed == 1 ? " operand" : " operands");
  return open_list ? "at least " + n : n;
}

// An operand as written: one token, a string, "$name", "_" or a bracketed group.
struct Operand {
  // Holds one token, or two for "$name": the $ and the name. It stays empty for a group, so
  // is_group has to be tested before tokens[0] is touched.
  std::vector<Token> tokens;
  std::vector<Operand> group;
  // Needed as a separate flag because "[]" is a valid group with no members, and an empty vector
  // could not tell it from a plain operand.
  bool is_group = false;
};

// A label is kept as a statement too, with the mnemonic ":name" and no operands. That keeps it in
// order among the instructions, so its position is known when its turn comes.
struct Statement {
  int line;
  std::string mnemonic;
  std::vector<Operand> operands;
};

// The two words by which code refers to a variable: the tag tells which table it lives in, the
// index its slot there.
struct Variable {
  int32_t tag, index;
};

// Works in two stages over one image. parse() reads every line, carries out declarations at once
// and stores instructions, so an instruction may use a variable declared further down. run() then
// emits the instructions, places the variable lists behind them and finally fills in the words
// that refer to labels and lists. The file name and the image are held by reference and must
// outlive the object; exports may be null.
struct Assembler {
  Assembler(const std::string& f, const Exports* e, ProgramImage& i) : file(f), exports(e), im(i) {}
  const std::string& file;
  const Exports* exports;
  ProgramImage& im;
  std::map<std::string, Variable> vars;
  std::map<std::string, int32_t> labels;
  // Constants already given a slot, keyed by their 32 bits and not by their text or numeric value,
  // so 0.0 and -0.0 get separate slots. Named variables are not entered here, which keeps a
  // constant from sharing a slot that the program can change.
  std::map<uint32_t, int32_t> int_pool, float_pool;
  std::map<std::string, int32_t> string_index;
  struct ListDecl { std::string name; std::vector<Operand> entries; int line; };
  std::vector<ListDecl> lists;
  // A word in the code that was emitted as 0 because its target was not known yet. The list flag
  // says whether the name is looked up among the lists or the labels.
  struct Fixup { int32_t word; std::string name; int line; bool list; };
  std::vector<Fixup> fixups;
  std::vector<Statement> statements;
  std::map<int32_t, int> line_at;  // the source line of each instruction, by its position
  // The source line that attempt() puts in front of a message. Each stage has to set it before it
  // starts work on an item.
  int line = 0;
  // Every fault found, "file:line: what", up to kMaxErrors; the rest of the line or statement
  // that failed is skipped and the assembly goes on, so one run shows them all.
  static constexpr size_t kMaxErrors = 20;
  std::vector<std::string> errors;
  // Not a Failure, so attempt() does not catch it and it travels straight up to assemble().
  struct TooMany {};

  // Runs one self-contained piece of work and turns its failure into an entry in errors. Whatever
  // the piece had already emitted stays in the image, which is harmless to the result because any
  // entry in errors makes assemble() return false.
  template <class F> void attempt(F&& f) {
    try {
      f();
    } catch (const Failure& e) {
      errors.push_back(file + ":" + std::to_string(line) + ": " + e.what);
      if (errors.size() >= kMaxErrors) throw TooMany{};
    }
  }

  // Equal texts share one entry, and a new text goes to the end, so an index once given stays
  // valid.
  int32_t add_string(const std::string& s) {
    auto it = string_index.find(s);
    if (it != string_index.end()) return it->second;
    const int32_t k = int32_t(im.strings.size());
    im.strings.push_back(s);
    string_index.emplace(s, k);
    return k;
  }

  void declare(const std::string& name, Variable v) {
    // A variable named like an instruction would make a line ambiguous to read, and "_" already
    // stands for no variable.
    if (find_mnemonic(name) || name == "_") fail("'" + name + "' is an instruction name or reserved");
    if (!vars.emplace(name, v).second) fail("variable '" + name + "' declared twice");
  }

  // "int a = 1, b, c = -2" and the float and str forms.
  void declaration(const std::string& kind, const std::vector<Token>& t, size_t i) {
    // Handles one name per round. After a value only the end of the line or a comma may follow,
    // and a comma demands another name, so "int a, b," fails.
    for (;;) {
      if (i >= t.size() || t[i].kind != Tok::Name) fail("expected a variable name after " + kind);
      const std::string name = t[i++].text;
      const bool has_value = i < t.size() && t[i].text == "=" && t[i].kind == Tok::Punct;
      if (has_value) ++i;
      if (kind == "str") {
        if (!has_value || i >= t.size() || t[i].kind != Tok::String) fail("str " + name + " needs = \"text\"");
        const int32_t index = int32_t(im.ints.size());
        im.ints.push_back(0);
        // A str variable is an int slot that starts at 0, with an entry tying the slot to its
        // text. That is why the name is declared as VT_INT and why "$name" later insists on an int
        // variable.
        im.string_variables.push_back({index, add_string(t[i++].text)});
        declare(name, {VT_INT, index});
      } else if (kind == "int") {
        int32_t v = 0;
        if (has_value) {
          if (i >= t.size() || t[i].kind != Tok::Number) fail("int " + name + " needs an integer value");
          v = parse_int(t[i++].text);
        }
        // The index is the size of the table before the push, so declaring has to come before
        // adding the value.
        declare(name, {VT_INT, int32_t(im.ints.size())});
        im.ints.push_back(v);
      } else {
        uint32_t bits = 0;
        if (has_value) {
          if (i < t.size() && t[i].text == "#") {  // raw bit pattern, for values text cannot spell
            if (++i >= t.size()) fail("# needs a bit pattern");
            bits = uint32_t(parse_int(t[i++].text));
          } else {
            if (i >= t.size() || t[i].kind != Tok::Number) fail("float " + name + " needs a number");
            bits = parse_float_bits(t[i++].text);
          }
        }
        declare(name, {VT_FLOAT, int32_t(im.floats.size())});
        im.floats.push_back(bits);
      }
      if (i == t.size()) return;
      if (t[i].text != ",") fail("expected ',' between declarations, found '" + t[i].text + "'");
      ++i;
    }
  }

  std::vector<Operand> operands(const std::vector<Token>& t, size_t& i, bool in_group) {
    std::vector<Operand> out;
    // Returns early for a line with no operands or for "[]". The closing bracket is left unread
    // for the caller, which checks that it is there.
    if (i == t.size() || (in_group && t[i].text == "]")) return out;
    for (;;) {
      Operand o;
      if (i >= t.size()) fail("missing operand");
      if (t[i].kind == Tok::Punct && t[i].text == "[") {
        ++i;
        o.is_group = true;
        // The call recurses with the same position i, so reading goes on right after the inner
        // group. Brackets inside brackets parse here and are refused later by the step that wants
        // a variable or a name.
        o.group = operands(t, i, true);
        if (i >= t.size() || t[i].text != "]") fail("missing ']'");
        ++i;
      } else if (t[i].kind == Tok::Punct && t[i].text == "$") {
        if (i + 1 >= t.size() || t[i + 1].kind != Tok::Name) fail("$ needs a variable name");
        o.tokens = {t[i], t[i + 1]};
        i += 2;
      } else if (t[i].kind == Tok::Punct) {
        fail("unexpected '" + t[i].text + "'");
      } else {
        o.tokens = {t[i++]};
      }
      out.push_back(std::move(o));
      // Ending is accepted only straight after an operand. After a comma the loop demands another,
      // so "a," fails as a missing operand and "[a,]" on the bracket.
      if (i == t.size() || (in_group && t[i].text == "]")) return out;
      if (t[i].text != ",") fail("expected ',' between operands, found '" + t[i].text + "'");
      ++i;
    }
  }

  void parse(const std::string& text) {
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
      // Counted before the line is parsed and outside attempt(), so a faulty line still counts and
      // later messages keep the right number.
      ++line;
      attempt([&] { parse_line(raw); });
    }
  }

  void parse_line(const std::string& raw) {
    {
      std::vector<Token> t = tokenize(raw);
      size_t i = 0;
      // Takes any number of labels in front of an instruction: "a: b: add x, x, 1" stores two
      // label statements and then the instruction, so both names end up at the same position.
      while (t.size() - i >= 2 && t[i].kind == Tok::Name && t[i + 1].text == ":" && t[i + 1].kind == Tok::Punct) {
        statements.push_back({line, ":" + t[i].text, {}});
        i += 2;
      }
      if (i == t.size()) return;
      if (t[i].kind != Tok::Name) fail("expected an instruction or declaration, found '" + t[i].text + "'");
      const std::string word = t[i].text;
      if (word == "int" || word == "float" || word == "str") {
        declaration(word, t, i + 1);
      } else if (word == "stack") {
        // The exact token count also refuses anything written after the number. If several stack
        // lines appear, the last one holds.
        if (t.size() != i + 2 || t[i + 1].kind != Tok::Number) fail("stack needs one number");
        const int32_t n = parse_int(t[i + 1].text);
        if (n < 0 || n > kMaxStack) fail("stack size outside 0.." + std::to_string(kMaxStack));
        im.stack_size = n;
      } else if (word == "text") {
        ++i;
        std::vector<Operand> ops = operands(t, i, false);
        for (const Operand& o : ops) {
          if (o.is_group || o.tokens[0].kind != Tok::String) fail("text takes strings");
          // Puts the text in the string table without giving it a variable. A text that is already
          // there adds no second entry.
          add_string(o.tokens[0].text);
        }
      } else if (word == "list") {
        if (t.size() - i < 4 || t[i + 1].kind != Tok::Name || t[i + 2].text != "=" || t[i + 3].text != "[")
          fail("list needs: list name = [variables]");
        const std::string name = t[i + 1].text;
        // Moves to the "[", so that operands() reads the whole list as a single group; the check
        // after it refuses anything behind the closing bracket.
        i += 3;
        std::vector<Operand> ops = operands(t, i, false);
        if (i != t.size() || ops.size() != 1 || !ops[0].is_group) fail("list needs: list name = [variables]");
        for (const ListDecl& l : lists)
          if (l.name == name) fail("list '" + l.name + "' declared twice");
        // The entries stay as written and are resolved in run(), so a list may name variables
        // declared below it.
        lists.push_back({name, ops[0].group, line});
      } else {
        Statement s{line, word, {}};
        ++i;
        s.operands = operands(t, i, false);
        statements.push_back(std::move(s));
      }
    }
  }

  Variable variable(const Operand& o, bool literal_ok, bool placeholder_ok) {
    if (o.is_group) fail("expected a variable, found a list");
    const Token& t = o.tokens[0];
    // Tested before the lookup so that "_" gets its own message where it is not allowed. declare()
    // keeps a variable from having this name.
    if (t.kind == Tok::Name && t.text == "_") {
      if (!placeholder_ok) fail("'_' (no variable) is not allowed here");
      return {VT_PLACEHOLDER, 0};
    }
    if (t.kind == Tok::Name) {
      auto it = vars.find(t.text);
      if (it == vars.end()) fail("unknown variable '" + t.text + "'");
      return it->second;
    }
    if (t.kind != Tok::Number) fail("expected a variable or number, found " + (t.kind == Tok::String ? "a string" : t.text));
    if (!literal_ok) fail("a constant cannot take a result: " + t.text);
    if (is_float_literal(t.text)) {
      const uint32_t bits = parse_float_bits(t.text);
      // The slot number is offered before the slot exists, and the value is pushed only if the key
      // was new. With three floats in the table a new 2.5 gets index 3, and a later 2.5 finds 3
      // again and adds nothing.
      auto [it, fresh] = float_pool.emplace(bits, int32_t(im.floats.size()));
      if (fresh) im.floats.push_back(bits);
      return {VT_FLOAT, it->second};
    }
    // As an unsigned word, the key is the same for every spelling that parse_int reads as the same
    // 32 bits.
    const uint32_t v = uint32_t(parse_int(t.text));
    auto [it, fresh] = int_pool.emplace(v, int32_t(im.ints.size()));
    if (fresh) im.ints.push_back(int32_t(v));
    return {VT_INT, it->second};
  }

  void emit_ref(Variable v) {
    // The tag comes first and the index second. instruction() relies on this when it looks at the
    // word after the instruction number to learn whether the destination is "_".
    im.code.push_back(v.tag);
    im.code.push_back(v.index);
  }

  std::string name_of(const Operand& o, const char* what) {
    if (o.is_group || o.tokens[0].kind != Tok::Name) fail(std::string("expected ") + what);
    return o.tokens[0].text;
  }

  // Resolves an export name to its decorated form and checks the argument count and result.
  std::string export_name(const std::string& name, size_t args, bool wants_result) {
    if (!exports) {
      // With no libraries loaded there is nothing to look up, so only a name already in decorated
      // form is taken, and it passes without a check of its arguments or result.
      if (name[0] != '_' || name.find('@') == std::string::npos)
        fail("cannot look up export '" + name + "' without the libraries; write it decorated (_" + name + "@N)");
      return name;
    }
    // An "@" in the name selects the lookup by decorated name. Either way the decorated form is
    // returned, so the image holds the same string for both spellings.
    const KxExport* e = name.find('@') != std::string::npos ? exports->find_decorated(name) : exports->find_plain(name);
    if (!e) fail("no library exports '" + name + "'");
    if (std::strlen(e->args) != args)
      fail(std::string(e->name) + " takes " + std::to_string(std::strlen(e->args)) + " arguments, found " + std::to_string(args));
    if (wants_result && e->result == 'v') fail(std::string(e->name) + " returns nothing; write _ for its result");
    return e->decorated;
  }

  void instruction(const Statement& s) {
    const Instruction* ins = find_mnemonic(s.mnemonic);
    if (!ins) fail("unknown instruction '" + s.mnemonic + "'");
    const char* layout = ins->operands;
    const int count_at = list_count_position(layout);
    // Remembered because the destination's tag is read back from start + 1 once all operands are
    // out.
    const size_t start = im.code.size();
    line_at[int32_t(start)] = s.line;
    im.code.push_back(ins->number);
    size_t next = 0;
    // The place of the count word while a list is still to be read, or -1 when the layout has
    // none. The word goes out as 0 and is filled in when the items are known.
    int32_t count_word = -1;
    size_t args = 0;
    const Operand* export_operand = nullptr;
    int32_t export_word = -1;
    // Hands out the next written operand. The layout drives the loop, so running short shows up
    // here and operands left over show up after it.
    auto take = [&]() -> const Operand& {
      if (next >= s.operands.size())
        fail(s.mnemonic + ": too few operands: it takes " + operand_count(*ins) + ", found " + std::to_string(s.operands.size()));
      return s.operands[next++];
    };
    for (int k = 0; layout[k]; ++k) {
      const char c = layout[k];
      if (c == 'n' && k == count_at) {
        count_word = int32_t(im.code.size());
        im.code.push_back(0);
        continue;
      }
      if (c == 'V' || c == 'T' || c == 'P' || c == 'R') {
        // A bracketed group, or everything left when the list ends the layout.
        std::vector<Operand> items;
        // Brackets are accepted for any list, while a bare list is possible only at the end of the
        // layout, since otherwise nothing would show where it stops.
        if (next < s.operands.size() && s.operands[next].is_group) {
          items = s.operands[next++].group;
        } else if (layout[k + 1] == 0) {
          items.assign(s.operands.begin() + long(next), s.operands.end());
          next = s.operands.size();
        } else {
          fail(s.mnemonic + ": write the list in [ ]");
        }
        for (const Operand& o : items) {
          if (c == 'T') {
            fixups.push_back({int32_t(im.code.size()), name_of(o, "a label"), s.line, false});
            im.code.push_back(0);
          } else if (c == 'P') {
            // Each print item takes two words, a tag and an index: a literal text, a string held
            // in a variable, or an ordinary variable or constant. For `print "n =", k` that makes
            // a KX_ITEM_TEXT pair followed by the pair for k.
            if (!o.is_group && o.tokens[0].kind == Tok::String) {
              im.code.push_back(KX_ITEM_TEXT);
              im.code.push_back(add_string(o.tokens[0].text));
            } else if (!o.is_group && o.tokens[0].text == "$") {
              // Strips the $ and looks the name up like any other operand, with neither a constant
              // nor "_" allowed.
              Operand named;
              named.tokens = {o.tokens[1]};
              const Variable v = variable(named, false, false);
              if (v.tag != VT_INT) fail("$" + o.tokens[1].text + ": a string lives in an int variable");
              im.code.push_back(KX_ITEM_STRING);
              im.code.push_back(v.index);
            } else {
              emit_ref(variable(o, true, false));
            }
          } else {
            emit_ref(variable(o, !writes(*ins, k), !ins->host));  // a host command reads every argument
          }
        }
        // Kept for the check of the export's argument count after the loop.
        args = items.size();
        if (count_word >= 0) im.code[count_word] = int32_t(items.size());
        continue;
      }
      const Operand& o = take();
      switch (c) {
        case 'v': emit_ref(variable(o, !writes(*ins, k), false)); break;
        case 'd': emit_ref(variable(o, false, true)); break;
        case 'x': {
          // Only the index is emitted, without a tag, so a float variable has to be refused here:
          // its index would be taken for an int slot.
          const Variable v = variable(o, !writes(*ins, k), false);
          if (v.tag != VT_INT) fail(s.mnemonic + " works on int variables only");
          im.code.push_back(v.index);
          break;
        }
        case 't':
          fixups.push_back({int32_t(im.code.size()), name_of(o, "a label"), s.line, false});
          im.code.push_back(0);
          break;
        case 'a':
          fixups.push_back({int32_t(im.code.size()), name_of(o, "a list name"), s.line, true});
          im.code.push_back(0);
          break;
        case 'e':
          // Resolving the name has to wait, because the number of arguments is known only after
          // the list that may follow has been read. The pointer stays valid, since it refers to an
          // operand of the statement itself.
          export_operand = &o;
          export_word = int32_t(im.code.size());
          im.code.push_back(0);
          break;
        default:  // an explicit count
          if (o.is_group || o.tokens[0].kind != Tok::Number) fail(s.mnemonic + ": expected a number");
          im.code.push_back(parse_int(o.tokens[0].text));
          break;
      }
    }
    if (next != s.operands.size())
      fail(s.mnemonic + ": too many operands: it takes " + operand_count(*ins) + ", found " + std::to_string(s.operands.size()));
    // A real destination (not _) wants a result; the destination is the first operand.
    const bool wants_result = layout[0] == 'd' && im.code[start + 1] != VT_PLACEHOLDER;
    if (export_operand)
      im.code[export_word] = add_string(export_name(name_of(*export_operand, "an export name"), args, wants_result));
    if (ins->host && *ins->export_name && exports) {
      size_t v_count = 0;
      for (const char* p = layout; *p; ++p) v_count += *p == 'v';
      // Called for its checks alone; the returned name is not needed. The v operands are the
      // export's arguments, and the d operand is its result.
      export_name(ins->export_name, v_count, wants_result);
    }
  }

  // Set after an instruction has assembled without error, and used to decide whether the program
  // needs a closing CMD_END.
  const Instruction* last_instruction = nullptr;  // the last one assembled

  void run(const std::string& text) {
    parse(text);
    for (const Statement& s : statements) {
      line = s.line;
      attempt([&] {
        if (s.mnemonic[0] == ':') {
          const std::string name = s.mnemonic.substr(1);
          if (vars.count(name)) fail("label '" + name + "' is also a variable");
          // A label takes the position of the next word to be emitted, which is where the
          // following instruction will start.
          if (!labels.emplace(name, int32_t(im.code.size())).second) fail("label '" + name + "' defined twice");
          return;
        }
        instruction(s);
        last_instruction = find_mnemonic(s.mnemonic);
      });
    }
    // Adds CMD_END when the program is empty, when its last instruction lets execution run on, or
    // when a label stands behind that instruction. In the last case a jump to the label would
    // otherwise land outside the instructions.
    if (im.code.empty() || !last_instruction || !last_instruction->ends() ||
        labels_at_end())
      im.code.push_back(CMD_END);
    // Taken after the closing CMD_END and before the lists, so it marks where instructions stop
    // and list data begins.
    im.instruction_words = int32_t(im.code.size());
    std::map<std::string, int32_t> list_at;
    for (const ListDecl& l : lists) {
      line = l.line;
      list_at[l.name] = int32_t(im.code.size());
      // A list is its entry count followed by two words per entry: [a, _, b] takes 1 + 3 * 2 = 7
      // words. "_" may stand in it, but a number may not.
      im.code.push_back(int32_t(l.entries.size()));
      attempt([&] {
        for (const Operand& o : l.entries) emit_ref(variable(o, false, true));
      });
    }
    // Has to come last: a jump may point forward to a later label, and the lists get their
    // positions only in the loop above.
    for (const Fixup& f : fixups) {
      line = f.line;
      attempt([&] {
        auto& table = f.list ? list_at : labels;
        auto it = table.find(f.name);
        if (it == table.end()) fail(std::string(f.list ? "unknown list '" : "unknown label '") + f.name + "'");
        im.code[f.word] = it->second;
      });
    }
  }

  // A label after the last instruction needs an instruction to stand on.
  bool labels_at_end() const {
    // Must be asked before CMD_END is added, while the code size is still the position just past
    // the last instruction.
    for (const auto& [name, at] : labels)
      if (at == int32_t(im.code.size())) return true;
    return false;
  }
};

}  // namespace

bool assemble(const std::string& file, const std::string& text, const Exports* exports, ProgramImage& out,
              std::string& error) {
  // The assembler writes straight into out, so it starts from an empty image. After a failure out
  // may hold part of a program, and only the return value tells the caller whether to use it.
  out = ProgramImage{};
  Assembler a(file, exports, out);
  try {
    a.run(text);
  } catch (const Assembler::TooMany&) {
    // Comes after the 20 recorded faults, so a stopped run reports 21 lines.
    a.errors.push_back(file + ": stopped after " + std::to_string(Assembler::kMaxErrors) + " errors");
  }
  if (!a.errors.empty()) {
    error.clear();
    for (const std::string& e : a.errors) error += (error.empty() ? "" : "\n") + e;
    return false;
  }
  ExportQuery q;
  if (exports) q = exports->query();
  std::string why;
  int32_t at = -1;
  // The finished image is checked as a whole, with the export query only if libraries were given.
  // On failure the position is turned back into a source line, which works when it is the start of
  // an instruction; any other position gives the general message.
  if (!verify_program(out, exports ? &q : nullptr, why, &at)) {
    const auto line = a.line_at.find(at);
    if (line != a.line_at.end()) error = file + ":" + std::to_string(line->second) + ": " + why;
    else error = file + ": the assembled program does not verify: " + why;
    return false;
  }
  return true;
}

}  // namespace kx::host
