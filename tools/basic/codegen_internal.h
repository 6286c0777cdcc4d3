// The code generator's state, shared by its three files: expressions (codegen.cpp), statements
// (codegen_statements.cpp) and functions (codegen_functions.cpp).
#pragma once
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "ast.h"
#include "checker.h"
#include "diagnostics.h"

namespace kx::basic::gen {

struct Opnd {
  std::string text;  // a variable's assembly name or a literal
  Type type = Type::Int;
  bool operator==(const Opnd& o) const { return text == o.text; }
};

// A name without its suffix, in lower case: the part of an assembly name the user wrote.
std::string mangle(const std::string& name);
const char* type_letter(Type t);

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
  std::string fn_label(const Function& f) { return "fn" + std::string(type_letter(f.type)) + "_" + mangle(f.name); }

  // `want` when it has the type, else a new temp.
  Opnd dest(Type t, const Opnd* want) { return want && want->type == t ? *want : temp(t); }

  // A stack entry holds an integer, so a re-entered function keeps its floats in a bank of its
  // own stack instead: the frame pointer advances 4 bytes per float saved.
  static constexpr int kFloatSaveBytes = 1 << 20;

  // Whether a function's returns meet at one exit (to restore or free what it saved or made).
  bool needs_exit(const Function& f) const { return f.recursive || !sc->strings.empty(); }

  // names, variables and constants; expressions (codegen.cpp)
  void declare(Type t, const std::string& name, const std::string& value = "");
  std::string var_name(Variable& v);
  std::string user_label(const std::string& name);
  // Where a float argument or result travels: the stack would truncate it.
  std::string float_slot(const Function& f, size_t k);
  std::string result_slot(const Function& f);
  Opnd temp(Type t);
  std::string loop_var(Type t);
  std::string text_constant(const std::string& s);
  static std::string float_text(uint32_t bits);
  Opnd float_literal(uint32_t bits);
  std::string where(Pos p);
  // `want`, when given, is a variable of the expression's type that may receive the value.
  Opnd expr(const Expr& e, const Opnd* want = nullptr);
  Opnd binary(const Expr& e, const Opnd* want);
  // An array element's byte offset, after the bounds check that stops the program.
  Opnd element(const Expr& e);
  // Arguments staged for an export: a string goes as its number, or as the address of its
  // characters where the prototype takes a pointer.
  std::string export_args(const Expr& e, const char* kinds);
  Opnd call(const Expr& e, const Opnd* want, bool discard = false);
  // Stores `value` into the variable `to` of type `t`, converting numbers as a move does.
  void store(const Opnd& to, const Expr& value);
  // Jumps to `no` when the condition is false.
  void branch_unless(const Expr& c, const std::string& no);
  std::string run();

  // statements (codegen_statements.cpp)
  // The strings a string array holds, last first, before the array itself goes.
  void free_elements(const std::string& bank, const std::string& last);
  void block(const Block& b);
  void statement(const Stmt& s);
  void for_loop(const Stmt& s);

  // functions (codegen_functions.cpp)
  // A call of a user function: arguments staged, the call, the result taken where it is wanted.
  Opnd function_call(const Expr& e, const Opnd* want, bool discard);
  std::vector<std::string> floats_of(const Scope& scope) const;
  void save_floats(const Function& f, const Scope& scope);
  void restore_floats(const Scope& scope);
  // RETURN inside a function: the value to its slot (or straight back), then to the common exit.
  void function_return(const Expr* value);
  // A function's entry (arguments, saves, fresh strings), body and exit.
  void function(const Function& f);
};

}  // namespace kx::basic::gen
