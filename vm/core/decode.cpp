// Decoding an instruction of the image into a slot: operands checked once, handler chosen by
// operand tags. Whatever has no specialised handler is left to the reference (GENERIC).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "interpreter.h"
#include "opcode_info.h"
#include "jit/jit.h"

namespace kx {

DecodedImage* decoded_image_new(int words) noexcept {
  if (words < 0 || words >= (INT32_MAX / int(sizeof(Slot))) - 1) return nullptr;
  auto* d = static_cast<DecodedImage*>(std::calloc(1, sizeof(DecodedImage)));
  if (!d) return nullptr;
  const size_t bytes = size_t(words + 1) * sizeof(Slot);
  d->slots = static_cast<Slot*>(std::aligned_alloc(sizeof(Slot), bytes));
  if (!d->slots) {
    std::free(d);
    return nullptr;
  }
  std::memset(d->slots, 0, bytes);
  d->words = words;
  d->lo = INT32_MAX;
  d->hi = -1;
  d->jit = jit_new(words);  // null where the tier cannot run: the decoded form alone
  return d;
}

void decoded_image_free(DecodedImage* d) noexcept {
  if (!d) return;
  jit_free(d->jit);
  std::free(d->slots);
  std::free(d);
}

void decoded_image_set_compiling(DecodedImage& d, bool on) noexcept {
  if (on == (d.jit != nullptr)) return;
  if (on) {
    d.jit = jit_new(d.words);
  } else {
    jit_free(d.jit);
    d.jit = nullptr;
  }
  // Compiled entries sit in the slots: every slot is decoded afresh.
  d.built_for = nullptr;
}

namespace {

constexpr int kMaxResults = 64;

constexpr bool is_opcode(int32_t word) {
  switch (word) {
#define KX_OPCODE_CASE(number, name, operands, counted, flags, effect) case number:
    KX_OPCODES(KX_OPCODE_CASE)
#undef KX_OPCODE_CASE
    return true;
    default: return false;
  }
}

struct Checker {
  const Tables& v;
  int words;
  bool int_ref(const int32_t* r) const { return r[0] == VT_INT && uint32_t(r[1]) < v.int_count; }
  // Any tag but VT_INT names the float table where arithmetic reads it.
  bool float_ref(const int32_t* r) const { return r[0] != VT_INT && uint32_t(r[1]) < v.float_count; }
  bool transfer(const int32_t* r) const { return transfer_ok(v, r[0], r[1]); }
  bool transfers(const int32_t* r, int n) const {
    for (int k = 0; k < n; ++k)
      if (!transfer(r + 2 * k)) return false;
    return true;
  }
  static bool all_int(const int32_t* r, int n) {
    for (int k = 0; k < n; ++k)
      if (r[2 * k] != VT_INT) return false;
    return true;
  }
  bool position(int32_t t) const { return uint32_t(t) <= uint32_t(words); }  // words: hands off
  // Entries of a list of n references in `room` words (negative n: empty); -1 when too long.
  static int list_length(int n, int room) { return n <= 0 ? 0 : n <= room / 2 ? n : -1; }
};

DecodedHandler compare_handler(int op, bool fused) {
  switch (op) {
    case OP_EQ: return fused ? H_EQ_III_IFNOT : H_EQ_III;
    case OP_NE: return fused ? H_NE_III_IFNOT : H_NE_III;
    case OP_LT: return fused ? H_LT_III_IFNOT : H_LT_III;
    case OP_GT: return fused ? H_GT_III_IFNOT : H_GT_III;
    case OP_LE: return fused ? H_LE_III_IFNOT : H_LE_III;
    default: return fused ? H_GE_III_IFNOT : H_GE_III;
  }
}

DecodedHandler decode(const DecodedImage& d, const int32_t* code, const Tables& v, int p, Slot& s) {
  const int words = d.words;
  if (p >= words) return H_HANDOFF;  // the position after the image
  const int32_t op = code[p];
  if (!is_opcode(op)) return H_HANDOFF;
  const Checker ok{v, words};
  const int32_t* const w = code + p + 1;
  Slot* const slots = d.slots;
  // Fixed operands outside the image: the reference hands off.
#define FITS(name) (p <= words - op::words_##name)

  switch (op) {
    case OP_MOVE: {
      if (!FITS(OP_MOVE)) return H_GENERIC;
      s.a = w[1];
      s.b = w[3];
      const bool to_int = ok.int_ref(w), to_float = ok.float_ref(w);
      if (w[2] == VT_INT && uint32_t(w[3]) < v.int_count) {
        if (to_int) return H_MOVE_II;
        if (to_float) return H_MOVE_FI;
      } else if (w[2] == VT_FLOAT && uint32_t(w[3]) < v.float_count) {
        if (to_int) return H_MOVE_IF;
        if (to_float) return H_MOVE_FF;
      }
      return H_GENERIC;
    }
    case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: {
      if (!FITS(OP_ADD)) return H_GENERIC;
      s.a = w[1];
      s.b = w[3];
      s.c = w[5];
      const int k = op == OP_ADD ? 0 : op == OP_SUB ? 1 : op == OP_MUL ? 2 : 3;
      if (ok.int_ref(w) && ok.int_ref(w + 2) && ok.int_ref(w + 4)) {
        // An integer loop step right after: uncounted, so nothing can end the slice between them.
        const int q = p + op::words_OP_ADD;
        const int32_t* const u = code + q + 1;
        if (k < 2 && q <= words - op::words_OP_NEXT && code[q] == OP_NEXT && ok.int_ref(u) && ok.int_ref(u + 2) &&
            ok.position(u[4])) {
          s.n = u[1];
          s.e = u[3];
          s.target = slots + u[4];
          return k == 0 ? H_ADD_III_NEXT : H_SUB_III_NEXT;
        }
        return DecodedHandler(H_ADD_III + k);
      }
      if (ok.float_ref(w) && ok.float_ref(w + 2) && ok.float_ref(w + 4)) return DecodedHandler(H_ADD_FFF + k);
      return H_GENERIC;
    }
    case OP_ADD_INT: case OP_SUB_INT: case OP_MUL_INT: case OP_DIV_INT: {
      if (!FITS(OP_ADD_INT)) return H_GENERIC;
      if (uint32_t(w[0]) >= v.int_count || uint32_t(w[1]) >= v.int_count || uint32_t(w[2]) >= v.int_count)
        return H_GENERIC;
      s.a = w[2];
      s.b = w[0];
      s.c = w[1];
      const int k = op == OP_ADD_INT ? 0 : op == OP_SUB_INT ? 1 : op == OP_MUL_INT ? 2 : 3;
      return DecodedHandler(H_ADD_INT + k);
    }
    case OP_INC: case OP_DEC: {
      if (!FITS(OP_INC)) return H_GENERIC;
      s.a = w[1];
      const bool inc = op == OP_INC;
      if (ok.int_ref(w)) return inc ? H_INC_I : H_DEC_I;
      if (ok.float_ref(w)) return inc ? H_INC_F : H_DEC_F;
      return H_GENERIC;
    }
    case OP_GOTO: case OP_GOSUB: {
      if (!FITS(OP_GOTO) || !ok.position(w[0])) return H_GENERIC;
      s.target = slots + w[0];
      s.c = p + op::words_OP_GOSUB;  // the position GOSUB pushes
      return op == OP_GOTO ? H_GOTO : H_GOSUB;
    }
    case OP_RETURN: return H_RETURN;
    case OP_IFNOT: case OP_IFNOT2: case OP_IFZERO: {
      if (!FITS(OP_IFNOT) || !ok.position(w[2])) return H_GENERIC;
      s.a = w[1];
      s.target = slots + w[2];
      const bool zero = op == OP_IFZERO;
      if (ok.int_ref(w)) return zero ? H_IFZERO_I : H_IFNOT_I;
      if (ok.float_ref(w)) return zero ? H_IFZERO_F : H_IFNOT_F;
      return H_GENERIC;
    }
    case OP_NEXT: {
      if (!FITS(OP_NEXT)) return H_GENERIC;
      s.a = w[1];
      s.b = w[3];
      // An integer counter loops to t, a float counter to t + 1.
      if (ok.int_ref(w) && ok.int_ref(w + 2) && ok.position(w[4])) {
        s.target = slots + w[4];
        return H_NEXT_II;
      }
      if (ok.float_ref(w) && ok.float_ref(w + 2) && w[4] != INT32_MAX && ok.position(w[4] + 1)) {
        s.target = slots + w[4] + 1;
        return H_NEXT_FF;
      }
      return H_GENERIC;
    }
    case OP_EQ: case OP_NE: case OP_LT: case OP_GT: case OP_LE: case OP_GE: {
      if (!FITS(OP_LT)) return H_GENERIC;
      if (!ok.int_ref(w) || !ok.int_ref(w + 2) || !ok.int_ref(w + 4)) return H_GENERIC;
      s.a = w[1];
      s.b = w[3];
      s.c = w[5];
      // An OP_IFNOT testing the result right after: both run in one handler, each counted.
      const int q = p + op::words_OP_LT;
      const int32_t* const u = code + q + 1;
      const bool fused = q <= words - op::words_OP_IFNOT && (code[q] == OP_IFNOT || code[q] == OP_IFNOT2) &&
                         u[0] == VT_INT && u[1] == w[1] && ok.position(u[2]);
      if (fused) {
        s.next = slots + q;
        s.target = slots + u[2];
      }
      return compare_handler(op, fused);
    }
    case OP_PUSH: {
      if (!FITS(OP_PUSH) || !ok.int_ref(w)) return H_GENERIC;
      s.a = w[1];
      return H_PUSH_I;
    }
    case OP_CALL: {
      // w: n, r, n references, t.
      if (!FITS(OP_CALL)) return H_GENERIC;
      const int n = Checker::list_length(w[0], words - p - op::words_OP_CALL);
      if (n < 0 || !ok.transfers(w + 2, n)) return H_GENERIC;
      const int next = p + op::words_OP_CALL + 2 * n;
      if (!ok.position(code[next - 1])) return H_GENERIC;
      s.n = n;
      s.b = w[1];
      s.c = next;
      s.refs = w + 2;
      s.target = slots + code[next - 1];
      if (!Checker::all_int(w + 2, n)) return H_CALL;
      return n == 1 ? H_CALL_I1 : n == 2 ? H_CALL_I2 : H_CALL_I;
    }
    case OP_POP_LIST: case OP_PUSH_LIST: {
      if (!FITS(OP_POP_LIST)) return H_GENERIC;
      const int n = Checker::list_length(w[0], words - p - op::words_OP_POP_LIST);
      if (n < 0 || !ok.transfers(w + 1, n)) return H_GENERIC;
      s.n = n;
      s.refs = w + 1;
      s.next = slots + p + op::words_OP_POP_LIST + 2 * n;
      if (op == OP_PUSH_LIST) return H_PUSH_LIST;
      if (!Checker::all_int(w + 1, n)) return H_POP_LIST;
      if (n >= 1) s.a = w[2];
      if (n == 2) s.b = w[4];
      return n == 1 ? H_POP_LIST_I1 : n == 2 ? H_POP_LIST_I2 : H_POP_LIST_I;
    }
    case OP_RETURN_VALUES: {
      // The result count comes from the stack: keep how many references could be pushed, up to
      // a bound that keeps decoding cheap (longer results are left to the reference).
      const int room = std::min((words - p - op::words_OP_RETURN_VALUES) / 2, kMaxResults);
      int n = 0;
      while (n < room && ok.int_ref(w + 2 * n)) ++n;
      s.b = n;
      while (n < room && ok.transfer(w + 2 * n)) ++n;
      s.n = n;
      s.refs = w;
      return H_RETURN_VALUES;
    }
    default: return H_GENERIC;
  }
#undef FITS
}

}  // namespace

DecodedHandler decode_at(DecodedImage& d, const int32_t* code, const Tables& v, int p) noexcept {
  Slot& s = d.slots[p];
  const DecodedHandler h = decode(d, code, v, p, s);
  // The words this slot was decoded from lie in p .. p + reach - 1 (GENERIC and HANDOFF depend
  // on the opcode word alone: the reference reads the rest as it runs).
  int reach = 14;  // fixed layouts, the fused pairs included
  switch (h) {
    case H_CALL: case H_CALL_I: case H_CALL_I1: case H_CALL_I2: reach = op::words_OP_CALL + 2 * s.n; break;
    case H_POP_LIST: case H_POP_LIST_I: case H_POP_LIST_I1: case H_POP_LIST_I2: case H_PUSH_LIST:
      reach = op::words_OP_POP_LIST + 2 * s.n;
      break;
    case H_RETURN_VALUES: reach = op::words_OP_RETURN_VALUES + 2 * (s.n + 1); break;
    case H_HANDOFF: case H_GENERIC: reach = 1; break;
    default: break;
  }
  if (p < d.lo) d.lo = p;
  if (p > d.hi) d.hi = p;
  if (reach > d.reach) d.reach = reach;
  return h;
}

bool decoded_from(const DecodedImage& d, int word) noexcept {
  return word >= d.lo && word - d.reach <= d.hi;
}

}  // namespace kx
