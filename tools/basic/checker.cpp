// Korvex BASIC's checker: names, types, calls against the catalogues, block rules, constants.
#include "checker.h"
#include <cstring>
#include <set>
#include "exports.h"
#include "instruction_set.h"

namespace kx::basic {

// Resolves the names in a parsed Korvex BASIC program, types its expressions in place, and reports
// faults while carrying on with a plausible type. The walk registers functions and arrays first,
// then takes the main program, then the function bodies. Statements hand their values to expr,
// which passes names in call position to call, and both leave their findings in the Expr nodes for
// the code generator. Lookups share scope and sym.globals, so the order of the walk decides
// whether an undeclared name becomes a global or a local. Recursion marks and warnings come last
// because they need the whole program.
const char* type_name(Type t) {
  switch (t) {
    case Type::Int: return "an integer";
    case Type::Float: return "a float";
    case Type::Str: return "a string";
    default: return "nothing";
  }
}

// The suffix stays part of the name, so a, a# and a$ are three different variables. The empty()
// tests guard back(), which is undefined on an empty string; an empty name counts as an integer.
Type suffix_type(const std::string& name) {
  if (!name.empty() && name.back() == '#') return Type::Float;
  if (!name.empty() && name.back() == '$') return Type::Str;
  return Type::Int;
}

// An exact spelling wins through find_plain. Only after that are the two catalogues scanned
// without regard to case, vm before qrix, with the first match winning. The scan returns a pointer
// into the catalogue and not a copy, so the catalogue must outlive the tree that keeps it in
// Expr::row.
const KxExport* find_export(const host::Exports& exports, const std::string& name) {
  if (const KxExport* e = exports.find_plain(name)) return e;
  const std::string want = lower(name);
  for (const host::Library* lib : {&exports.vm, &exports.qrix}) {
    if (!lib->catalogue) continue;
    for (int i = 0; i < lib->catalogue->count; ++i)
      if (lower(lib->catalogue->entries[i].name) == want) return &lib->catalogue->entries[i];
  }
  return nullptr;
}

namespace {

bool numeric(Type t) { return t == Type::Int || t == Type::Float; }

// A host command callable by name: its operands are values, with a result first when it has one.
const host::Instruction* find_command(const std::string& name) {
  // Mnemonics are looked up in lower case, so BASIC code may spell a command in any case. With
  // operands "dvv" the command is callable, as a result and two values; a 'd' after the first
  // place, or another letter, makes it null here.
  const host::Instruction* ins = host::find_mnemonic(lower(name));
  if (!ins || !ins->host) return nullptr;
  const char* ops = ins->operands;
  for (const char* p = ops; *p; ++p)
    if (*p != 'v' && !(*p == 'd' && p == ops)) return nullptr;  // print lists, invoke: language syntax
  return ins;
}

// One instance serves one check call. The fn pointer switches it between scopes: null means the
// main program, where new scalars become globals; otherwise scope and labels belong to that
// function and are rebuilt for it by run.
struct Checker {
  Checker(Program& p, const host::Exports& e, Symbols& s, Diagnostics& d) : program(p), exports(e), sym(s), diag(d) {}
  Program& program;
  const host::Exports& exports;
  Symbols& sym;
  Diagnostics& diag;
  Function* fn = nullptr;                      // the function being checked
  std::map<std::string, Variable*> scope;      // the function's parameters and locals
  std::set<std::string> labels;                // of the main program or the function
  std::vector<const char*> loops;              // open loops, innermost last

  // sym.variables owns the object, while the lookup tables, fn->locals and the tree hold bare
  // pointers to it. The variable is not entered in a lookup table here; each caller picks the
  // table, which is how an array DIMmed inside a function still ends up global.
  Variable* make(const std::string& name, Pos at, Function* owner) {
    auto v = std::make_unique<Variable>();
    v->name = name;
    v->type = suffix_type(name);
    v->pos = at;
    v->owner = owner;
    Variable* p = v.get();
    sym.variables.push_back(std::move(v));
    return p;
  }

