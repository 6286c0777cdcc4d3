// KX_FastCalc: a tiny accumulator machine over a float variable array.
#include <cmath>
#include "fp.h"
#include "kx_qrix.h"
#include "random.h"

namespace {

// Combines the accumulator with a term by the low digit of the opcode: 1 +, 2 -, 3 x, 4 /.
// Opcodes 54 and 64 give 0 instead of dividing by a zero term.
long double combine(int op, long double acc, long double term, bool zero_guard) {
  switch (op % 10) {
    case 1: return acc + term;
    case 2: return acc - term;
    case 3: return acc * term;
    default: return zero_guard && term == 0 ? 0.0L : acc / term;
  }
}

bool has_operand(int op) {
  if (op >= 1 && op <= 6) return true;
  if (op == 10) return true;
  int unit = op % 10;
  return op >= 21 && op <= 64 && unit >= 1 && unit <= 4;
}

}  // namespace

// Runs count instructions; the accumulator is rounded to single after each one.
KXAPI float KXCALL KX_FastCalc(float* vars, const int32_t* program, int count) noexcept {
  float acc = vars[program[0]];
  const int32_t* pc = program + 1;
  for (int i = 0; i < count; ++i) {
    int op = *pc++;
    if (!has_operand(op)) continue;  // undefined opcodes take no operand word
    int index = *pc++;
    long double v = vars[index];
    switch (op / 10) {
      case 0:
        if (op == 5) vars[index] = acc;
        else if (op == 6) acc = float(std::pow((long double)acc, v));
        else acc = float(combine(op, acc, v, false));
        break;
      case 1: acc = float(v); break;
      case 2: acc = float(combine(op, acc, qrix::cos_deg(v), false)); break;
      case 3: acc = float(combine(op, acc, qrix::sin_deg(v), false)); break;
      case 4: acc = float(combine(op, acc, qrix::tan_deg(v), false)); break;
      case 5: acc = float(combine(op, acc, qrix::random_upto(float(v)), true)); break;
      case 6: acc = float(combine(op, acc, std::sqrt(v), true)); break;
    }
  }
  return acc;
}
