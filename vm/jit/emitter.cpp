// Code generation for the compiling tier. Every instruction of a run gets a label; a jump to
// anything else leaves with the position it would go on at, and the decoded form dispatches
// there. Counted instructions take one unit from ebp and leave when none is left, with the
// position after them, exactly as the decoded form stops. An instruction whose quick form does
// not apply (a full stack, a wrong entry kind, an unknown return position) leaves at its own
// position before it has done anything, and the decoded form carries it out.
//
// The stack stays in memory, entry for entry as the decoded form writes it; ebx points past its
// top. After a push the generator knows what the top entries are, so the code that follows on
// the straight path (a subroutine's opening POP_LIST, its RETURN_VALUES, the caller's POP_LIST)
// is emitted once more in place, with those tests decided while compiling, and moves of ebx
// summed up until a label or an exit needs it.
//
// The most used integer variables live in the registers a run leaves free (ebx without stack
// transfers, ecx and edx without integer division), loaded on entry and written back on
// the one way out, so the decoded form and the host see the tables as the reference leaves them.
#include "emitter.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <xbyak/xbyak.h>
#include "core/opcode_info.h"
#include "jit.h"

namespace kx {

bool translated(DecodedHandler h) {
  switch (h) {
    case H_MOVE_II: case H_MOVE_IF: case H_MOVE_FI: case H_MOVE_FF:
    case H_ADD_III: case H_SUB_III: case H_MUL_III: case H_DIV_III:
    case H_ADD_FFF: case H_SUB_FFF: case H_MUL_FFF: case H_DIV_FFF:
    case H_ADD_INT: case H_SUB_INT: case H_MUL_INT: case H_DIV_INT:
    case H_INC_I: case H_DEC_I: case H_INC_F: case H_DEC_F:
    case H_GOTO: case H_IFNOT_I: case H_IFNOT_F: case H_IFZERO_I: case H_IFZERO_F:
    case H_NEXT_II: case H_NEXT_FF:
    case H_EQ_III: case H_NE_III: case H_LT_III: case H_GT_III: case H_LE_III: case H_GE_III:
    case H_EQ_III_IFNOT: case H_NE_III_IFNOT: case H_LT_III_IFNOT: case H_GT_III_IFNOT:
    case H_LE_III_IFNOT: case H_GE_III_IFNOT:
    case H_ADD_III_NEXT: case H_SUB_III_NEXT:
    case H_GOSUB: case H_RETURN: case H_PUSH_I:
    case H_CALL: case H_CALL_I: case H_CALL_I1: case H_CALL_I2:
    case H_POP_LIST: case H_POP_LIST_I: case H_POP_LIST_I1: case H_POP_LIST_I2:
    case H_PUSH_LIST: case H_RETURN_VALUES:
      return true;
    default: return false;
  }
}

bool stack_transfer(DecodedHandler h) {
  switch (h) {
    case H_GOSUB: case H_RETURN: case H_PUSH_I: case H_CALL: case H_CALL_I: case H_CALL_I1: case H_CALL_I2:
    case H_POP_LIST: case H_POP_LIST_I: case H_POP_LIST_I1: case H_POP_LIST_I2: case H_PUSH_LIST:
    case H_RETURN_VALUES:
      return true;
    default: return false;
  }
}

void successors(const Insn& i, int out[2], int& n) {
  n = 0;
  const int p = i.pos;
  switch (i.h) {
    case H_MOVE_II: case H_MOVE_IF: case H_MOVE_FI: case H_MOVE_FF: out[n++] = p + op::words_OP_MOVE; break;
    case H_ADD_III: case H_SUB_III: case H_MUL_III: case H_DIV_III:
    case H_ADD_FFF: case H_SUB_FFF: case H_MUL_FFF: case H_DIV_FFF: out[n++] = p + op::words_OP_ADD; break;
    case H_ADD_INT: case H_SUB_INT: case H_MUL_INT: case H_DIV_INT: out[n++] = p + op::words_OP_ADD_INT; break;
    case H_INC_I: case H_DEC_I: case H_INC_F: case H_DEC_F: out[n++] = p + op::words_OP_INC; break;
    case H_GOTO: out[n++] = i.target; break;
    case H_IFNOT_I: case H_IFNOT_F: case H_IFZERO_I: case H_IFZERO_F:
      out[n++] = p + op::words_OP_IFNOT;
      out[n++] = i.target;
      break;
    case H_NEXT_II: case H_NEXT_FF:
      out[n++] = p + op::words_OP_NEXT;
      out[n++] = i.target;
      break;
    case H_ADD_III_NEXT: case H_SUB_III_NEXT:
      out[n++] = p + op::words_OP_ADD + op::words_OP_NEXT;
      out[n++] = i.target;
      break;
    case H_EQ_III: case H_NE_III: case H_LT_III: case H_GT_III: case H_LE_III: case H_GE_III:
      out[n++] = p + op::words_OP_LT;
      break;
    case H_EQ_III_IFNOT: case H_NE_III_IFNOT: case H_LT_III_IFNOT: case H_GT_III_IFNOT:
    case H_LE_III_IFNOT: case H_GE_III_IFNOT:
      out[n++] = p + op::words_OP_LT + op::words_OP_IFNOT;
      out[n++] = i.target;
      break;
    case H_GOSUB: case H_CALL: case H_CALL_I: case H_CALL_I1: case H_CALL_I2:
      out[n++] = i.target;
      out[n++] = i.s.c;  // where the subroutine returns to
      break;
    case H_PUSH_I: out[n++] = p + op::words_OP_PUSH; break;
    case H_POP_LIST: case H_POP_LIST_I: case H_POP_LIST_I1: case H_POP_LIST_I2: case H_PUSH_LIST:
      out[n++] = i.next;
      break;
    default: break;  // returns: resolved against the run's return positions
  }
}

namespace {

using namespace Xbyak;
using namespace Xbyak::util;

constexpr int kEntry = int(sizeof(StackEntry));
constexpr int kMaxUnrolled = 8;    // results of a RETURN_VALUES pushed by compiled code
constexpr int kMaxReturns = 8;     // return positions a return is compared against

// What compiling knows of the stack on the path being emitted: the top entries (kind 0: an
// entry whose kind is not known) and how many entries are known to be free above them.
struct StackEntryKnown {
  int kind;
  int32_t value;
  bool value_known;
  int32_t source = -1;  // the integer variable whose value the entry holds, while it does
};
struct Known {
  std::vector<StackEntryKnown> top;  // the last is the top of the stack
  int room = 0;
  int delta = 0;  // bytes from ebx to the true end of the stack, not yet added to it
};

// The native stack of compiled code: the stack's storage, its end, a return's position and
// result count, the four saved registers, the return address and the frame.
constexpr int kBase = 0, kLimit = 4, kReturnTo = 8, kResults = 12, kLocals = 16, kFrame = kLocals + 20;

class Emitter : public CodeGenerator {
 public:
  // The constants (stack entries written whole) sit in `pool_slots` quadwords at the end of the
  // block, after the code.
  Emitter(size_t bytes, void* at, size_t pool_slots, const std::vector<Insn>& run, const std::vector<int>& index_of,
          int words)
      : CodeGenerator(bytes - 8 * pool_slots, at),
        run_(run),
        index_of_(index_of),
        words_(words),
        labels_(run.size()),
        pool_(static_cast<uint8_t*>(at) + bytes - 8 * pool_slots),
        pool_slots_(pool_slots) {
    for (const Insn& i : run)
      if (i.h == H_GOSUB || i.h == H_CALL || i.h == H_CALL_I || i.h == H_CALL_I1 || i.h == H_CALL_I2) {
        bool seen = false;
        for (int r : returns_) seen = seen || r == i.s.c;
        if (!seen && returns_.size() < size_t(kMaxReturns)) returns_.push_back(i.s.c);
      }
  }