  // A parameter or local hides a global of the same name. Keys are lower-cased, so Total and TOTAL
  // are one variable.
  Variable* lookup(const std::string& name) {
    const std::string key = lower(name);
    if (fn) {
      auto it = scope.find(key);
      if (it != scope.end()) return it->second;
    }
    auto it = sym.globals.find(key);
    return it == sym.globals.end() ? nullptr : it->second;
  }

  // A scalar by name, made on first use (a global in the main program, a local in a function).
  Variable* scalar(const std::string& name, Pos at) {
    // Because lookup runs first, a function that names an existing global uses that global, and
    // only an unknown name becomes a local. Such a local joins fn->locals just as one declared
    // with VAR does.
    if (Variable* v = lookup(name)) return v;
    Variable* v = make(name, at, fn);
    if (fn) {
      scope[lower(name)] = v;
      fn->locals.push_back(v);
    } else {
      sym.globals[lower(name)] = v;
    }
    return v;
  }

  // ---- expressions ------------------------------------------------------------------------
  void fold_to(Expr& e, const Expr& value) {
    // Overwrites the node with the constant's literal, so the code generator meets a number or a
    // text and never the constant's variable.
    e.kind = value.kind;
    e.int_value = value.int_value;
    e.float_bits = value.float_bits;
    e.text = value.text;
    e.type = value.type;
    e.constant = true;
    e.args.clear();
  }
  static bool literal(const Expr& e) { return e.kind == Expr::Int || e.kind == Expr::Float || e.kind == Expr::Text; }

  // Works bottom up and stores the type in the node as well as returning it. After a fault it
  // still gives a usable type, so checking goes on and later faults are reported in the same run.
  Type expr(Expr& e) {
    switch (e.kind) {
      case Expr::Int: e.constant = true; return e.type = Type::Int;
      case Expr::Float: e.constant = true; return e.type = Type::Float;
      case Expr::Text: e.constant = true; return e.type = Type::Str;
      case Expr::Name: {
        Variable* v = lookup(e.text);
        if (v && v->array) {
          diag.error(e.pos, "bad array use: " + e.text + " is an array; write " + e.text + "(index)");
          return e.type = v->type;
        }
        // A known variable comes first: once a program has assigned to a name, that name reads as
        // the variable even if a command or export is called the same. An unknown name that
        // matches a function, command or export is turned into a call with no arguments, and only
        // what is left becomes a new scalar.
        if (!v && (sym.functions.count(lower(e.text)) || find_command(e.text) || find_export(exports, e.text))) {
          e.kind = Expr::Call;  // a call without arguments
          return call(e, true);
        }
        v = scalar(e.text, e.pos);
        v->read = true;
        e.var = v;
        if (v->constant && v->value) fold_to(e, *v->value);
        return e.type = v->type;
      }
      case Expr::Call: return call(e, true);
      case Expr::Unary: {
        const Type t = expr(*e.args[0]);
        if (e.text == "-") {
          if (!numeric(t)) diag.error(e.pos, std::string("type mismatch: '-' needs a number, found ") + type_name(t));
          Expr& a = *e.args[0];
          if (a.kind == Expr::Int) {
            e.kind = Expr::Int;
            // Negating in unsigned arithmetic avoids signed overflow: 5 becomes -5, and the
            // smallest int32 value wraps to itself. Folding here also lets CONST accept -5, since
            // the node is now a literal.
            e.int_value = int32_t(0u - uint32_t(a.int_value));
            e.constant = true;
            e.args.clear();
          } else if (a.kind == Expr::Float) {
            e.kind = Expr::Float;
            // Flipping the top bit changes only the sign: 1.0 is 0x3F800000 and becomes
            // 0xBF800000, which is -1.0.
            e.float_bits = a.float_bits ^ 0x80000000u;
            e.constant = true;
            e.args.clear();
          }
          return e.type = numeric(t) ? t : Type::Int;
        }
        if (!numeric(t)) diag.error(e.pos, std::string("type mismatch: NOT needs a number, found ") + type_name(t));
        return e.type = Type::Int;
      }
      case Expr::Binary: {
        const Type a = expr(*e.args[0]), b = expr(*e.args[1]);
        const std::string& op = e.text;
        const bool compare = op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=";
        // One string operand is enough to bring in the string rules: both sides must then be
        // strings, and only '+' and the comparisons are allowed. A valid comparison gives an
        // integer, so a$ = b$ can serve as a condition; '+' gives a string.
        if (a == Type::Str || b == Type::Str) {
          if (a != b) {
            diag.error(e.pos, "type mismatch: '" + op + "' between " + type_name(a) + " and " + type_name(b));
          } else if (!compare && op != "+") {
            diag.error(e.pos, "type mismatch: '" + op + "' does not work on strings (join them with '+')");
          } else if (compare) {
            return e.type = Type::Int;
          }
          return e.type = Type::Str;
        }
        if (compare) return e.type = Type::Int;
        if (op == "AND" || op == "OR" || op == "XOR" || op == "MOD") {
          if (a == Type::Float || b == Type::Float)
            diag.error(e.pos, "type mismatch: " + op + " works on integers; convert with INT()");
          return e.type = Type::Int;
        }
        // One float operand makes the result float, while two integers stay integer, for '/' as
        // well. Nothing here folds a binary expression, so it never counts as a literal for CONST.
        return e.type = (a == Type::Float || b == Type::Float) ? Type::Float : Type::Int;
      }
    }
    return Type::None;
  }

