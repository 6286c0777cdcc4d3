// The small tree the parser builds and the checker annotates: expressions, statements, functions.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "diagnostics.h"

struct KxExport;

namespace kx::host {
struct Instruction;
}

namespace kx::basic {

enum class Type { None, Int, Float, Str };
const char* type_name(Type t);
// The type a name's suffix gives: '#' float, '$' string, otherwise integer.
Type suffix_type(const std::string& name);

struct Variable;
struct Function;

// What a name in a call position turned out to be.
enum class Callee { Unresolved, Function, Array, Export, Command, Builtin };
enum class Builtin { Int, Float, Str, Len };

struct Expr {
  enum Kind { Int, Float, Text, Name, Call, Unary, Binary } kind;
  Pos pos;
  std::string text;  // the name, the operator ("+", "AND", "NOT", "-"), or a string's text
  int32_t int_value = 0;
  uint32_t float_bits = 0;
  std::vector<std::unique_ptr<Expr>> args;  // operands, call arguments, array index
  // Set by the checker.
  Type type = Type::None;
  Variable* var = nullptr;       // Name, and Call on an array
  Callee callee = Callee::Unresolved;
  Function* function = nullptr;
  const KxExport* row = nullptr;
  const host::Instruction* command = nullptr;
  Builtin builtin = Builtin::Int;
  bool constant = false;  // folded into int_value / float_bits / text by the checker
};
using ExprP = std::unique_ptr<Expr>;

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

struct Stmt {
  enum Kind {
    Assign,   // target (Name or Call on an array) = value
    Var,      // names with optional initial values
    Const,
    Dim,      // arrays: names, sizes
    If,       // conditions[k] guards blocks[k]; a last block without condition is the ELSE
    For,      // counter, from, to, step (may be null), body
    While,
    Repeat,
    Exit,     // text: "" or the loop word
    Goto,
    Gosub,
    Return,   // value may be null
    Label,
    Call,     // a command, export or function used as a statement
    Print,    // text: "PRINT" or "WRITE"
    End,
  } kind;
  Pos pos;
  std::string text;                 // label, loop word, PRINT/WRITE
  std::vector<ExprP> exprs;         // targets, values, conditions, call (one Call expr)
  std::vector<std::string> names;   // Var, Const, Dim
  std::vector<Pos> name_pos;
  std::vector<Block> blocks;        // If: one per branch; loops: one body
  Function* function = nullptr;     // the function it lies in (null in the main program)
  std::vector<Variable*> vars;      // Var/Const/Dim/For: the declared or counted variables
};

struct Function {
  std::string name;  // with its suffix, as written
  Pos pos;
  Type type = Type::Int;
  std::vector<std::string> params;
  std::vector<Pos> param_pos;
  Block body;
  // Set by the checker.
  std::vector<Variable*> param_vars;
  std::vector<Variable*> locals;   // declared with VAR inside
  std::vector<Function*> calls;    // functions called from the body
  bool recursive = false;          // reachable from itself: its variables are saved per call
  int index = 0;
};

struct Program {
  Block main;
  std::vector<std::unique_ptr<Function>> functions;
};

// A variable of the program: global, a function's local or parameter, or an array.
struct Variable {
  std::string name;      // as first written
  std::string asm_name;  // its name in the assembly text
  Type type = Type::Int;
  Pos pos;
  Function* owner = nullptr;  // null for globals
  bool array = false;
  bool constant = false;
  bool assigned = false, read = false, declared = false;
  Expr* value = nullptr;  // a constant's folded value
};

}  // namespace kx::basic
