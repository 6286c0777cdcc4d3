// Code generation for the compiling tier. A run is every translatable instruction reachable from
// its entry, each with a label; a jump to anything else leaves with the position it would go on
// at, and the decoded form dispatches there. Counted instructions take one unit from ebp and
// leave when none is left, with the position after them, exactly as the decoded form stops.
#include "jit.h"
#include <sys/mman.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xbyak/xbyak.h>
#include "core/opcode_info.h"

namespace kx {

namespace {

constexpr int kMaxRun = 256;     // instructions in one compiled run
constexpr int kMaxPages = 64;    // compiled runs per image; past that the decoded form runs
constexpr uint32_t kNever = ~0u;  // a count that never reaches the threshold again

size_t page_size() {
  static const size_t size = size_t(sysconf(_SC_PAGESIZE));
  return size;
}

// Whether an instruction with this handler is translated.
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
      return true;
    default: return false;
  }
}

struct Insn {
  int pos;
  DecodedHandler h;
  Slot s;  // the decoded operands (target and next as positions below)
  int target, next;
};

int position_of(const DecodedImage& d, const Slot* s) { return int(s - d.slots); }

// The positions an instruction may go on at.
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
    default:  // the comparisons with their OP_IFNOT
      out[n++] = p + op::words_OP_LT + op::words_OP_IFNOT;
      out[n++] = i.target;
      break;
  }
}

using namespace Xbyak;
using namespace Xbyak::util;

class Emitter : public CodeGenerator {
 public:
  Emitter(size_t bytes, void* at, const std::vector<Insn>& run, const std::vector<int>& index_of)
      : CodeGenerator(bytes, at), run_(run), index_of_(index_of), labels_(run.size()) {}

  void generate() {
    // cdecl: frame pointer on the stack; esi ints, edi floats, ebp units left, ebx the frame.
    push(ebp);
    push(ebx);
    push(esi);
    push(edi);
    mov(ebx, ptr[esp + 20]);
    mov(esi, ptr[ebx + offsetof(JitFrame, ints)]);
    mov(edi, ptr[ebx + offsetof(JitFrame, floats)]);
    mov(ebp, ptr[ebx + offsetof(JitFrame, left)]);
    for (size_t k = 0; k < run_.size(); ++k) {
      at_ = k;
      L(labels_[k]);
      instruction(run_[k]);
    }
    for (size_t k = 0; k < exits_.size(); ++k) {
      L(*exits_[k].label);
      mov(eax, exits_[k].pos);
      jmp(leave_, T_NEAR);
    }
    L(leave_);
    mov(ptr[ebx + offsetof(JitFrame, left)], ebp);
    mov(ptr[ebx + offsetof(JitFrame, pc)], eax);
    pop(edi);
    pop(esi);
    pop(ebx);
    pop(ebp);
    ret();
  }

 private:
  struct Exit {
    int pos;
    Label* label;
  };
  const std::vector<Insn>& run_;
  const std::vector<int>& index_of_;
  std::vector<Label> labels_;
  std::vector<Exit> exits_;
  std::vector<std::unique_ptr<Label>> exit_labels_;
  Label leave_;
  size_t at_ = 0;

  static int disp(int32_t index) { return int(uint32_t(index) * 4u); }
  Address I(int32_t index) { return dword[esi + disp(index)]; }
  Address F(int32_t index) { return dword[edi + disp(index)]; }

  // The label that goes on at position q: its instruction's, or a new exit.
  Label& go(int q) {
    const int k = q >= 0 && q < int(index_of_.size()) ? index_of_[q] : -1;
    if (k >= 0) return labels_[k];
    for (const Exit& e : exits_)
      if (e.pos == q) return *e.label;
    exit_labels_.push_back(std::make_unique<Label>());
    exits_.push_back({q, exit_labels_.back().get()});
    return *exit_labels_.back();
  }
  bool falls_to(int q) const {
    const int k = q >= 0 && q < int(index_of_.size()) ? index_of_[q] : -1;
    return k == int(at_) + 1;
  }
  // Goes on at q without using a unit; `last`: nothing of this instruction follows, so the
  // next instruction's code may be fallen into.
  void then(int q, bool last = true) {
    if (!last || !falls_to(q)) jmp(go(q), T_NEAR);
  }
  // Uses a unit, then goes on at q; with none left the run leaves at q.
  void counted_then(int q, bool last = true) {
    dec(ebp);
    Label& to = go(q);
    const int k = q >= 0 && q < int(index_of_.size()) ? index_of_[q] : -1;
    if (k < 0) {  // an exit: the decoded form sees the units left
      jmp(to, T_NEAR);
      return;
    }
    jz(go_exit(q), T_NEAR);
    then(q, last);
  }
  // An exit to q even when q is compiled (the budget ends there).
  Label& go_exit(int q) {
    for (const Exit& e : exits_)
      if (e.pos == q) return *e.label;
    exit_labels_.push_back(std::make_unique<Label>());
    exits_.push_back({q, exit_labels_.back().get()});
    return *exit_labels_.back();
  }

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