  void argument_count(Expr& e, size_t want, const std::string& what) {
    if (e.args.size() != want)
      diag.error(e.pos, what + " takes " + std::to_string(want) + (want == 1 ? " argument" : " arguments") + ", found " +
                            std::to_string(e.args.size()));
  }

  // Arguments checked against a catalogue row's kinds ('i', 'f', 'p').
  void kinds(Expr& e, const char* args, const std::string& what) {
    argument_count(e, std::strlen(args), what);
    // Stops at the shorter of the two lists. argument_count has already reported a difference, and
    // without the args[k] test surplus arguments would read past the end of the kinds string.
    for (size_t k = 0; k < e.args.size() && args[k]; ++k) {
      const Type t = e.args[k]->type;
      const char kind = args[k];
      // 'f' takes either number type, 'p' takes all but a float, and the remaining kind takes any
      // type, so a string may be passed where an integer is expected.
      const bool ok = kind == 'f' ? numeric(t) : kind == 'p' ? t != Type::Float : true;
      if (!ok)
        diag.error(e.args[k]->pos, "argument " + std::to_string(k + 1) + " of " + what + " takes " +
                                       (kind == 'f' ? "a number" : "an integer, an address or a string") + ", found " +
                                       type_name(t));
    }
  }

  static Type of_kind(char k) { return k == 'f' ? Type::Float : k == 'v' ? Type::None : Type::Int; }

