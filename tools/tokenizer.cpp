// kxasm's lexical layer: tokens of a line, integers and floats as the language writes them.
#include "tokenizer.h"
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kx::host::kxasm {

// Cuts a line into tokens by the first character of each, and converts number tokens in a separate
// step. tokenize takes any run shaped like a number, and parse_int or parse_float_bits later
// decides whether it is one. Errors leave through fail as a thrown Failure, so callers get no
// partial result. quote is the counterpart of the string branch: the two must agree on escapes for
// disassembled text to assemble again.
void fail(const std::string& what) { throw Failure{what}; }

std::vector<Token> tokenize(const std::string& line) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    // A ';' inside quotes does not get here, because the string branch consumes it.
    if (c == ';') break;
    if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
    // '@' may follow the first character, which keeps a decorated name such as Name@8 in one
    // token.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t j = i;
      while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_' || line[j] == '@')) ++j;
      out.push_back({Tok::Name, line.substr(i, j - i)});
      i = j;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || ((c == '-' || c == '+' || c == '.') && i + 1 < line.size() &&
               (std::isdigit(static_cast<unsigned char>(line[i + 1])) || line[i + 1] == '.'))) {
      // A sign continues the number only after an exponent letter: "1e-5" is one token. In
      // "0x1e-5" the e is a hex digit, so it splits into "0x1e" and "-5". Letters are taken too,
      // so "12abc" stays whole and is refused when parsed.
      size_t j = i + 1;
      while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '.' ||
             ((line[j] == '-' || line[j] == '+') && (line[j - 1] == 'e' || line[j - 1] == 'E') &&
              line.compare(i, 2, "0x") != 0)))
        ++j;
      out.push_back({Tok::Number, line.substr(i, j - i)});
      i = j;
    } else if (c == '"') {
      std::string s;
      size_t j = i + 1;
      for (;; ++j) {
        if (j >= line.size()) fail("unterminated string");
        if (line[j] == '"') break;
        if (line[j] == 0) fail("a string cannot hold a zero byte");  // as \x00 cannot
        if (line[j] != '\\') { s += line[j]; continue; }
        if (++j >= line.size()) fail("unterminated string");
        switch (line[j]) {
          case 'n': s += '\n'; break;
          case 't': s += '\t'; break;
          case '\\': s += '\\'; break;
          case '"': s += '"'; break;
          case 'x': {
            if (j + 2 >= line.size() || !std::isxdigit(static_cast<unsigned char>(line[j + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(line[j + 2])))
              fail("\\x needs two hex digits");
            const char hex[3] = {line[j + 1], line[j + 2], 0};
            const char v = char(std::strtol(hex, nullptr, 16));
            if (!v) fail("a string cannot hold a zero byte");
            s += v;
            // Leaves j on the second hex digit; the loop's own step then moves past it.
            j += 2;
            break;
          }
          default: fail(std::string("unknown escape \\") + line[j]);
        }
      }
      out.push_back({Tok::String, s});
      i = j + 1;
    } else if (std::strchr(",[]=:$#", c)) {
      out.push_back({Tok::Punct, std::string(1, c)});
      ++i;
    } else {
      fail(std::string("unexpected character '") + c + "'");
    }
  }
  return out;
}

std::string quote(const std::string& s) {
  std::string out = "\"";
  // Unsigned, so bytes from 128 up compare as large values and print as two digits: 0xE9 becomes
  // \xe9. tokenize reads exactly two digits, so a hex letter following in the text is not
  // swallowed.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') out += '\\', out += char(c);
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 32 || c >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else out += char(c);
  }
  return out + "\"";
}

bool is_float_literal(const std::string& t) {
  // Hex is ruled out first because E is one of its digits: "0x1E" is an integer, "1E3" a float.
  return t.compare(0, 2, "0x") != 0 && t.compare(0, 3, "-0x") != 0 && t.find_first_of(".eE") != std::string::npos;
}

int32_t parse_int(const std::string& t) {
  if (is_float_literal(t)) fail("expected an integer, found " + t);
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 0);
  // errno catches values too large even for long long, and *end catches trailing characters. The
  // range joins signed and unsigned 32-bit values: 4294967295 passes, 4294967296 does not.
  if (errno || *end || v < INT32_MIN || v > UINT32_MAX) fail("bad integer " + t);
  return int32_t(uint32_t(v));  // 0xFFFFFFFF spells -1, as colours are written
}

uint32_t parse_float_bits(const std::string& t) {
  errno = 0;
  char* end = nullptr;
  const float f = std::strtof(t.c_str(), &end);
  // Whole numbers are accepted too: "3" gives the bits 0x40400000. The second test refuses text
  // with no number at its start.
  if (*end || end == t.c_str()) fail("bad number " + t);
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

}  // namespace kx::host::kxasm