  void instruction(const Insn& i) {
    const Slot& s = i.s;
    const int p = i.pos;
    switch (i.h) {
      case H_MOVE_II: mov(eax, I(s.b)); mov(I(s.a), eax); then(p + op::words_OP_MOVE); break;
      case H_MOVE_IF: cvttss2si(eax, F(s.b)); mov(I(s.a), eax); then(p + op::words_OP_MOVE); break;
      case H_MOVE_FI:
        xorps(xmm0, xmm0);
        cvtsi2ss(xmm0, I(s.b));
        movss(F(s.a), xmm0);
        then(p + op::words_OP_MOVE);
        break;
      case H_MOVE_FF: mov(eax, F(s.b)); mov(F(s.a), eax); then(p + op::words_OP_MOVE); break;
      case H_ADD_III: case H_SUB_III: case H_MUL_III: case H_DIV_III:
        int_three(i.h, s.a, s.b, s.c);
        then(p + op::words_OP_ADD);
        break;
      case H_ADD_INT: case H_SUB_INT: case H_MUL_INT: case H_DIV_INT:
        int_three(DecodedHandler(H_ADD_III + (i.h - H_ADD_INT)), s.a, s.b, s.c);
        then(p + op::words_OP_ADD_INT);
        break;
      case H_ADD_FFF: case H_SUB_FFF: case H_MUL_FFF: case H_DIV_FFF:
        float_three(i.h, s.a, s.b, s.c);
        then(p + op::words_OP_ADD);
        break;
      case H_INC_I: add(I(s.a), 1); counted_then(p + op::words_OP_INC); break;
      case H_DEC_I: sub(I(s.a), 1); counted_then(p + op::words_OP_DEC); break;
      case H_INC_F: case H_DEC_F:
        one(xmm1);
        movss(xmm0, F(s.a));
        if (i.h == H_INC_F) addss(xmm0, xmm1);
        else subss(xmm0, xmm1);
        movss(F(s.a), xmm0);
        counted_then(p + op::words_OP_INC);
        break;
      case H_GOTO: counted_then(i.target); break;
      case H_IFNOT_I: case H_IFNOT_F: {
        Label taken;
        if (i.h == H_IFNOT_I) mov(eax, I(s.a));
        else cvttss2si(eax, F(s.a));
        test(eax, eax);
        jz(taken, T_NEAR);
        counted_then(p + op::words_OP_IFNOT, false);
        L(taken);
        counted_then(i.target);
        break;
      }
      case H_IFZERO_I:
        cmp(I(s.a), 0);
        je(go(i.target), T_NEAR);
        then(p + op::words_OP_IFZERO);
        break;
      case H_IFZERO_F: {
        Label nonzero;
        movss(xmm0, F(s.a));
        xorps(xmm1, xmm1);
        ucomiss(xmm0, xmm1);
        jp(nonzero);
        je(go(i.target), T_NEAR);
        L(nonzero);
        then(p + op::words_OP_IFZERO);
        break;
      }
      case H_NEXT_II: loop_step_int(s.a, s.b, p + op::words_OP_NEXT, i.target); break;
      case H_NEXT_FF: {
        Label ended;
        one(xmm1);
        movss(xmm0, F(s.a));
        addss(xmm0, xmm1);
        ucomiss(xmm0, F(s.b));
        ja(ended, T_NEAR);  // unordered: goes on looping
        movss(F(s.a), xmm0);
        counted_then(i.target, false);
        L(ended);
        counted_then(p + op::words_OP_NEXT);
        break;
      }
      case H_ADD_III_NEXT: case H_SUB_III_NEXT:
        int_three(i.h == H_ADD_III_NEXT ? H_ADD_III : H_SUB_III, s.a, s.b, s.c);
        loop_step_int(s.n, s.e, p + op::words_OP_ADD + op::words_OP_NEXT, i.target);
        break;
      case H_EQ_III: case H_NE_III: case H_LT_III: case H_GT_III: case H_LE_III: case H_GE_III:
        compare(i.h, s.b, s.c);
        mov(I(s.a), eax);
        counted_then(p + op::words_OP_LT);
        break;
      default: {  // a comparison and the OP_IFNOT on its result, each counted
        Label taken;
        compare(i.h, s.b, s.c);
        mov(I(s.a), eax);
        dec(ebp);
        jz(go_exit(i.next), T_NEAR);
        test(eax, eax);
        jz(taken, T_NEAR);
        counted_then(p + op::words_OP_LT + op::words_OP_IFNOT, false);
        L(taken);
        counted_then(i.target);
        break;
      }
    }
  }