  // Writes the constants into their place (the block is still writable).
  void write_pool() {
    if (!consts_.empty()) std::memcpy(pool_, consts_.data(), consts_.size() * sizeof(uint64_t));
  }

  void generate() {
    // cdecl: frame pointer on the stack; esi ints, edi floats, ebp units left, ebx past the top
    // entry of the stack.
    push(ebp);
    push(ebx);
    push(esi);
    push(edi);
    mov(ecx, ptr[esp + 20]);
    sub(esp, kLocals);
    mov(esi, ptr[ecx + offsetof(JitFrame, ints)]);
    mov(edi, ptr[ecx + offsetof(JitFrame, floats)]);
    mov(ebp, ptr[ecx + offsetof(JitFrame, left)]);
    mov(eax, ptr[ecx + offsetof(JitFrame, stack)]);
    mov(ptr[esp + kBase], eax);
    mov(edx, ptr[ecx + offsetof(JitFrame, stack_max)]);
    lea(edx, ptr[edx + edx * 2]);
    lea(edx, ptr[eax + edx * 4]);
    mov(ptr[esp + kLimit], edx);
    mov(ebx, ptr[ecx + offsetof(JitFrame, sp)]);
    lea(ebx, ptr[ebx + ebx * 2]);
    lea(ebx, ptr[eax + ebx * 4]);
    keep_in_registers();
    for (const Cached& c : cached_) mov(*c.reg, dword[esi + disp(c.index)]);
    // Laid out in program order, so straight-line code falls through; the entry is jumped to.
    for (size_t k = 0; k < run_.size(); ++k) order_.push_back(int(k));
    std::sort(order_.begin(), order_.end(), [&](int a, int b) { return run_[size_t(a)].pos < run_[size_t(b)].pos; });
    if (order_[0] != 0) jmp(labels_[0], T_NEAR);
    for (size_t k = 0; k < order_.size(); ++k) {
      at_ = k;
      inline_left_ = jit_inline_budget;
      L(labels_[size_t(order_[k])]);
      instruction(run_[size_t(order_[k])], Known{});
    }
    for (size_t k = 0; k < cold_.size(); ++k) {  // may add exits, not cold code
      L(*cold_[k].label);
      cold_[k].emit();
    }
    for (size_t k = 0; k < exits_.size(); ++k) {
      L(*exits_[k].label);
      if (exits_[k].delta) add(ebx, exits_[k].delta);
      mov(eax, exits_[k].pos);
      jmp(leave_, T_NEAR);
    }
    L(at_return_);
    mov(eax, ptr[esp + kReturnTo]);
    L(leave_);  // eax: the position to go on at
    for (const Cached& c : cached_) mov(dword[esi + disp(c.index)], *c.reg);  // written back
    mov(ecx, ptr[esp + kFrame]);
    mov(ptr[ecx + offsetof(JitFrame, left)], ebp);
    mov(ptr[ecx + offsetof(JitFrame, pc)], eax);
    if (!holds(ebx)) {  // else no stack transfer ran: the count stays
      sub(ebx, ptr[esp + kBase]);  // the count: a multiple of 12, divided exactly
      shr(ebx, 2);
      imul(ebx, ebx, int(0xAAAAAAABu));
      mov(ptr[ecx + offsetof(JitFrame, sp)], ebx);
    }
    add(esp, kLocals);
    pop(edi);
    pop(esi);
    pop(ebx);
    pop(ebp);
    ret();
  }

