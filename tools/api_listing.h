// The generated API listing (docs/api.md): instructions, host commands and both export catalogues.
#pragma once
#include <string>

namespace kx::host {

class Exports;

// Markdown of every interpreter opcode, every host command and every export of the loaded
// catalogues, with decorated names, argument kinds and result kinds.
std::string api_listing(const Exports& exports);

}  // namespace kx::host