  // The counter keeps its value when the loop ends.
  void loop_step_int(int32_t k, int32_t limit, int after, int target) {
    Label ended;
    mov(eax, I(k));
    add(eax, 1);
    cmp(eax, I(limit));
    jg(ended, T_NEAR);
    mov(I(k), eax);
    counted_then(target, false);
    L(ended);
    counted_then(after);
  }
};

}  // namespace

uint32_t jit_threshold = 64;

bool jit_supported() noexcept {
  static const bool ok = [] {
    if (!__builtin_cpu_supports("sse2")) return false;
    void* p = mmap(nullptr, page_size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    const bool exec = mprotect(p, page_size(), PROT_READ | PROT_EXEC) == 0;
    munmap(p, page_size());
    return exec;
  }();
  return ok;
}

Jit* jit_new(int words) noexcept {
  if (!jit_supported() || words < 0) return nullptr;
  auto* j = static_cast<Jit*>(std::calloc(1, sizeof(Jit)));
  if (!j) return nullptr;
  j->heat = static_cast<uint32_t*>(std::calloc(size_t(words) + 1, sizeof(uint32_t)));
  j->entry = static_cast<JitCode*>(std::calloc(size_t(words) + 1, sizeof(JitCode)));
  j->pages = static_cast<Jit::Pages*>(std::calloc(kMaxPages, sizeof(Jit::Pages)));
  j->page_max = kMaxPages;
  if (!j->heat || !j->entry || !j->pages) {
    jit_free(j);
    return nullptr;
  }
  return j;
}

void jit_discard(Jit& j, int words) noexcept {
  for (int k = 0; k < j.page_count; ++k) munmap(j.pages[k].base, j.pages[k].bytes);
  j.page_count = 0;
  std::memset(j.heat, 0, (size_t(words) + 1) * sizeof(uint32_t));
  std::memset(j.entry, 0, (size_t(words) + 1) * sizeof(JitCode));
}

void jit_free(Jit* j) noexcept {
  if (!j) return;
  if (j->pages)
    for (int k = 0; k < j->page_count; ++k) munmap(j->pages[k].base, j->pages[k].bytes);
  std::free(j->heat);
  std::free(j->entry);
  std::free(j->pages);
  std::free(j);
}

bool jit_compile(DecodedImage& d, const int32_t* code, const Tables& v, int p) noexcept {
  Jit* const j = d.jit;
  if (!j || uint32_t(p) > uint32_t(d.words)) return false;
  j->heat[p] = kNever;  // one attempt per entry until the next invalidation
  if (j->page_count >= j->page_max) return false;
  try {
    // Gather the run: every translated instruction reachable from p, breadth first.
    std::vector<Insn> run;
    std::vector<int> index_of(size_t(d.words) + 1, -1);
    std::vector<int> work{p};
    index_of[p] = -2;  // queued
    for (size_t w = 0; w < work.size() && run.size() < size_t(kMaxRun); ++w) {
      const int q = work[w];
      const DecodedHandler h = decode_at(d, code, v, q);
      if (!translated(h)) {
        index_of[q] = -1;
        continue;
      }
      Insn i{q, h, d.slots[q], -1, -1};
      if (i.s.target) i.target = position_of(d, i.s.target);
      if (h >= H_LT_III_IFNOT && h <= H_NE_III_IFNOT) i.next = position_of(d, i.s.next);
      index_of[q] = int(run.size());
      run.push_back(i);
      int out[2], n;
      successors(i, out, n);
      for (int k = 0; k < n; ++k)
        if (uint32_t(out[k]) <= uint32_t(d.words) && index_of[out[k]] == -1) {
          index_of[out[k]] = -2;
          work.push_back(out[k]);
        }
    }
    for (int& k : index_of)
      if (k == -2) k = -1;  // queued but not taken: an exit
    if (run.empty() || index_of[p] != 0) return false;

    const size_t bytes = (run.size() * 160 + 4096 + page_size() - 1) / page_size() * page_size();
    void* const mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return false;
    bool made = false;
    try {
      Emitter e(bytes, mem, run, index_of);
      e.generate();
      e.ready();
      made = true;
    } catch (...) {
    }
    // Written, now read-execute: never both at once.
    if (!made || mprotect(mem, bytes, PROT_READ | PROT_EXEC) != 0) {
      munmap(mem, bytes);
      return false;
    }
    j->pages[j->page_count++] = {mem, bytes};
    j->entry[p] = reinterpret_cast<JitCode>(mem);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kx
