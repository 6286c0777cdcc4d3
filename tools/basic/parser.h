// Korvex BASIC's parser: tokens to the tree of ast.h. Faults are reported and parsing goes on
// at the next line, so one run reports every error of a file.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "ast.h"
#include "lexer.h"

namespace kx::basic {

// Loads an INCLUDE named in file `from`: the included file's tokens, or false when it is missing
// (with a reason) or already included (tokens left empty, true returned).
using IncludeLoader = std::function<bool(const std::string& name, int from, std::vector<Token>& tokens, std::string& why)>;

void parse(const std::vector<Token>& tokens, Program& program, Diagnostics& diag, const IncludeLoader& include);

}  // namespace kx::basic
