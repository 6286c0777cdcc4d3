// CPU feature test, the MMX flag and the time-stamp counter slots.
#include <cpuid.h>
#include <x86intrin.h>
#include "state.h"
#include "writers.h"

namespace qrix {

namespace {

// Leaf 7's EBX has every bit of want, and XCR0 every bit of state (the register parts the
// system saves on a switch); false without AVX or XSAVE enabled by the system.
bool cpu_has(unsigned want, unsigned state) {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool osxsave = (c >> 27) & 1, avx = (c >> 28) & 1;
  if (!osxsave || !avx) return false;
  unsigned lo, hi;
  asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & state) != state) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & want) == want;
}

}  // namespace

// AVX2 is bit 5; the SSE and AVX halves are XCR0 bits 1 and 2.
bool cpu_has_avx2() { return cpu_has(1u << 5, 0x6); }
// AVX-512F and BW are bits 16 and 30 (with AVX2); the mask and upper register state are XCR0
// bits 5 to 7.
bool cpu_has_avx512bw() { return cpu_has(1u << 5 | 1u << 16 | 1u << 30, 0xE6); }

}  // namespace qrix

using namespace qrix;

// 1 when CPUID leaf 1 reports MMX (bit 23 of EDX).
KXAPI int KXCALL CPU_CheckMMX() noexcept {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  return int((d >> 23) & 1);
}

// The MMX flag.
KXAPI int KXCALL QRIX_GetMMXState() noexcept { return g_raster.mmx; }

// Sets the MMX flag to state AND 1, unless the processor has no MMX (then 0, flag kept).
KXAPI int KXCALL QRIX_SetMMXState(int state) noexcept {
  if (!CPU_CheckMMX()) return 0;
  g_raster.mmx = state & 1;
  return g_raster.mmx;
}

// Stores the time-stamp counter in a slot; a slot outside the table is not stored.
KXAPI int KXCALL QRIX_StartCC(int slot) noexcept {
  if (slot >= 0 && slot < kCycleSlots) g_raster.cycles[slot] = __rdtsc();
  return 1;
}

// Cycles since QRIX_StartCC(slot), low 32 bits, wrapping; 0 for a slot outside the table.
KXAPI int KXCALL QRIX_GetCCTP(int slot) noexcept {
  if (slot < 0 || slot >= kCycleSlots) return 0;
  return int(uint32_t(__rdtsc()) - uint32_t(g_raster.cycles[slot]));
}
