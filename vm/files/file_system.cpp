// File services: current directory, temporary and application-data folders, timer, instance.
#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include "kx_platform.h"
#include "kx_vm.h"
#include "strings/string_access.h"

namespace sl = kx::strlib;

namespace {
constexpr int kFolderRoom = 1024;  // room given to a folder string
constexpr int kFolderMax = 1000;   // longest path written into it

// Gives the string room for a path and writes `path` (empty when null or too long).
void put_folder(int string, const char* path, size_t n) {
  if (!sl::ensure(string, kFolderRoom)) return;
  if (!path || n > size_t(kFolderMax)) n = 0;
  if (n) std::memcpy(sl::chars(string), path, n);
  sl::finish(string, int(n));
}
}  // namespace

// Makes the path the current directory; 0.
KXAPI int KXCALL VM_CHDIR(const char* path) noexcept {
  if (path) SetCurrentDirectoryA(path);
  return 0;
}

// The temporary folder, with its trailing separator.
KXAPI void KXCALL VM_FileTempFolder(int string) noexcept {
  char buf[kFolderMax + 1];
  DWORD n = GetTempPathA(sizeof buf, buf);
  put_folder(string, buf, n < sizeof buf ? n : 0);
}

// The per-user data folder with a trailing separator: $XDG_DATA_HOME, else ~/.local/share/;
// empty when neither is known.
KXAPI void KXCALL VM_FileApplicationDataFolder(int string) noexcept {
  std::string path;
  try {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && xdg[0] == '/') path = xdg;
    else if (home && home[0] == '/') path = std::string(home) + "/.local/share";
    if (!path.empty() && path.back() != '/') path += '/';
  } catch (...) {
    path.clear();
  }
  put_folder(string, path.c_str(), path.size());
}

// Milliseconds since the system started, wrapping at 32 bits.
KXAPI int KXCALL Timer(void) noexcept { return int(GetTickCount()); }

// The instance of the module that owns a window: our windows all belong to the program.
KXAPI void* KXCALL VM_GethInstance(void* window) noexcept {
  return window ? GetModuleHandleA(nullptr) : nullptr;
}
