// Plug-in libraries: loading by file name, the parameter block, calls with a run-time argument
// count, and the integer-array accessors.
#include <cstdint>
#include <cstring>
#include "kx_platform.h"
#include "kx_vm.h"
#include "service_table.h"

// The calls move esp in inline assembly, which the unwind tables do not describe; this file is
// built with a frame pointer (vm/CMakeLists.txt) so unwinders locate each frame by ebp instead.

namespace {

using kx::CoreServices;
uint32_t* const params = kx::services.params;

// Counts beyond the block would read past it: 0..255 only.
int clamp_count(int n) { return n < 0 ? 0 : n > CoreServices::kParams ? CoreServices::kParams : n; }

int set_param(int slot, uint32_t bits) {
  if (uint32_t(slot) < uint32_t(CoreServices::kParams)) params[slot] = bits;
  return slot + 1;
}

// The x87 and SSE registers a callee may change (eax, ecx and edx are named per call).
#define KX_CALLEE_CLOBBERS                                                                    \
  "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "xmm0", \
      "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"

// Every call keeps esp in edi (callee-saved) and takes it back from there afterwards, so it does
// not matter whether the callee removed its arguments (standard call) or left them (C call).
// The arguments are pushed args[n-1] first (ecx: args) onto a stack that is 16-byte aligned at
// the call, as the i386 ABI wants; eax holds the function.

// A count known here: the padding is a constant, so esp never waits for a count read from memory.
#define KX_PUSH_FIXED                       \
  "movl %%esp, %%edi\n\t"                   \
  "andl $-16, %%esp\n\t"                    \
  "subl %[pad], %%esp\n\t"                  \
  ".set .Lkx_arg, %c[last]\n\t"             \
  ".rept %c[n]\n\t"                         \
  "pushl .Lkx_arg(%%ecx)\n\t"               \
  ".set .Lkx_arg, .Lkx_arg - 4\n\t"         \
  ".endr\n\t"

// Any count (edx: n).
#define KX_PUSH_LOOP                        \
  "movl %%esp, %%edi\n\t"                   \
  "sall $2, %%edx\n\t"                      \
  "subl %%edx, %%esp\n\t"                   \
  "andl $-16, %%esp\n\t"                    \
  "addl %%edx, %%esp\n\t"                   \
  "sarl $2, %%edx\n\t"                      \
  "jz 2f\n"                                 \
  "1:\n\t"                                  \
  "pushl -4(%%ecx,%%edx,4)\n\t"             \
  "decl %%edx\n\t"                          \
  "jnz 1b\n"                                \
  "2:\n\t"

#define KX_CALL                             \
  "call *%%eax\n\t"                         \
  "movl %%edi, %%esp\n\t"

// After an integer call: a callee that returned a float anyway left it in st(0), and eight such
// calls would fill the x87 stack. Freeing st(0) and popping drops it; on an empty stack this
// changes only the top index, which nothing reads.
#define KX_INT_TAIL                         \
  "ffree %%st(0)\n\t"                       \
  "fincstp\n\t"

// After a float call: st(0) stored as a single, unless the callee left the x87 stack empty
// (fxam: C3 C2 C0 = 1 0 1), which would pop nothing and raise an invalid operation; then the
// result stays 0.
#define KX_FLOAT_TAIL                       \
  "fxam\n\t"                                \
  "fnstsw %%ax\n\t"                         \
  "andb $0x45, %%ah\n\t"                    \
  "cmpb $0x41, %%ah\n\t"                    \
  "je 3f\n\t"                               \
  "fstps %[out]\n"                          \
  "3:\n\t"

template <int N> constexpr int kPad = (16 - 4 * N % 16) % 16;

template <int N> int32_t call_int_fixed(uintptr_t f, const uint32_t* args) {
  asm volatile(KX_PUSH_FIXED KX_CALL KX_INT_TAIL
               : "+a"(f), "+c"(args)
               : [pad] "i"(kPad<N>), [last] "i"(4 * (N - 1)), [n] "i"(N)
               : "edx", "edi", KX_CALLEE_CLOBBERS);
  return int32_t(f);
}

template <int N> float call_float_fixed(uintptr_t f, const uint32_t* args) {
  float result = 0.0f;
  asm volatile(KX_PUSH_FIXED KX_CALL KX_FLOAT_TAIL
               : [out] "+m"(result), "+a"(f), "+c"(args)
               : [pad] "i"(kPad<N>), [last] "i"(4 * (N - 1)), [n] "i"(N)
               : "edx", "edi", KX_CALLEE_CLOBBERS);
  return result;
}

int32_t call_int_loop(uintptr_t f, const uint32_t* args, int count) {
  asm volatile(KX_PUSH_LOOP KX_CALL KX_INT_TAIL
               : "+a"(f), "+c"(args), "+d"(count)
               :
               : "edi", KX_CALLEE_CLOBBERS);
  return int32_t(f);
}

float call_float_loop(uintptr_t f, const uint32_t* args, int count) {
  float result = 0.0f;
  asm volatile(KX_PUSH_LOOP KX_CALL KX_FLOAT_TAIL
               : [out] "+m"(result), "+a"(f), "+c"(args), "+d"(count)
               :
               : "edi", KX_CALLEE_CLOBBERS);
  return result;
}

#undef KX_PUSH_FIXED
#undef KX_PUSH_LOOP
#undef KX_CALL
#undef KX_INT_TAIL
#undef KX_FLOAT_TAIL
#undef KX_CALLEE_CLOBBERS

// Counts 0 to 8 take a path of their own each, the rest the loop.
#define KX_SMALL_COUNTS(call, f, n)    \
  switch (n) {                         \
    case 0: return call<0>(f, params); \
    case 1: return call<1>(f, params); \
    case 2: return call<2>(f, params); \
    case 3: return call<3>(f, params); \
    case 4: return call<4>(f, params); \
    case 5: return call<5>(f, params); \
    case 6: return call<6>(f, params); \
    case 7: return call<7>(f, params); \
    case 8: return call<8>(f, params); \
    default: break;                    \
  }

// The integer result (eax) of f called with the first n parameters.
__attribute__((always_inline)) inline int32_t call_int(void* function, int n) {
  const uintptr_t f = reinterpret_cast<uintptr_t>(function);
  KX_SMALL_COUNTS(call_int_fixed, f, n)
  return call_int_loop(f, params, clamp_count(n));
}

// The float result (st(0)), stored as a single and so rounded to single precision.
float call_float(void* function, int n) {
  const uintptr_t f = reinterpret_cast<uintptr_t>(function);
  KX_SMALL_COUNTS(call_float_fixed, f, n)
  return call_float_loop(f, params, clamp_count(n));
}

#undef KX_SMALL_COUNTS

// Element i of an integer array bank (after its 26-word header), or null outside the bank.
void* array_element(int bank, int index) {
  auto* data = static_cast<unsigned char*>(VM_BankPtr(bank));
  const int size = VM_BankSize(bank);
  if (!data || size <= 0) return nullptr;
  const uint32_t words = uint32_t(size) / 4;
  if (words <= 26 || uint32_t(index) >= words - 26) return nullptr;
  return data + 4 * (26 + size_t(index));
}

}  // namespace

