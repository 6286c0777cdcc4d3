// Korvex BASIC's code generator. Expressions land in their destination when the types agree,
// comparisons feed the branch that tests them, counted loops end in the loop instruction, and a
// function saves its variables on the stack only when it can be re-entered (it is recursive).
#include "codegen.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include "exports.h"
#include "instruction_set.h"
#include "tokenizer.h"

namespace kx::basic {
namespace {

struct Opnd {
  std::string text;  // a variable's assembly name or a literal
  Type type = Type::Int;
  bool operator==(const Opnd& o) const { return text == o.text; }
};

using host::kxasm::quote;

std::string mangle(const std::string& name) {
  std::string out;
  for (char c : name)
    if (c != '#' && c != '$') out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const char* type_letter(Type t) { return t == Type::Float ? "f" : t == Type::Str ? "s" : ""; }

// The variables one scope (the main program or a function) owns beyond its named ones.
struct Scope {
  Function* fn = nullptr;
  std::string prefix;                          // "" for the main program, "3_" for function 3
  std::map<Type, std::vector<std::string>> temps;
  std::map<Type, size_t> used;                 // temps in use by the current statement
  std::vector<std::string> loop_vars;          // limits, steps and next values of counted loops
  std::vector<std::pair<std::string, Type>> owned;  // every variable to save, in order
  std::vector<std::string> strings;            // string variables made per call
  struct Loop { std::string exit, word; };
  std::vector<Loop> loops;
  std::string exit_label;                      // a function's common exit
};

struct Generator {
  Generator(const Program& p, Symbols& s, const Sources& src) : program(p), sym(s), sources(src) {}
  const Program& program;
  Symbols& sym;
  const Sources& sources;
  std::string code;   // instructions of the scope being generated
  std::string decls;  // int/float/str declarations and lists
  std::vector<std::string> stubs;  // run-time error stubs, after everything else
  std::vector<std::string> made_at_start;  // string variables given a bank before the first statement
  bool float_save = false;                 // some re-entered function saves floats
  std::map<std::string, std::string> text_pool;
  std::set<uint32_t> float_pool;  // bit patterns text cannot spell
  int labels = 0;
  Scope* sc = nullptr;

  std::string label() { return "L" + std::to_string(++labels); }
  void emit(const std::string& line) { code += "        " + line + "\n"; }
  void place(const std::string& l) { code += l + ":\n"; }

  void declare(Type t, const std::string& name, const std::string& value = "") {
    if (t == Type::Float) decls += "float " + name + (value.empty() ? "" : " = " + value) + "\n";
    else if (t == Type::Str && !value.empty()) decls += "str " + name + " = " + quote(value) + "\n";
    else if (t == Type::Str) {  // the loader makes no bank for empty text: made when the program starts
      decls += "int " + name + "\n";
      made_at_start.push_back(name);
    }
    else decls += "int " + name + (value.empty() ? "" : " = " + value) + "\n";
  }

  // ---- names ----------------------------------------------------------------------------------
  std::string var_name(Variable& v) {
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
  std::string fn_label(const Function& f) { return "fn" + std::string(type_letter(f.type)) + "_" + mangle(f.name); }
  std::string user_label(const std::string& name) {
    return "u" + (sc->fn ? std::to_string(sc->fn->index) : std::string()) + "_" + lower(name);
  }
  // Where a float argument or result travels: the stack would truncate it.
  std::string float_slot(const Function& f, size_t k) {
    if (!f.recursive) return var_name(*f.param_vars[k]);
    return "xf" + std::to_string(f.index) + "_" + std::to_string(k);
  }
  std::string result_slot(const Function& f) {
    return (f.type == Type::Float ? "rf" : "r") + std::to_string(f.index);
  }

  Opnd temp(Type t) {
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
  std::string loop_var(Type t) {
    const std::string name = "k" + std::string(type_letter(t)) + sc->prefix + std::to_string(sc->loop_vars.size());
    sc->loop_vars.push_back(name);
    declare(t, name);
    sc->owned.push_back({name, t});
    return name;
  }
  std::string text_constant(const std::string& s) {
    auto it = text_pool.find(s);
    if (it != text_pool.end()) return it->second;
    const std::string name = "q" + std::to_string(text_pool.size());
    declare(Type::Str, name, s);
    return text_pool[s] = name;
  }
  static std::string float_text(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", double(f));
    std::string s = buf;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
  }
  Opnd float_literal(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    if (std::isfinite(f)) return {float_text(bits), Type::Float};
    // Text cannot spell infinities: a variable holding the bit pattern.
    const std::string name = "qf" + std::to_string(bits);
    if (float_pool.insert(bits).second) {
      decls += "float " + name + " = # " + std::to_string(bits) + "\n";
    }
    return {name, Type::Float};
  }

  std::string where(Pos p) {
    const std::string& path = sources.names[size_t(p.file)];
    return path.substr(path.rfind('/') + 1) + ":" + std::to_string(p.line) + ":" + std::to_string(p.col);
  }

  // ---- expressions ----------------------------------------------------------------------------
  // `want`, when given, is a variable of the expression's type that may receive the value.
  Opnd expr(const Expr& e, const Opnd* want = nullptr) {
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

  Opnd dest(Type t, const Opnd* want) { return want && want->type == t ? *want : temp(t); }

  Opnd binary(const Expr& e, const Opnd* want) {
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
  Opnd element(const Expr& e) {
    Opnd i = expr(*e.args[0]);
    if (i.type != Type::Int) {
      const Opnd t = temp(Type::Int);
      emit("move " + t.text + ", " + i.text);
      i = t;
    }
    const std::string bank = var_name(*e.var), last = "n" + bank.substr(1);
    const std::string err = label();
    emit("branch_lt " + i.text + ", 0, " + err);
    emit("branch_gt " + i.text + ", " + last + ", " + err);
    stubs.push_back(err + ":\n        print " + quote(where(e.pos) + ": run-time error: index ") + ", " + i.text + ", " +
                    quote(" is outside " + e.var->name + " (0 to ") + ", " + last + ", \")\"\n        end\n");
    const Opnd off = temp(Type::Int);
    emit("mul " + off.text + ", " + i.text + ", 4");
    return off;
  }

  // Arguments staged for an export: a string goes as its number, or as the address of its
  // characters where the prototype takes a pointer.
  std::string export_args(const Expr& e, const char* kinds) {
    std::string out;
    for (size_t k = 0; k < e.args.size(); ++k) {
      Opnd a = expr(*e.args[k]);
      if (a.type == Type::Str && kinds && kinds[k] == 'p') {
        const Opnd p = temp(Type::Int);
        emit("invoke " + p.text + ", VM_StrFirstChrPtr, " + a.text);
        a = p;
      }
      out += ", " + a.text;
    }
    return out;
  }

  Opnd call(const Expr& e, const Opnd* want, bool discard = false) {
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
        return {d.text, e.type};
      }
      case Callee::Builtin: {
        const Opnd a = expr(*e.args[0]);
        switch (e.builtin) {
          case Builtin::Int:
          case Builtin::Float: {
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
        if (result) line += " " + d.text + args;
        else if (!args.empty()) line += " " + args.substr(2);
        emit(line);
        return d;
      }
      case Callee::Function: return function_call(e, want, discard);
      default: return {};
    }
  }

  Opnd function_call(const Expr& e, const Opnd* want, bool discard) {
    const Function& f = *e.function;
    std::vector<Opnd> args;
    for (const auto& a : e.args) args.push_back(expr(*a));
    std::string stacked;
    for (size_t k = 0; k < args.size(); ++k) {
      if (suffix_type(f.params[k]) == Type::Float) emit("move " + float_slot(f, k) + ", " + args[k].text);
      else stacked += (stacked.empty() ? "" : ", ") + args[k].text;
    }
    const bool on_stack = f.type != Type::Float;
    emit("call " + std::string(on_stack ? "1" : "0") + ", [" + stacked + "], " + fn_label(f));
    if (f.type == Type::Float) {
      if (discard) return {};
      const Opnd d = dest(Type::Float, want);
      emit("move " + d.text + ", " + result_slot(f));
      return d;
    }
    if (f.type == Type::Int) {
      const Opnd d = discard ? temp(Type::Int) : dest(Type::Int, want);
      emit("pop_list " + d.text);
      return d;
    }
    // A string result is a bank of its own: copied where it is wanted, then freed.
    const Opnd bank = temp(Type::Int);
    emit("pop_list " + bank.text);
    if (discard) {
      emit("invoke _, VM_Free, " + bank.text);
      return {};
    }
    const Opnd d = dest(Type::Str, want);
    emit("invoke _, VM_CopyStrToStr, " + d.text + ", " + bank.text);
    emit("invoke _, VM_Free, " + bank.text);
    return d;
  }

  // The strings a string array holds, last first, before the array itself goes.
  void free_elements(const std::string& bank, const std::string& last) {
    const Opnd off = temp(Type::Int), element = temp(Type::Int);
    const std::string top = label(), done = label();
    emit("mul " + off.text + ", " + last + ", 4");
    emit("branch_lt " + off.text + ", 0, " + done);
    place(top);
    emit("invoke " + element.text + ", VM_PeekInt, " + bank + ", " + off.text);
    emit("invoke _, VM_Free, " + element.text);
    emit("sub " + off.text + ", " + off.text + ", 4");
    emit("branch_nonneg " + off.text + ", 0, " + top);
    place(done);
  }

  // Stores `value` into the variable `to` of type `t`, converting numbers as a move does.
  void store(const Opnd& to, const Expr& value) {
    const bool same = to.type == value.type;  // then the value can be built in place
    const Opnd v = expr(value, same ? &to : nullptr);
    if (v == to) return;
    if (to.type == Type::Str) emit("invoke _, VM_CopyStrToStr, " + to.text + ", " + v.text);
    else emit("move " + to.text + ", " + v.text);
  }

  // Jumps to `no` when the condition is false.
  void branch_unless(const Expr& c, const std::string& no) {
    if (c.kind == Expr::Binary && (c.text == "<=" || c.text == ">=") && c.args[0]->type == Type::Int &&
        c.args[1]->type == Type::Int) {
      const Opnd a = expr(*c.args[0]), b = expr(*c.args[1]);
      emit((c.text == "<=" ? "branch_gt " : "branch_lt ") + a.text + ", " + b.text + ", " + no);
      return;
    }
    const Opnd v = expr(c);
    emit((v.type == Type::Float ? "ifzero " : "ifnot ") + v.text + ", " + no);
  }

  // ---- statements -----------------------------------------------------------------------------
  void block(const Block& b) {
    for (const auto& s : b) {
      sc->used.clear();  // temps live within one statement
      statement(*s);
    }
  }

  void statement(const Stmt& s) {
    switch (s.kind) {
      case Stmt::Assign: {
        const Expr& target = *s.exprs[0];
        if (target.kind == Expr::Name) {
          store({var_name(*target.var), target.type}, *s.exprs[1]);
          return;
        }
        if (!target.var) return;
        const Opnd v = expr(*s.exprs[1]);
        const Opnd off = element(target);
        const std::string bank = var_name(*target.var);
        if (target.type == Type::Str) {
          const Opnd fresh = temp(Type::Int), old = temp(Type::Int);
          emit("invoke " + fresh.text + ", VM_CloneStr, " + v.text);
          emit("invoke " + old.text + ", VM_PeekInt, " + bank + ", " + off.text);
          emit("invoke _, VM_Free, " + old.text);
          emit("invoke _, VM_PokeInt, " + bank + ", " + off.text + ", " + fresh.text);
        } else {
          emit(std::string("invoke _, ") + (target.type == Type::Float ? "VM_PokeFloat, " : "VM_PokeInt, ") + bank + ", " +
               off.text + ", " + v.text);
        }
        return;
      }
      case Stmt::Var:
        for (size_t k = 0; k < s.vars.size(); ++k) {
          Variable& v = *s.vars[k];
          const std::string name = var_name(v);
          if (s.exprs[k]) store({name, v.type}, *s.exprs[k]);
        }
        return;
      case Stmt::Const: return;
      case Stmt::Dim:
        for (size_t k = 0; k < s.vars.size(); ++k) {
          if (!s.vars[k]) continue;
          const std::string bank = var_name(*s.vars[k]), last = "n" + bank.substr(1);
          const Opnd n = expr(*s.exprs[k]);
          const Opnd bytes = temp(Type::Int);
          if (s.vars[k]->type == Type::Str) free_elements(bank, last);
          emit("invoke _, VM_Free, " + bank);
          emit("mul " + bytes.text + ", " + n.text + ", 4");
          emit("invoke " + bank + ", VM_Alloc, " + bytes.text);
          emit("sub " + last + ", " + n.text + ", 1");
        }
        return;
      case Stmt::If: {
        const std::string end = label();
        for (size_t k = 0; k < s.blocks.size(); ++k) {
          const bool guarded = k < s.exprs.size();
          const bool last = k + 1 == s.blocks.size();
          const std::string no = last ? end : label();
          if (guarded) branch_unless(*s.exprs[k], no);
          block(s.blocks[k]);
          if (!last) {
            emit("goto " + end);
            place(no);
          }
        }
        place(end);
        return;
      }
      case Stmt::For: return for_loop(s);
      case Stmt::While: {
        const std::string top = label(), exit = label();
        place(top);
        branch_unless(*s.exprs[0], exit);
        sc->loops.push_back({exit, "WHILE"});
        block(s.blocks[0]);
        sc->loops.pop_back();
        emit("goto " + top);
        place(exit);
        return;
      }
      case Stmt::Repeat: {
        const std::string top = label(), exit = label();
        place(top);
        sc->loops.push_back({exit, "REPEAT"});
        block(s.blocks[0]);
        sc->loops.pop_back();
        sc->used.clear();
        if (!s.exprs.empty()) branch_unless(*s.exprs[0], top);
        place(exit);
        return;
      }
      case Stmt::Exit:
        for (auto l = sc->loops.rbegin(); l != sc->loops.rend(); ++l)
          if (s.text.empty() || s.text == l->word) {
            emit("goto " + l->exit);
            return;
          }
        return;
      case Stmt::Goto: emit("goto " + user_label(s.text)); return;
      case Stmt::Gosub: emit("gosub " + user_label(s.text)); return;
      case Stmt::Label: place(user_label(s.text)); return;
      case Stmt::End: emit("end"); return;
      case Stmt::Return:
        if (!sc->fn) {
          emit("return");
          return;
        }
        return function_return(s.exprs.empty() ? nullptr : s.exprs[0].get());
      case Stmt::Call: call(*s.exprs[0], nullptr, true); return;
      case Stmt::Print: {
        std::string items;
        for (const auto& e : s.exprs) {
          std::string item;
          if (e->kind == Expr::Text) {
            item = quote(e->text);
          } else {
            const Opnd v = expr(*e);
            item = v.type == Type::Str ? "$" + v.text : v.text;
          }
          items += (items.empty() ? " " : ", ") + item;
        }
        emit((s.text == "PRINT" ? "print" : "write") + items);
        return;
      }
    }
  }

  void for_loop(const Stmt& s) {
    const Expr& counter = *s.exprs[0];
    if (!counter.var) return;
    const Opnd k{var_name(*counter.var), counter.type};
    store(k, *s.exprs[1]);
    const Expr& to = *s.exprs[2];
    Opnd limit = expr(to);
    if (to.kind != Expr::Int && to.kind != Expr::Float) {  // the limit is taken once, at the start
      const Opnd l{loop_var(limit.type), limit.type};
      emit("move " + l.text + ", " + limit.text);
      limit = l;
    }
    const Expr* step = s.exprs.size() > 3 ? s.exprs[3].get() : nullptr;
    const bool unit = !step || (step->kind == Expr::Int && step->int_value == 1) ||
                      (step->kind == Expr::Float && step->float_bits == 0x3F800000u);
    const std::string body = label(), cont = label(), exit = label();
    if (unit) {
      emit("branch_gt " + k.text + ", " + limit.text + ", " + exit);
      std::string target = body;
      if (k.type == Type::Float) {  // a float counter loops to the word after the target
        target = label();
        emit("goto " + body);
        place(target);
        emit("return");
      }
      place(body);
      sc->loops.push_back({exit, "FOR"});
      block(s.blocks[0]);
      sc->loops.pop_back();
      place(cont);
      emit("next " + k.text + ", " + limit.text + ", " + target);
      place(exit);
      return;
    }
    sc->used.clear();
    Opnd by = expr(*step);
    if (step->kind != Expr::Int && step->kind != Expr::Float) {
      const Opnd b{loop_var(by.type), by.type};
      emit("move " + b.text + ", " + by.text);
      by = b;
    }
    const std::string following = loop_var(k.type);
    emit("for_test " + by.text + ", " + k.text + ", " + limit.text + ", " + exit);
    place(body);
    sc->loops.push_back({exit, "FOR"});
    block(s.blocks[0]);
    sc->loops.pop_back();
    place(cont);
    // The counter keeps the last value the body saw, as with the loop instruction.
    emit("add " + following + ", " + k.text + ", " + by.text);
    emit("for_test " + by.text + ", " + following + ", " + limit.text + ", " + exit);
    emit("move " + k.text + ", " + following);
    emit("goto " + body);
    place(exit);
  }

  // A stack entry holds an integer, so a re-entered function keeps its floats in a bank of its
  // own stack instead: the frame pointer advances 4 bytes per float saved.
  static constexpr int kFloatSaveBytes = 1 << 20;
  std::vector<std::string> floats_of(const Scope& scope) const {
    std::vector<std::string> out;
    for (const auto& [name, t] : scope.owned)
      if (t == Type::Float) out.push_back(name);
    return out;
  }
  void save_floats(const Function& f, const Scope& scope) {
    const std::vector<std::string> floats = floats_of(scope);
    if (floats.empty()) return;
    if (!float_save) {
      float_save = true;
      declare(Type::Int, "fsave");
      declare(Type::Int, "fsp");
    }
    const std::string err = label();
    emit("branch_gt fsp, " + std::to_string(kFloatSaveBytes - 4 * int(floats.size())) + ", " + err);
    stubs.push_back(err + ":\n        print " + quote(where(f.pos) + ": run-time error: " + f.name + " recursed too deeply") +
                    "\n        end\n");
    for (const std::string& v : floats) {
      emit("invoke _, VM_PokeFloat, fsave, fsp, " + v);
      emit("add fsp, fsp, 4");
    }
  }
  void restore_floats(const Scope& scope) {
    const std::vector<std::string> floats = floats_of(scope);
    for (auto v = floats.rbegin(); v != floats.rend(); ++v) {
      emit("sub fsp, fsp, 4");
      emit("invoke " + *v + ", VM_PeekFloat, fsave, fsp");
    }
  }

  bool needs_exit(const Function& f) const { return f.recursive || !sc->strings.empty(); }

  void function_return(const Expr* value) {
    const Function& f = *sc->fn;
    const bool direct = !f.recursive && sc->strings.empty() && f.type == Type::Int;
    if (f.type == Type::Float) {
      if (value) store({result_slot(f), Type::Float}, *value);
      else emit("move " + result_slot(f) + ", 0.0");
    } else if (f.type == Type::Str) {
      const Opnd v = value ? expr(*value) : Opnd{text_constant(""), Type::Str};
      emit("invoke " + result_slot(f) + ", VM_CloneStr, " + v.text);
    } else if (direct) {
      const Opnd v = value ? expr(*value) : Opnd{"0", Type::Int};
      emit("return_values " + v.text);
      return;
    } else {
      if (value) store({result_slot(f), Type::Int}, *value);
      else emit("move " + result_slot(f) + ", 0");
    }
    emit("goto " + sc->exit_label);
  }

  void function(const Function& f) {
    Scope scope;
    scope.fn = const_cast<Function*>(&f);
    scope.prefix = std::to_string(f.index) + "_";
    scope.exit_label = "x" + fn_label(f);
    sc = &scope;
    for (Variable* v : f.param_vars) {
      const std::string name = var_name(*v);
      scope.owned.push_back({name, v->type});
      if (v->type == Type::Str) scope.strings.push_back(name);
    }
    for (Variable* v : f.locals) scope.owned.push_back({var_name(*v), v->type});
    declare(f.type == Type::Float ? Type::Float : Type::Int, result_slot(f));
    if (f.recursive)
      for (size_t k = 0; k < f.params.size(); ++k)
        if (suffix_type(f.params[k]) == Type::Float) declare(Type::Float, float_slot(f, k));
    // The body first: it decides which temps and strings the entry and exit handle.
    const std::string outer = std::move(code);
    code.clear();
    for (Variable* v : f.locals)
      if (v->type == Type::Str) scope.strings.push_back(var_name(*v));
    block(f.body);
    scope.used.clear();
    function_return(nullptr);
    const std::string body = std::move(code);
    code = outer;

    const std::string id = std::to_string(f.index);
    place(fn_label(f));
    std::vector<std::string> stacked;
    for (size_t k = 0; k < f.params.size(); ++k)
      if (f.param_vars[k]->type != Type::Float) stacked.push_back(var_name(*f.param_vars[k]));
    std::string pops;
    for (auto it = stacked.rbegin(); it != stacked.rend(); ++it) {
      std::string name = *it;
      if (f.recursive) {  // arguments wait in their own slots while the old values are saved
        name = "xi" + id + "_" + std::to_string(stacked.rend() - it - 1);
        declare(Type::Int, name);
      }
      pops += (pops.empty() ? "" : ", ") + name;
    }
    if (!pops.empty()) emit("pop_list " + pops);
    if (f.recursive) {
      std::string list;
      for (const auto& [name, t] : scope.owned)
        if (t != Type::Float) list += (list.empty() ? "" : ", ") + name;
      decls += "list save" + id + " = [" + list + "]\n";
      emit("push_locals save" + id);
      save_floats(f, scope);
      for (size_t k = 0, i = 0; k < f.params.size(); ++k) {
        if (f.param_vars[k]->type == Type::Float) emit("move " + var_name(*f.param_vars[k]) + ", " + float_slot(f, k));
        else emit("move " + var_name(*f.param_vars[k]) + ", xi" + id + "_" + std::to_string(i++));
      }
    }
    std::string cleared;
    for (Variable* v : f.locals)
      if (v->type != Type::Str) cleared += (cleared.empty() ? "" : ", ") + var_name(*v);
    if (!cleared.empty()) {
      decls += "list clear" + id + " = [" + cleared + "]\n";
      emit("clear_locals clear" + id);
    }
    for (const std::string& s : scope.strings) {
      bool param = false;
      for (Variable* v : f.param_vars) param = param || v->asm_name == s;
      emit(param ? "invoke " + s + ", VM_CloneStr, " + s : "invoke " + s + ", VM_NewKXStr, 0");
    }
    code += body;
    if (needs_exit(f) || f.type != Type::Int) {
      place(scope.exit_label);
      for (const std::string& s : scope.strings) emit("invoke _, VM_Free, " + s);
      if (f.recursive) {
        restore_floats(scope);
        emit("pop_locals save" + id);
      }
      emit(f.type == Type::Float ? "return_values" : "return_values " + result_slot(f));
    }
    sc = nullptr;
  }

  std::string run() {
    Scope main;
    sc = &main;
    block(program.main);
    emit("end");
    sc = nullptr;
    for (const auto& f : program.functions) function(*f);
    std::string start;
    for (const std::string& name : made_at_start) start += "        invoke " + name + ", VM_NewKXStr, 0\n";
    if (float_save) start += "        invoke fsave, VM_Alloc, " + std::to_string(kFloatSaveBytes) + "\n";
    std::string out = "; compiled by kxbasic\nstack 65536\n" + decls + start + code;
    for (const std::string& s : stubs) out += s;
    return out;
  }
};

}  // namespace

std::string generate(const Program& program, Symbols& symbols, const Sources& sources) {
  Generator g(program, symbols, sources);
  return g.run();
}

}  // namespace kx::basic
