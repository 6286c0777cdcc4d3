// Plug-in libraries: loading by file name, the parameter block, calls with a run-time argument
// count, and the integer-array accessors.
#include <cstdint>
#include <cstring>
#include "kx_platform.h"
#include "kx_vm.h"
#include "service_table.h"
#include "word_call.h"

// The calls move esp in inline assembly (word_call.h): this file is built with a frame pointer
// (vm/CMakeLists.txt) so unwinders locate each frame by ebp instead.

namespace {

using kx::CoreServices;
uint32_t* const params = kx::services.params;

// Counts beyond the block would read past it: the calls clamp them to its size.
static_assert(CoreServices::kParams == kx::word_call::kMaxWords, "one limit for both");

int set_param(int slot, uint32_t bits) {
  if (uint32_t(slot) < uint32_t(CoreServices::kParams)) params[slot] = bits;
  return slot + 1;
}

// f called with the first n parameters.
__attribute__((always_inline)) inline int32_t call_int(void* function, int n) {
  return kx::word_call::call_int(function, params, n);
}
float call_float(void* function, int n) { return kx::word_call::call_float(function, params, n); }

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
