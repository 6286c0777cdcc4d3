// Messages of one compile, formatted the way compilers print them.
#include "diagnostics.h"
#include <algorithm>
#include <tuple>

namespace kx::basic {

// Keeps the lines of each file a compile reads, and turns reported errors and warnings into text
// that quotes them. Sources::add returns the index that Pos::file must carry, so a file is
// registered before a message can point into it. A message is formatted when it is reported;
// text() sorts a copy later, so the order of reports matters only between equal positions. Once
// the error limit is reached, further errors and warnings are dropped.
int Sources::add(const std::string& name, const std::string& text) {
  names.push_back(name);
  std::vector<std::string> split;
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    split.push_back(std::move(line));
    // Text that ends in a newline gets a last empty line, so "a\n" gives two, matching the line on
    // which the lexer puts its End token.
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  lines.push_back(std::move(split));
  return int(names.size()) - 1;
}

void Diagnostics::add(Pos at, const char* kind, const std::string& what) {
  const std::string& file = sources_.names[size_t(at.file)];
  std::string text_ = file + ":" + std::to_string(at.line) + ":" + std::to_string(at.col) + ": " + kind + ": " + what + "\n";
  const auto& lines = sources_.lines[size_t(at.file)];
  if (at.line < 1 || size_t(at.line) > lines.size()) return entries_.push_back({at, text_});
  const std::string& src = lines[size_t(at.line - 1)];
  text_ += "  " + src + "\n  ";
  // Tabs stay tabs under the caret so it lines up with what the terminal shows.
  for (int i = 0; i + 1 < at.col && size_t(i) < src.size(); ++i) text_ += src[size_t(i)] == '\t' ? '\t' : ' ';
  text_ += "^\n";
  entries_.push_back({at, text_});
}

std::string Diagnostics::text() const {
  std::vector<Entry> sorted = entries_;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.at.file, a.at.line, a.at.col) < std::tie(b.at.file, b.at.line, b.at.col);
  });
  std::string out;
  for (const Entry& e : sorted) out += e.text;
  if (full()) out += "too many errors; stopping here\n";
  return out;
}

void Diagnostics::error(Pos at, const std::string& what) {
  if (full()) return;
  add(at, "error", what);
  ++errors_;
}

void Diagnostics::warning(Pos at, const std::string& what) {
  if (!full()) add(at, "warning", what);
}

}  // namespace kx::basic
