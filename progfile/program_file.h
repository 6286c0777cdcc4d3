// Program files: the on-disk form of a program image, its decoding and its verification.
//
// Layout, every field a little-endian 32-bit word:
//   magic "KXPG", version, code words, instruction words, int count, float count, stack size,
//   string count, string-variable count;
//   the initial int variables, then the initial float variables (bit patterns);
//   each string: its byte length, then its bytes padded with zeros to a multiple of 4;
//   each string variable: an int variable index and a string index (the variable receives a new
//   string holding that text at load);
//   the code words: instructions in [0, instruction words), variable lists after them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "instruction_set.h"

namespace kx::host {

constexpr uint32_t kProgramMagic = 0x4750584B;  // "KXPG"
constexpr int32_t kProgramVersion = 1;
constexpr int kHeaderWords = 9;
// Limits that keep a hostile header from asking for absurd allocations.
constexpr int32_t kMaxCodeWords = 1 << 24, kMaxVariables = 1 << 22, kMaxStack = 1 << 20;
constexpr int32_t kMaxStrings = 1 << 16, kMaxStringBytes = 1 << 20;

struct StringVariable {
  int32_t variable;
  int32_t string;
};

struct ProgramImage {
  int32_t instruction_words = 0;  // instructions occupy [0, this); lists follow
  int32_t stack_size = 1024;
  std::vector<int32_t> ints;
  std::vector<uint32_t> floats;   // bit patterns, so every value survives a round trip
  std::vector<std::string> strings;
  std::vector<StringVariable> string_variables;
  std::vector<int32_t> code;
};

std::vector<uint8_t> encode_program(const ProgramImage& image);
// Reads the container; false with a message on any structural fault. Does not check the code.
bool decode_program(const uint8_t* data, size_t size, ProgramImage& image, std::string& error);

// One decoded operand: references and print items carry tag and value; the rest only value.
struct Operand {
  char letter;    // layout letter; list elements use their list letter (V, T, P, R)
  int32_t tag;
  int32_t value;
  int32_t word;   // position of the operand's first word
};

struct Decoded {
  const Instruction* instruction = nullptr;
  int32_t position = 0;
  int32_t length = 0;  // words including the opcode
  std::vector<Operand> operands;
};

// Decodes the instruction at `position` within code[0, end); false with a message when the
// number is unknown or the operands do not fit.
bool decode_instruction(const int32_t* code, int32_t end, int32_t position, Decoded& out, std::string& error);

// Answers whether an export exists: decorated name -> (argument kinds, result kind), false when
// no library offers it.
using ExportQuery = std::function<bool(const std::string& decorated, std::string& args, char& result)>;

// Checks everything a run relies on: instructions, variable indices, targets, lists, strings,
// and (when `exports` is given) that every export the program names exists with that many
// arguments. A refusal names the fault and its word; `fault_at`, when given, receives the position
// of the instruction at fault (-1 for a fault outside the instructions).
bool verify_program(const ProgramImage& image, const ExportQuery* exports, std::string& error,
                    int32_t* fault_at = nullptr);

// "_KX_Box@24" for a catalogue row; the decorated name of a plain name with that many arguments.
std::string decorated_name(const std::string& plain, int args);

bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace kx::host
