// The committed API listing (docs/api.md) read back, so tests hold the catalogues to it instead
// of to a typed copy of their names. The listing itself is checked to be current by the host
// tests; a change of decoration therefore shows in its diff.
#pragma once
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace test {

struct ListedExport {
  std::string decorated;  // "_KX_Box@24"
  std::string args;       // argument kinds as the catalogue writes them: "iiiiii"
  char result;            // 'i', 'f', 'p' or 'v'
};

// Every export the listing gives for one library ("KX_VM" or "KX_QRIX"), by plain name; empty
// when the listing cannot be read. The repository is KX_SOURCE, else the one built from.
inline std::map<std::string, ListedExport> committed_exports(const std::string& library) {
  std::map<std::string, ListedExport> out;
  const char* source = std::getenv("KX_SOURCE");
  std::ifstream in(std::string(source && *source ? source : KX_SOURCE_DIR) + "/docs/api.md");
  auto kind = [](const std::string& word) {
    return word == "int" ? 'i' : word == "float" ? 'f' : word == "pointer" ? 'p' : word == "none" ? 'v' : '?';
  };
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) inside = line.rfind("## " + library + " exports", 0) == 0;
    if (!inside || line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;  // | `name` | `decorated` | arguments | result | comment |
    std::stringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) {
      const size_t a = cell.find_first_not_of(" `"), b = cell.find_last_not_of(" `");
      cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
    }
    if (cells.size() < 4) continue;
    ListedExport e{cells[1], "", kind(cells[3])};
    if (cells[2] != "none") {
      std::stringstream args(cells[2]);
      // Each argument reads "kind name" ("pointer pixels"); the kind is its first word.
      for (std::string word; std::getline(args, word, ',');) {
        std::stringstream words(word);
        std::string first;
        words >> first;
        e.args += kind(first);
      }
    }
    out[cells[0]] = e;
  }
  return out;
}

}  // namespace test
