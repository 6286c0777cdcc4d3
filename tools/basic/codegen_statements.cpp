// Korvex BASIC's code generator: statements. Counted loops with a step of 1 end in the loop
// instruction; blocks jump straight to their ends.
#include "codegen_internal.h"
#include "tokenizer.h"

namespace kx::basic::gen {

using host::kxasm::quote;

// The strings a string array holds, last first, before the array itself goes.
void Generator::free_elements(const std::string& bank, const std::string& last) {
  // Walks byte offsets downwards: a last index of 2 visits 8, 4 and 0. A last index of -1 gives -4
  // and skips the loop.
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

// Nested blocks reset the temps too, so a value that a loop needs again after its body must sit in
// a loop_var, not in a temp.
void Generator::block(const Block& b) {
  for (const auto& s : b) {
    sc->used.clear();  // temps live within one statement
    statement(*s);
  }
}

void Generator::statement(const Stmt& s) {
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
        // The new string is cloned before the old element is freed, because the value may come
        // from that same element, as when an element is assigned to itself.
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
        // The array's last index lives in a companion variable named by swapping the first letter
        // of the bank's name for "n".
        const std::string bank = var_name(*s.vars[k]), last = "n" + bank.substr(1);
        // The size is evaluated while the old array still exists, so it may read from it. A size
        // of 10 allocates 40 bytes and sets the last index to 9.
        const Opnd n = expr(*s.exprs[k]);
        const Opnd bytes = temp(Type::Int);
        // Must run before the bank is freed and before `last` changes, as it reads both to find
        // the old strings.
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
        // An ELSE is a block without a condition, so there can be one more block than conditions.
        // With two conditions and three blocks, a false first test jumps to the second test, a
        // false second one to the last block, and each earlier block ends by jumping to `end`.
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
      // The body's last statement may have left temps marked as in use; the condition can take
      // them again.
      sc->used.clear();
      if (!s.exprs.empty()) branch_unless(*s.exprs[0], top);
      place(exit);
      return;
    }
    case Stmt::Exit:
      // Searched from the innermost loop outwards. A bare EXIT leaves the nearest loop, while one
      // naming WHILE inside a FOR passes over the FOR and leaves the WHILE around it.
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
          // A string operand is a bank number; the "$" prefix marks it as text, so that the number
          // itself is not printed.
          item = v.type == Type::Str ? "$" + v.text : v.text;
        }
        items += (items.empty() ? " " : ", ") + item;
      }
      emit((s.text == "PRINT" ? "print" : "write") + items);
      return;
    }
  }
}

void Generator::for_loop(const Stmt& s) {
  const Expr& counter = *s.exprs[0];
  if (!counter.var) return;
  const Opnd k{var_name(*counter.var), counter.type};
  // The counter is set before the limit is evaluated, so a limit that uses the counter sees its
  // start value: FOR i = 1 TO i + 5 runs to 6.
  store(k, *s.exprs[1]);
  const Expr& to = *s.exprs[2];
  Opnd limit = expr(to);
  if (to.kind != Expr::Int && to.kind != Expr::Float) {  // the limit is taken once, at the start
    const Opnd l{loop_var(limit.type), limit.type};
    emit("move " + l.text + ", " + limit.text);
    limit = l;
  }
  const Expr* step = s.exprs.size() > 3 ? s.exprs[3].get() : nullptr;
  // Only a literal 1 counts as a unit step; a variable that happens to hold 1 takes the general
  // path below.
  const bool unit = !step || (step->kind == Expr::Int && step->int_value == 1) ||
                    (step->kind == Expr::Float && step->float_bits == 0x3F800000u);
  const std::string body = label(), cont = label(), exit = label();
  if (unit) {
    // Tested before the first pass, so FOR i = 5 TO 4 skips the body altogether.
    emit("branch_gt " + k.text + ", " + limit.text + ", " + exit);
    std::string target = body;
    if (k.type == Type::Float) {  // a float counter loops to the word after the target
      target = label();
      // The first entry jumps over the "return", which is there only to fill the word at `target`
      // so that the body starts at the next one.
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
  // The limit is now a literal or in its own loop_var, so its temps can be reused for the step.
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
  // Tests the next value before the counter takes it. From 1 to 10 in steps of 4 the body sees 1,
  // 5 and 9; then 13 fails the test and the counter stays at 9.
  emit("for_test " + by.text + ", " + following + ", " + limit.text + ", " + exit);
  emit("move " + k.text + ", " + following);
  emit("goto " + body);
  place(exit);
}

}  // namespace kx::basic::gen
