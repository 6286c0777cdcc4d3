// Korvex BASIC: source text to a program image, through the assembler's text.
#pragma once
#include <string>
#include "program_file.h"

namespace kx::host {
class Exports;
}

namespace kx::basic {

struct Compiled {
  std::string assembly;       // text kxasm assembles to the same words
  host::ProgramImage image;
  std::string messages;       // errors and warnings, file:line:column each
  int errors = 0;
  bool internal_fault = false;  // the generated text did not assemble: a fault of the compiler
};

// Compiles the file `path` holding `text`; INCLUDEs are read relative to the including file.
// True when there were no errors (warnings may be in `messages`).
bool compile(const std::string& path, const std::string& text, const host::Exports& exports, Compiled& out);

}  // namespace kx::basic
