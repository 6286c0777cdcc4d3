// Korvex BASIC's code generator: functions, their calls and returns. A function saves its
// variables only when it can be re-entered (it is recursive).
#include "codegen_internal.h"
#include "tokenizer.h"

namespace kx::basic::gen {

using host::kxasm::quote;

// Emits the assembly for calling, entering and leaving user functions. Integers and strings (as
// bank numbers) travel on the stack, while float arguments and results go through named slots, so
// function_call and function must agree on each type's route. The body is generated first, then
// placed between an entry and an exit that depend on it. Each RETURN, and the implicit one at the
// end, goes through function_return, which fills the result slot and jumps to the exit or returns
// directly. Variables have fixed names, so a recursive function saves them on entry and restores
// them on exit.
Opnd Generator::function_call(const Expr& e, const Opnd* want, bool discard) {
  const Function& f = *e.function;
  std::vector<Opnd> args;
  // All arguments are evaluated before any float slot is written, so a nested call of the same
  // function, as in f(x, f(y, z)), cannot overwrite a slot already filled.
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
    // A discarded integer is still popped, or it would stay on the stack.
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

std::vector<std::string> Generator::floats_of(const Scope& scope) const {
  std::vector<std::string> out;
  for (const auto& [name, t] : scope.owned)
    if (t == Type::Float) out.push_back(name);
  return out;
}

void Generator::save_floats(const Function& f, const Scope& scope) {
  const std::vector<std::string> floats = floats_of(scope);
  if (floats.empty()) return;
  if (!float_save) {
    float_save = true;
    declare(Type::Int, "fsave");
    declare(Type::Int, "fsp");
  }
  const std::string err = label();
  // The check covers the whole frame before the first write. With 3 floats the limit is 1048576 -
  // 12 = 1048564: a frame starting exactly there still fits, and a higher one goes to the stub.
  emit("branch_gt fsp, " + std::to_string(kFloatSaveBytes - 4 * int(floats.size())) + ", " + err);
  stubs.push_back(err + ":\n        print " + quote(where(f.pos) + ": run-time error: " + f.name + " recursed too deeply") +
                  "\n        end\n");
  for (const std::string& v : floats) {
    emit("invoke _, VM_PokeFloat, fsave, fsp, " + v);
    emit("add fsp, fsp, 4");
  }
}

void Generator::restore_floats(const Scope& scope) {
  const std::vector<std::string> floats = floats_of(scope);
  for (auto v = floats.rbegin(); v != floats.rend(); ++v) {
    emit("sub fsp, fsp, 4");
    emit("invoke " + *v + ", VM_PeekFloat, fsave, fsp");
  }
}

void Generator::function_return(const Expr* value) {
  const Function& f = *sc->fn;
  // Nothing to free or restore, so the value needs neither slot nor exit label; function() leaves
  // the exit out under the same condition.
  const bool direct = !f.recursive && sc->strings.empty() && f.type == Type::Int;
  if (f.type == Type::Float) {
    if (value) store({result_slot(f), Type::Float}, *value);
    else emit("move " + result_slot(f) + ", 0.0");
  } else if (f.type == Type::Str) {
    const Opnd v = value ? expr(*value) : Opnd{text_constant(""), Type::Str};
    // The result is cloned because the exit frees this call's strings, possibly the very one
    // returned. The caller frees the clone.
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

void Generator::function(const Function& f) {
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
  // Listed before the body is generated, since function_return reads sc->strings to choose between
  // a direct return and the exit.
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
  // The last argument is on top of the stack, so names are popped in reverse. In recursive
  // function 3 with parameters a, float x, b this gives "pop_list xi3_1, xi3_0"; the moves below
  // then take a from xi3_0 and b from xi3_1.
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
    // Comes after pop_list, or the saved values would lie on top of the arguments.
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
    // A string parameter arrives as the caller's bank number; the clone gives this call a bank it
    // can change and free.
    for (Variable* v : f.param_vars) param = param || v->asm_name == s;
    emit(param ? "invoke " + s + ", VM_CloneStr, " + s : "invoke " + s + ", VM_NewKXStr, 0");
  }
  code += body;
  if (needs_exit(f) || f.type != Type::Int) {
    place(scope.exit_label);
    // Freed before pop_locals, which puts the outer activation's bank numbers back under the same
    // names.
    for (const std::string& s : scope.strings) emit("invoke _, VM_Free, " + s);
    if (f.recursive) {
      restore_floats(scope);
      emit("pop_locals save" + id);
    }
    emit(f.type == Type::Float ? "return_values" : "return_values " + result_slot(f));
  }
  sc = nullptr;
}

}  // namespace kx::basic::gen
