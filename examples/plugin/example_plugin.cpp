// An example plug-in: standard-call functions of 32-bit arguments, as VM_CallLib* calls them.
// Strings arrive as the address of their zero-terminated characters; text results are returned
// as an address that stays valid until the next call.
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include "kx_export.h"

#define PLUGIN extern "C" __attribute__((visibility("default")))
#define STDCALL __attribute__((stdcall))

namespace {
char text[512];
int stored;
}  // namespace

PLUGIN int STDCALL Plugin_Answer() { return 42; }
PLUGIN int STDCALL Plugin_Add(int a, int b) { return a + b; }
PLUGIN int STDCALL Plugin_Add4(int a, int b, int c, int d) { return a + b + c + d; }
// 100 a + 100 b, truncated: shows an integer and a float argument in one call.
PLUGIN int STDCALL Plugin_Mix(int a, float b) { return a * 100 + int(b * 100.0f); }
// A sum weighted by position, so the order of the arguments shows in the result.
PLUGIN int STDCALL Plugin_Weighted8(int a, int b, int c, int d, int e, int f, int g, int h) {
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h;
}
// 255 words by value are 255 consecutive 32-bit arguments, removed by the callee.
struct Words255 {
  int w[255];
};
PLUGIN int STDCALL Plugin_Weighted255(Words255 args) {
  int sum = 0;
  for (int i = 0; i < 255; ++i) sum += (i + 1) * args.w[i];
  return sum;
}
// N arguments of one kind by value, as a program stages them with VM_SetP, VM_SetPF or VM_SetPS.
template <class T, int N> struct Args {
  T w[N];
};
template <class T, int N> T weighted(const Args<T, N>& a) {
  T sum = 0;
  for (int i = 0; i < N; ++i) sum += T(i + 1) * a.w[i];
  return sum;
}
// The first character of each text, in order: shows which text arrived in which place.
template <int N> const char* initials(const Args<const char*, N>& a) {
  for (int i = 0; i < N; ++i) text[i] = a.w[i] ? a.w[i][0] : '?';
  text[N] = 0;
  return text;
}
PLUGIN int STDCALL Plugin_Weighted20(Args<int, 20> a) { return weighted(a); }
PLUGIN float STDCALL Plugin_WeightedF2(float a, float b) { return a + 2 * b; }
PLUGIN float STDCALL Plugin_WeightedF8(Args<float, 8> a) { return weighted(a); }
PLUGIN float STDCALL Plugin_WeightedF20(Args<float, 20> a) { return weighted(a); }
PLUGIN const char* STDCALL Plugin_Initials2(const char* a, const char* b) { return initials<2>({{a, b}}); }
PLUGIN const char* STDCALL Plugin_Initials8(Args<const char*, 8> a) { return initials(a); }
PLUGIN const char* STDCALL Plugin_Initials20(Args<const char*, 20> a) { return initials(a); }
PLUGIN int STDCALL Plugin_Return300() { return 300; }
// A double result in st(0): the caller rounds it to single precision.
PLUGIN double STDCALL Plugin_Third(float x) { return double(x) / 3.0; }
PLUGIN float STDCALL Plugin_Half(float x) { return x * 0.5f; }
PLUGIN const char* STDCALL Plugin_Greet(const char* name) {
  std::snprintf(text, sizeof text, "Hello, %s!", name ? name : "nobody");
  return text;
}
// Longer than the 128 characters of a new string: the string grows to take it.
PLUGIN const char* STDCALL Plugin_LongText(int n) {
  if (n < 0 || n >= int(sizeof text)) n = 0;
  for (int i = 0; i < n; ++i) text[i] = char('a' + i % 26);
  text[n] = 0;
  return text;
}
// A 64-bit result (edx:eax), high word first in the arguments.
PLUGIN long long STDCALL Plugin_Wide(int high, unsigned low) { return (long long)high << 32 | low; }
// No text at all: the caller's string is left empty.
PLUGIN const char* STDCALL Plugin_NoText() { return nullptr; }
PLUGIN void STDCALL Plugin_Store(int v) { stored = v; }
PLUGIN int STDCALL Plugin_Stored() { return stored; }

// How many frames an unwinder finds above this one, itself included: shows whether the caller's
// frames can be walked through.
PLUGIN int STDCALL Plugin_FrameDepth() {
  void* frames[256];
  return backtrace(frames, 256);
}

// C-call functions leave their arguments on the stack for the caller to remove.
PLUGIN int Plugin_CdeclSub(int a, int b) { return a - b; }
PLUGIN float Plugin_CdeclScale(int a, float b) { return float(a) * b; }
// Its first argument counts the words passed, itself included: a sum of the others weighted by
// position, or INT_MIN when the arguments did not start on a 16-byte boundary.
PLUGIN int Plugin_CdeclWeighted(int words, ...) {
  if (reinterpret_cast<uintptr_t>(&words) % 16) return INT_MIN;
  va_list rest;
  va_start(rest, words);
  int sum = 0;
  for (int i = 1; i < words; ++i) sum += i * va_arg(rest, int);
  va_end(rest);
  return sum;
}

// Decorated names ("_Plugin_Add@8": the argument bytes after the '@'), for programs that ask for
// them: ELF symbols cannot carry the '@', so the loader looks them up in this table, which it
// finds by the plain-C accessor KX_ExportCatalogue.
namespace {
const KxExport decorated[] = {
    {"_Plugin_Add@8", "Plugin_Add", reinterpret_cast<void*>(&Plugin_Add), "ii", 'i', 8},
    {"_Plugin_Half@4", "Plugin_Half", reinterpret_cast<void*>(&Plugin_Half), "f", 'f', 4},
    {"_Plugin_Greet@4", "Plugin_Greet", reinterpret_cast<void*>(&Plugin_Greet), "p", 'p', 4},
};
const KxCatalogue catalogue = {int(sizeof decorated / sizeof decorated[0]), decorated};
}  // namespace

PLUGIN const KxCatalogue* KX_ExportCatalogue(void) { return &catalogue; }
