// Calls of a function with a run-time count of 32-bit arguments, for the plug-in calls of KX_VM
// and the host's calls of exports. A file that includes this moves esp in inline assembly, which
// the unwind tables do not describe: build it with a frame pointer so unwinders see through it.
#pragma once
#include <cstdint>

namespace kx::word_call {

// Counts beyond this are clamped: the plug-in parameter block's size.
constexpr int kMaxWords = 255;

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

template <int N> inline int32_t call_int_fixed(uintptr_t f, const uint32_t* args) {
  asm volatile(KX_PUSH_FIXED KX_CALL KX_INT_TAIL
               : "+a"(f), "+c"(args)
               : [pad] "i"(kPad<N>), [last] "i"(4 * (N - 1)), [n] "i"(N)
               : "edx", "edi", KX_CALLEE_CLOBBERS);
  return int32_t(f);
}

template <int N> inline float call_float_fixed(uintptr_t f, const uint32_t* args) {
  float result = 0.0f;
  asm volatile(KX_PUSH_FIXED KX_CALL KX_FLOAT_TAIL
               : [out] "+m"(result), "+a"(f), "+c"(args)
               : [pad] "i"(kPad<N>), [last] "i"(4 * (N - 1)), [n] "i"(N)
               : "edx", "edi", KX_CALLEE_CLOBBERS);
  return result;
}

inline int32_t call_int_loop(uintptr_t f, const uint32_t* args, int count) {
  asm volatile(KX_PUSH_LOOP KX_CALL KX_INT_TAIL
               : "+a"(f), "+c"(args), "+d"(count)
               :
               : "edi", KX_CALLEE_CLOBBERS);
  return int32_t(f);
}

inline float call_float_loop(uintptr_t f, const uint32_t* args, int count) {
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
#define KX_SMALL_COUNTS(call, f, args, n) \
  switch (n) {                            \
    case 0: return call<0>(f, args);      \
    case 1: return call<1>(f, args);      \
    case 2: return call<2>(f, args);      \
    case 3: return call<3>(f, args);      \
    case 4: return call<4>(f, args);      \
    case 5: return call<5>(f, args);      \
    case 6: return call<6>(f, args);      \
    case 7: return call<7>(f, args);      \
    case 8: return call<8>(f, args);      \
    default: break;                       \
  }

inline int clamp_count(int n) { return n < 0 ? 0 : n > kMaxWords ? kMaxWords : n; }

// The integer result (eax) of f called with args[0..n-1] (args[0] the first argument).
__attribute__((always_inline)) inline int32_t call_int(void* function, const uint32_t* args, int n) {
  const uintptr_t f = reinterpret_cast<uintptr_t>(function);
  KX_SMALL_COUNTS(call_int_fixed, f, args, n)
  return call_int_loop(f, args, clamp_count(n));
}

// The float result (st(0)), stored as a single and so rounded to single precision.
inline float call_float(void* function, const uint32_t* args, int n) {
  const uintptr_t f = reinterpret_cast<uintptr_t>(function);
  KX_SMALL_COUNTS(call_float_fixed, f, args, n)
  return call_float_loop(f, args, clamp_count(n));
}

#undef KX_SMALL_COUNTS

}  // namespace kx::word_call
