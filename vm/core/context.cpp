// Program contexts: allocation, the bounded stack and the variable and program-memory accessors.
#include <cstdlib>
#include "context.h"
#include "interpreter.h"

namespace kx {
ProgramContext* current_program = nullptr;
}

namespace {
template <class T> T* zeroed(int count) {
  return static_cast<T*>(std::calloc(count > 0 ? size_t(count) : 1, sizeof(T)));
}
}  // namespace

// A new zero-filled context with its four blocks, or null when any allocation fails.
KXAPI ProgramContext* KXCALL VM_AllocProgram(int codeWords, int stackMax, int intCount, int floatCount) noexcept {
  auto* ctx = static_cast<ProgramContext*>(std::calloc(1, sizeof(ProgramContext)));
  if (!ctx) return nullptr;
  ctx->lastExecutionState = XS_NOT_RUN;
  bool failed = codeWords < 0 || intCount < 0 || floatCount < 0 || stackMax < 0;
  if (!failed) {
    // One word more than the image: the interpreter keeps a non-opcode there, so running off
    // the end hands off without a bounds test per instruction.
    ctx->code = codeWords < INT32_MAX ? zeroed<int32_t>(codeWords + 1) : nullptr;
    ctx->intVars = zeroed<int32_t>(intCount);
    ctx->floatVars = zeroed<float>(floatCount);
    failed = !ctx->code || !ctx->intVars || !ctx->floatVars;
    // The decoded form only speeds execution up: without it (an image too large for it) the
    // reference interpreter runs the context.
    if (!failed) ctx->decoded = kx::decoded_image_new(codeWords);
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

// Frees the context and its blocks.
KXAPI void KXCALL VM_DeleteProgram(ProgramContext* ctx) noexcept {
  if (!ctx) return;
  if (kx::current_program == ctx) kx::current_program = nullptr;
  std::free(ctx->code);
  std::free(ctx->intVars);
  std::free(ctx->floatVars);
  std::free(ctx->stack);
  kx::decoded_image_free(static_cast<kx::DecodedImage*>(ctx->decoded));
  std::free(ctx);
}

namespace {
// Capacity as the primitives see it: 0 when there is no storage, so nothing is pushed or popped.
int capacity(const ProgramContext* ctx) { return ctx->stack ? ctx->stackMax : 0; }
int& count_of(ProgramContext* ctx) {
  if (!ctx->stack) ctx->stackCount = 0;
  return ctx->stackCount;
}
}  // namespace

// Stack capacity in entries.
KXAPI int KXCALL VM_GetStackMaxSize(ProgramContext* ctx) noexcept { return ctx ? ctx->stackMax : 0; }
// Entries in use.
KXAPI int KXCALL VM_GetStackCurrentSize(ProgramContext* ctx) noexcept { return ctx ? ctx->stackCount : 0; }

// Pushes an SK_ADDRESS entry; a full stack ignores it.
KXAPI void KXCALL VM_Stack_Push_Address(ProgramContext* ctx, int value) noexcept {
  if (!ctx) return;
  kx::push_entry(ctx->stack, count_of(ctx), capacity(ctx), SK_ADDRESS, value);
}

// Pops an SK_ADDRESS entry; 0 and nothing removed for any other top.
KXAPI int KXCALL VM_Stack_Pop_Addr(ProgramContext* ctx) noexcept {
  return ctx ? kx::pop_address(ctx->stack, count_of(ctx)) : 0;
}
// Pops an SK_INT or SK_ADDRESS entry; 0 and nothing removed for any other top.
KXAPI int KXCALL VM_Stack_Pop_INT(ProgramContext* ctx) noexcept { return ctx ? kx::pop_int(ctx->stack, count_of(ctx)) : 0; }

// Word i of the stack storage (entry i / 3); 0 outside the storage.
KXAPI int KXCALL VM_Stack_Peek(ProgramContext* ctx, int wordIndex) noexcept {
  if (!ctx || !ctx->stack || wordIndex < 0 || wordIndex / 3 > ctx->stackMax) return 0;
  return reinterpret_cast<const int32_t*>(ctx->stack)[wordIndex];
}

// Pushes a variable of the current program (this context's before any slice has run); an index
// outside its table pushes nothing.
KXAPI void KXCALL VM_Stack_Push_Variable(ProgramContext* ctx, int typeTag, int index) noexcept {
  if (!ctx) return;
  const kx::Tables vars = kx::tables_of(kx::current_program ? kx::current_program : ctx);
  if (!kx::transfer_ok(vars, typeTag, index)) return;
  kx::push_variable(ctx->stack, count_of(ctx), capacity(ctx), vars, typeTag, index);
}

// The host's program counter; the interpreter neither reads nor writes it.
KXAPI void KXCALL VM_SetPC(ProgramContext* ctx, int pc) noexcept {
  if (ctx) ctx->pc = pc;
}
KXAPI int KXCALL VM_GetPC(ProgramContext* ctx) noexcept { return ctx ? ctx->pc : 0; }
// Budget units used by the last slice.
KXAPI int KXCALL VM_GetExecutedCycles(ProgramContext* ctx) noexcept { return ctx ? ctx->executedCycles : 0; }
// XS_NOT_RUN, XS_HANDOFF or XS_BUDGET_SPENT.
KXAPI int KXCALL VM_GetLastExecutionState(ProgramContext* ctx) noexcept {
  return ctx ? ctx->lastExecutionState : XS_NOT_RUN;
}

// Program memory and variables: indices outside the tables (or no context) are ignored (Poke)
// or read as 0 (Peek).
KXAPI void KXCALL VM_PokeProgramMemory(ProgramContext* ctx, int wordIndex, int value) noexcept {
  if (!ctx || !ctx->code || uint32_t(wordIndex) >= uint32_t(ctx->codeWords)) return;
  int32_t& word = ctx->code[wordIndex];
  if (word == value) return;
  word = value;
  // Instructions decoded from the old word are decoded again on the next slice.
  auto* d = static_cast<kx::DecodedImage*>(ctx->decoded);
  if (d && kx::decoded_from(*d, wordIndex)) d->stale = 1;
}
KXAPI int KXCALL VM_PeekProgramMemory(ProgramContext* ctx, int wordIndex) noexcept {
  return ctx && ctx->code && uint32_t(wordIndex) < uint32_t(ctx->codeWords) ? ctx->code[wordIndex] : 0;
}
KXAPI void KXCALL VM_PokeIntVariable(ProgramContext* ctx, int index, int value) noexcept {
  if (ctx && ctx->intVars && uint32_t(index) < uint32_t(ctx->intCount)) ctx->intVars[index] = value;
}
KXAPI int KXCALL VM_PeekIntVariable(ProgramContext* ctx, int index) noexcept {
  return ctx && ctx->intVars && uint32_t(index) < uint32_t(ctx->intCount) ? ctx->intVars[index] : 0;
}
KXAPI void KXCALL VM_PokeFloatVariable(ProgramContext* ctx, int index, float value) noexcept {
  if (ctx && ctx->floatVars && uint32_t(index) < uint32_t(ctx->floatCount)) ctx->floatVars[index] = value;
}
KXAPI float KXCALL VM_PeekFloatVariable(ProgramContext* ctx, int index) noexcept {
  return ctx && ctx->floatVars && uint32_t(index) < uint32_t(ctx->floatCount) ? ctx->floatVars[index] : 0.0f;
}

// The compiled tier on or off; a context without a decoded form never compiles.
KXAPI int KXCALL VM_SetCompiling(ProgramContext* ctx, int on) noexcept {
  auto* d = ctx ? static_cast<kx::DecodedImage*>(ctx->decoded) : nullptr;
  if (!d) return 0;
  kx::decoded_image_set_compiling(*d, on != 0);
  return d->jit != nullptr;
}