// A plug-in library by file name, through the platform loader.
KXAPI void* KXCALL VM_LoadLib(const char* fileName, int flag) noexcept {
  return flag == 0 ? LoadLibraryA(fileName) : nullptr;
}

// A function of a loaded library, by its exact (possibly decorated) name.
KXAPI void* KXCALL VM_LibGetFunct(void* library, const char* name, int flag) noexcept {
  return flag == 0 && library ? GetProcAddress(library, name) : nullptr;
}

// Releases a library handle.
KXAPI int KXCALL VM_CloseLib(void* library, int flag) noexcept {
  return flag == 0 && library && FreeLibrary(library) ? 1 : 0;
}

// Stages an integer in slot i.
KXAPI int KXCALL VM_SetP(int slot, int value) noexcept { return set_param(slot, uint32_t(value)); }

// Stages a float's bits in slot i.
KXAPI int KXCALL VM_SetPF(int slot, float value) noexcept {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return set_param(slot, bits);
}

// Stages the address of a string's characters in slot i; string 0 (or no string) stages empty
// text, so the callee always receives zero-terminated text.
KXAPI int KXCALL VM_SetPS(int slot, int str) noexcept {
  static const char empty[1] = "";
  const char* chars = VM_StrFirstChrPtr(str);
  return set_param(slot, uint32_t(reinterpret_cast<uintptr_t>(chars ? chars : empty)));
}

// Low 8 bits of the function's integer result.
KXAPI int KXCALL VM_CallLibB(void* function, int count) noexcept {
  return function ? call_int(function, count) & 0xFF : 0;
}

// The function's integer result.
KXAPI int KXCALL VM_CallLibL(void* function, int count) noexcept {
  return function ? call_int(function, count) : 0;
}

// The function's float result, rounded to single precision.
KXAPI float KXCALL VM_CallLibF(void* function, int count) noexcept {
  return function ? call_float(function, count) : 0.0f;
}

// The function's text result, copied into str (made with room for 128 characters when 0).
KXAPI int KXCALL VM_CallLibToS(void* function, int count, int str) noexcept {
  const int target = str ? str : VM_NewKXStr(128);
  const char* text = function ? reinterpret_cast<const char*>(uintptr_t(uint32_t(call_int(function, count)))) : nullptr;
  VM_PeekMemToStr(target, text ? text : "", 0);
  return target;
}

// Calls the function for its effect only.
KXAPI void KXCALL VM_CallLibNull(void* function, int count) noexcept {
  if (function) call_int(function, count);
}

// Stores element i of the integer array in the bank; outside the bank nothing is written.
KXAPI int KXCALL VM_PokeArrayInt(int bank, int index, int value) noexcept {
  if (void* e = array_element(bank, index)) std::memcpy(e, &value, sizeof value);
  return value;
}

// Element i of the integer array in the bank; 0 outside the bank.
KXAPI int KXCALL VM_PeekArrayInt(int bank, int index) noexcept {
  int value = 0;
  if (const void* e = array_element(bank, index)) std::memcpy(&value, e, sizeof value);
  return value;
}
