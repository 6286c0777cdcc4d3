// GlobalMemoryStatus over /proc/meminfo (MemAvailable), falling back to sysinfo.
#include <sys/sysinfo.h>
#include <cstdio>
#include <cstring>
#include "kx_platform.h"

namespace {

uint32_t clamp32(unsigned long long v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v); }

// Values of the named /proc/meminfo fields in bytes; false when the file cannot be read.
bool read_meminfo(unsigned long long& total, unsigned long long& avail, unsigned long long& swapTotal,
                  unsigned long long& swapFree) {
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return false;
  char line[256];
  bool haveTotal = false, haveAvail = false;
  while (std::fgets(line, sizeof line, f)) {
    char key[64];
    unsigned long long kb = 0;
    if (std::sscanf(line, "%63[^:]: %llu", key, &kb) != 2) continue;
    if (!std::strcmp(key, "MemTotal")) total = kb * 1024, haveTotal = true;
    else if (!std::strcmp(key, "MemAvailable")) avail = kb * 1024, haveAvail = true;
    else if (!std::strcmp(key, "SwapTotal")) swapTotal = kb * 1024;
    else if (!std::strcmp(key, "SwapFree")) swapFree = kb * 1024;
  }
  std::fclose(f);
  return haveTotal && haveAvail;
}

}  // namespace

// Fills the record with the system's memory figures (a null record is ignored).
KXAPI void KXCALL GlobalMemoryStatus(MEMORYSTATUS* status) noexcept {
  if (!status) return;
  unsigned long long total = 0, avail = 0, swapTotal = 0, swapFree = 0;
  if (!read_meminfo(total, avail, swapTotal, swapFree)) {
    struct sysinfo si {};
    if (sysinfo(&si) == 0) {
      unsigned long long unit = si.mem_unit ? si.mem_unit : 1;
      total = si.totalram * unit;
      avail = (si.freeram + si.bufferram) * unit;
      swapTotal = si.totalswap * unit;
      swapFree = si.freeswap * unit;
    }
  }
  std::memset(status, 0, sizeof *status);
  status->dwLength = sizeof *status;
  status->dwMemoryLoad = total ? uint32_t(100 - avail * 100 / total) : 0;
  status->dwTotalPhys = clamp32(total);
  status->dwAvailPhys = clamp32(avail);
  status->dwTotalPageFile = clamp32(total + swapTotal);
  status->dwAvailPageFile = clamp32(avail + swapFree);
  // Nominal: a 32-bit process's user address space; the libraries read only the physical figures.
  status->dwTotalVirtual = 0x7FFE0000u;
  status->dwAvailVirtual = 0x7FFE0000u;
}
