// Messages of one compile: errors and warnings as file:line:column, with the source line and a caret.
#pragma once
#include <string>
#include <vector>

namespace kx::basic {

struct Pos {
  int file = 0;  // index into Sources::names
  int line = 0;  // from 1
  int col = 0;   // from 1
};

// Every file of a compile, kept so messages can quote their lines.
struct Sources {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> lines;
  int add(const std::string& name, const std::string& text);
};

class Diagnostics {
 public:
  static constexpr int kMaxErrors = 50;
  explicit Diagnostics(const Sources& s) : sources_(s) {}
  void error(Pos at, const std::string& what);
  void warning(Pos at, const std::string& what);
  int errors() const { return errors_; }
  bool full() const { return errors_ >= kMaxErrors; }
  // All messages by file and position, each with its line and caret.
  std::string text() const;

 private:
  struct Entry {
    Pos at;
    std::string text;
  };
  void add(Pos at, const char* kind, const std::string& what);
  const Sources& sources_;
  std::vector<Entry> entries_;
  int errors_ = 0;
};

}  // namespace kx::basic
