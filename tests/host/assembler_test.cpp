// kxasm: the words it emits, its error messages, and the round trip through the disassembler.
#include <gtest/gtest.h>
#include <cctype>
#include "host_support.h"
#include <algorithm>
#include <cstring>
#include <set>
#include "kx_vm.h"

namespace kx::host {
namespace {

using test::exports;

// Tests the assembler by comparing emitted words, constant pools and error strings with exact
// expected values, and by sending programs through the disassembler and back. assemble_ok and
// reassembled wrap those two paths; assemble_ok records a failure but still returns the image, so
// a caller goes on to its own checks. Faults are rows of source, line and message, run without a
// catalogue by the parameterised test and with one by the export test. The instruction table
// itself is also checked against the library catalogue.
ProgramImage assemble_ok(const std::string& text, const Exports* ex = nullptr) {
  ProgramImage im;
  std::string error;
  EXPECT_TRUE(assemble("t.kxs", text, ex, im, error)) << error;
  return im;
}

TEST(Assembler, EmitsTheInterpreterLayoutWithPooledConstants) {
  const ProgramImage im = assemble_ok(
      "int a = 5, b\n"
      "float f = 0.5\n"
      "list keep = [a, f, _]\n"
      "top:  add b, a, 7        ; the constant becomes an int variable\n"
      "      mul f, f, 2.5\n"
      "      add b, b, 7        ; pooled once\n"
      "      add_int b, a, b\n"
      "      push_locals keep\n"
      "      call 1, [a, f], top\n"
      "      on_goto a, top, top\n"
      "      next a, b, top\n"
      "      return_values a, f\n");
  // Most operands are a type word and an index, while add_int takes bare indices and labels become
  // word offsets. Pooled constants take slots after the declared variables: a is int 0, b is int 1
  // and 7 is int 2, so "add b, a, 7" ends in indices 1, 0, 2. call and on_goto also store a count,
  // here 2 list entries and 2 targets.
  const std::vector<int32_t> words = {
      OP_ADD, VT_INT, 1, VT_INT, 0, VT_INT, 2,          // 0
      OP_MUL, VT_FLOAT, 0, VT_FLOAT, 0, VT_FLOAT, 1,    // 7
      OP_ADD, VT_INT, 1, VT_INT, 1, VT_INT, 2,          // 14
      OP_ADD_INT, 1, 0, 1,                              // 21: word order, the sum last
      OP_PUSH_LOCALS, 52,                               // 25
      OP_CALL, 2, 1, VT_INT, 0, VT_FLOAT, 0, 0,         // 27
      OP_ON_GOTO, VT_INT, 0, 2, 0, 0,                   // 35
      OP_NEXT, VT_INT, 0, VT_INT, 1, 0,                 // 41
      OP_RETURN_VALUES, VT_INT, 0, VT_FLOAT, 0,         // 47: ends the code, so no END is added
  };
  ASSERT_EQ(im.instruction_words, 52);
  // Stops the test if the code is too short, since begin() + 52 below would otherwise pass its
  // end.
  ASSERT_GE(im.code.size(), words.size());
  EXPECT_EQ(std::vector<int32_t>(im.code.begin(), im.code.begin() + 52), words);
  // The list sits after the instructions: count, then references.
  EXPECT_EQ(std::vector<int32_t>(im.code.begin() + 52, im.code.end()),
            (std::vector<int32_t>{3, VT_INT, 0, VT_FLOAT, 0, VT_PLACEHOLDER, 0}));
  // b has no initialiser and gets 0; 7 appears once although two instructions use it.
  EXPECT_EQ(im.ints, (std::vector<int32_t>{5, 0, 7}));
  ASSERT_EQ(im.floats.size(), 2u);
  EXPECT_EQ(im.floats[1], 0x40200000u);  // 2.5
}

TEST(Assembler, AppendsEndWhenTheCodeFallsThroughAndKeepsStrings) {
  const ProgramImage im = assemble_ok("str s = \"hi\"\nint k\nprint \"k = \", k, $s\n");
  // A str variable takes an int slot as well, so s is variable 0 and k is variable 1. Literal text
  // shares the string pool with initial values: "hi" is string 0 and "k = " is string 1.
  EXPECT_EQ(im.code, (std::vector<int32_t>{CMD_PRINT, 3, KX_ITEM_TEXT, 1, VT_INT, 1, KX_ITEM_STRING, 0, CMD_END}));
  EXPECT_EQ(im.instruction_words, 9);
  EXPECT_EQ(im.strings, (std::vector<std::string>{"hi", "k = "}));
  ASSERT_EQ(im.string_variables.size(), 1u);
  EXPECT_EQ(im.string_variables[0].variable, 0);
  EXPECT_EQ(im.string_variables[0].string, 0);
}

TEST(Assembler, ListDeclarationAfterALabelKeepsItsName) {
  const ProgramImage im = assemble_ok("int a\nl: list keep = [a]\n  push_locals keep\n  goto l\n");
  // The label resolves to word 0 because the declaration emits nothing in place. The list itself
  // lands at word 4, after the goto, which ends the code so that no END is added.
  EXPECT_EQ(im.code, (std::vector<int32_t>{OP_PUSH_LOCALS, 4, OP_GOTO, 0, 1, VT_INT, 0}));
}

// Each fault: the text, the line the message must name, and what it must say.
struct Fault {
  const char* text;
  int line;
  // The whole message after the "file:line: " prefix, not just a part of it.
  const char* says;
};

// How test listings show a case.
void PrintTo(const Fault& f, std::ostream* os) { *os << "line " << f.line << ": " << f.says; }

class AssemblerFault : public ::testing::TestWithParam<Fault> {};

// The complete error string is compared, and the assembler reports several faults in one run, so
// each row's source must contain exactly one fault. No catalogue is passed, which the KX_Box row
// depends on.
TEST_P(AssemblerFault, NamesFileLineAndFault) {
  ProgramImage im;
  std::string error;
  ASSERT_FALSE(assemble("bad.kxs", GetParam().text, nullptr, im, error));
  EXPECT_EQ(error, "bad.kxs:" + std::to_string(GetParam().line) + ": " + GetParam().says);
}

// Blank lines count towards the line number, as the "inc b" row shows. In the last row the inc
// fills words 0 to 2, so label l is word 3; a float loop resumes at word 4, which lies inside the
// next instruction itself.
INSTANTIATE_TEST_SUITE_P(
    Table, AssemblerFault,
    ::testing::Values(
        Fault{"int a\n  frobnicate a\n", 2, "unknown instruction 'frobnicate'"},
        Fault{"int a\n\n  inc b\n", 3, "unknown variable 'b'"},
        Fault{"int a\n  goto nowhere\n", 2, "unknown label 'nowhere'"},
        Fault{"int a\nx: inc a\nx: end\n", 3, "label 'x' defined twice"},
        Fault{"int a, a\n", 1, "variable 'a' declared twice"},
        Fault{"int a\n  add a, a\n", 2, "add: too few operands: it takes 3 operands, found 2"},
        Fault{"int a\n  inc a, a\n", 2, "inc: too many operands: it takes 1 operand, found 2"},
        Fault{"int a\n  invoke\n", 2, "invoke: too few operands: it takes at least 2 operands, found 0"},
        Fault{"int a = 1.5\n", 1, "expected an integer, found 1.5"},
        Fault{"int a = 99999999999\n", 1, "bad integer 99999999999"},
        Fault{"print \"open\n", 1, "unterminated string"},
        Fault{"int a\n  point 3, a, a\n", 2, "a constant cannot take a result: 3"},
        // A pooled constant is shared by every use of its value: nothing may write to it.
        Fault{"int a\n  add 5, a, a\n", 2, "a constant cannot take a result: 5"},
        Fault{"int a\n  move 2.5, a\n", 2, "a constant cannot take a result: 2.5"},
        Fault{"int a\n  inc 3\n", 2, "a constant cannot take a result: 3"},
        Fault{"int a\nl: next 0, a, l\n", 2, "a constant cannot take a result: 0"},
        Fault{"int a\n  pop_list a, 2\n", 2, "a constant cannot take a result: 2"},
        Fault{"int a\n  add_int a, a, 4\n", 2, "a constant cannot take a result: 4"},
        Fault{"float f\n  add_int f, f, f\n", 2, "add_int works on int variables only"},
        Fault{"int a\n  clear_locals nolist\n", 2, "unknown list 'nolist'"},
        Fault{"int a\n  call 0, a, a\n", 2, "call: write the list in [ ]"},
        Fault{"int a\n  invoke a, KX_Box, a\n", 2,
              "cannot look up export 'KX_Box' without the libraries; write it decorated (_KX_Box@N)"},
        Fault{"int inc\n", 1, "'inc' is an instruction name or reserved"},
        Fault{"int a\n  invoke a, _VM_StrLen@4, _\n", 2, "'_' (no variable) is not allowed here"},
        Fault{"int a\n  inc a ?\n", 2, "unexpected character '?'"},
        // Faults the verifier finds in the assembled words still name the line.
        Fault{"float k\nint n = 3\n  inc k\nl: next k, n, l\n", 4,
              "word 3 (OP_NEXT): a float loop continues at target + 1 = 4, which is not an instruction"}),
    // Named by the fault, letters and digits only: "unknown_instruction_frobnicate".
    [](const ::testing::TestParamInfo<Fault>& info) {
      // Test names may hold only letters, digits and underscores, so each run of other characters
      // becomes a single underscore, with none at the start or end. The text is cut at 60
      // characters.
      std::string name;
      for (const char* p = info.param.says; *p && name.size() < 60; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        else if (!name.empty() && name.back() != '_') name += '_';
      }
      while (!name.empty() && name.back() == '_') name.pop_back();
      // The index keeps names unique where rows share a message: "point 3, a, a" and "inc 3" both
      // end in "a constant cannot take a result: 3".
      return name + "_" + std::to_string(info.index);
    });

// A zero byte typed straight into a literal is refused like \x00: strings end at a zero, and
// the disassembler could not write it back.
TEST(Assembler, RefusesAZeroByteInsideAStringHoweverWritten) {
  // The second text needs its explicit length of 11, because construction from a plain literal
  // would stop at the embedded zero.
  for (const std::string& text : {std::string("text \"a\\x00b\"\n"), std::string("text \"a\0b\"\n", 11)}) {
    ProgramImage im;
    std::string error;
    EXPECT_FALSE(assemble("z.kxs", text, nullptr, im, error));
    EXPECT_EQ(error, "z.kxs:1: a string cannot hold a zero byte");
  }
}

// Disassembles im into text, assembles that text again with the catalogue and expects both images
// to encode to the same bytes. The text goes back through the parameter for further checks, and
// the new code words are the result.
std::vector<int32_t> reassembled(const ProgramImage& im, std::string& text) {
  text = disassemble(im);
  ProgramImage again;
  std::string error;
  EXPECT_TRUE(assemble("disassembled.kxs", text, exports(), again, error)) << error << "\n" << text;
  EXPECT_EQ(encode_program(again), encode_program(im)) << text;
  return again.code;
}

TEST(Assembler, ChecksExportsAgainstTheCatalogue) {
  ASSERT_NE(exports(), nullptr);
  // These rows need a catalogue: they cover an unknown export, a wrong argument count and a result
  // taken from an export that returns nothing.
  const Fault faults[] = {
      {"int a\n  invoke a, VM_NoSuchThing, a\n", 2, "no library exports 'VM_NoSuchThing'"},
      {"int a\n  invoke a, VM_StrLen, a, a\n", 2, "VM_StrLen takes 1 arguments, found 2"},
      {"int a\n  invoke a, KX_Cls, a\n", 2, "KX_Cls returns nothing; write _ for its result"},
  };
  for (const Fault& f : faults) {
    ProgramImage im;
    std::string error;
    EXPECT_FALSE(assemble("x.kxs", f.text, exports(), im, error));
    EXPECT_EQ(error, "x.kxs:" + std::to_string(f.line) + ": " + f.says);
  }
  ProgramImage im;
  std::string error;
  ASSERT_TRUE(assemble("x.kxs", "int a\n  invoke a, VM_StrLen, a\n  invoke _, VM_StrLen, a\n", exports(), im, error)) << error;
  // Both invokes name the same export, so they share one pooled string.
  EXPECT_EQ(im.strings, std::vector<std::string>{"_VM_StrLen@4"});  // plain names are stored decorated
}

TEST(Assembler, EveryExampleSurvivesAssembleDisassembleAssemble) {
  const std::vector<std::string> files = test::example_sources();
  // An empty list would let the loop below pass without testing anything.
  ASSERT_FALSE(files.empty()) << "no examples under " << test::source_dir();
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    ProgramImage im;
    std::string error, text;
    ASSERT_TRUE(assemble(f, test::read_text(f), exports(), im, error)) << error;
    const std::vector<int32_t> code = reassembled(im, text);
    EXPECT_EQ(code, im.code);
    // Through the file as well: what korvex reads is what was written.
    const std::vector<uint8_t> bytes = encode_program(im);
    ProgramImage back;
    ASSERT_TRUE(decode_program(bytes.data(), bytes.size(), back, error)) << error;
    EXPECT_EQ(back.code, im.code);
    // Equal text shows that what the disassembler draws on also survived encoding and decoding.
    EXPECT_EQ(disassemble(back), text);
  }
}

TEST(Assembler, RoundTripKeepsValuesTextCannotSpellPlainly) {
  // NaN bits, negative zero, escapes, a float loop whose target + 1 is an instruction.
  const ProgramImage im = assemble_ok(
      "float nan = # 0x7fc00001, nz = -0.0, third = 0.333333343\n"
      "int k\n"
      "text \"tab\\there \\\"quoted\\\" \\x7f\"\n"
      "      goto body\n"
      "loop: end           ; an int counter would land here, a float one on the word after\n"
      "body: inc k\n"
      "      next third, nz, loop\n"
      "      print \"tab\\there \\\"quoted\\\" \\x7f\", nan\n");
  // Compared as bit patterns, since a NaN is unequal even to itself and -0.0 equals 0.0 as a
  // float.
  EXPECT_EQ(im.floats[0], 0x7fc00001u);
  EXPECT_EQ(im.floats[1], 0x80000000u);
  std::string text;
  // The checks happen inside reassembled, so its result is not needed here.
  reassembled(im, text);
}

TEST(HostCommands, NamesAreUniqueAndExportBackedCommandsMatchTheCatalogue) {
  ASSERT_NE(exports(), nullptr);
  std::set<std::string> mnemonics;
  std::set<int> numbers;
  for (const Instruction* i = instructions_begin(); i != instructions_end(); ++i) {
    // insert reports false in second for a value already present, so a duplicate mnemonic or
    // number fails here.
    EXPECT_TRUE(mnemonics.insert(i->mnemonic).second) << i->mnemonic;
    EXPECT_TRUE(numbers.insert(i->number).second) << i->number;
    // Only host commands that name an export have a catalogue row to compare with.
    if (!i->host || !*i->export_name) continue;
    SCOPED_TRACE(i->name);
    const KxExport* row = exports()->find_plain(i->export_name);
    ASSERT_NE(row, nullptr) << i->export_name;
    const std::string layout = i->operands;
    // args holds one character per parameter, and the operand layout must have as many 'v'
    // entries. A 'd' must appear exactly when the export returns something, a result of 'v'
    // meaning nothing.
    EXPECT_EQ(std::strlen(row->args), size_t(std::count(layout.begin(), layout.end(), 'v')));
    EXPECT_EQ(row->result != 'v', layout.find('d') != std::string::npos);
  }
}

// One run names every fault it can find, each on its own line, up to a limit.
TEST(Assembler, ReportsEveryFaultUpToALimit) {
  ProgramImage im;
  std::string error;
  ASSERT_FALSE(assemble("m.kxs", "int a\n  frob a\n  add a\n  inc b\n  goto nowhere\n  inc a\n", nullptr, im, error));
  EXPECT_EQ(error,
            "m.kxs:2: unknown instruction 'frob'\n"
            "m.kxs:3: add: too few operands: it takes 3 operands, found 1\n"
            "m.kxs:4: unknown variable 'b'\n"
            "m.kxs:5: unknown label 'nowhere'");
  std::string many = "int a\n";
  for (int i = 0; i < 30; ++i) many += "  inc b\n";
  ASSERT_FALSE(assemble("m.kxs", many, nullptr, im, error));
  size_t lines = 0;
  for (char c : error) lines += c == '\n';
  // Newlines separate messages and none follows the last, so 20 newlines mean 20 faults plus the
  // closing notice, although the source has 30 faults.
  EXPECT_EQ(lines, 20u);
  EXPECT_EQ(error.substr(error.rfind('\n') + 1), "m.kxs: stopped after 20 errors");
}

}  // namespace
}  // namespace kx::host
