// make demo: loads KX_VM like a host, runs a nested counting loop with a subroutine slice by
// slice, carries out its one host instruction and prints the variables and the slices taken.
#include <cstdio>
#include <vector>
#include "kx_opcodes.h"
#include "kx_platform.h"
#include "kx_vm.h"

namespace {

// The exports the driver binds, by decorated name as a host would.
struct Vm {
  ProgramContext*(KXCALL* alloc)(int, int, int, int);
  void(KXCALL* destroy)(ProgramContext*);
  void(KXCALL* poke_code)(ProgramContext*, int, int);
  int(KXCALL* peek_code)(ProgramContext*, int);
  void(KXCALL* poke_int)(ProgramContext*, int, int);
  int(KXCALL* peek_int)(ProgramContext*, int);
  int(KXCALL* execute)(ProgramContext*, int, int);
  int(KXCALL* state)(ProgramContext*);
  int(KXCALL* cycles)(ProgramContext*);
};

template <class F> bool bind(HMODULE lib, const char* name, F& out) {
  out = reinterpret_cast<F>(GetProcAddress(lib, name));
  if (!out) std::fprintf(stderr, "demo: %s not found\n", name);
  return out != nullptr;
}

constexpr int kPrint = 2000;  // the host's instruction: print I(0)
constexpr int kEnd = 2001;    // the host's instruction: stop

enum { Total, I, J, Product, N, M, One, A, B, R };

// for i = 1 to N: for j = 1 to M: total = total + mul(i, j): next: print total: next
std::vector<int> program() {
  std::vector<int> w;
  auto ref = [&](int index) { w.push_back(VT_INT); w.push_back(index); };
  w.push_back(OP_MOVE); ref(I); ref(One);
  const int outer = int(w.size());
  w.push_back(OP_MOVE); ref(J); ref(One);
  const int inner = int(w.size());
  w.push_back(OP_CALL); w.push_back(2); w.push_back(1); ref(I); ref(J);
  const int call_target = int(w.size());
  w.push_back(0);  // patched below
  w.push_back(OP_POP_LIST); w.push_back(1); ref(Product);
  w.push_back(OP_ADD); ref(Total); ref(Total); ref(Product);
  w.push_back(OP_NEXT); ref(J); ref(M); w.push_back(inner);
  w.push_back(kPrint);
  w.push_back(OP_NEXT); ref(I); ref(N); w.push_back(outer);
  w.push_back(kEnd);
  w[call_target] = int(w.size());
  w.push_back(OP_POP_LIST); w.push_back(2); ref(B); ref(A);
  w.push_back(OP_MUL); ref(R); ref(A); ref(B);
  w.push_back(OP_RETURN_VALUES); ref(R);
  return w;
}

}  // namespace

int main() {
  HMODULE lib = LoadLibraryA("KX_VM.dll");
  if (!lib) {
    std::fprintf(stderr, "demo: cannot load KX_VM\n");
    return 1;
  }
  Vm vm{};
  if (!bind(lib, "_VM_AllocProgram@16", vm.alloc) || !bind(lib, "_VM_DeleteProgram@4", vm.destroy) ||
      !bind(lib, "_VM_PokeProgramMemory@12", vm.poke_code) || !bind(lib, "_VM_PeekProgramMemory@8", vm.peek_code) ||
      !bind(lib, "_VM_PokeIntVariable@12", vm.poke_int) || !bind(lib, "_VM_PeekIntVariable@8", vm.peek_int) ||
      !bind(lib, "_VM_Execute@12", vm.execute) || !bind(lib, "_VM_GetLastExecutionState@4", vm.state) ||
      !bind(lib, "_VM_GetExecutedCycles@4", vm.cycles))
    return 1;

  const std::vector<int> code = program();
  ProgramContext* ctx = vm.alloc(int(code.size()), 32, 16, 0);
  if (!ctx) return 1;
  for (int i = 0; i < int(code.size()); ++i) vm.poke_code(ctx, i, code[i]);
  vm.poke_int(ctx, N, 4);
  vm.poke_int(ctx, M, 5);
  vm.poke_int(ctx, One, 1);

  const int budget = 7;  // small, so the loops cross many slices
  int pc = 0, slices = 0, handoffs = 0, cycles = 0;
  for (bool running = true; running;) {
    pc = vm.execute(ctx, pc, budget);
    ++slices;
    cycles += vm.cycles(ctx);
    if (vm.state(ctx) != XS_HANDOFF) continue;
    ++handoffs;
    switch (vm.peek_code(ctx, pc)) {
      case kPrint:
        std::printf("after i = %d: total = %d\n", vm.peek_int(ctx, I), vm.peek_int(ctx, Total));
        ++pc;
        break;
      case kEnd:
        running = false;
        break;
      default:
        std::fprintf(stderr, "demo: unexpected instruction %d at %d\n", vm.peek_code(ctx, pc), pc);
        running = false;
    }
  }
  std::printf("variables: total=%d i=%d j=%d last product=%d\n", vm.peek_int(ctx, Total), vm.peek_int(ctx, I),
              vm.peek_int(ctx, J), vm.peek_int(ctx, Product));
  std::printf("slices: %d of budget %d (%d hand-offs, %d budget units used), stopped at %d\n", slices, budget,
              handoffs, cycles, pc);
  const bool right = vm.peek_int(ctx, Total) == 150;  // (1 + .. + 4) * (1 + .. + 5)
  vm.destroy(ctx);
  FreeLibrary(lib);
  return right ? 0 : 1;
}
