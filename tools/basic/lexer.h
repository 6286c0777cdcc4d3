// Korvex BASIC's lexical layer: a file's text to tokens, one Newline token ending each line.
#pragma once
#include <string>
#include <vector>
#include "diagnostics.h"

namespace kx::basic {

enum class Tok { Name, Int, Float, String, Punct, Newline, End };

struct Token {
  Tok kind;
  std::string text;  // names as written (with a # or $ suffix), punctuation, strings unescaped
  Pos pos;
  int32_t int_value = 0;
  uint32_t float_bits = 0;
};

// Tokens of `text` (file index `file`); faults are reported and the offending characters skipped.
std::vector<Token> lex(const std::string& text, int file, Diagnostics& diag);

// Case-insensitive comparison with an upper-case keyword.
bool is_word(const Token& t, const char* upper);
// Names are case-insensitive: this is the form they are looked up by.
std::string lower(std::string s);

}  // namespace kx::basic
