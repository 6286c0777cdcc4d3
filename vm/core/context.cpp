// Program contexts: allocation, the bounded stack and the variable and program-memory accessors.
#include <cstdlib>
#include "context.h"

namespace kx {
ProgramContext* current_program = nullptr;
}

namespace {
template <class T> T* zeroed(int count) {
  return static_cast<T*>(std::calloc(count > 0 ? size_t(count) : 1, sizeof(T)));
}
}  // namespace

KXAPI ProgramContext* KXCALL VM_AllocProgram(int codeWords, int stackMax, int intCount, int floatCount) noexcept {
  auto* ctx = static_cast<ProgramContext*>(std::calloc(1, sizeof(ProgramContext)));
  if (!ctx) return nullptr;
  ctx->lastExecutionState = XS_NOT_RUN;
  bool failed = codeWords < 0 || intCount < 0 || floatCount < 0 || stackMax < 0;
  if (!failed) {
    ctx->code = zeroed<int32_t>(codeWords);
    ctx->intVars = zeroed<int32_t>(intCount);
    ctx->floatVars = zeroed<float>(floatCount);
    failed = !ctx->code || !ctx->intVars || !ctx->floatVars;
    if (StackEntry* stack = stackMax < INT32_MAX ? zeroed<StackEntry>(stackMax + 1) : nullptr) {
      ctx->stack = stack;
      ctx->stackMax = stackMax;
      ctx->stackCount = 0;
    } else {
      failed = true;
    }
  }
  if (failed) {
    VM_DeleteProgram(ctx);
    return nullptr;
  }
  ctx->codeWords = codeWords;
  ctx->intCount = intCount;
  ctx->floatCount = floatCount;
  return ctx;
}

KXAPI void KXCALL VM_DeleteProgram(ProgramContext* ctx) noexcept {
  if (!ctx) return;
  if (kx::current_program == ctx) kx::current_program = nullptr;
  std::free(ctx->code);
  std::free(ctx->intVars);
  std::free(ctx->floatVars);
  std::free(ctx->stack);
  std::free(ctx);
}

KXAPI int KXCALL VM_GetStackMaxSize(ProgramContext* ctx) noexcept { return ctx->stackMax; }
KXAPI int KXCALL VM_GetStackCurrentSize(ProgramContext* ctx) noexcept { return ctx->stackCount; }

KXAPI void KXCALL VM_Stack_Push_Address(ProgramContext* ctx, int value) noexcept {
  kx::push_entry(ctx, SK_ADDRESS, value);
}

KXAPI int KXCALL VM_Stack_Pop_Addr(ProgramContext* ctx) noexcept { return kx::pop_address(ctx); }
KXAPI int KXCALL VM_Stack_Pop_INT(ProgramContext* ctx) noexcept { return kx::pop_int(ctx); }

KXAPI int KXCALL VM_Stack_Peek(ProgramContext* ctx, int wordIndex) noexcept {
  return ctx->stack ? reinterpret_cast<const int32_t*>(ctx->stack)[wordIndex] : 0;
}

KXAPI void KXCALL VM_Stack_Push_Variable(ProgramContext* ctx, int typeTag, int index) noexcept {
  // Before any slice has run there is no current program: read the context's own tables.
  const ProgramContext* vars = kx::current_program ? kx::current_program : ctx;
  kx::push_variable(ctx, vars->intVars, vars->floatVars, typeTag, index);
}

KXAPI void KXCALL VM_SetPC(ProgramContext* ctx, int pc) noexcept { ctx->pc = pc; }
KXAPI int KXCALL VM_GetPC(ProgramContext* ctx) noexcept { return ctx->pc; }
KXAPI int KXCALL VM_GetExecutedCycles(ProgramContext* ctx) noexcept { return ctx->executedCycles; }
KXAPI int KXCALL VM_GetLastExecutionState(ProgramContext* ctx) noexcept { return ctx->lastExecutionState; }

KXAPI void KXCALL VM_PokeProgramMemory(ProgramContext* ctx, int wordIndex, int value) noexcept {
  if (ctx->code) ctx->code[wordIndex] = value;
}
KXAPI int KXCALL VM_PeekProgramMemory(ProgramContext* ctx, int wordIndex) noexcept {
  return ctx->code ? ctx->code[wordIndex] : 0;
}
KXAPI void KXCALL VM_PokeIntVariable(ProgramContext* ctx, int index, int value) noexcept {
  if (ctx->intVars) ctx->intVars[index] = value;
}
KXAPI int KXCALL VM_PeekIntVariable(ProgramContext* ctx, int index) noexcept {
  return ctx->intVars ? ctx->intVars[index] : 0;
}
KXAPI void KXCALL VM_PokeFloatVariable(ProgramContext* ctx, int index, float value) noexcept {
  if (ctx->floatVars) ctx->floatVars[index] = value;
}
KXAPI float KXCALL VM_PeekFloatVariable(ProgramContext* ctx, int index) noexcept {
  return ctx->floatVars ? ctx->floatVars[index] : 0.0f;
}
