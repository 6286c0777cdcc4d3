// The export catalogues of KX_VM and KX_QRIX, loaded the way a host loads the libraries.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>
#include "kx_export.h"
#include "program_file.h"

namespace kx::host {

struct Library {
  const char* file;       // "KX_VM.dll": the loader maps it to the .so beside us
  void* handle = nullptr;
  const KxCatalogue* catalogue = nullptr;
};

class Exports {
 public:
  // Loads both libraries (without initialising them) and reads their catalogues; false with a
  // message when either cannot be loaded or offers no catalogue.
  bool load(std::string& error);
  // The libraries stay loaded for the life of the process: what they keep for their own lifetime
  // (the rasteriser's scratch arrays) stays theirs, and a later load finds them ready.

  const KxExport* find_decorated(const std::string& decorated) const;
  // By plain name ("KX_Box"); null when absent.
  const KxExport* find_plain(const std::string& plain) const;
  ExportQuery query() const;

  Library vm{"KX_VM.dll"}, qrix{"KX_QRIX.dll"};

 private:
  // Both catalogues by name, built once they are loaded (KX_VM's row first where both have one):
  // compilers and assemblers look a name up for every call they meet.
  std::unordered_map<std::string, const KxExport*> by_plain_, by_decorated_;
};

}  // namespace kx::host
