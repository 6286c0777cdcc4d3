// Kernel stand-ins for time and folders: tick count, temporary folder, current directory.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <ctime>
#include "kx_platform.h"

KXAPI DWORD KXCALL GetTickCount(void) noexcept {
  timespec ts{};
  // Boot time counts suspended time too, like the tick count it stands for.
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0 && clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
  uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
  return DWORD(ms);
}

KXAPI DWORD KXCALL GetTempPathA(DWORD size, char* buffer) noexcept {
  const char* dir = std::getenv("TMPDIR");
  struct stat st{};
  if (!dir || dir[0] != '/' || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) dir = "/tmp";
  size_t n = std::strlen(dir);
  while (n > 0 && dir[n - 1] == '/') --n;  // exactly one trailing separator (the root: just /)
  size_t len = n + 1;
  if (len + 1 > size || !buffer) return DWORD(len + 1);
  std::memcpy(buffer, dir, n);
  buffer[n] = '/';
  buffer[len] = 0;
  return DWORD(len);
}

KXAPI BOOL KXCALL SetCurrentDirectoryA(const char* path) noexcept {
  return path && chdir(path) == 0;
}

KXAPI HMODULE KXCALL GetModuleHandleA(const char* name) noexcept {
  char so[4096];
  size_t n = name ? std::strlen(name) : 0;
  if (n > 4 && n < sizeof so - 1 && strcasecmp(name + n - 4, ".dll") == 0) {
    std::memcpy(so, name, n - 4);
    std::memcpy(so + n - 4, ".so", 4);
    name = so;
  }
  void* h = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
  if (h) dlclose(h);  // only a look-up: drop the reference dlopen just took
  return h;
}