  // A call (or a name standing for one); `value` when its result is used.
  Type call(Expr& e, bool value) {
    // Arguments are typed before the callee is known, because each branch below reads their types.
    // The branches then set the precedence: array, function, builtin, command, export. A program's
    // own function therefore hides a builtin or command of the same name.
    for (auto& a : e.args) expr(*a);
    const std::string key = lower(e.text);
    Variable* v = lookup(e.text);
    if (v && v->array) {
      e.callee = Callee::Array;
      e.var = v;
      v->read = true;
      if (e.args.size() != 1) diag.error(e.pos, "bad array use: " + e.text + " takes one index");
      else if (!numeric(e.args[0]->type)) diag.error(e.args[0]->pos, "bad array use: an index is a number");
      return e.type = v->type;
    }
    // A scalar and a function may share a name. With arguments the function is meant, so this
    // fault is only for names that have no function behind them.
    if (v && !sym.functions.count(key)) {
      diag.error(e.pos, "bad array use: " + e.text + " is not an array (DIM it first)");
      return e.type = v->type;
    }
    auto f = sym.functions.find(key);
    if (f != sym.functions.end()) {
      Function& callee = *f->second;
      e.callee = Callee::Function;
      e.function = &callee;
      // Records an edge of the call graph that run searches for recursion. Calls from the main
      // program are not recorded, since nothing can call the main program. Repeated entries do no
      // harm because the search skips what it has seen.
      if (fn) fn->calls.push_back(&callee);
      argument_count(e, callee.params.size(), callee.name);
      for (size_t k = 0; k < e.args.size() && k < callee.params.size(); ++k) {
        const Type want = suffix_type(callee.params[k]), got = e.args[k]->type;
        // Only string against number is refused. An integer passed to a float parameter, or the
        // reverse, is accepted.
        if ((want == Type::Str) != (got == Type::Str))
          diag.error(e.args[k]->pos, "type mismatch: parameter " + callee.params[k] + " of " + callee.name + " takes " +
                                         type_name(want) + ", found " + type_name(got));
      }
      return e.type = callee.type;
    }
    static const struct { const char* name; Builtin b; Type result; } builtins[] = {
        {"int", Builtin::Int, Type::Int}, {"float", Builtin::Float, Type::Float},
        {"str$", Builtin::Str, Type::Str}, {"len", Builtin::Len, Type::Int}};
    for (const auto& b : builtins)
      if (key == b.name) {
        e.callee = Callee::Builtin;
        e.builtin = b.b;
        argument_count(e, 1, b.name);
        if (!e.args.empty()) {
          const Type t = e.args[0]->type;
          // LEN wants a string and the other builtins want a number, so the two tests must agree.
          // LEN(5) gives true and false, a fault; STR$(5) gives false and false, which passes.
          if ((b.b == Builtin::Len) != (t == Type::Str))
            diag.error(e.args[0]->pos, std::string("type mismatch: ") + b.name + " takes " +
                                           (b.b == Builtin::Len ? "a string" : "a number") + ", found " + type_name(t));
        }
        const char* needs = b.b == Builtin::Len ? "VM_StrLen" : b.b == Builtin::Str ? "VM_StrStringF" : nullptr;
        // STR$ needs both conversions whatever its argument is, LEN needs one export, and INT and
        // FLOAT need none because they become a plain move. Testing here reports a missing export
        // at the BASIC source position.
        for (const char* n : {needs, b.b == Builtin::Str ? "VM_StrStringL" : nullptr})
          if (n && !exports.find_plain(n)) diag.error(e.pos, std::string(b.name) + " needs " + n + ", which the libraries do not export");
        return e.type = b.result;
      }
    if (const host::Instruction* ins = find_command(e.text)) {
      e.callee = Callee::Command;
      e.command = ins;
      const bool result = ins->operands[0] == 'd';
      if (*ins->export_name) {
        const KxExport* row = exports.find_plain(ins->export_name);
        if (!row) {
          diag.error(e.pos, e.text + " needs " + ins->export_name + ", which the libraries do not export");
          return e.type = Type::Int;
        }
        e.row = row;
        kinds(e, row->args, ins->mnemonic);
        if (value && !result) diag.error(e.pos, ins->mnemonic + " gives no value");
        // When the instruction has a destination but the row says 'v', the result is typed as an
        // integer, so a command used for its value never gets the type None.
        return e.type = result ? of_kind(row->result == 'v' ? 'i' : row->result) : Type::None;
      }
      // The destination is not an argument: "dvv" has three operands and takes two values.
      const size_t values = std::strlen(ins->operands) - (result ? 1 : 0);
      argument_count(e, values, ins->mnemonic);
      // The host's own commands read each operand as a variable: a string goes as its number.
      for (auto& a : e.args)
        if (a->type == Type::None) diag.error(a->pos, ins->mnemonic + " takes values, found " + type_name(a->type));
      if (value && !result) diag.error(e.pos, ins->mnemonic + " gives no value");
      return e.type = result ? Type::Int : Type::None;
    }
    if (const KxExport* row = find_export(exports, e.text)) {
      e.callee = Callee::Export;
      e.row = row;
      kinds(e, row->args, row->name);
      if (value && row->result == 'v') diag.error(e.pos, std::string(row->name) + " returns nothing");
      return e.type = of_kind(row->result);
    }
    diag.error(e.pos, value ? "undefined function '" + e.text + "'" : "unknown command '" + e.text + "'");
    return e.type = Type::Int;
  }

