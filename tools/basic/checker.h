// Korvex BASIC's checker: resolves every name (variables, constants, arrays, functions, host
// commands and exports of the catalogues), gives every expression its type, checks calls against
// the catalogues and the blocks' rules, and folds constants.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "ast.h"
#include "lexer.h"

namespace kx::host {
class Exports;
}

namespace kx::basic {

struct Symbols {
  std::vector<std::unique_ptr<Variable>> variables;  // every variable, in the order they appeared
  std::map<std::string, Variable*> globals;          // by lower-case name with suffix
  std::map<std::string, Function*> functions;
  std::vector<std::unique_ptr<Expr>> folded;         // constant values
};

// Checks and annotates `program`; faults go to `diag`. The exports answer which names exist.
void check(Program& program, const host::Exports& exports, Symbols& symbols, Diagnostics& diag);

// A catalogue row by plain name, ignoring case when no name matches exactly; null when absent.
const KxExport* find_export(const host::Exports& exports, const std::string& name);

}  // namespace kx::basic
