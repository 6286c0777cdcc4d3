// kxbasic end to end: programs compiled and run by korvex against their expected output, their
// assembly text assembled by kxasm to the same file, and wrong programs with their messages.
#include <gtest/gtest.h>
#include <dirent.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include "compiler.h"
#include "diagnostics.h"
#include "host_support.h"

namespace kx::host {
namespace {

using ToolRun = test::Run;

// Tests the BASIC compiler along two routes. Most cases start the built tools as child processes
// through run_tool, passing files from one tool to the next by temporary paths, and compare exit
// status, text, program bytes or screenshots. The table of wrong programs calls basic::compile
// inside the test process with the shared catalogues of test::exports(), which is quicker for many
// tiny sources. Steps that later ones depend on use ASSERT and leave the test; independent checks
// use EXPECT, so one run can show several differences.
std::string programs_dir() { return test::source_dir() + "/tests/basic/programs"; }

// Returns base names without the extension, so a caller can build its source, output and
// expected-output paths from one name: "demo.kxb" with ".kxb" gives "demo". A folder that cannot
// be opened gives an empty list rather than an error, which is why callers check the size before
// looping.
std::vector<std::string> files_in(const std::string& dir, const std::string& extension) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      // The strict size test keeps the subtraction from wrapping below zero and skips a file named
      // only by the extension. For "demo.kxb", 8 > 4, and the compare looks at the 4 characters
      // from position 4.
      if (n.size() > extension.size() && n.compare(n.size() - extension.size(), extension.size(), extension) == 0)
        out.push_back(n.substr(0, n.size() - extension.size()));
    }
    closedir(d);
  }
  // readdir gives no particular order; sorting makes each run visit the programs in the same
  // sequence.
  std::sort(out.begin(), out.end());
  return out;
}