  // ---- statements -----------------------------------------------------------------------------
  void condition(Expr& e) {
    const Type t = expr(e);
    if (t == Type::Str) diag.error(e.pos, "type mismatch: a condition is a number, found a string");
  }

  void assign_check(Type target, Expr& value, const std::string& name) {
    const Type t = value.type;
    // A value of type None is passed over because call has already reported that it gives nothing.
    // Integer and float mix freely; only string against number is a fault.
    if ((target == Type::Str) != (t == Type::Str) && t != Type::None)
      diag.error(value.pos, "type mismatch: " + name + " holds " + type_name(target) + ", found " + type_name(t));
  }

  void collect_labels(const Block& b) {
    for (const auto& s : b) {
      // Labels are gathered from all nested blocks before the statements are checked, so GOTO can
      // jump forward. One name may stand only once in the main program or in a function, however
      // deeply it is nested.
      if (s->kind == Stmt::Label && !labels.insert(lower(s->text)).second)
        diag.error(s->pos, "label " + s->text + " defined twice");
      for (const Block& inner : s->blocks) collect_labels(inner);
    }
  }

  void collect_arrays(const Block& b) {
    for (const auto& s : b) {
      if (s->kind == Stmt::Dim)
        for (size_t k = 0; k < s->names.size(); ++k) {
          const std::string key = lower(s->names[k]);
          auto it = sym.globals.find(key);
          // Arrays are global wherever their DIM stands. A second DIM of the same name shares the
          // first variable. Since this runs before any scalar exists, an array's name is known to
          // statements that come ahead of its DIM.
          if (it == sym.globals.end()) {
            Variable* v = make(s->names[k], s->name_pos[k], nullptr);
            v->array = true;
            sym.globals[key] = v;
          }
        }
      for (const Block& inner : s->blocks) collect_arrays(inner);
    }
  }

  void block(Block& b) {
    for (auto& s : b) statement(*s);
  }

