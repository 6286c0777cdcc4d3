// Output files of the tools.
#include "output_file.h"
#include <fstream>

namespace kx::host {

// Derives output names and writes whole files; a dot counts as an extension only after the last
// slash, so "a.b/prog" becomes "a.b/prog.kxp".
std::string output_path(const std::string& input, const char* extension) {
  const auto dot = input.rfind('.');
  const auto slash = input.rfind('/');
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_extension ? input.substr(0, dot) : input) + extension;
}

bool write_file(const std::string& path, const void* data, size_t size) {
  // Binary mode keeps newline bytes untranslated; existing content is replaced.
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  return bool(out);
}

}  // namespace kx::host
