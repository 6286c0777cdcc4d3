// kxbasic: compiling a generated program of 10^5 lines, and the interpreter's three benchmark loops
// written in BASIC against the same loops written by hand in assembly.
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include "assembler.h"
#include "compiler.h"
#include "exports.h"
#include "program_builder.h"

namespace {

using kx::host::ProgramImage;

// The table is loaded on the first call and then shared, so the compiler and the assembler work
// from the same exports. A failed load aborts, since no benchmark here can run without it.
const kx::host::Exports& exports() {
  static kx::host::Exports ex;
  static const bool loaded = [] {
    std::string why;
    return ex.load(why);
  }();
  if (!loaded) std::abort();
  return ex;
}

// 10^5 lines of the everyday kinds: assignments, conditions, loops, calls, strings, arrays.
std::string generated_program(int lines) {
  std::string s = "DIM table(100)\nFUNCTION mix(a, b)\n  RETURN a * 3 + b\nEND FUNCTION\n";
  // The header above is already four lines.
  int n = 4;
  for (int k = 0; n < lines; ++k) {
    // The names cycle through 500 v and 300 w variables, so the symbol count stops growing while
    // the program goes on.
    const std::string v = "v" + std::to_string(k % 500), w = "w" + std::to_string(k % 300);
    s += v + " = " + w + " * 3 + (" + v + " - 7) / 2\n";
    s += "IF " + v + " > 100 AND " + w + " <> 3 THEN\n  " + w + " = mix(" + v + ", " + std::to_string(k) + ")\nELSE\n";
    // The modulo keeps the index in 0..99, inside the DIM of 100.
    s += "  table(" + std::to_string(k % 100) + ") = " + v + "\nEND IF\n";
    s += "FOR i = 1 TO 10\n  f# = f# + i * 0.5\nNEXT\n";
    s += "t$ = \"item \" + STR$(" + v + ")\n";
    // Each pass appends ten lines and must be recounted if the text changes. For 100000 the loop
    // makes 10000 passes and ends at 100004 lines.
    n += 10;
  }
  return s;
}

void Compile100kLines_ours(benchmark::State& state) {
  const std::string text = generated_program(100000);
  kx::basic::Compiled out;
  for (auto _ : state) {
    if (!kx::basic::compile("big.kxb", text, exports(), out)) state.SkipWithError(out.messages.c_str());
    benchmark::DoNotOptimize(out.image.code.data());
  }
}

// The same program's assembly text through the assembler alone: what the compiler adds to it.
void Compile100kLines_kxasm(benchmark::State& state) {
  kx::basic::Compiled out;
  // Compiled once, untimed, just to obtain the assembly text that the loop feeds to the assembler.
  if (!kx::basic::compile("big.kxb", generated_program(100000), exports(), out)) std::abort();
  ProgramImage im;
  std::string error;
  for (auto _ : state) {
    if (!kx::host::assemble("big.kxs", out.assembly, &exports(), im, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(im.code.data());
  }
}

// A loaded image, its variables reset to their initial values before each run.
struct Loaded {
  ProgramImage image;
  kxtest::Context ctx;
  explicit Loaded(ProgramImage im) : image(std::move(im)) {
    // Taken from the member, because the parameter of the same type has already been moved from.
    const int words = int(image.code.size());
    // The extra code word holds the END written below: a program of 50 words gets it at index 50,
    // where execution arrives after the last instruction. The extra variable slots keep both
    // counts above zero even for a program with no floats.
    ctx.reset(VM_AllocProgram(words + 1, image.stack_size, int(image.ints.size()) + 1, int(image.floats.size()) + 1));
    for (int i = 0; i < words; ++i) VM_PokeProgramMemory(ctx.get(), i, image.code[size_t(i)]);
    VM_PokeProgramMemory(ctx.get(), words, 2000);  // END: a hand-off
  }
  int32_t run() {
    // Without this reset a second run would start with the counters and sums the first one left,
    // and the check in run_loop would fail.
    for (size_t i = 0; i < image.ints.size(); ++i) VM_PokeIntVariable(ctx.get(), int(i), image.ints[i]);
    for (size_t i = 0; i < image.floats.size(); ++i) {
      float f;
      // Copies the four bytes as they are, so the bit pattern is kept instead of being converted
      // as a number.
      std::memcpy(&f, &image.floats[i], 4);
      VM_PokeFloatVariable(ctx.get(), int(i), f);
    }
    int pc = 0;
    // A call can return before the program has handed off; the returned pc goes back in, so the
    // next call continues from there.
    do pc = VM_Execute(ctx.get(), pc, 1 << 30);
    while (VM_GetLastExecutionState(ctx.get()) != XS_HANDOFF);
    return pc;
  }
  int32_t peek(int index) { return VM_PeekIntVariable(ctx.get(), index); }
};

ProgramImage from_basic(const char* text) {
  kx::basic::Compiled out;
  if (!kx::basic::compile("loop.kxb", text, exports(), out)) std::abort();
  return out.image;
}

ProgramImage from_asm(const char* text) {
  ProgramImage im;
  std::string error;
  if (!kx::host::assemble("loop.kxs", text, &exports(), im, error)) std::abort();
  return im;
}

// The result is the last int variable the program assigns; both versions put it at `index`.
void run_loop(benchmark::State& state, ProgramImage im, int index, uint32_t expected) {
  Loaded p(std::move(im));
  for (auto _ : state) benchmark::DoNotOptimize(p.run());
  // Every run starts from reset variables, so checking the last one is enough. The comparison is
  // unsigned because the expected sums are reduced modulo 2^32.
  if (uint32_t(p.peek(index)) != expected) state.SkipWithError("wrong result");
}

int int_index(const ProgramImage& im, const char* basic_name, const std::string& assembly) {
  // The compiler declares globals in the order it first meets them: find the declaration's rank.
  int k = 0;
  size_t at = 0;
  // The newline is part of the match, so looking for g_s does not stop at a longer name such as
  // g_sum.
  const std::string want = std::string("int ") + basic_name + "\n";
  while (at < assembly.size()) {
    const size_t nl = assembly.find('\n', at);
    const std::string line = assembly.substr(at, nl - at + 1);
    if (line == want) return k;
    // Int and str declarations share one numbering: after one int and one str, the next int has
    // index 2. Other lines are passed over, and a name that is not found gives -1.
    if (line.rfind("int ", 0) == 0) ++k;
    if (line.rfind("str ", 0) == 0) ++k;
    at = nl + 1;
  }
  (void)im;
  return -1;
}

// ---- (a) counted loop ---------------------------------------------------------------------------
const char* kCountedBasic = "FOR i = 1 TO 200000\n  x = x + i\nNEXT\n";
const char* kCountedAsm = "int x, i = 1, n = 200000\nloop: add x, x, i\n  next i, n, loop\n  end\n";
// Computed in 64 bits and then cut: 20000100000 becomes 2820230816, which is what 32-bit wrapping
// addition ends with.
constexpr uint32_t kCountedSum = uint32_t(int64_t(200000) * 200001 / 2);

// ---- (b) nested loop with a comparison -----------------------------------------------------------
const char* kNestedBasic = "FOR i = 1 TO 400\n  FOR j = 1 TO 400\n    IF i < j THEN s = s + j\n  NEXT\nNEXT\n";
// s is declared first, so its index is 0, as the callers of run_loop assume for the assembly
// versions.
const char* kNestedAsm =
    "int s, i = 1, j, c, one = 1, n = 400, m = 400\n"
    "outer: move j, one\ninner: lt c, i, j\n  ifnot c, skip\n  add s, s, j\n"
    "skip: next j, m, inner\n  next i, n, outer\n  end\n";
uint32_t nested_sum() {
  int64_t s = 0;
  // j starts at i + 1 because only pairs with i < j are added. The total is 21333200, so nothing
  // is lost in the cast.
  for (int64_t i = 1; i <= 400; ++i)
    for (int64_t j = i + 1; j <= 400; ++j) s += j;
  return uint32_t(s);
}

// ---- (c) a function call per pass ----------------------------------------------------------------
const char* kCallsBasic =
    "FUNCTION add(a, b)\n  RETURN a + b\nEND FUNCTION\nk = 3\nFOR i = 1 TO 100000\n  s = s + add(i, k)\nNEXT\n";
// The callee names b before a, the reverse of the list [i, k]. Addition gives the same result
// either way, so the check would not notice a swap.
const char* kCallsAsm =
    "int s, i = 1, k = 3, t, a, b, r, n = 100000\n"
    "loop: call 1, [i, k], add\n  pop_list t\n  add s, s, t\n  next i, n, loop\n  end\n"
    "add: pop_list b, a\n  add r, a, b\n  return_values r\n";
// The sum of 1..100000 plus 3 for each pass is 5000350000, which wraps to 705382704.
constexpr uint32_t kCallsSum = uint32_t(int64_t(100000) * 100001 / 2 + 3 * 100000);

// Compiles the text again only to read the variable's index from the assembly; this happens before
// run_loop starts timing.
int basic_result(const char* text, const char* name) {
  kx::basic::Compiled out;
  if (!kx::basic::compile("loop.kxb", text, exports(), out)) std::abort();
  return int_index(out.image, name, out.assembly);
}

void Counted_ours(benchmark::State& s) { run_loop(s, from_basic(kCountedBasic), basic_result(kCountedBasic, "g_x"), kCountedSum); }
void Counted_asm(benchmark::State& s) { run_loop(s, from_asm(kCountedAsm), 0, kCountedSum); }
void Nested_ours(benchmark::State& s) { run_loop(s, from_basic(kNestedBasic), basic_result(kNestedBasic, "g_s"), nested_sum()); }
void Nested_asm(benchmark::State& s) { run_loop(s, from_asm(kNestedAsm), 0, nested_sum()); }
void Calls_ours(benchmark::State& s) { run_loop(s, from_basic(kCallsBasic), basic_result(kCallsBasic, "g_s"), kCallsSum); }
void Calls_asm(benchmark::State& s) { run_loop(s, from_asm(kCallsAsm), 0, kCallsSum); }

}  // namespace

BENCHMARK(Compile100kLines_ours)->Name("Basic.Compile100kLines/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Compile100kLines_kxasm)->Name("Basic.Compile100kLines/kxasm")->Unit(benchmark::kMillisecond);
BENCHMARK(Counted_ours)->Name("Basic.LoopCounted/ours");
BENCHMARK(Counted_asm)->Name("Basic.LoopCounted/asm");
BENCHMARK(Nested_ours)->Name("Basic.LoopNested/ours");
BENCHMARK(Nested_asm)->Name("Basic.LoopNested/asm");
BENCHMARK(Calls_ours)->Name("Basic.LoopCalls/ours");
BENCHMARK(Calls_asm)->Name("Basic.LoopCalls/asm");
