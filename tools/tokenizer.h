// kxasm's lexical layer: one source line to tokens, and the number forms of the language.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kx::host::kxasm {

enum class Tok { Name, Number, String, Punct };

struct Token {
  Tok kind;
  std::string text;  // names, numbers and punctuation as written; strings unescaped
};

// Thrown by the assembler's layers with what is wrong; the caller adds the file and line.
struct Failure {
  std::string what;
};

[[noreturn]] void fail(const std::string& what);

// Tokens of one line, up to a ';' comment.
std::vector<Token> tokenize(const std::string& line);

// A string literal that tokenize reads back as `s` (quotes, escapes for what text cannot show).
std::string quote(const std::string& s);

bool is_float_literal(const std::string& t);
// Decimal, hex or octal; up to 0xFFFFFFFF, which spells -1 as colours are written.
int32_t parse_int(const std::string& t);
uint32_t parse_float_bits(const std::string& t);

}  // namespace kx::host::kxasm