  void statement(Stmt& s) {
    switch (s.kind) {
      case Stmt::Assign: {
        Expr& target = *s.exprs[0];
        // The value is checked before the target. The target itself does not go through expr,
        // which would mark it as read and could turn a name shared with a function into a call.
        expr(*s.exprs[1]);
        if (target.kind == Expr::Name) {
          Variable* v = lookup(target.text);
          if (v && v->constant) {
            diag.error(target.pos, target.text + " is a constant");
            return;
          }
          if (v && v->array) {
            diag.error(target.pos, "bad array use: " + target.text + " is an array; write " + target.text + "(index) =");
            return;
          }
          v = scalar(target.text, target.pos);
          v->assigned = true;
          target.var = v;
          target.type = v->type;
        } else {
          Variable* v = lookup(target.text);
          if (!v || !v->array) {
            diag.error(target.pos, "bad array use: " + target.text + " is not an array (DIM it first)");
            return;
          }
          call(target, true);
        }
        assign_check(target.type, *s.exprs[1], target.text);
        return;
      }
      case Stmt::Var:
      case Stmt::Const: {
        for (size_t k = 0; k < s.names.size(); ++k) {
          const std::string key = lower(s.names[k]);
          Expr* init = s.exprs[k].get();
          // The initial value is checked before the variable exists, so in a function VAR x = x
          // reads the global x if there is one. If there is none, that read creates a local x and
          // the declaration is then reported.
          if (init) expr(*init);
          auto& table = fn ? scope : sym.globals;
          auto it = table.find(key);
          if (it != table.end()) {
            diag.error(s.name_pos[k], s.names[k] + " is declared twice (or used before its declaration)");
            continue;
          }
          Variable* v = it != table.end() ? it->second : make(s.names[k], s.name_pos[k], fn);
          table[key] = v;
          if (fn && it == table.end()) fn->locals.push_back(v);
          v->declared = true;
          s.vars.push_back(v);
          if (!init) continue;
          v->assigned = true;
          assign_check(v->type, *init, s.names[k]);
          if (s.kind == Stmt::Const) {
            // Works on the node after expr has folded it, so a negated number or another
            // constant's name passes as a literal.
            if (!literal(*init)) {
              diag.error(init->pos, "a constant needs a value known when compiling (a number, a text or a constant)");
              continue;
            }
            // Stricter than assignment: a float constant needs a float literal and an integer
            // constant an integer one, so CONST f# = 3 is a fault while 3.0 is accepted.
            if ((v->type == Type::Int) != (init->type == Type::Int) && v->type != Type::Str) {
              diag.error(init->pos, "type mismatch: " + s.names[k] + " holds " + type_name(v->type) + ", found " +
                                        type_name(init->type));
              continue;
            }
            v->constant = true;
            // Points at the expression owned by the statement, so the tree must stay alive and the
            // node in place while later uses copy from it.
            v->value = init;
          }
        }
        return;
      }
      case Stmt::Dim:
        for (size_t k = 0; k < s.names.size(); ++k) {
          expr(*s.exprs[k]);
          Variable* v = sym.globals[lower(s.names[k])];
          if (!v || !v->array) {
            diag.error(s.name_pos[k], "bad array use: " + s.names[k] + " is already a plain variable");
            // A null entry keeps vars in step with names, one entry for each array of the
            // statement.
            s.vars.push_back(nullptr);
            continue;
          }
          if (fn && scope.count(lower(s.names[k]))) diag.error(s.name_pos[k], "bad array use: " + s.names[k] + " is a local");
          if (!numeric(s.exprs[k]->type)) diag.error(s.exprs[k]->pos, "bad array use: a size is a number");
          s.vars.push_back(v);
        }
        return;
      case Stmt::If:
        for (auto& c : s.exprs) condition(*c);
        for (Block& b : s.blocks) block(b);
        return;
      case Stmt::For: {
        Expr& counter = *s.exprs[0];
        Variable* v = lookup(counter.text);
        if (v && (v->array || v->constant)) {
          diag.error(counter.pos, "a FOR counter is a plain variable, and " + counter.text + " is not");
        } else {
          v = scalar(counter.text, counter.pos);
          // The loop itself both sets and tests its counter, so a counter the body never mentions
          // raises no warning.
          v->assigned = v->read = true;
          counter.var = v;
          counter.type = v->type;
          if (v->type == Type::Str) diag.error(counter.pos, "type mismatch: a FOR counter is a number");
        }
        for (size_t k = 1; k < s.exprs.size(); ++k)
          if (!numeric(expr(*s.exprs[k]))) diag.error(s.exprs[k]->pos, "type mismatch: FOR needs numbers");
        loops.push_back("FOR");
        block(s.blocks[0]);
        loops.pop_back();
        return;
      }
      case Stmt::While:
      case Stmt::Repeat:
        if (s.kind == Stmt::While) condition(*s.exprs[0]);
        loops.push_back(s.kind == Stmt::While ? "WHILE" : "REPEAT");
        block(s.blocks[0]);
        loops.pop_back();
        // The condition is checked after the body, so names the body introduces already exist. An
        // empty exprs means the loop has no condition.
        if (s.kind == Stmt::Repeat && !s.exprs.empty()) condition(*s.exprs[0]);
        return;
      case Stmt::Exit: {
        bool found = false;
        // A named EXIT may leave an outer loop: with FOR and WHILE open, EXIT FOR matches although
        // WHILE is innermost. A bare EXIT matches any open loop, and with none open the search
        // finds nothing.
        for (const char* l : loops) found = found || s.text.empty() || s.text == l;
        if (!found) diag.error(s.pos, s.text.empty() ? "EXIT outside a loop" : "EXIT " + s.text + " outside a " + s.text + " loop");
        return;
      }
      case Stmt::Goto:
      case Stmt::Gosub:
        // Inside a function RETURN ends the function, so a subroutine there could never come back.
        if (s.kind == Stmt::Gosub && fn) {
          diag.error(s.pos, "GOSUB inside a FUNCTION (call a FUNCTION instead)");
          return;
        }
        // labels holds only the current scope, so a jump cannot enter or leave a function.
        if (!labels.count(lower(s.text))) diag.error(s.pos, "no label " + s.text + (fn ? " in this function" : " outside the functions"));
        return;
      case Stmt::Return:
        if (s.exprs.empty()) return;
        expr(*s.exprs[0]);
        if (!fn) diag.error(s.pos, "RETURN with a value outside a FUNCTION");
        else assign_check(fn->type, *s.exprs[0], fn->name + "'s result");
        return;
      case Stmt::Call: call(*s.exprs[0], false); return;
      case Stmt::Print:
        for (auto& e : s.exprs)
          if (expr(*e) == Type::None) diag.error(e->pos, "this gives no value to print");
        return;
      case Stmt::Label:
      case Stmt::End:
        return;
    }
  }

