// The committed API listing (docs/api.md) read back, so tests hold the catalogues to it instead
// of to a typed copy of their names. The listing itself is checked to be current by the host
// tests; a change of decoration therefore shows in its diff.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "kx_export.h"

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
  auto kind = [](std::string word) {
    word = word.substr(0, word.find(' '));  // "int pitch": the kind, then the parameter's name
    return word == "int" ? 'i' : word == "float" ? 'f' : word == "pointer" ? 'p' : word == "none" ? 'v' : '?';
  };
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) inside = line.rfind("## " + library + " exports", 0) == 0;
    if (!inside || line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;  // | `name` | `decorated` | parameters | result | ...
    std::stringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) {
      const size_t a = cell.find_first_not_of(" `"), b = cell.find_last_not_of(" `");
      cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
    }
    if (cells.size() < 4) continue;
    ListedExport e{cells[1], "", kind(cells[3])};
    if (cells[2] != "none") {
      std::stringstream args(cells[2]);
      // "int x, pointer desc": the kind is the first word of each parameter.
      for (std::string param; std::getline(args, param, ',');) {
        std::stringstream words(param);
        std::string word;
        words >> word;
        e.args += kind(word);
      }
    }
    out[cells[0]] = e;
  }
  return out;
}

// Every export of a library's catalogue is in the listing with the same decoration, argument
// kinds and result kind, and the listing names no other.
inline void expect_catalogue_listed(const KxCatalogue& catalogue, const std::string& library) {
  const auto listed = committed_exports(library);
  ASSERT_GT(listed.size(), 50u) << "docs/api.md not found or not parsed";
  for (int i = 0; i < catalogue.count; ++i) {
    const KxExport& e = catalogue.entries[i];
    auto it = listed.find(e.name);
    ASSERT_NE(it, listed.end()) << e.name << " is missing from docs/api.md";
    EXPECT_EQ(it->second.decorated, e.decorated) << e.name;
    EXPECT_EQ(it->second.args, e.args) << e.name;
    EXPECT_EQ(it->second.result, e.result) << e.name;
  }
  EXPECT_EQ(int(listed.size()), catalogue.count) << "the listing names exports the catalogue lacks";
}

}  // namespace test
