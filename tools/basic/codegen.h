// Korvex BASIC's code generator: the checked tree to assembly text for the assembler, which
// pools the constants and lays out the words.
#pragma once
#include <string>
#include "ast.h"
#include "checker.h"

namespace kx::basic {

// Assembly text of the whole program. `sources` names files in run-time error messages.
std::string generate(const Program& program, Symbols& symbols, const Sources& sources);

}  // namespace kx::basic
