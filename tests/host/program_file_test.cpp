// Program files: every refusal of the loader, random damage, and korvex refusing before it runs.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include "host_support.h"
#include "kx_vm.h"

namespace kx::host {
namespace {

// Positions: add at 0 (7 words), push_locals at 7, print at 9, goto at 15; the list at 17.
const char* kBase =
    "int a = 1, b\n"
    "float f = 2.0\n"
    "list l = [a, f]\n"
    "top:  add b, a, f\n"
    "      push_locals l\n"
    "      print \"b = \", b\n"
    "      goto top\n";

// Assembles kBase afresh on each call, so a test can damage its copy without touching another
// case. EXPECT is used because gtest's ASSERT macros return no value and fit only void functions.
ProgramImage base() {
  ProgramImage im;
  std::string error;
  EXPECT_TRUE(assemble("base.kxs", kBase, nullptr, im, error)) << error;
  return im;
}

// Pins the word positions that damages() writes to by number. If the assembler lays kBase out
// differently, this test fails and shows why the damage cases hit the wrong operands.
TEST(ProgramFile, BaseLayoutIsWhatTheTableAssumes) {
  const ProgramImage im = base();
  // The add takes 7 words (opcode and three tag/index pairs), push_locals 2, print 6 and goto 2,
  // which gives 17.
  EXPECT_EQ(im.instruction_words, 17);
  EXPECT_EQ(im.code[0], OP_ADD);
  EXPECT_EQ(im.code[7], OP_PUSH_LOCALS);
  EXPECT_EQ(im.code[9], CMD_PRINT);
  EXPECT_EQ(im.code[15], OP_GOTO);
  // The list opens with its entry count, then a tag and an index for each entry: 1 + 2 * 2 = 5
  // words, so the code has 22 words in all.
  EXPECT_EQ(im.code[17], 2);
  std::string error;
  EXPECT_TRUE(verify_program(im, nullptr, error)) << error;
}

// One way to spoil the base program, with the message it must cause. Damage to the image goes
// through the encoder, so the file stays well framed around the bad value; damage to the bytes can
// break the framing itself.
struct Damage {
  // Also the stem of a temporary file name, so it must be usable as one.
  const char* name;
  std::function<void(ProgramImage&)> image;                // applied before encoding
  std::function<void(std::vector<uint8_t>&)> bytes;        // applied after
  // Matched as a prefix, so a case may leave off the message's tail.
  const char* says;