  void run() {
    for (auto& f : program.functions) {
      const std::string key = lower(f->name);
      if (!sym.functions.emplace(key, f.get()).second) diag.error(f->pos, "function " + f->name + " defined twice");
    }
    // All arrays must be known before the first statement is checked. Otherwise a use ahead of the
    // DIM would create a scalar under that name.
    collect_arrays(program.main);
    for (auto& f : program.functions) collect_arrays(f->body);
    collect_labels(program.main);
    // The main program goes first so that its globals exist when the functions are checked. A name
    // used in the main program is then shared with the functions, while one that only a function
    // uses becomes its local.
    block(program.main);
    for (auto& f : program.functions) {
      fn = f.get();
      scope.clear();
      labels.clear();
      collect_labels(fn->body);
      for (size_t k = 0; k < fn->params.size(); ++k) {
        Variable* v = make(fn->params[k], fn->param_pos[k], fn);
        v->assigned = v->declared = true;
        if (!scope.emplace(lower(fn->params[k]), v).second)
          diag.error(fn->param_pos[k], "parameter " + fn->params[k] + " named twice");
        // Added even when the name is a duplicate, so param_vars keeps the same indexes as params.
        fn->param_vars.push_back(v);
      }
      block(fn->body);
    }
    fn = nullptr;
    // Recursive: the function can be reached from itself, so each call saves its variables.
    for (auto& f : program.functions) {
      // Needs the complete calls lists, so it follows all the bodies. If A calls B and B calls A,
      // the search from A visits B, then meets A and marks it. A function C that merely calls A
      // visits A and B, never meets itself, and stays unmarked; seen ends the search despite the
      // cycle.
      std::set<Function*> seen;
      std::vector<Function*> todo(f->calls.begin(), f->calls.end());
      while (!todo.empty() && !f->recursive) {
        Function* g = todo.back();
        todo.pop_back();
        if (g == f.get()) f->recursive = true;
        else if (seen.insert(g).second) todo.insert(todo.end(), g->calls.begin(), g->calls.end());
      }
    }
    // Waits for the functions too, because one of them may assign a global that the main program
    // reads. The order of reading and assigning is not considered: an assignment anywhere silences
    // the warning.
    for (auto& v : sym.variables)
      if (v->read && !v->assigned && !v->array && !v->declared)
        diag.warning(v->pos, v->name + " is read but never given a value (it stays " + (v->type == Type::Str ? "empty" : "0") + ")");
  }
};

}  // namespace

void check(Program& program, const host::Exports& exports, Symbols& symbols, Diagnostics& diag) {
  Checker c(program, exports, symbols, diag);
  c.run();
}

}  // namespace kx::basic
