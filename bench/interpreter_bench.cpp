// The interpreter against Lua 5.4 and LuaJIT 2.1 (its JIT on) on the same three loops: counted,
// nested with a comparison, and a subroutine call per pass.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <lua.hpp>
#include <climits>
#include <cstdint>
#include "program_builder.h"

namespace {

using kxtest::I;

constexpr int kHandBack = 2000;  // not an interpreter opcode: ends each run with a hand-off

// Runs the program from 0 until it hands off; the budget keeps the loop counted as hosts do.
int run_to_handoff(ProgramContext* ctx) {
  int pc = 0;
  // Each call resumes at the pc the last one returned, so a run that uses up its 1073741824 budget
  // carries on where it stopped. Only XS_HANDOFF ends the loop, so a program run here has to reach
  // kHandBack.
  do pc = VM_Execute(ctx, pc, 1 << 30);
  while (VM_GetLastExecutionState(ctx) != XS_HANDOFF);
  return pc;
}

// Owns one Lua 5.4 state. The constructor runs the source once to define its global functions, and
// call() then looks them up by name.
struct Lua {
  lua_State* L = luaL_newstate();
  explicit Lua(const char* source) {
    luaL_openlibs(L);
    if (luaL_dostring(L, source) != LUA_OK) std::abort();
  }
  ~Lua() { lua_close(L); }
  // Pushes the function, then its arguments in order; lua_pcall replaces them all with exactly one
  // result. That result is popped again, otherwise the Lua stack would grow by one slot per
  // benchmark iteration.
  int64_t call(const char* fn, std::initializer_list<int64_t> args) {
    lua_getglobal(L, fn);
    for (int64_t a : args) lua_pushinteger(L, a);
    if (lua_pcall(L, int(args.size()), 1, 0) != LUA_OK) std::abort();
    int64_t r = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return r;
  }
};

// LuaJIT's C API has Lua's names: it is loaded on its own (deep binding) and called through
// pointers, so both peers sit in one process.
class LuaJit {
 public:
  // Any failure (no library, a missing symbol, the JIT off, a bad source) leaves L_ null, which
  // ok() reports. Callers must check ok() before call().
  explicit LuaJit(const char* source) {
    // RTLD_LOCAL keeps LuaJIT's symbols from serving others, and RTLD_DEEPBIND makes the library
    // prefer its own lua_* functions to the Lua 5.4 ones already in the process.
    lib_ = dlopen("libluajit-5.1.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!lib_ || !bind()) return;
    L_ = newstate_();
    openlibs_(L_);
    // The JIT must be on: a peer that only interprets would flatter us.
    if (loadstring_(L_, "assert(jit.status())") != 0 || pcall_(L_, 0, 0, 0) != 0 || loadstring_(L_, source) != 0 ||
        pcall_(L_, 0, 0, 0) != 0) {
      // Closed and cleared here, so ok() turns false and the destructor does not close the state
      // twice.
      close_(L_);
      L_ = nullptr;
    }
  }
  // The state goes first: lua_close is code inside the library that dlclose may unmap.
  ~LuaJit() {
    if (L_) close_(L_);
    if (lib_) dlclose(lib_);
  }
  bool ok() const { return L_ != nullptr; }
  int64_t call(const char* fn, std::initializer_list<int64_t> args) {
    // In Lua 5.1 lua_getglobal is a macro over lua_getfield with the globals pseudo-index, so
    // there is no such symbol to load.
    getfield_(L_, kGlobals, fn);
    for (int64_t a : args) pushinteger_(L_, ptrdiff_t(a));
    if (pcall_(L_, int(args.size()), 1, 0) != 0) std::abort();
    // The largest sum of the three loops, 20000100000, is far below that limit.
    const int64_t r = int64_t(tonumber_(L_, -1));  // numbers are doubles: exact up to 2^53
    // The same as lua_pop(L, 1), which is a macro too.
    settop_(L_, -2);
    return r;
  }

 private:
  static constexpr int kGlobals = -10002;  // LUA_GLOBALSINDEX of Lua 5.1
  // F is deduced from the field, so the field's declared type alone decides the signature used;
  // the compiler cannot check it against the library.
  template <class F> bool sym(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(lib_, name));
    return f != nullptr;
  }
  // Stops at the first missing symbol and leaves the later pointers null; the constructor then
  // makes no state.
  bool bind() {
    return sym(newstate_, "luaL_newstate") && sym(openlibs_, "luaL_openlibs") && sym(loadstring_, "luaL_loadstring") &&
           sym(pcall_, "lua_pcall") && sym(close_, "lua_close") && sym(getfield_, "lua_getfield") &&
           sym(pushinteger_, "lua_pushinteger") && sym(tonumber_, "lua_tonumber") && sym(settop_, "lua_settop");
  }
  void* lib_ = nullptr;
  // Kept as void*, since the lua_State type of the included header belongs to the other library.
  void* L_ = nullptr;
  void* (*newstate_)() = nullptr;
  void (*openlibs_)(void*) = nullptr;
  int (*loadstring_)(void*, const char*) = nullptr;
  // A real function in Lua 5.1, with an error handler index last; in 5.4 the name is a macro over
  // lua_pcallk.
  int (*pcall_)(void*, int, int, int) = nullptr;
  void (*close_)(void*) = nullptr;
  void (*getfield_)(void*, int, const char*) = nullptr;
  void (*pushinteger_)(void*, ptrdiff_t) = nullptr;
  double (*tonumber_)(void*, int) = nullptr;
  void (*settop_)(void*, int) = nullptr;
};

// Runs one of the loops under LuaJIT; the source defines `fn`.
void run_luajit(benchmark::State& state, const char* source, const char* fn, std::initializer_list<int64_t> args,
                int64_t expected) {
  // Built before timing starts, so loading the library and compiling the source are not measured.
  LuaJit lj(source);
  if (!lj.ok()) {
    state.SkipWithError("libluajit-5.1.so.2 cannot be loaded");
    return;
  }
  // Declared outside the loop so that the last result can be checked once timing is over.
  int64_t r = 0;
  for (auto _ : state) benchmark::DoNotOptimize(r = lj.call(fn, args));
  if (r != expected) state.SkipWithError("wrong sum");
}

// ---- (a) counted loop: x = x + i for i = 1 to n ----------------------------------------------
constexpr int kCounted = 200000;
// Variable indexes: the same numbers are operands in the program and arguments of the poke and
// peek calls.
enum { X, Ix, N };

// The test sits at the bottom: OP_NEXT steps Ix and goes back to the addition until N is passed,
// then control falls to the hand-off.
kxtest::Context counted_program() {
  kxtest::Program p;
  auto loop = p.label();
  p.bind(loop).emit(OP_ADD, I(X), I(X), I(Ix));
  p.emit(OP_NEXT, I(Ix), I(N), loop);
  p.emit(kHandBack);
  return p.load(16, 8, 8);
}

void LoopCounted_ours(benchmark::State& state) {
  kxtest::Context ctx = counted_program();
  for (auto _ : state) {
    // The loaded program is reused, and a run leaves X at its sum and Ix moved on, so the
    // variables are set again before every run.
    VM_PokeIntVariable(ctx.get(), X, 0);
    VM_PokeIntVariable(ctx.get(), Ix, 1);
    VM_PokeIntVariable(ctx.get(), N, kCounted);
    run_to_handoff(ctx.get());
    benchmark::DoNotOptimize(VM_PeekIntVariable(ctx.get(), X));
  }
  // The sum, 20000100000, does not fit 32 bits, so both sides are compared modulo 2^32:
  // 2820230816. The cast to int64_t comes before the multiplication, which would overflow an int.
  if (uint32_t(VM_PeekIntVariable(ctx.get(), X)) != uint32_t(int64_t(kCounted) * (kCounted + 1) / 2))
    state.SkipWithError("wrong sum");
}

const char* const kCountedLua = "function counted(n) local x = 0 for i = 1, n do x = x + i end return x end";

void LoopCounted_lua(benchmark::State& state) {
  Lua lua(kCountedLua);
  int64_t r = 0;
  for (auto _ : state) benchmark::DoNotOptimize(r = lua.call("counted", {kCounted}));
  // Lua 5.4 integers have 64 bits, so here the full sum is compared.
  if (r != int64_t(kCounted) * (kCounted + 1) / 2) state.SkipWithError("wrong sum");
}

// ---- (b) nested loop: s = s + j when i < j, for i = 1 to n, j = 1 to m ----------------------
constexpr int kOuter = 400, kInner = 400;
// One is a variable holding 1, from which J is restarted on each outer pass.
enum { S, Ib, J, C, One, NOuter, MInner };

// outer is bound to the move, so J restarts at 1 for every Ib; inner is bound to the comparison,
// so J keeps its value.
kxtest::Context nested_program() {
  kxtest::Program p;
  auto outer = p.label(), inner = p.label(), skip = p.label();
  p.bind(outer).emit(OP_MOVE, I(J), I(One));
  p.bind(inner).emit(OP_LT, I(C), I(Ib), I(J));
  // When i >= j, C is zero and the jump leaves out the addition.
  p.emit(OP_IFNOT, I(C), skip);
  p.emit(OP_ADD, I(S), I(S), I(J));
  // skip is bound to the inner OP_NEXT, not after it, so J advances whether or not the addition
  // ran.
  p.bind(skip).emit(OP_NEXT, I(J), I(MInner), inner);
  p.emit(OP_NEXT, I(Ib), I(NOuter), outer);
  p.emit(kHandBack);
  return p.load(16, 8, 8);
}

// Starts j at i + 1 in place of the comparison. Each j is added j - 1 times, which gives 21333200
// for 400 by 400.
int64_t nested_expected() {
  int64_t s = 0;
  for (int64_t i = 1; i <= kOuter; ++i)
    for (int64_t j = i + 1; j <= kInner; ++j) s += j;
  return s;
}

void LoopNested_ours(benchmark::State& state) {
  kxtest::Context ctx = nested_program();
  for (auto _ : state) {
    // J and C need no reset: the program writes both before it reads them.
    VM_PokeIntVariable(ctx.get(), S, 0);
    VM_PokeIntVariable(ctx.get(), Ib, 1);
    VM_PokeIntVariable(ctx.get(), One, 1);
    VM_PokeIntVariable(ctx.get(), NOuter, kOuter);
    VM_PokeIntVariable(ctx.get(), MInner, kInner);
    run_to_handoff(ctx.get());
    benchmark::DoNotOptimize(VM_PeekIntVariable(ctx.get(), S));
  }
  // 21333200 fits a signed 32-bit variable, so no wrap has to be allowed for.
  if (VM_PeekIntVariable(ctx.get(), S) != nested_expected()) state.SkipWithError("wrong sum");
}

const char* const kNestedLua =
    "function nested(n, m) local s = 0 for i = 1, n do for j = 1, m do "
    "if i < j then s = s + j end end end return s end";

void LoopNested_lua(benchmark::State& state) {
  Lua lua(kNestedLua);
  int64_t r = 0;
  for (auto _ : state) benchmark::DoNotOptimize(r = lua.call("nested", {kOuter, kInner}));
  if (r != nested_expected()) state.SkipWithError("wrong sum");
}

// ---- (c) subroutine per pass: s = s + add(i, k) for i = 1 to n -------------------------------
constexpr int kCalls = 100000, kK = 3;
enum { Sc, Ic, K, T, A, B, R, NCalls };

// Each pass hands Ic and K to the subroutine over the stack, takes the returned value into T and
// adds it to Sc.
kxtest::Context calls_program() {
  kxtest::Program p;
  auto loop = p.label(), add = p.label();
  p.bind(loop).emit(OP_CALL, 2, 1, I(Ic), I(K), add);
  p.emit(OP_POP_LIST, 1, I(T));
  p.emit(OP_ADD, I(Sc), I(Sc), I(T));
  p.emit(OP_NEXT, I(Ic), I(NCalls), loop);
  // Also keeps control from falling through into the subroutine below.
  p.emit(kHandBack);
  // K was passed last and is on top, so B is popped before A.
  p.bind(add).emit(OP_POP_LIST, 2, I(B), I(A));
  p.emit(OP_ADD, I(R), I(A), I(B));
  p.emit(OP_RETURN_VALUES, I(R));
  return p.load(64, 8, 8);
}

// The sum of i + 3 for i = 1 to 100000: 5000050000 + 300000 = 5000350000.
int64_t calls_expected() { return int64_t(kCalls) * (kCalls + 1) / 2 + int64_t(kK) * kCalls; }

void LoopCalls_ours(benchmark::State& state) {
  kxtest::Context ctx = calls_program();
  for (auto _ : state) {
    VM_PokeIntVariable(ctx.get(), Sc, 0);
    VM_PokeIntVariable(ctx.get(), Ic, 1);
    VM_PokeIntVariable(ctx.get(), K, kK);
    VM_PokeIntVariable(ctx.get(), NCalls, kCalls);
    run_to_handoff(ctx.get());
    benchmark::DoNotOptimize(VM_PeekIntVariable(ctx.get(), Sc));
  }
  // Compared modulo 2^32 (705382704), as the sum exceeds 32 bits. The stack check catches calls
  // and pops that do not balance, which a correct sum would not show.
  if (uint32_t(VM_PeekIntVariable(ctx.get(), Sc)) != uint32_t(calls_expected()) ||
      VM_GetStackCurrentSize(ctx.get()) != 0)
    state.SkipWithError("wrong sum or stack left behind");
}

// add is a local that calls captures as an upvalue, so no pass looks it up among the globals.
const char* const kCallsLua =
    "local function add(a, b) return a + b end "
    "function calls(n, k) local s = 0 for i = 1, n do s = s + add(i, k) end return s end";

void LoopCalls_lua(benchmark::State& state) {
  Lua lua(kCallsLua);
  int64_t r = 0;
  for (auto _ : state) benchmark::DoNotOptimize(r = lua.call("calls", {kCalls, kK}));
  if (r != calls_expected()) state.SkipWithError("wrong sum");
}

void LoopCounted_luajit(benchmark::State& state) {
  run_luajit(state, kCountedLua, "counted", {kCounted}, int64_t(kCounted) * (kCounted + 1) / 2);
}
void LoopNested_luajit(benchmark::State& state) {
  run_luajit(state, kNestedLua, "nested", {kOuter, kInner}, nested_expected());
}
void LoopCalls_luajit(benchmark::State& state) {
  run_luajit(state, kCallsLua, "calls", {kCalls, kK}, calls_expected());
}

}  // namespace

BENCHMARK(LoopCounted_ours)->Name("Interpreter.LoopCounted/ours");
BENCHMARK(LoopCounted_lua)->Name("Interpreter.LoopCounted/lua");
BENCHMARK(LoopCounted_luajit)->Name("Interpreter.LoopCounted/luajit");
BENCHMARK(LoopNested_ours)->Name("Interpreter.LoopNested/ours");
BENCHMARK(LoopNested_lua)->Name("Interpreter.LoopNested/lua");
BENCHMARK(LoopNested_luajit)->Name("Interpreter.LoopNested/luajit");
BENCHMARK(LoopCalls_ours)->Name("Interpreter.LoopCalls/ours");
BENCHMARK(LoopCalls_lua)->Name("Interpreter.LoopCalls/lua");
BENCHMARK(LoopCalls_luajit)->Name("Interpreter.LoopCalls/luajit");