 private:
  struct Exit {
    int pos, delta;
    Label* label;
  };
  const std::vector<Insn>& run_;
  const std::vector<int>& index_of_;
  const int words_;
  std::vector<Label> labels_;
  std::vector<Exit> exits_;
  struct KeyHash {  // both halves count (size_t has 32 bits here)
    size_t operator()(uint64_t k) const { return size_t(uint32_t(k) ^ uint32_t(k >> 32) * 0x9E3779B1u); }
  };
  std::unordered_map<uint64_t, size_t, KeyHash> exit_of_;  // (position, delta) to its place in exits_
  std::vector<std::unique_ptr<Label>> exit_labels_;
  std::vector<int> returns_;
  uint8_t* const pool_;
  const size_t pool_slots_;
  std::vector<uint64_t> consts_;
  Label leave_, at_return_;
  struct Cached {
    int32_t index;
    const Reg32* reg;
  };
  struct Cold {
    std::unique_ptr<Label> label;
    std::function<void()> emit;
  };
  std::vector<Cold> cold_;  // code off the hot path, laid out after the instructions
  Label* cold(std::function<void()> emit) {
    cold_.push_back({std::make_unique<Label>(), std::move(emit)});
    return cold_.back().label.get();
  }
  std::vector<Cached> cached_;  // integer variables kept in registers for the whole run
  std::vector<int> order_;  // run indexes in the order their code is laid out
  size_t at_ = 0;           // the place in order_ being emitted
  int inline_left_ = 0;
  bool tail_ = true;  // nothing of the instruction at its label follows the code being emitted

  static int disp(int32_t index) { return int(uint32_t(index) * 4u); }
  // An integer variable: in its register while the run keeps it there, else in the table.
  struct Var {
    Address mem;
    const Reg32* reg;
    operator const Operand&() const { return reg ? static_cast<const Operand&>(*reg) : mem; }
  };
  bool holds(const Reg32& r) const {
    for (const Cached& c : cached_)
      if (c.reg == &r) return true;
    return false;
  }
  Var I(int32_t index) const {
    for (const Cached& c : cached_)
      if (c.index == index) return {dword[esi + disp(index)], c.reg};
    return {dword[esi + disp(index)], nullptr};
  }
  Address F(int32_t index) { return dword[edi + disp(index)]; }
  // Entry k below the top (0: the top), and entry k above it (0: the first free one).
  Address kind_below(int k) { return dword[ebx - kEntry * (k + 1) + int(offsetof(StackEntry, kind))]; }
  Address value_below(int k, int delta = 0) {
    return dword[ebx + delta - kEntry * (k + 1) + int(offsetof(StackEntry, value))];
  }
  // Kind and value of entry k above the top, side by side: written with one store.
  Address entry_above(int k, int delta) { return qword[ebx + delta + kEntry * k + int(offsetof(StackEntry, kind))]; }
  static_assert(offsetof(StackEntry, value) == offsetof(StackEntry, kind) + 4, "kind and value are adjacent");
  // A kind and value as a quadword of the pool.
  Address pair(int32_t kind, int32_t value) {
    const uint64_t q = uint64_t(uint32_t(kind)) | uint64_t(uint32_t(value)) << 32;
    size_t k = 0;
    while (k < consts_.size() && consts_[k] != q) ++k;
    if (k == consts_.size()) {
      if (k >= pool_slots_) throw Error(ERR_CODE_IS_TOO_BIG);
      consts_.push_back(q);
    }
    return qword[size_t(pool_ + 8 * k)];
  }

  int index(int q) const { return q >= 0 && q < int(index_of_.size()) ? index_of_[q] : -1; }

  // The label that goes on at position q: its instruction's, or a new exit.
  Label& go(int q) {
    const int k = index(q);
    return k >= 0 ? labels_[k] : go_exit(q, 0);
  }
  // An exit to q even when q is compiled (the budget ends there, or q's instruction leaves it
  // to the decoded form).
  // `delta`: what the exit still adds to ebx.
  Label& go_exit(int q, int delta) {
    const uint64_t key = uint64_t(uint32_t(q)) << 32 | uint32_t(delta);
    const auto found = exit_of_.find(key);
    if (found != exit_of_.end()) return *exits_[found->second].label;
    exit_labels_.push_back(std::make_unique<Label>());
    exit_of_.emplace(key, exits_.size());
    exits_.push_back({q, delta, exit_labels_.back().get()});
    return *exit_labels_.back();
  }
  // Adds what is pending to ebx (it then points past the top entry again).
  void settle(Known& known) {
    if (known.delta) add(ebx, known.delta);
    known.delta = 0;
  }

