// Korvex BASIC's code generator: names, constants and expressions. Expressions land in their
// destination when the types agree, comparisons feed the branch that tests them.
#include "codegen.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include "codegen_internal.h"
#include "exports.h"
#include "instruction_set.h"
#include "tokenizer.h"

namespace kx::basic {
namespace gen {

using host::kxasm::quote;

// Turns the checked tree into kxasm text. Generating an expression emits instructions and returns
// an operand that names where the value lies; the first use of a variable, temp or constant also
// adds its declaration. For that reason run generates the main program and the functions first,
// and only then joins declarations, start-up code, code and error stubs. The current scope in sc
// must be set before a temp or a user label is asked for. Types, variables and callees are taken
// from the tree as the checker left them.
std::string mangle(const std::string& name) {
  std::string out;
  for (char c : name)
    if (c != '#' && c != '$') out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const char* type_letter(Type t) { return t == Type::Float ? "f" : t == Type::Str ? "s" : ""; }

// Declarations collect apart from the code, so this may be called in the middle of an expression.
// Empty texts are listed in made_at_start, and run creates them ahead of the first statement.
void Generator::declare(Type t, const std::string& name, const std::string& value) {
  if (t == Type::Float) decls += "float " + name + (value.empty() ? "" : " = " + value) + "\n";
  else if (t == Type::Str && !value.empty()) decls += "str " + name + " = " + quote(value) + "\n";
  else if (t == Type::Str) {  // the loader makes no bank for empty text: made when the program starts
    decls += "int " + name + "\n";
    made_at_start.push_back(name);
  }
  else decls += "int " + name + (value.empty() ? "" : " = " + value) + "\n";
}

// The first call picks the name and declares the variable; later calls return the stored name.
// mangle drops the suffix, so the type letter in front keeps total and total# apart: g_total and
// fg_total. A string n$ local to function 2 becomes sl2_n. An array grid becomes ag_grid, with its
// last index in ng_grid.
std::string Generator::var_name(Variable& v) {
  if (!v.asm_name.empty()) return v.asm_name;
  const std::string where = v.owner ? "l" + std::to_string(v.owner->index) + "_" : "g_";
  v.asm_name = std::string(type_letter(v.type)) + where + mangle(v.name);
  if (v.array) {
    v.asm_name = "a" + v.asm_name;
    declare(Type::Int, v.asm_name);
    declare(Type::Int, "n" + v.asm_name.substr(1), "-1");  // the last index; -1 before DIM
  } else {
    // Strings live in banks made at load; a function's own strings are made at each call.
    declare(v.type, v.asm_name);
  }
  return v.asm_name;
}

// The function's index keeps equal labels in different functions apart: loop is u_loop in the main
// program and u3_loop in function 3.
std::string Generator::user_label(const std::string& name) {
  return "u" + (sc->fn ? std::to_string(sc->fn->index) : std::string()) + "_" + lower(name);
}

// Where a float argument or result travels: the stack would truncate it.
std::string Generator::float_slot(const Function& f, size_t k) {
  // In a recursive function the parameter variable may still hold the value of a call in progress,
  // so the argument gets a slot of its own, such as xf2_0. Otherwise it is written straight to the
  // parameter.
  if (!f.recursive) return var_name(*f.param_vars[k]);
  return "xf" + std::to_string(f.index) + "_" + std::to_string(k);
}

std::string Generator::result_slot(const Function& f) {
  return (f.type == Type::Float ? "rf" : "r") + std::to_string(f.index);
}

// Temps are pooled by type in each scope. used counts those handed out, and a new one is declared
// only when the list is exhausted, so lowering the count makes the same names come round again.
Opnd Generator::temp(Type t) {
  auto& list = sc->temps[t];
  size_t& n = sc->used[t];
  if (n == list.size()) {
    const std::string name = "t" + std::string(type_letter(t)) + sc->prefix + std::to_string(n);
    list.push_back(name);
    declare(t == Type::Str ? Type::Str : t, name);
    sc->owned.push_back({name, t});
    if (t == Type::Str && sc->fn && sc->fn->recursive) sc->strings.push_back(name);
  }
  return {list[n++], t};
}

// Unlike temp, this makes a new variable on every call, so its value is not overwritten by
// expressions that draw from the temp pool.
std::string Generator::loop_var(Type t) {
  const std::string name = "k" + std::string(type_letter(t)) + sc->prefix + std::to_string(sc->loop_vars.size());
  sc->loop_vars.push_back(name);
  declare(t, name);
  sc->owned.push_back({name, t});
  return name;
}

// Equal texts share one variable, and expr returns that variable itself as the operand. Code must
// therefore only read from it, since a write would change the text wherever it is used.
std::string Generator::text_constant(const std::string& s) {
  auto it = text_pool.find(s);
  if (it != text_pool.end()) return it->second;
  const std::string name = "q" + std::to_string(text_pool.size());
  declare(Type::Str, name, s);
  return text_pool[s] = name;
}

std::string Generator::float_text(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  char buf[40];
  // Nine significant digits are enough to bring back the same 32-bit float. A result without point
  // or exponent gets ".0", so 3 is written 3.0, while 1e+10 stays as it is. The bits must be
  // finite, which float_literal tests first.
  std::snprintf(buf, sizeof buf, "%.9g", double(f));
  std::string s = buf;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

Opnd Generator::float_literal(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  if (std::isfinite(f)) return {float_text(bits), Type::Float};
  // Text cannot spell infinities: a variable holding the bit pattern.
  const std::string name = "qf" + std::to_string(bits);
  // Declared once for each bit pattern; positive infinity, for example, becomes qf2139095040.
  if (float_pool.insert(bits).second) {
    decls += "float " + name + " = # " + std::to_string(bits) + "\n";
  }
  return {name, Type::Float};
}

std::string Generator::where(Pos p) {
  const std::string& path = sources.names[size_t(p.file)];
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is kept.
  return path.substr(path.rfind('/') + 1) + ":" + std::to_string(p.line) + ":" + std::to_string(p.col);
}

// `want`, when given, is a variable of the expression's type that may receive the value.
Opnd Generator::expr(const Expr& e, const Opnd* want) {
  switch (e.kind) {
    case Expr::Int: return {std::to_string(e.int_value), Type::Int};
    case Expr::Float: return float_literal(e.float_bits);
    case Expr::Text: return {text_constant(e.text), Type::Str};
    case Expr::Name: return {var_name(*e.var), e.type};
    case Expr::Unary: {
      const Opnd a = expr(*e.args[0]);
      const Opnd d = dest(e.type, want);
      if (e.text == "NOT") emit("not " + d.text + ", " + a.text);
      else emit("sub " + d.text + ", " + (e.type == Type::Float ? "0.0" : "0") + ", " + a.text);
      return d;
    }
    case Expr::Binary: return binary(e, want);
    case Expr::Call: return call(e, want);
  }
  return {};
}

Opnd Generator::binary(const Expr& e, const Opnd* want) {
  // Operands are evaluated without want, and the destination is chosen afterwards. In x = y - (z +
  // x), building a part in x would destroy a value that is still to be read.
  const Opnd a = expr(*e.args[0]), b = expr(*e.args[1]);
  const std::string& op = e.text;
  static const std::map<std::string, std::string> numeric = {
      {"+", "add"}, {"-", "sub"}, {"*", "mul"}, {"/", "div"}, {"=", "eq"}, {"<>", "ne"}, {"<", "lt"},
      {">", "gt"}, {"<=", "le"}, {">=", "ge"}, {"AND", "and"}, {"OR", "or"}, {"XOR", "xor"}};
  static const std::map<std::string, std::string> strings = {
      {"=", "VM_StrCmpEqual"}, {"<>", "VM_StrCmpNotEqual"}, {"<", "VM_StrCmpLow"},
      {">", "VM_StrCmpGrt"},   {"<=", "VM_StrCmpLowE"},     {">=", "VM_StrCmpGrtE"}};
  if (a.type == Type::Str) {
    const Opnd d = dest(e.type, want);
    if (op == "+") emit("invoke _, VM_AddStrings, " + d.text + ", " + a.text + ", " + b.text);
    else emit("invoke " + d.text + ", " + strings.at(op) + ", " + a.text + ", " + b.text);
    return d;
  }
  const Opnd d = dest(e.type, want);
  if (op == "MOD") {  // a - (a / b) * b, which keeps the sign of a
    // The quotient needs its own temp because d may be the same variable as a or b. For -7 MOD 3
    // the steps give -2, then -6, then -7 + 6 = -1.
    const Opnd q = temp(Type::Int);
    emit("div " + q.text + ", " + a.text + ", " + b.text);
    emit("mul " + q.text + ", " + q.text + ", " + b.text);
    emit("sub " + d.text + ", " + a.text + ", " + q.text);
    return d;
  }
  emit(numeric.at(op) + " " + d.text + ", " + a.text + ", " + b.text);
  return d;
}

// An array element's byte offset, after the bounds check that stops the program.
Opnd Generator::element(const Expr& e) {
  Opnd i = expr(*e.args[0]);
  if (i.type != Type::Int) {
    const Opnd t = temp(Type::Int);
    emit("move " + t.text + ", " + i.text);
    i = t;
  }
  // Both names come from one stem, ag_grid and ng_grid. The last index is -1 until DIM runs, so
  // even index 0 takes the error branch before then.
  const std::string bank = var_name(*e.var), last = "n" + bank.substr(1);
  const std::string err = label();
  emit("branch_lt " + i.text + ", 0, " + err);
  emit("branch_gt " + i.text + ", " + last + ", " + err);
  // The message goes to a stub behind all the code, so a valid index just falls through the two
  // branches. The stub finishes with end and never returns to the access.
  stubs.push_back(err + ":\n        print " + quote(where(e.pos) + ": run-time error: index ") + ", " + i.text + ", " +
                  quote(" is outside " + e.var->name + " (0 to ") + ", " + last + ", \")\"\n        end\n");
  const Opnd off = temp(Type::Int);
  emit("mul " + off.text + ", " + i.text + ", 4");
  return off;
}

// Arguments staged for an export: a string goes as its number, or as the address of its
// characters where the prototype takes a pointer.
std::string Generator::export_args(const Expr& e, const char* kinds) {
  std::string out;
  for (size_t k = 0; k < e.args.size(); ++k) {
    Opnd a = expr(*e.args[k]);
    // kinds is null for commands without an export, whose strings go as their numbers. Indexing it
    // by k relies on the checker having matched the argument count.
    if (a.type == Type::Str && kinds && kinds[k] == 'p') {
      const Opnd p = temp(Type::Int);
      emit("invoke " + p.text + ", VM_StrFirstChrPtr, " + a.text);
      a = p;
    }
    out += ", " + a.text;
  }
  return out;
}

Opnd Generator::call(const Expr& e, const Opnd* want, bool discard) {
  switch (e.callee) {
    case Callee::Array: {
      const Opnd off = element(e);
      const std::string bank = var_name(*e.var);
      if (e.type == Type::Float) {
        const Opnd d = dest(Type::Float, want);
        emit("invoke " + d.text + ", VM_PeekFloat, " + bank + ", " + off.text);
        return d;
      }
      // A string element is read in place: its bank number.
      const Opnd d = e.type == Type::Int ? dest(Type::Int, want) : temp(Type::Int);
      emit("invoke " + d.text + ", VM_PeekInt, " + bank + ", " + off.text);
      // The temp is an integer but is tagged as a string. Placing it in want would replace the
      // target's own bank number, so store copies the characters instead.
      return {d.text, e.type};
    }
    case Callee::Builtin: {
      const Opnd a = expr(*e.args[0]);
      switch (e.builtin) {
        case Builtin::Int:
        case Builtin::Float: {
          // INT of an integer and FLOAT of a float need no code; otherwise move does the
          // conversion.
          if (a.type == e.type) return a;
          const Opnd d = dest(e.type, want);
          emit("move " + d.text + ", " + a.text);
          return d;
        }
        case Builtin::Len: {
          const Opnd d = dest(Type::Int, want);
          emit("invoke " + d.text + ", VM_StrLen, " + a.text);
          return d;
        }
        case Builtin::Str: {
          const Opnd d = dest(Type::Str, want);
          emit(std::string("invoke _, ") + (a.type == Type::Float ? "VM_StrStringF, " : "VM_StrStringL, ") + d.text + ", " + a.text);
          return d;
        }
      }
      return {};
    }
    case Callee::Export: {
      const std::string args = export_args(e, e.row->args);
      const Type t = e.type;
      const Opnd d = discard || t == Type::None ? Opnd{"_", Type::None} : dest(t, want);
      emit("invoke " + d.text + ", " + e.row->name + args);
      return d;
    }
    case Callee::Command: {
      const std::string args = export_args(e, e.row ? e.row->args : nullptr);
      const bool result = e.command->operands[0] == 'd';
      Opnd d{"_", Type::None};
      if (result && !discard) d = dest(e.type, want);
      std::string line = e.command->mnemonic;
      // export_args puts ", " before every argument. That fits after a destination, which is
      // written as "_" when the result is discarded; without a destination the first two
      // characters are cut off.
      if (result) line += " " + d.text + args;
      else if (!args.empty()) line += " " + args.substr(2);
      emit(line);
      return d;
    }
    case Callee::Function: return function_call(e, want, discard);
    default: return {};
  }
}

// Stores `value` into the variable `to` of type `t`, converting numbers as a move does.
void Generator::store(const Opnd& to, const Expr& value) {
  // For x = y + 1 the add writes straight into x and the returned operand equals to, so nothing
  // more is emitted. For x = y the operand is y and a move follows. Strings are copied by content,
  // as a move would leave two variables on one bank.
  const bool same = to.type == value.type;  // then the value can be built in place
  const Opnd v = expr(value, same ? &to : nullptr);
  if (v == to) return;
  if (to.type == Type::Str) emit("invoke _, VM_CopyStrToStr, " + to.text + ", " + v.text);
  else emit("move " + to.text + ", " + v.text);
}

// Jumps to `no` when the condition is false.
void Generator::branch_unless(const Expr& c, const std::string& no) {
  // For integers, a <= b is false exactly when a > b, so one opposite branch replaces a comparison
  // and a test. Other conditions are computed first and tested for zero.
  if (c.kind == Expr::Binary && (c.text == "<=" || c.text == ">=") && c.args[0]->type == Type::Int &&
      c.args[1]->type == Type::Int) {
    const Opnd a = expr(*c.args[0]), b = expr(*c.args[1]);
    emit((c.text == "<=" ? "branch_gt " : "branch_lt ") + a.text + ", " + b.text + ", " + no);
    return;
  }
  const Opnd v = expr(c);
  emit((v.type == Type::Float ? "ifzero " : "ifnot ") + v.text + ", " + no);
}

std::string Generator::run() {
  Scope main;
  sc = &main;
  block(program.main);
  // Stops the main program from running on into the functions placed behind it.
  emit("end");
  sc = nullptr;
  for (const auto& f : program.functions) function(*f);
  std::string start;
  // Built only after all functions are generated, since they too can add strings or set
  // float_save. It is placed before the code so that the banks exist when the first statement
  // runs.
  for (const std::string& name : made_at_start) start += "        invoke " + name + ", VM_NewKXStr, 0\n";
  if (float_save) start += "        invoke fsave, VM_Alloc, " + std::to_string(kFloatSaveBytes) + "\n";
  std::string out = "; compiled by kxbasic\nstack 65536\n" + decls + start + code;
  for (const std::string& s : stubs) out += s;
  return out;
}

}  // namespace gen

// Expects a tree that check has passed without errors: variables, rows and operator names are used
// here without being tested again.
std::string generate(const Program& program, Symbols& symbols, const Sources& sources) {
  gen::Generator g(program, symbols, sources);
  return g.run();
}

}  // namespace kx::basic
