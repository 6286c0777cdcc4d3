// Korvex BASIC's driver: files and INCLUDEs, then lexer, parser, checker, code generator and the
// assembler, which pools constants and verifies the image as it does for hand-written text.
#include "compiler.h"
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include "assembler.h"
#include "checker.h"
#include "codegen.h"
#include "exports.h"
#include "lexer.h"
#include "parser.h"

namespace kx::basic {

// Turns one source text into an assembled image, with the generated assembly and the messages
// beside it. The stages run in order over shared Sources and Diagnostics: the main file is lexed,
// the parser pulls in further files through the `include` callback, and the tree is checked. Code
// is generated and assembled only if no error was reported.
bool compile(const std::string& path, const std::string& text, const host::Exports& exports, Compiled& out) {
  namespace fs = std::filesystem;
  out = Compiled{};
  Sources sources;
  Diagnostics diag(sources);
  std::set<std::string> included;
  std::error_code ec;
  included.insert(fs::weakly_canonical(path, ec).string());
  const int main_file = sources.add(path, text);
  const std::vector<Token> tokens = lex(text, main_file, diag);

  IncludeLoader include = [&](const std::string& name, int from, std::vector<Token>& toks, std::string& why) {
    // A relative name is resolved against the folder of the file that includes it, not that of the
    // main file.
    const fs::path base = fs::path(sources.names[size_t(from)]).parent_path();
    const fs::path file = fs::path(name).is_absolute() ? fs::path(name) : base / name;
    std::error_code e;
    const std::string key = fs::weakly_canonical(file, e).string();
    // A repeat succeeds with no tokens added. The main file is in the set from the start, so
    // including it again adds nothing either.
    if (!included.insert(key).second) return true;  // each file once
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      why = "cannot open the included file " + file.string();
      return false;
    }
    std::stringstream s;
    s << in.rdbuf();
    const std::string body = s.str();
    const int id = sources.add(file.string(), body);
    toks = lex(body, id, diag);
    return true;
  };

  Program program;
  parse(tokens, program, diag, include);
  Symbols symbols;
  if (!diag.full()) check(program, exports, symbols, diag);
  if (diag.errors() == 0) {
    out.assembly = generate(program, symbols, sources);
    std::string error;
    if (!host::assemble(path + " (generated assembly)", out.assembly, &exports, out.image, error)) {
      out.internal_fault = true;
      diag.error(Pos{main_file, 0, 0}, "internal fault: the generated assembly does not assemble: " + error);
    }
  }
  // Collected last, so that a failed assembly is reported and counted too.
  out.messages = diag.text();
  out.errors = diag.errors();
  return out.errors == 0;
}

}  // namespace kx::basic
