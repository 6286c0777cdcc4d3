// Loading the two libraries and searching their export catalogues.
#include "exports.h"
#include <dlfcn.h>
#include <cstring>
#include "kx_platform.h"

namespace kx::host {
namespace {

// Loads the two libraries, asks each for its catalogue of exports and answers name lookups from
// them. load() fills two hash maps that point into the catalogues; while they are empty, lookups
// walk the catalogues row by row and pass over a library that has none. Either way KX_VM comes
// before KX_QRIX, and query() wraps the decorated lookup as a callback.
const KxExport* search(const Library& lib, auto&& match) {
  if (!lib.catalogue) return nullptr;
  for (int i = 0; i < lib.catalogue->count; ++i)
    if (match(lib.catalogue->entries[i])) return &lib.catalogue->entries[i];
  return nullptr;
}

}  // namespace

bool Exports::load(std::string& error) {
  for (Library* lib : {&vm, &qrix}) {
    if (lib->handle) continue;
    lib->handle = LoadLibraryA(lib->file);
    if (!lib->handle) {
      error = std::string("cannot load ") + lib->file + " (looked for the .so beside this program)";
      return false;
    }
    auto fn = reinterpret_cast<KxCatalogueFn>(dlsym(lib->handle, KX_CATALOGUE_SYMBOL));
    lib->catalogue = fn ? fn() : nullptr;
    if (!lib->catalogue) {
      error = std::string(lib->file) + " has no export catalogue";
      return false;
    }
  }
  if (by_plain_.empty())
    for (const Library* lib : {&vm, &qrix})
      for (int i = 0; i < lib->catalogue->count; ++i) {
        const KxExport& e = lib->catalogue->entries[i];
        // emplace leaves an existing key alone, so the row met first stays. The stored pointers
        // lead into the library's own catalogue and need it to stay loaded.
        by_plain_.emplace(e.name, &e);
        by_decorated_.emplace(e.decorated, &e);
      }
  return true;
}

const KxExport* Exports::find_decorated(const std::string& decorated) const {
  if (!by_decorated_.empty()) {
    const auto it = by_decorated_.find(decorated);
    return it == by_decorated_.end() ? nullptr : it->second;
  }
  auto match = [&](const KxExport& e) { return decorated == e.decorated; };
  const KxExport* e = search(vm, match);
  return e ? e : search(qrix, match);
}

const KxExport* Exports::find_plain(const std::string& plain) const {
  if (!by_plain_.empty()) {
    const auto it = by_plain_.find(plain);
    return it == by_plain_.end() ? nullptr : it->second;
  }
  auto match = [&](const KxExport& e) { return plain == e.name; };
  const KxExport* e = search(vm, match);
  return e ? e : search(qrix, match);
}

ExportQuery Exports::query() const {
  // The callback holds this, so the Exports object must outlive it. When the name is absent, args
  // and result are left as they were.
  return [this](const std::string& decorated, std::string& args, char& result) {
    const KxExport* e = find_decorated(decorated);
    if (!e) return false;
    args = e->args;
    result = e->result;
    return true;
  };
}

}  // namespace kx::host
