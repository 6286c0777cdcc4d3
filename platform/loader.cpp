// LoadLibraryA, GetProcAddress and FreeLibrary over dlopen, dlsym and dlclose.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include "kx_platform.h"
#include "module_names.h"

// Opens libraries by their Windows names, finds functions in them and closes them again. Loading
// turns the name into a .so file name, tries it in several folders and records the resulting
// handle in a mutex-guarded list. Look-ups and frees check a caller's handle against that list
// before passing it to the system. A decorated function name that is not a symbol itself is sought
// in the library's own catalogue.
std::string kxplatform::shared_object_name(const char* name) {
  std::string s(name);
  const size_t file = s.rfind('/') == std::string::npos ? 0 : s.rfind('/') + 1;
  const size_t dot = s.rfind('.');
  // A dot in a folder name is no extension: "../KX" becomes "../KX.so".
  if (dot == std::string::npos || dot < file) return s + ".so";
  // A trailing dot means "no extension", so "KX." becomes "KX" with nothing added.
  if (dot + 1 == s.size()) return s.substr(0, dot);
  if (strcasecmp(s.c_str() + dot, ".dll") == 0) s.replace(dot, std::string::npos, ".so");
  return s;
}

namespace {

std::string folder_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Folder of an already loaded object whose file is named `base`, or "".
std::string folder_of_loaded(const char* base) {
  struct Search { const char* base; std::string found; } search{base, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        const char* name = info->dlpi_name;
        // The main program is usually listed with an empty name; returning 0 moves on to the next
        // object, 1 stops the walk.
        if (!name || !*name) return 0;
        const char* slash = std::strrchr(name, '/');
        if (std::strcmp(slash ? slash + 1 : name, s->base) != 0) return 0;
        s->found = folder_of(name);
        return 1;
      },
      &search);
  return search.found;
}

std::string folder_of_executable() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink does not terminate the string, hence the byte held back in the size above.
  buf[n] = 0;
  return folder_of(buf);
}

std::string folder_of_this_library() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&folder_of_executable), &info) || !info.dli_fname) return {};
  return folder_of(info.dli_fname);
}

bool is_file(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

// The catalogue exported by the library behind `module` itself, not by one it depends on.
const KxCatalogue* own_catalogue(void* module) {
  // dlsym on a handle also searches the library's dependencies, so the symbol's owner is checked
  // below by load address or, failing that, by file name.
  void* fn = dlsym(module, KX_CATALOGUE_SYMBOL);
  if (!fn) return nullptr;
  link_map* map = nullptr;
  Dl_info info{};
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !dladdr(fn, &info)) return nullptr;
  if (reinterpret_cast<uintptr_t>(info.dli_fbase) != map->l_addr &&
      !(map->l_name && info.dli_fname && std::strcmp(map->l_name, info.dli_fname) == 0))
    return nullptr;
  return reinterpret_cast<KxCatalogueFn>(fn)();
}

// The handles LoadLibraryA returned, once per load not yet freed: dlsym and dlclose follow a
// handle they never gave without any check, so an unknown one is refused here first.
struct LoadedLibraries {
  std::mutex lock;
  std::vector<void*> loads;
};
LoadedLibraries& loaded() {
  static LoadedLibraries l;
  return l;
}

void* record_load(void* h) {
  if (!h) return nullptr;
  try {
    LoadedLibraries& l = loaded();
    std::lock_guard<std::mutex> g(l.lock);
    l.loads.push_back(h);
  } catch (...) {
    // An unrecorded handle could never be freed through FreeLibrary, so the load is undone here.
    dlclose(h);
    return nullptr;
  }
  return h;
}

bool is_loaded(void* h) {
  LoadedLibraries& l = loaded();
  std::lock_guard<std::mutex> g(l.lock);
  for (void* o : l.loads)
    if (o == h) return true;
  return false;
}

// Drops one load of h; false when none is recorded.
bool forget_load(void* h) {
  LoadedLibraries& l = loaded();
  std::lock_guard<std::mutex> g(l.lock);
  for (size_t i = 0; i < l.loads.size(); ++i) {
    if (l.loads[i] != h) continue;
    // Order does not matter, so the last entry fills the gap. A library loaded twice is listed
    // twice, and only one entry goes.
    l.loads[i] = l.loads.back();
    l.loads.pop_back();
    return true;
  }
  return false;
}

void* open_library(const char* fileName) {
  std::string name = kxplatform::shared_object_name(fileName);
  const int mode = RTLD_NOW | RTLD_LOCAL;
  // A name with a folder is opened as given, without the search below.
  if (name.find('/') != std::string::npos) return dlopen(name.c_str(), mode);
  for (const std::string& dir : {folder_of_loaded("KX_VM.so"), folder_of_executable(), folder_of_this_library()}) {
    // A file that exists but fails to open does not end the search; the next folder is tried, and
    // finally the system's own search path.
    if (dir.empty() || !is_file(dir + name)) continue;
    if (void* h = dlopen((dir + name).c_str(), mode)) return h;
  }
  return dlopen(name.c_str(), mode);
}

}  // namespace

KXAPI HMODULE KXCALL LoadLibraryA(const char* fileName) noexcept {
  if (!fileName || !*fileName) return nullptr;
  try {
    return record_load(open_library(fileName));
  } catch (...) {
    return nullptr;
  }
}

KXAPI FARPROC KXCALL GetProcAddress(HMODULE module, const char* name) noexcept {
  if (!module || !name || !is_loaded(module)) return nullptr;
  if (void* sym = dlsym(module, name)) return sym;
  // Only names shaped like "_Name@8" go on to the catalogue.
  if (name[0] != '_' || !std::strchr(name, '@')) return nullptr;
  const KxCatalogue* cat = own_catalogue(module);
  if (!cat) return nullptr;
  for (int i = 0; i < cat->count; ++i)
    if (std::strcmp(cat->entries[i].decorated, name) == 0) return cat->entries[i].address;
  return nullptr;
}

KXAPI BOOL KXCALL FreeLibrary(HMODULE module) noexcept {
  // The order matters: the entry is dropped first, so an unknown handle, or one freed too often,
  // returns 0 without reaching dlclose.
  return module && forget_load(module) && dlclose(module) == 0 ? 1 : 0;
}
