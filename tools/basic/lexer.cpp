// Korvex BASIC's lexer. Number forms are the assembler's, so both languages read 0x10 and 1.5e3 alike.
#include "lexer.h"
#include <cctype>
#include <cstring>
#include "tokenizer.h"

namespace kx::basic {
namespace {

// Turns one file's text into tokens in a single pass, tracking the line number and where the line
// starts, from which positions are worked out. Line breaks, blanks and comments are tried first,
// then names, numbers, strings and punctuation. Faults go to the Diagnostics and scanning goes on,
// so one pass can report several. The result ends in a Newline and an End token, which the parser
// needs in order to stop. Characters are cast to unsigned char because the ctype functions are
// undefined for other negative values than EOF.
bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)); }

}  // namespace

bool is_word(const Token& t, const char* upper) {
  // The suffix is part of the text, so END$ is not the keyword END. Equal lengths also keep the
  // index below within upper.
  if (t.kind != Tok::Name || t.text.size() != std::strlen(upper)) return false;
  for (size_t i = 0; i < t.text.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(t.text[i])) != upper[i]) return false;
  return true;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<Token> lex(const std::string& text, int file, Diagnostics& diag) {
  std::vector<Token> out;
  out.reserve(text.size() / 3);  // about a token per three characters of real programs
  int line = 1;
  size_t line_start = 0, i = 0;
  auto pos = [&](size_t at) { return Pos{file, line, int(at - line_start) + 1}; };
  auto skip_line = [&] {
    while (i < text.size() && text[i] != '\n') ++i;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      out.push_back({Tok::Newline, "", pos(i)});
      ++i;
      ++line;
      line_start = i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
    // The line break is left in place, so a line holding only a comment still yields its Newline
    // token.
    if (c == '\'') { skip_line(); continue; }
    const Pos at = pos(i);
    if (name_start(c)) {
      size_t j = i;
      while (j < text.size() && name_char(text[j])) ++j;
      if (j < text.size() && (text[j] == '#' || text[j] == '$')) ++j;
      Token t{Tok::Name, text.substr(i, j - i), at};
      i = j;
      // Tested on the whole name, so REMARK stays an ordinary name.
      if (is_word(t, "REM")) { skip_line(); continue; }
      out.push_back(std::move(t));
      continue;
    }
    if (digit(c) || (c == '.' && i + 1 < text.size() && digit(text[i + 1]))) {
      size_t j = i;
      if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        j += 2;
        while (j < text.size() && std::isxdigit(static_cast<unsigned char>(text[j]))) ++j;
      } else {
        while (j < text.size() && digit(text[j])) ++j;
        if (j < text.size() && text[j] == '.') {
          ++j;
          while (j < text.size() && digit(text[j])) ++j;
        }
        // The exponent is taken only when a digit follows: 1e-3 is one number, while 1e stops
        // after the 1 and the e then makes it a bad number.
        if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
          size_t k = j + 1;
          if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
          if (k < text.size() && digit(text[k])) {
            j = k;
            while (j < text.size() && digit(text[j])) ++j;
          }
        }
      }
      // 12ab is reported as '12a' and skipped whole, rather than split into the number 12 and the
      // name ab.
      if (j < text.size() && name_char(text[j])) {
        diag.error(at, "bad number '" + text.substr(i, j + 1 - i) + "'");
        while (j < text.size() && name_char(text[j])) ++j;
        i = j;
        continue;
      }
      Token t{Tok::Int, text.substr(i, j - i), at};
      i = j;
      try {
        if (host::kxasm::is_float_literal(t.text)) {
          t.kind = Tok::Float;
          t.float_bits = host::kxasm::parse_float_bits(t.text);
        } else {
          t.int_value = host::kxasm::parse_int(t.text);
        }
      } catch (const host::kxasm::Failure& f) {
        // The token is still added, with its value left at zero, so the parser does not report a
        // missing value as well.
        diag.error(at, f.what);
      }
      out.push_back(std::move(t));
      continue;
    }
    if (c == '"') {
      std::string s;
      size_t j = i + 1;
      bool closed = false;
      for (; j < text.size() && text[j] != '\n'; ++j) {
        if (text[j] == '"') { closed = true; break; }
        if (text[j] == 0) { diag.error(pos(j), "a string cannot hold a zero byte"); continue; }
        if (text[j] != '\\') { s += text[j]; continue; }
        const char e = j + 1 < text.size() ? text[++j] : 0;
        if (e == 'n') s += '\n';
        else if (e == 't') s += '\t';
        else if (e == '\\' || e == '"') s += e;
        else diag.error(pos(j - 1), std::string("unknown escape \\") + (e && e != '\n' ? std::string(1, e) : ""));
      }
      if (!closed) diag.error(at, "unterminated string");
      out.push_back({Tok::String, s, at});
      i = closed ? j + 1 : j;
      continue;
    }
    // Tried before the single characters; otherwise <= would come out as < and then =.
    static const char* const two[] = {"<>", "<=", ">="};
    bool matched = false;
    for (const char* p : two)
      if (text.compare(i, 2, p) == 0) {
        out.push_back({Tok::Punct, p, at});
        i += 2;
        matched = true;
        break;
      }
    if (matched) continue;
    if (std::strchr("+-*/()=<>,:;&", c)) {
      out.push_back({Tok::Punct, std::string(1, c), at});
      ++i;
      continue;
    }
    diag.error(at, std::string("unexpected character '") + (std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : "?") + "'");
    ++i;
  }
  // Added even when the text ends in a line break, so that a last line without one is closed too.
  out.push_back({Tok::Newline, "", pos(i)});
  out.push_back({Tok::End, "", pos(i)});
  return out;
}

}  // namespace kx::basic