// Binary mode keeps the bytes unaltered. A file that cannot be opened reads as an empty string, so
// the exit status of the tool that writes it is checked before the contents are compared.
std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each program: compiled by kxbasic, run by korvex, its output compared; then its --asm text
// assembled by kxasm, which must give the very same program file.
TEST(KxBasic, ProgramsRunWithTheirExpectedOutputAndTheirAssemblyGivesTheSameFile) {
  ASSERT_TRUE(test::exports()) << "the libraries did not load";
  const std::vector<std::string> names = files_in(programs_dir(), ".kxb");
  // With an empty or nearly empty list the loop below would pass without testing anything; the
  // floor catches a wrong folder. Removing programs below six needs this number lowered.
  ASSERT_GE(names.size(), 6u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string src = programs_dir() + "/" + name + ".kxb";
    // The two program files need different names because both must exist at once for the byte
    // comparison at the end of the pass.
    const std::string kxp = test::temp_path(name + ".kxp"), kxs = test::temp_path(name + ".kxs"),
                      again = test::temp_path(name + "_asm.kxp");
    const ToolRun c = test::run_tool("kxbasic", {src, "-o", kxp});
    ASSERT_EQ(c.status, 0) << c.err;
    // Status 0 alone would let warnings through; these programs must compile with nothing on
    // standard error.
    EXPECT_EQ(c.err, "");
    const ToolRun r = test::run_tool("korvex", {"run", kxp, "--headless"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, test::read_text(programs_dir() + "/" + name + ".out"));
    // The same source is compiled a second time, now to assembly text, so the comparison covers
    // the text writer as well as the direct program output.
    ASSERT_EQ(test::run_tool("kxbasic", {src, "--asm", "-o", kxs}).status, 0);
    const ToolRun a = test::run_tool("kxasm", {kxs, "-o", again});
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(bytes_of(kxp), bytes_of(again));
    for (const std::string& f : {kxp, kxs, again}) std::remove(f.c_str());
  }
}

// Every BASIC example compiles; those that print run to their end headless.
TEST(KxBasic, ExamplesCompileAndRun) {
  const std::string dir = test::source_dir() + "/examples";
  const std::vector<std::string> names = files_in(dir, ".kxb");
  // Guards against a wrong folder, where the loop would have nothing to check.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string kxp = test::temp_path(name + ".kxp");
    const ToolRun c = test::run_tool("kxbasic", {dir + "/" + name + ".kxb", "-o", kxp});
    ASSERT_EQ(c.status, 0) << c.err;
    // Three frames are enough to show that an example starts and draws, and they bound the
    // examples that loop forever.
    const ToolRun r = test::run_tool("korvex", {"run", kxp, "--headless", "--frames", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::remove(kxp.c_str());
  }
}

// Examples written both ways: the BASIC version prints and draws what the assembly version does,
// frame for frame (the tile map with its recorded input).
TEST(KxBasic, ExamplesInBothLanguagesPrintAndDrawTheSame) {
  // The frame counts are strings because they go straight into the argument list. Each one is a
  // separate run from the start, so "1" and "7" give a screenshot after one frame and another
  // after seven. The input flag adds the example's NAME.input file to the arguments.
  const struct {
    const char* name;
    std::vector<const char*> frames;
    bool input;
  } cases[] = {{"demo", {"1", "7"}, false}, {"tilemap", {"3", "20"}, true}, {"cube", {"1", "40"}, false},
               {"images", {"1", "75"}, false}};
  for (const auto& c : cases) {
    const std::string kxp = test::temp_path(std::string(c.name) + "_basic.kxp");
    ASSERT_EQ(test::run_tool("kxbasic", {test::source_dir() + "/examples/" + c.name + ".kxb", "-o", kxp}).status, 0);
    // Assembles examples/NAME.kxs to a temporary file of its own; the BASIC file has "_basic" in
    // its name, so neither overwrites the other.
    const std::string asm_kxp = test::example_program(c.name);
    for (const char* frames : c.frames) {
      SCOPED_TRACE(std::string(c.name) + " after " + frames + " frames");
      std::vector<uint32_t> pixels[2];
      std::string out[2];
      // Pass 0 runs the BASIC program and pass 1 the assembly one, with otherwise equal arguments;
      // the index also selects the slot that each result is kept in.
      for (int k = 0; k < 2; ++k) {
        const std::string png = test::temp_path(std::string(c.name) + (k ? "_asm.png" : "_basic.png"));
        std::vector<std::string> args = {"run", k ? asm_kxp : kxp, "--headless", "--frames", frames, "--screenshot", png};
        if (c.input) args.insert(args.end(), {"--input", test::source_dir() + "/examples/" + c.name + ".input"});
        const ToolRun r = test::run_tool("korvex", args);
        ASSERT_EQ(r.status, 0) << r.err;
        out[k] = r.out;
        int w = 0, h = 0;
        ASSERT_TRUE(test::read_png(png, pixels[k], w, h));
        // Checks the size of each picture by itself, since two equally wrong sizes would still
        // compare as equal below.
        EXPECT_EQ(w * h, 320 * 240);
        std::remove(png.c_str());
      }
      EXPECT_EQ(out[0], out[1]);
      // The comparison is done inside EXPECT_TRUE so that a mismatch prints the short note and not
      // a dump of pixel values.
      EXPECT_TRUE(pixels[0] == pixels[1]) << "the frames differ";
    }
    std::remove(kxp.c_str());
    std::remove(asm_kxp.c_str());
  }
}

// One source text and the start of what the compiler must say about it. The message leaves out the
// file name, which the test puts in front.
struct Wrong {
  const char* source;
  const char* message;  // the first message, from the line number on
};

// A table of wrong programs, each with its first message and position.
TEST(KxBasic, WrongProgramsAreReportedWithTheirPosition) {
  ASSERT_TRUE(test::exports());
  // Positions are line:column, both counted from 1: in "x = nosuch(3)" the name starts at the
  // fifth character, hence 1:5. A block that is never closed is reported where it opens, not where
  // the source ends, so "WHILE 1\nPRINT 1\n" expects 1:1.
  const Wrong cases[] = {
      {"x = 1\nFLIBBER 1, 2\n", "2:1: error: unknown command 'FLIBBER'"},
      {"x = nosuch(3)\n", "1:5: error: undefined function 'nosuch'"},
      {"BOX 1, 2, 3\n", "1:1: error: box takes 6 arguments, found 3"},
      {"n = VM_StrLen()\n", "1:5: error: VM_StrLen takes 1 argument, found 0"},
      {"LINE 0, 0, \"far\", 5, 1, 2\n", "1:12: error: argument 3 of line takes a number, found a string"},
      {"p = VM_StrLenNullTerm(1.5)\n", "1:23: error: argument 1 of VM_StrLenNullTerm takes an integer, an address or a string, found a float"},
      {"CLS 0\nx = CLS(1)\n", "2:5: error: cls gives no value"},
      {"a$ = 3\n", "1:6: error: type mismatch: a$ holds a string, found an integer"},
      {"x = \"a\" + 1\n", "1:9: error: type mismatch: '+' between a string and an integer"},
      {"IF \"yes\" THEN PRINT 1\n", "1:4: error: type mismatch: a condition is a number, found a string"},
      {"x = 2.5 AND 1\n", "1:9: error: type mismatch: AND works on integers; convert with INT()"},
      {"FOR i = 1 TO 3\nPRINT i\nNEXT\nNEXT\n", "4:1: error: NEXT without FOR"},
      {"WHILE 1\nPRINT 1\n", "1:1: error: WHILE is never closed (no WEND)"},
      {"FOR i = 1 TO 2\nIF i THEN\nNEXT\n", "2:1: error: IF is never closed (no END IF before NEXT)"},
      {"FUNCTION f(a)\nRETURN a\n", "1:1: error: FUNCTION is never closed (no END FUNCTION)"},
      {"REPEAT\nx = 1\nWEND\nUNTIL 1\n", "3:1: error: WEND without WHILE"},
      {"EXIT\n", "1:1: error: EXIT outside a loop"},
      {"WHILE 1\nEXIT FOR\nWEND\n", "2:1: error: EXIT FOR outside a FOR loop"},
      {"REPEAT\nx = 1\n", "1:1: error: REPEAT is never closed (no UNTIL)"},
      {"x = 1\nEND IF\n", "2:1: error: END IF without IF"},
      {"ELSE\n", "1:1: error: ELSE without IF"},
      {"IF 1 THEN\nELSE\nELSE\nEND IF\n", "3:1: error: a second ELSE"},
      {"FUNCTION f(a)\nFUNCTION g(b)\nEND FUNCTION\nEND FUNCTION\n", "2:1: error: a FUNCTION is defined outside every other block"},
      {"FUNCTION f(a)\nEND FUNCTION\nFUNCTION F(b)\nEND FUNCTION\n", "3:1: error: function F defined twice"},
      {"FUNCTION f(a, a)\nEND FUNCTION\n", "1:15: error: parameter a named twice"},
      {"x = 1\nVAR x\n", "2:5: error: x is declared twice (or used before its declaration)"},
      {"FOR s$ = 1 TO 2\nNEXT\n", "1:5: error: type mismatch: a FOR counter is a number"},
      {"x = 1\nx(2) = 3\n", "2:1: error: bad array use: x is not an array (DIM it first)"},
      {"DIM a(3)\na = 1\n", "2:1: error: bad array use: a is an array; write a(index) ="},
      {"DIM a(3)\nPRINT a\n", "2:7: error: bad array use: a is an array; write a(index)"},
      {"DIM a(3)\nPRINT a(1, 2)\n", "2:7: error: bad array use: a takes one index"},
      {"DIM a$(3)\nPRINT a$(\"x\")\n", "2:10: error: bad array use: an index is a number"},
      {"FUNCTION f(a)\nRETURN a\nEND FUNCTION\nPRINT f(1, 2)\n", "4:7: error: f takes 1 argument, found 2"},
      {"FUNCTION f$(a$)\nRETURN a$\nEND FUNCTION\nPRINT f$(1)\n", "4:10: error: type mismatch: parameter a$ of f$ takes a string, found an integer"},
      {"GOTO nowhere\n", "1:1: error: no label nowhere outside the functions"},
      {"FUNCTION f(a)\nGOSUB sub\nsub:\nEND FUNCTION\n", "2:1: error: GOSUB inside a FUNCTION (call a FUNCTION instead)"},
      {"CONST K = 1\nK = 2\n", "2:1: error: K is a constant"},
      {"CONST K = x\n", "1:11: error: a constant needs a value known when compiling (a number, a text or a constant)"},
      {"RETURN 5\n", "1:1: error: RETURN with a value outside a FUNCTION"},
      {"x = (1 + 2\n", "1:11: error: expected ')', found the end of the line"},
      {"PRINT \"open\n", "1:7: error: unterminated string"},
      {"x = 1 ? 2\n", "1:7: error: unexpected character '?'"},
      {"x = 12abc\n", "1:5: error: bad number '12a'"},
      {"FOR i = 1 TO 3\nNEXT j\n", "2:6: error: NEXT j closes the FOR of i"},
      {"INCLUDE \"no_such_file.kxb\"\n", "1:9: error: cannot open the included file"},
  };
  for (const Wrong& w : cases) {
    SCOPED_TRACE(w.source);
    // A fresh result for each case keeps messages and counts from one source out of the next.
    basic::Compiled out;
    EXPECT_FALSE(basic::compile("t.kxb", w.source, *test::exports(), out));
    // Only a lower bound, because one mistake may lead to further messages and the table fixes
    // just the first.
    EXPECT_GE(out.errors, 1);
    // rfind with position 0 can match only at the start, so this is a "starts with" test: the very
    // first message must be the expected one, while anything after it is free.
    EXPECT_EQ(out.messages.rfind(std::string("t.kxb:") + w.message, 0), 0u) << out.messages;
  }
}

// One run reports every error of a file, each with its line and a caret, and exits with 2.
TEST(KxBasic, EveryErrorOfAFileInOneRunWithLineAndCaret) {
  const std::string src = test::temp_path("many.kxb");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the compiler opens it.
  std::ofstream(src) << "x = 1\n  FLIBBER x\ny$ = 2\nNEXT\nPRINT nosuch(1)\nz = w\n";
  const ToolRun r = test::run_tool("kxbasic", {src, "-o", test::temp_path("many.kxp")});
  EXPECT_EQ(r.status, 2);
  // The source line is echoed with two extra spaces in front. FLIBBER already stands after two
  // spaces, at column 3, so both it and the caret appear after four.
  const std::string expected = src + ":2:3: error: unknown command 'FLIBBER'\n    FLIBBER x\n    ^\n";
  EXPECT_EQ(r.err.rfind(expected, 0), 0u) << r.err;
  // These are searched for anywhere in the output, so their order is not fixed. The last is a
  // warning, which must still be given although the file has errors.
  for (const char* at : {":3:6: error:", ":4:1: error: NEXT without FOR", ":5:7: error: undefined function",
                         ":6:5: warning: w is read but never given a value"})
    EXPECT_NE(r.err.find(src + at), std::string::npos) << at << " in\n" << r.err;
  std::remove(src.c_str());
  // The limit: a file of nothing but errors stops at the cap with a note.
  std::string many;
  // The number of bad lines must stay above kMaxErrors, or the cap would never be reached; raise
  // it if the cap grows.
  for (int i = 0; i < 80; ++i) many += "FLIBBER\n";
  basic::Compiled out;
  EXPECT_FALSE(basic::compile("t.kxb", many, *test::exports(), out));
  // An exact count: the compiler stops counting at the cap instead of going on through the
  // remaining lines.
  EXPECT_EQ(out.errors, basic::Diagnostics::kMaxErrors);
  EXPECT_NE(out.messages.find("too many errors"), std::string::npos);
}

// INCLUDE reads a file beside the including one, once however often it is named.
TEST(KxBasic, IncludeReadsTheFileOnce) {
  // Both files land in the same temporary folder, which lets the main file name the other one
  // without a path.
  const std::string lib = test::temp_path("lib.kxb"), main = test::temp_path("main.kxb");
  // The last line is ordinary top-level code that counts how often the file was taken in: a second
  // reading would leave count at 2.
  std::ofstream(lib) << "FUNCTION twice(n)\n  RETURN n * 2\nEND FUNCTION\ncount = count + 1\n";
  // Keeps what follows the last slash, so "/tmp/kx_host_42_lib.kxb" becomes "kx_host_42_lib.kxb".
  const std::string leaf = lib.substr(lib.rfind('/') + 1);
  std::ofstream(main) << "INCLUDE \"" << leaf << "\"\nINCLUDE \"" << leaf << "\"\nPRINT twice(21), \" \", count\n";
  const std::string kxp = test::temp_path("main.kxp");
  const ToolRun c = test::run_tool("kxbasic", {main, "-o", kxp});
  ASSERT_EQ(c.status, 0) << c.err;
  const ToolRun r = test::run_tool("korvex", {"run", kxp, "--headless"});
  // 42 is twice(21), showing that the included function can be called; 1 shows that the second
  // INCLUDE added nothing.
  EXPECT_EQ(r.out, "42 1\n");
  for (const std::string& f : {lib, main, kxp}) std::remove(f.c_str());
}

}  // namespace
}  // namespace kx::host