  // Goes on at q, using a unit first when `counted`; with none left the run leaves at q.
  // `last`: nothing of this instruction follows. With something known of the stack, q's
  // instruction is emitted again here, where that knowledge holds.
  void then(int q, const Known& known, bool counted, bool last) {
    const int k = index(q);
    if (k < 0) {  // an exit: the decoded form sees the units left
      if (counted) dec(ebp);
      jmp(go_exit(q, known.delta), T_NEAR);
      return;
    }
    const bool inlined = !known.top.empty() && inline_left_ > 0;
    const bool falls = !inlined && last && tail_ && at_ + 1 < order_.size() && k == order_[at_ + 1];
    if (counted && !inlined && !falls && known.delta == 0) {  // one branch on the way on
      dec(ebp);
      jnz(labels_[size_t(k)], T_NEAR);
      jmp(go_exit(q, 0), T_NEAR);
      return;
    }
    if (counted) {
      dec(ebp);
      jz(go_exit(q, known.delta), T_NEAR);
    }
    if (inlined) {
      --inline_left_;
      const bool tail = tail_;
      tail_ = tail && last;
      instruction(run_[size_t(k)], known);
      tail_ = tail;
      return;
    }
    if (known.delta) {
      Known settled = known;
      settle(settled);
    }
    if (!falls) jmp(go(q), T_NEAR);
  }

  // After an OP_IFNOT's units are used, with its value in eax: a jump to t when it is 0, else on.
  void branch_on_eax(int t, int next, const Known& known) {
    test(eax, eax);
    jz(go(t), T_NEAR);
    then(next, known, false, true);
  }

  // ---- arithmetic ----

  void int_three(DecodedHandler h, int32_t a, int32_t b, int32_t c) {
    mov(eax, I(b));
    switch (h) {
      case H_ADD_III: case H_ADD_INT: add(eax, I(c)); break;
      case H_SUB_III: case H_SUB_INT: sub(eax, I(c)); break;
      case H_MUL_III: case H_MUL_INT: imul(eax, I(c)); break;
      default: {  // by 0 gives 0, by -1 negates (INT_MIN stays), else truncating division
        Label zero, negate, store;
        mov(ecx, I(c));
        test(ecx, ecx);
        jz(zero);
        cmp(ecx, -1);
        je(negate);
        cdq();
        idiv(ecx);
        jmp(store);
        L(negate);
        neg(eax);
        jmp(store);
        L(zero);
        xor_(eax, eax);
        L(store);
      }
    }
    mov(I(a), eax);
  }

  void float_three(DecodedHandler h, int32_t a, int32_t b, int32_t c) {
    if (h == H_DIV_FFF) {  // by +-0 gives +0; a NaN divisor divides
      Label divide, store;
      movss(xmm1, F(c));
      xorps(xmm2, xmm2);
      ucomiss(xmm1, xmm2);
      jp(divide);
      jne(divide);
      xorps(xmm0, xmm0);
      jmp(store);
      L(divide);
      movss(xmm0, F(b));
      divss(xmm0, xmm1);
      L(store);
      movss(F(a), xmm0);
      return;
    }
    movss(xmm0, F(b));
    if (h == H_ADD_FFF) addss(xmm0, F(c));
    else if (h == H_SUB_FFF) subss(xmm0, F(c));
    else mulss(xmm0, F(c));
    movss(F(a), xmm0);
  }

  void one(const Xmm& x) {
    mov(eax, 0x3f800000);  // 1.0f
    movd(x, eax);
  }

  // Sets eax to 0 or 1: float(ints[b]) rel float(ints[c]); both are exact or rounded alike.
  void compare(DecodedHandler h, int32_t b, int32_t c) {
    xorps(xmm0, xmm0);
    xorps(xmm1, xmm1);
    cvtsi2ss(xmm0, I(b));
    cvtsi2ss(xmm1, I(c));
    ucomiss(xmm0, xmm1);  // never unordered
    switch (h) {
      case H_EQ_III: case H_EQ_III_IFNOT: sete(al); break;
      case H_NE_III: case H_NE_III_IFNOT: setne(al); break;
      case H_LT_III: case H_LT_III_IFNOT: setb(al); break;
      case H_GT_III: case H_GT_III_IFNOT: seta(al); break;
      case H_LE_III: case H_LE_III_IFNOT: setbe(al); break;
      default: setae(al); break;
    }
    movzx(eax, al);
  }

  // The counter keeps its value when the loop ends.
  void loop_step_int(int32_t k, int32_t limit, int after, int target, const Known& known) {
    Label ended;
    mov(eax, I(k));
    add(eax, 1);
    cmp(eax, I(limit));
    jg(ended, T_NEAR);
    mov(I(k), eax);
    then(target, known, true, false);
    L(ended);
    then(after, known, true, true);
  }

  // ---- the stack ----

  // Leaves at this instruction unless `entries` more fit on the stack.
  void need_room(int entries, Known& known, int self) {
    if (entries <= known.room) return;
    settle(known);
    mov(eax, ptr[esp + kLimit]);
    sub(eax, ebx);
    cmp(eax, kEntry * entries);
    jb(go_exit(self, 0), T_NEAR);
    known.room = entries;
  }

