// kxasm: Korvex assembly text to program images and back.
#pragma once
#include <string>
#include "program_file.h"

namespace kx::host {

class Exports;

// Assembles `text` (named `file` in messages). `exports` resolves export names and checks their
// argument counts; without it only decorated names are accepted and nothing is checked.
// False with "file:line: what is wrong" in `error`.
bool assemble(const std::string& file, const std::string& text, const Exports* exports, ProgramImage& out,
              std::string& error);

// Text that assembles to the same words. The image must have passed verify_program.
std::string disassemble(const ProgramImage& image);

}  // namespace kx::host
