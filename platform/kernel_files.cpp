// Kernel stand-ins for time and folders: tick count, temporary folder, current directory.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <ctime>
#include "kx_platform.h"
#include "module_names.h"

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
  void* h = nullptr;
  try {
    h = dlopen(name ? kxplatform::shared_object_name(name).c_str() : nullptr, RTLD_LAZY | RTLD_NOLOAD);
  } catch (...) {
    return nullptr;
  }
  if (h) dlclose(h);  // only a look-up: drop the reference dlopen just took
  return h;
}