  // Writes the k-th free entry as a push of the reference (tag, index) does; eax, xmm0 and xmm1
  // are used.
  void write_pushed(int k, int32_t tag, int32_t index, Known& known) {
    if (tag == VT_INT || tag == VT_FLOAT) {
      const int kind = tag == VT_INT ? SK_INT : SK_FLOAT;
      if (tag == VT_INT) {
        const Var v = I(index);
        if (v.reg) movd(xmm1, *v.reg);
        else movd(xmm1, v.mem);
      } else {
        cvttss2si(eax, F(index));
        movd(xmm1, eax);
      }
      movq(xmm0, pair(kind, 0));
      punpckldq(xmm0, xmm1);
      movq(entry_above(k, known.delta), xmm0);
      known.top.push_back({kind, 0, false, tag == VT_INT ? index : -1});
    } else if (tag == VT_PLACEHOLDER) {
      movq(xmm0, pair(SK_PLACEHOLDER, 0));
      movq(entry_above(k, known.delta), xmm0);
      known.top.push_back({SK_PLACEHOLDER, 0, true});
    } else {
      known.top.push_back({0, 0, false});  // counted, and keeps what it held
    }
  }
  void write_address(int k, int32_t value, Known& known) {
    movq(xmm0, pair(SK_ADDRESS, value));
    movq(entry_above(k, known.delta), xmm0);
    known.top.push_back({SK_ADDRESS, value, true});
  }
  void moved(int entries, Known& known) {
    known.delta += kEntry * entries;
    known.room -= entries;
  }

