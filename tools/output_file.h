// Where a tool writes its output, and the writing: shared by kxasm and kxbasic.
#pragma once
#include <cstddef>
#include <string>

namespace kx::host {

// The input's name with its extension replaced by `extension` (".kxp"), or added when it has none.
std::string output_path(const std::string& input, const char* extension);
// Writes the bytes to `path`; false when the file cannot be written.
bool write_file(const std::string& path, const void* data, size_t size);

}  // namespace kx::host