  // The file bytes of the base program with this damage done.
  std::vector<uint8_t> file() const {
    ProgramImage im = base();
    // Both hooks are called for every case, and calling an empty std::function throws, so an
    // unused hook must be a no-op and not be left empty.
    image(im);
    std::vector<uint8_t> b = encode_program(im);
    bytes(b);
    return b;
  }
};

// Words are counted from the start of the file, not of the code. The header fills words 0 to 8 and
// the base program's three initial variables words 9 to 11, so word 12 is the length of string 0.
// The buffer must already reach past the word written.
void set_word(std::vector<uint8_t>& b, size_t word, uint32_t v) { std::memcpy(b.data() + 4 * word, &v, 4); }

// Cases that change an instruction's length also mend the layout around it, so the intended check
// is the one that speaks. move_placeholder splits the 7-word add into a 5-word move and a goto,
// whose target is the float index 0 already in word 6. runs_into_lists turns the 2-word goto into
// a 3-word inc, so it inserts a word and moves the instruction count and the list address to 18.
std::vector<Damage> damages() {
  auto none_i = [](ProgramImage&) {};
  auto none_b = [](std::vector<uint8_t>&) {};
  // print_count claims 4 operands, which need words 11 to 18, while the instructions end at word
  // 16. list_length claims 3 entries, so 7 words from word 17, past the 22 there are. short_magic
  // leaves four bytes and still expects the magic message, so the magic is tested before the
  // header's length.
  return {
      {"magic", none_i, [](auto& b) { b[0] = 'X'; }, "bad magic: not a Korvex program file (expected \"KXPG\")"},
      {"short_magic", none_i, [](auto& b) { b.resize(4); b[1] = 0; }, "bad magic"},
      {"version", none_i, [](auto& b) { set_word(b, 1, 2); }, "unsupported format version 2 (this host reads version 1)"},
      {"header", none_i, [](auto& b) { b.resize(20); }, "truncated: the header needs 36 bytes, the file has 20"},
      {"variables", none_i, [](auto& b) { b.resize(40); }, "truncated: the file ends inside the initial variables"},
      {"code", none_i, [](auto& b) { b.pop_back(); }, "truncated: the file ends inside the code"},
      {"trailing", none_i, [](auto& b) { b.push_back(0); }, "1 bytes after the end of the code"},
      {"huge_code", none_i, [](auto& b) { set_word(b, 2, 0x7fffffff); }, "header: code size 2147483647 outside"},
      {"instr_past_code", none_i, [](auto& b) { set_word(b, 3, 1000); }, "header: instruction words 1000 outside 0..22"},
      {"string_length", none_i, [](auto& b) { set_word(b, 12, 0x40000000); }, "string 0: length 1073741824 over the limit"},
      {"zero_in_string", [](auto& im) { im.strings[0][1] = 0; }, none_b, "string 0 holds a zero byte"},
      {"int_index", [](auto& im) { im.code[2] = 9; }, none_b,
       "word 0 (OP_ADD): int variable index 9 outside the declared table (2 int variables)"},
      {"float_index", [](auto& im) { im.code[6] = 1; }, none_b,
       "word 0 (OP_ADD): float variable index 1 outside the declared table (1 float variables)"},
      {"negative_index", [](auto& im) { im.code[4] = -1; }, none_b, "word 0 (OP_ADD): int variable index -1 outside"},
      {"tag", [](auto& im) { im.code[1] = 1234; }, none_b,
       "word 0 (OP_ADD): variable type tag 1234 at word 1 is not an int or float variable"},
      {"target_outside", [](auto& im) { im.code[16] = 500; }, none_b,
       "word 15 (OP_GOTO): jump target 500 outside the image (17 instruction words)"},
      {"target_inside", [](auto& im) { im.code[16] = 3; }, none_b,
       "word 15 (OP_GOTO): jump target 3 is not the start of an instruction"},
      {"host_command", [](auto& im) { im.code[15] = 2999; }, none_b, "word 15: unknown host command 2999"},
      {"opcode", [](auto& im) { im.code[15] = 1004; }, none_b, "word 15: unknown opcode 1004"},
      {"list_address", [](auto& im) { im.code[8] = 3; }, none_b,
       "word 7 (OP_PUSH_LOCALS): list address 3 is not a variable list after the instructions"},
      {"list_entry", [](auto& im) { im.code[21] = 7; }, none_b,
       "word 17: list entry 1 (tag 1070, index 7) names no declared variable"},
      {"list_length", [](auto& im) { im.code[17] = 3; }, none_b, "word 17: variable list of 3 entries does not fit"},
      {"text", [](auto& im) { im.code[12] = 5; }, none_b, "word 9 (PRINT): text 5 outside the string table (1 strings)"},
      {"print_count", [](auto& im) { im.code[10] = 4; }, none_b, "word 9 (PRINT): the operands run past the end"},
      {"move_placeholder", [](auto& im) { im.code[0] = OP_MOVE; im.code[3] = VT_PLACEHOLDER; im.code[5] = OP_GOTO; },
       none_b, "word 0 (OP_MOVE): move source tag 1071 is not an int or float variable"},
      {"runs_into_lists", [](auto& im) { im.code[15] = OP_INC; im.code[16] = VT_INT; im.code.insert(im.code.begin() + 17, 0); im.instruction_words = 18; im.code[8] = 18; },
       none_b, "word 18: the instructions run on into the variable lists"},
      {"string_variable", [](auto& im) { im.string_variables.push_back({5, 0}); }, none_b,
       "string variable (int 5, string 0) outside the declared tables"},
  };
}

TEST(ProgramFile, EveryRefusalSaysWhichAndWhere) {
  for (const Damage& d : damages()) {
    SCOPED_TRACE(d.name);
    const std::vector<uint8_t> bytes = d.file();
    ProgramImage read;
    std::string error;
    // The && skips the verifier when decoding fails, so error keeps the decoder's message.
    const bool ok = decode_program(bytes.data(), bytes.size(), read, error) && verify_program(read, nullptr, error);
    EXPECT_FALSE(ok);
    // Searching backwards from position 0 can match only at the start, which makes this a
    // starts-with test.
    EXPECT_EQ(error.rfind(d.says, 0), 0u) << "message: " << error;
  }
}

// The invoke fills words 0 to 8, so box starts at word 9. The number after @ is the argument size
// in bytes, four for each: 8 for two arguments, 24 for box's six.
TEST(ProgramFile, ExportsAreCheckedByNameAndArgumentCount) {
  ProgramImage im;
  std::string error;
  ASSERT_TRUE(assemble("call.kxs", "int a\n  invoke a, _VM_Thing@8, a, a\n  box a, a, a, a, a, a\n", nullptr, im, error))
      << error;
  // Knows one name only, so the invoke passes and the check goes on to fail at box.
  ExportQuery only_thing = [](const std::string& name, std::string& args, char& result) {
    if (name != "_VM_Thing@8") return false;
    args = "ii", result = 'i';
    return true;
  };
  EXPECT_FALSE(verify_program(im, &only_thing, error));
  EXPECT_EQ(error, "word 9 (BOX): no library exports _KX_Box@24");
  // A placeholder argument would be read by the host, so it must name a variable.
  im.code[5] = VT_PLACEHOLDER;
  // This index is out of range too, but the expected message names the tag, which is tested first.
  im.code[6] = 999;
  EXPECT_FALSE(verify_program(im, nullptr, error));
  EXPECT_EQ(error, "word 0 (INVOKE): variable type tag 1071 at word 5 is not an int or float variable");
  im.code[5] = VT_INT;
  im.code[6] = 0;
  // The result 'v' would be refused as well; the expected message shows that the argument count is
  // compared first.
  ExportQuery wrong_count = [](const std::string&, std::string& args, char& result) {
    args = "iii", result = 'v';
    return true;
  };
  EXPECT_FALSE(verify_program(im, &wrong_count, error));
  EXPECT_EQ(error, "word 0 (INVOKE): _VM_Thing@8 takes 3 arguments, the instruction passes 2");
  // The counts now agree for both calls, 2 and 6, which leaves the missing result as the ground
  // for refusal.
  ExportQuery void_result = [](const std::string& name, std::string& args, char& result) {
    args = name == "_VM_Thing@8" ? "ii" : "iiiiii", result = 'v';
    return true;
  };
  EXPECT_FALSE(verify_program(im, &void_result, error));
  EXPECT_EQ(error, "word 0 (INVOKE): _VM_Thing@8 returns nothing, yet the instruction names a result variable");
}

// Single-byte damage anywhere: refused with a message for its region, or read back faithfully.
TEST(ProgramFile, RandomByteFlipsAreRefusedOrReadFaithfully) {
  ProgramImage im;
  std::string error;
  const std::string demo = test::source_dir() + "/examples/demo.kxs";
  ASSERT_TRUE(assemble(demo, test::read_text(demo), nullptr, im, error)) << error;
  const std::vector<uint8_t> good = encode_program(im);
  // The code is the last part of the file, four bytes a word, so its start is counted back from
  // the end.
  const size_t code_start = good.size() - 4 * im.code.size();
  std::mt19937 rng(12345);
  int refused = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    std::vector<uint8_t> bytes = good;
    const size_t at = rng() % bytes.size();
    // XOR with 1 to 255 flips at least one bit, so no trial leaves the file unchanged.
    bytes[at] ^= uint8_t(1 + rng() % 255);
    ProgramImage read;
    std::string why;
    const bool ok = decode_program(bytes.data(), bytes.size(), read, why) && verify_program(read, nullptr, why);
    if (ok) {
      // Damage can yield another valid program. Encoding it must give back the damaged bytes
      // exactly, which shows that the reader dropped or corrected nothing silently.
      EXPECT_EQ(encode_program(read), bytes) << "byte " << at;
      continue;
    }
    ++refused;
    ASSERT_FALSE(why.empty());
    // Bytes 0 to 3 are the magic and 4 to 7 the version. Between byte 8 and code_start a changed
    // size can shift all that follows, so there a non-empty message is enough.
    if (at < 4) EXPECT_EQ(why.rfind("bad magic", 0), 0u) << why;
    else if (at < 8) EXPECT_EQ(why.rfind("unsupported format version", 0), 0u) << why;
    else if (at >= code_start) { EXPECT_EQ(why.rfind("word ", 0), 0u) << "byte " << at << ": " << why; }
  }
  EXPECT_GT(refused, 1000);  // most damage to code and header is caught
}

std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = test::temp_path(name);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before a tool opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

TEST(Korvex, RefusesDamagedFilesWithStatus2AndRunsNothing) {
  for (const Damage& d : damages()) {
    SCOPED_TRACE(d.name);
    const std::vector<uint8_t> bytes = d.file();
    const std::string path = write_file(std::string(d.name) + ".kxp", bytes);
    const test::Run r = test::run_tool("korvex", {"run", path, "--headless"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("korvex: " + path + ": refused: " + d.says, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");  // the program prints at once when it runs
    std::remove(path.c_str());
  }
  const test::Run missing = test::run_tool("korvex", {"run", "/nonexistent/x.kxp"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "korvex: /nonexistent/x.kxp: refused: cannot open the file\n");
}

TEST(Kxasm, ReportsErrorsAndDisassemblesFiles) {
  const std::string src = test::temp_path("bad.kxs");
  std::ofstream(src) << "int a\n  inc b\n";
  test::Run r = test::run_tool("kxasm", {src});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("kxasm: " + src + ":2: unknown variable 'b'", 0), 0u) << r.err;
  // Opening the stream again truncates the file, so the faulty source is replaced and not
  // extended.
  std::ofstream(src) << kBase;
  const std::string out = test::temp_path("base.kxp");
  r = test::run_tool("kxasm", {src, "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  r = test::run_tool("kxasm", {"-d", out});
  ASSERT_EQ(r.status, 0) << r.err;
  // The operand appears as the list's word address, 17, and not as its source name l.
  EXPECT_NE(r.out.find("    push_locals D17\n"), std::string::npos) << r.out;
  std::vector<uint8_t> bytes = encode_program(base());
  bytes[0] = 'Q';
  const std::string bad = write_file("bad.kxp", bytes);
  r = test::run_tool("kxasm", {"-d", bad});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kxasm: " + bad + ": bad magic: not a Korvex program file (expected \"KXPG\")\n");
  for (const std::string& p : {src, out, bad}) std::remove(p.c_str());
}

}  // namespace
}  // namespace kx::host