  // The integer variables the run reads or writes, once per use.
  static void int_uses(const Insn& i, std::vector<int32_t>& out) {
    const Slot& s = i.s;
    auto refs = [&](const int32_t* r, int n) {
      for (int k = 0; k < n; ++k)
        if (r[2 * k] == VT_INT) out.push_back(r[2 * k + 1]);
    };
    switch (i.h) {
      case H_MOVE_II: out.push_back(s.a); out.push_back(s.b); break;
      case H_MOVE_IF: case H_INC_I: case H_DEC_I: case H_IFNOT_I: case H_IFZERO_I: case H_PUSH_I:
        out.push_back(s.a);
        break;
      case H_MOVE_FI: out.push_back(s.b); break;
      case H_NEXT_II: out.push_back(s.a); out.push_back(s.b); break;
      case H_ADD_III: case H_SUB_III: case H_MUL_III: case H_DIV_III:
      case H_ADD_INT: case H_SUB_INT: case H_MUL_INT: case H_DIV_INT:
      case H_EQ_III: case H_NE_III: case H_LT_III: case H_GT_III: case H_LE_III: case H_GE_III:
      case H_EQ_III_IFNOT: case H_NE_III_IFNOT: case H_LT_III_IFNOT: case H_GT_III_IFNOT:
      case H_LE_III_IFNOT: case H_GE_III_IFNOT:
        out.insert(out.end(), {s.a, s.b, s.c});
        break;
      case H_ADD_III_NEXT: case H_SUB_III_NEXT: out.insert(out.end(), {s.a, s.b, s.c, s.n, s.e}); break;
      case H_CALL: case H_CALL_I: case H_CALL_I1: case H_CALL_I2: case H_PUSH_LIST:
      case H_POP_LIST: case H_POP_LIST_I: case H_POP_LIST_I1: case H_POP_LIST_I2:
        refs(s.refs, s.n);
        break;
      case H_RETURN_VALUES: refs(s.refs, s.n < kMaxUnrolled ? s.n : kMaxUnrolled); break;
      default: break;
    }
  }
  // Chooses the most used integer variables for the registers the run leaves free: ebx without
  // stack transfers, ecx and edx without integer division (which uses them).
  void keep_in_registers() {
    bool stack = false, scratch = false;
    std::vector<int32_t> uses;
    for (const Insn& i : run_) {
      switch (i.h) {
        case H_DIV_III: case H_DIV_INT: scratch = true; break;
        default: break;
      }
      stack = stack || stack_transfer(i.h);
      int_uses(i, uses);
    }
    std::vector<const Reg32*> free;
    if (!stack) free.push_back(&ebx);
    if (!scratch) {
      free.push_back(&ecx);
      free.push_back(&edx);
    }
    std::sort(uses.begin(), uses.end());
    std::vector<std::pair<int, int32_t>> counts;  // (uses, variable)
    for (size_t k = 0; k < uses.size();) {
      size_t e = k;
      while (e < uses.size() && uses[e] == uses[k]) ++e;
      counts.push_back({int(e - k), uses[k]});
      k = e;
    }
    std::stable_sort(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (size_t k = 0; k < counts.size() && k < free.size(); ++k) cached_.push_back({counts[k].second, free[k]});
  }

  // The integer variable changes: entries no longer hold its value.
  static void forget(int32_t index, Known& known) {
    for (StackEntryKnown& e : known.top)
      if (e.source == index) e.source = -1;
  }
  // Before an instruction that is not a stack transfer: the integer variables it writes.
  static void forget_written(const Insn& i, Known& known) {
    switch (i.h) {
      case H_MOVE_II: case H_MOVE_IF:
      case H_ADD_III: case H_SUB_III: case H_MUL_III: case H_DIV_III:
      case H_ADD_INT: case H_SUB_INT: case H_MUL_INT: case H_DIV_INT:
      case H_INC_I: case H_DEC_I: case H_NEXT_II:
      case H_EQ_III: case H_NE_III: case H_LT_III: case H_GT_III: case H_LE_III: case H_GE_III:
      case H_EQ_III_IFNOT: case H_NE_III_IFNOT: case H_LT_III_IFNOT: case H_GT_III_IFNOT:
      case H_LE_III_IFNOT: case H_GE_III_IFNOT:
        forget(i.s.a, known);
        break;
      case H_ADD_III_NEXT: case H_SUB_III_NEXT:
        forget(i.s.a, known);
        forget(i.s.n, known);
        break;
      default: break;  // float writes, jumps; the stack transfers keep track themselves
    }
  }

  // Stores eax (a popped value) into a reference of the integer or float table.
  void store_popped(int32_t tag, int32_t index) {
    if (tag == VT_INT) {
      mov(I(index), eax);
    } else {
      cvtsi2ss(xmm0, eax);
      movss(F(index), xmm0);
    }
  }

  // One reference of a POP_LIST: a numeric top entry goes into a numeric reference.
  void pop_into(int32_t tag, int32_t index, Known& known) {
    if (tag != VT_INT && tag != VT_FLOAT) return;
    if (!known.top.empty() && known.top.back().kind != 0) {
      const int kind = known.top.back().kind;
      if (kind != SK_INT && kind != SK_FLOAT) return;
      if (known.top.back().source >= 0) mov(eax, I(known.top.back().source));  // no reload of the store
      else mov(eax, value_below(0, known.delta));
      store_popped(tag, index);
      if (tag == VT_INT) forget(index, known);
      known.delta -= kEntry;
      known.top.pop_back();
      ++known.room;
      return;
    }
    Label skip;
    settle(known);
    cmp(ebx, ptr[esp + kBase]);
    jbe(skip, T_NEAR);
    mov(eax, kind_below(0));
    sub(eax, SK_INT);
    cmp(eax, SK_FLOAT - SK_INT);
    ja(skip, T_NEAR);
    mov(eax, value_below(0));
    store_popped(tag, index);
    sub(ebx, kEntry);
    L(skip);
    if (tag == VT_INT) forget(index, known);
    known.top.clear();  // popped or not: what lies below is not known
  }

  // Goes on at the position a return popped (kept at kReturnTo): a known return position of the run
  // jumps to its code, any other leaves with it. One unit is used first.
  void return_to_popped() {
    dec(ebp);
    jz(at_return_, T_NEAR);
    mov(eax, ptr[esp + kReturnTo]);
    for (int r : returns_) {
      cmp(eax, r);
      je(go(r), T_NEAR);
    }
    jmp(at_return_, T_NEAR);
  }

  void return_values(const Insn& i, Known known) {
    const int self = i.pos;
    const int results = i.s.n < kMaxUnrolled ? i.s.n : kMaxUnrolled;
    const int32_t* const refs = i.s.refs;
    const size_t n = known.top.size();
    if (n >= 2 && known.top[n - 1].kind == SK_ADDRESS && known.top[n - 1].value_known &&
        known.top[n - 2].kind == SK_ADDRESS && known.top[n - 2].value_known) {
      // The call is on this path: result count and return position are known.
      const int r = known.top[n - 1].value, p = known.top[n - 2].value;
      if (r > results || uint32_t(p) > uint32_t(words_)) {
        jmp(go_exit(self, known.delta), T_NEAR);
        return;
      }
      const int pushed = r > 0 ? r : 0;
      known.top.resize(n - 2);
      if (pushed > known.room + 2) need_room_after_two(pushed, known, self);
      for (int k = 0; k < pushed; ++k) write_pushed(k - 2, refs[2 * k], refs[2 * k + 1], known);
      moved(pushed - 2, known);
      then(p, known, true, true);
      return;
    }
    settle(known);
    Label& leave = go_exit(self, 0);
    mov(eax, ebx);
    sub(eax, ptr[esp + kBase]);
    cmp(eax, 2 * kEntry);
    jl(leave, T_NEAR);
    cmp(kind_below(0), SK_ADDRESS);
    jne(leave, T_NEAR);
    cmp(kind_below(1), SK_ADDRESS);
    jne(leave, T_NEAR);
    mov(eax, value_below(0));  // the result count
    mov(ptr[esp + kResults], eax);
    mov(eax, value_below(1));  // the return position
    mov(ptr[esp + kReturnTo], eax);
    cmp(eax, words_);
    ja(leave, T_NEAR);
    Label none, done;
    mov(eax, ptr[esp + kResults]);
    test(eax, eax);
    jle(none, T_NEAR);
    cmp(eax, results);
    jg(leave, T_NEAR);
    lea(eax, ptr[eax + eax * 2]);
    lea(eax, ptr[ebx + eax * 4 - 2 * kEntry]);  // the new end of the stack
    cmp(eax, ptr[esp + kLimit]);
    ja(leave, T_NEAR);
    sub(ebx, 2 * kEntry);
    Known scratch;
    for (int k = 0; k < results; ++k) {
      write_pushed(k, refs[2 * k], refs[2 * k + 1], scratch);
      if (k + 1 < results) {
        cmp(dword[esp + kResults], k + 1);
        je(done, T_NEAR);
      }
    }
    L(done);
    mov(eax, ptr[esp + kResults]);
    lea(eax, ptr[eax + eax * 2]);
    lea(ebx, ptr[ebx + eax * 4]);
    return_to_popped();
    L(none);
    sub(ebx, 2 * kEntry);
    return_to_popped();
  }
  // Room for `entries` once the two entries below the top are gone.
  void need_room_after_two(int entries, Known& known, int self) {
    settle(known);
    mov(eax, ptr[esp + kLimit]);
    sub(eax, ebx);
    cmp(eax, kEntry * (entries - 2));
    jb(go_exit(self, 0), T_NEAR);
    known.room = entries - 2;
  }

  void instruction(const Insn& i, Known known) {
    const Slot& s = i.s;
    const int p = i.pos;
    forget_written(i, known);
    switch (i.h) {
      case H_MOVE_II: mov(eax, I(s.b)); mov(I(s.a), eax); then(p + op::words_OP_MOVE, known, false, true); break;
      case H_MOVE_IF: cvttss2si(eax, F(s.b)); mov(I(s.a), eax); then(p + op::words_OP_MOVE, known, false, true); break;
      case H_MOVE_FI:
        xorps(xmm0, xmm0);
        cvtsi2ss(xmm0, I(s.b));
        movss(F(s.a), xmm0);
        then(p + op::words_OP_MOVE, known, false, true);
        break;
      case H_MOVE_FF: mov(eax, F(s.b)); mov(F(s.a), eax); then(p + op::words_OP_MOVE, known, false, true); break;
      case H_ADD_III: case H_SUB_III: case H_MUL_III: case H_DIV_III:
        int_three(i.h, s.a, s.b, s.c);
        then(p + op::words_OP_ADD, known, false, true);
        break;
      case H_ADD_INT: case H_SUB_INT: case H_MUL_INT: case H_DIV_INT:
        int_three(DecodedHandler(H_ADD_III + (i.h - H_ADD_INT)), s.a, s.b, s.c);
        then(p + op::words_OP_ADD_INT, known, false, true);
        break;
      case H_ADD_FFF: case H_SUB_FFF: case H_MUL_FFF: case H_DIV_FFF:
        float_three(i.h, s.a, s.b, s.c);
        then(p + op::words_OP_ADD, known, false, true);
        break;
      case H_INC_I: add(I(s.a), 1); then(p + op::words_OP_INC, known, true, true); break;
      case H_DEC_I: sub(I(s.a), 1); then(p + op::words_OP_DEC, known, true, true); break;
      case H_INC_F: case H_DEC_F:
        one(xmm1);
        movss(xmm0, F(s.a));
        if (i.h == H_INC_F) addss(xmm0, xmm1);
        else subss(xmm0, xmm1);
        movss(F(s.a), xmm0);
        then(p + op::words_OP_INC, known, true, true);
        break;
      case H_GOTO: then(i.target, known, true, true); break;
      case H_IFNOT_I: case H_IFNOT_F: {
        Label taken;
        if (i.h == H_IFNOT_I) mov(eax, I(s.a));
        else cvttss2si(eax, F(s.a));
        const int next = p + op::words_OP_IFNOT;
        if (known.top.empty() && known.delta == 0) {  // the unit first, then one branch
          Label* const spent = cold([this, t = i.target, next] {
            test(eax, eax);
            jz(go_exit(t, 0), T_NEAR);
            jmp(go_exit(next, 0), T_NEAR);
          });
          dec(ebp);
          jz(*spent, T_NEAR);
          branch_on_eax(i.target, next, known);
          break;
        }
        test(eax, eax);
        jnz(taken, T_NEAR);
        then(i.target, known, true, false);
        L(taken);  // not taken: falls to the next instruction
        then(p + op::words_OP_IFNOT, known, true, true);
        break;
      }
      case H_IFZERO_I:
        settle(known);  // jumps straight to a label
        cmp(I(s.a), 0);
        je(go(i.target), T_NEAR);
        then(p + op::words_OP_IFZERO, known, false, true);
        break;
      case H_IFZERO_F: {
        Label nonzero;
        settle(known);
        movss(xmm0, F(s.a));
        xorps(xmm1, xmm1);
        ucomiss(xmm0, xmm1);
        jp(nonzero);
        je(go(i.target), T_NEAR);
        L(nonzero);
        then(p + op::words_OP_IFZERO, known, false, true);
        break;
      }
      case H_NEXT_II: loop_step_int(s.a, s.b, p + op::words_OP_NEXT, i.target, known); break;
      case H_NEXT_FF: {
        Label ended;
        one(xmm1);
        movss(xmm0, F(s.a));
        addss(xmm0, xmm1);
        ucomiss(xmm0, F(s.b));
        ja(ended, T_NEAR);  // unordered: goes on looping
        movss(F(s.a), xmm0);
        then(i.target, known, true, false);
        L(ended);
        then(p + op::words_OP_NEXT, known, true, true);
        break;
      }
      case H_ADD_III_NEXT: case H_SUB_III_NEXT:
        int_three(i.h == H_ADD_III_NEXT ? H_ADD_III : H_SUB_III, s.a, s.b, s.c);
        loop_step_int(s.n, s.e, p + op::words_OP_ADD + op::words_OP_NEXT, i.target, known);
        break;
      case H_EQ_III: case H_NE_III: case H_LT_III: case H_GT_III: case H_LE_III: case H_GE_III:
        compare(i.h, s.b, s.c);
        mov(I(s.a), eax);
        then(p + op::words_OP_LT, known, true, true);
        break;
      case H_EQ_III_IFNOT: case H_NE_III_IFNOT: case H_LT_III_IFNOT: case H_GT_III_IFNOT:
      case H_LE_III_IFNOT: case H_GE_III_IFNOT: {  // a comparison and the OP_IFNOT on its result, each counted
        Label taken;
        compare(i.h, s.b, s.c);
        mov(I(s.a), eax);
        const int next = p + op::words_OP_LT + op::words_OP_IFNOT;
        if (known.top.empty() && known.delta == 0) {  // both units at once, then one branch
          Label* const short_of_two = cold([this, at_ifnot = i.next, t = i.target, next] {
            Label both;
            je(both, T_NEAR);  // none left after the two
            mov(ebp, 0);       // one was left: the comparison used it
            jmp(go_exit(at_ifnot, 0), T_NEAR);
            L(both);
            test(eax, eax);
            jz(go_exit(t, 0), T_NEAR);
            jmp(go_exit(next, 0), T_NEAR);
          });
          sub(ebp, 2);
          jbe(*short_of_two, T_NEAR);
          branch_on_eax(i.target, next, known);
          break;
        }
        dec(ebp);
        jz(go_exit(i.next, known.delta), T_NEAR);
        test(eax, eax);
        jnz(taken, T_NEAR);
        then(i.target, known, true, false);
        L(taken);  // not taken: falls to the next instruction
        then(p + op::words_OP_LT + op::words_OP_IFNOT, known, true, true);
        break;
      }
      case H_GOSUB:
        need_room(1, known, p);
        write_address(0, s.c, known);
        moved(1, known);
        then(i.target, known, true, true);
        break;
      case H_RETURN: {
        const size_t n = known.top.size();
        if (n >= 1 && known.top[n - 1].kind == SK_ADDRESS && known.top[n - 1].value_known &&
            uint32_t(known.top[n - 1].value) <= uint32_t(words_)) {
          const int to = known.top[n - 1].value;
          known.top.pop_back();
          known.delta -= kEntry;
          ++known.room;
          then(to, known, true, true);
          break;
        }
        settle(known);
        Label& leave = go_exit(p, 0);
        cmp(ebx, ptr[esp + kBase]);
        jbe(leave, T_NEAR);
        cmp(kind_below(0), SK_ADDRESS);
        jne(leave, T_NEAR);
        mov(eax, value_below(0));
        mov(ptr[esp + kReturnTo], eax);
        cmp(eax, words_);
        ja(leave, T_NEAR);
        sub(ebx, kEntry);
        return_to_popped();
        break;
      }
      case H_PUSH_I:
        need_room(1, known, p);
        write_pushed(0, VT_INT, s.a, known);
        moved(1, known);
        then(p + op::words_OP_PUSH, known, true, true);
        break;
      case H_CALL: case H_CALL_I: case H_CALL_I1: case H_CALL_I2:
        // Return position, result count, then the arguments.
        need_room(2 + s.n, known, p);
        write_address(0, s.c, known);
        write_address(1, s.b, known);
        for (int k = 0; k < s.n; ++k) write_pushed(2 + k, s.refs[2 * k], s.refs[2 * k + 1], known);
        moved(2 + s.n, known);
        then(i.target, known, true, true);
        break;
      case H_PUSH_LIST:
        need_room(s.n, known, p);
        for (int k = 0; k < s.n; ++k) write_pushed(k, s.refs[2 * k], s.refs[2 * k + 1], known);
        moved(s.n, known);
        then(i.next, known, true, true);
        break;
      case H_POP_LIST: case H_POP_LIST_I: case H_POP_LIST_I1: case H_POP_LIST_I2:
        for (int k = 0; k < s.n; ++k) pop_into(s.refs[2 * k], s.refs[2 * k + 1], known);
        then(i.next, known, true, true);
        break;
      case H_RETURN_VALUES: return_values(i, known); break;
      default: std::abort();  // not translated: never in a run
    }
  }
};

}  // namespace

EmitResult emit_run(void* at, size_t bytes, const std::vector<Insn>& run, const std::vector<int>& index_of,
                    int words) {
  // Constants: three kinds with 0, and the addresses calls push (two each).
  const size_t pool_slots = 4 + 2 * run.size();
  if (8 * pool_slots >= bytes) return EmitResult::kTooBig;
  try {
    Emitter e(bytes, at, pool_slots, run, index_of, words);
    e.generate();
    e.ready();
    e.write_pool();
    return EmitResult::kDone;
  } catch (const Error& err) {
    return int(err) == ERR_CODE_IS_TOO_BIG ? EmitResult::kTooBig : EmitResult::kFailed;
  } catch (...) {
    return EmitResult::kFailed;
  }
}

}  // namespace kx
