// korvex as a program writer meets it when things go wrong: bad handles, folders, faults,
// signals, a full stack, and the options.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <thread>
#include "host_support.h"

namespace kx::host {
namespace {

using test::run_tool;

// Checks what the tools report when a run goes wrong, by exit status, standard output and the
// wording on standard error. Most tests assemble a few lines into a temporary program and run it
// to its end through run_tool. The signal test starts korvex itself, because it must act while the
// program is still running, and uses this function to watch for a file the program creates. Across
// the cases, 2 is the status for refused arguments or files, 3 for a fault during the run, and 0
// for a run that ended in order, even with a warning.
bool exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

// Handles that are not open (closed, never opened) are refused with 0: no double free, no crash.
TEST(KorvexFaults, FileHandlesThatAreNotOpenAreRefused) {
  const std::string file = test::temp_path("handles.bin");
  // The handle is used after its close in two ways, and 4096 stands for one that was never given
  // out. The handle's own value differs from run to run, so the program prints only whether it was
  // nonzero.
  const std::string p = test::program_file("handles", "int h, a, b, c, d, opened\nstr name = \"" + file + "\"\n"
                                                      "  invoke h, VM_FileWrite, name\n"
                                                      "  invoke a, VM_FileClose, h\n"
                                                      "  invoke b, VM_FileClose, h         ; closed twice\n"
                                                      "  invoke c, VM_FileWriteL, 4096, -1, 7  ; never opened\n"
                                                      "  invoke d, VM_FileWriteL, h, -1, 7     ; closed\n"
                                                      "  ne opened, h, 0                ; an address: any bits\n"
                                                      "  print a, b, c, d, opened\n");
  const test::Run r = run_tool("korvex", {"run", p, "--headless"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The final 1 shows that the file really was opened; without it, the zeros could come from a
  // handle that was never valid.
  EXPECT_EQ(r.out, "0 0 0 0 1\n");
  EXPECT_EQ(r.err, "");
  std::remove(p.c_str());
  std::remove(file.c_str());
}

TEST(KorvexFaults, FoldersAreRefusedByBothTools) {
  const std::string dir = test::temp_path("folder");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string out = test::temp_path("folder.kxp");
  test::Run r = run_tool("korvex", {"run", dir});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "korvex: " + dir + ": refused: is a folder, not a file\n");
  r = run_tool("kxasm", {dir, "-o", out});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kxasm: " + dir + ": is a folder, not a file\n");
  // A refused source must not leave an output file behind.
  EXPECT_FALSE(exists(out));
  // The -d option takes its file by another route through the command line, and must refuse a
  // folder with the same words.
  r = run_tool("kxasm", {"-d", dir});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kxasm: " + dir + ": is a folder, not a file\n");
  r = run_tool("kxasm", {test::temp_path("missing.kxs")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kxasm: " + test::temp_path("missing.kxs") + ": cannot open the file\n");
  rmdir(dir.c_str());
}

// A fault inside a call: what was printed comes out first (standard output is a file here, as
// buffered as a pipe), then the word and the export, status 3.
TEST(KorvexFaults, AFatalSignalIsReportedWithItsWord) {
  // The second text is written without a line end, so the test also covers output that is still an
  // unfinished line when the fault comes. "never" must be missing, as the run may not go on past
  // the faulting call.
  const std::string p = test::program_file("segv", "int k\n  print \"before the fault\"\n  write \"and unfinished\"\n"
                                                   "  invoke _, PutInteger, 16, 5   ; no memory there\n"
                                                   "  print \"never\"\n");
  const test::Run r = run_tool("korvex", {"run", p, "--headless"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "before the fault\nand unfinished");
  EXPECT_EQ(r.err, "korvex: run-time fault at word 8 (PutInteger): invalid memory access\n");
  std::remove(p.c_str());
}

TEST(KorvexFaults, AStackThatFillsIsReportedOnce) {
  // The loop pushes on each pass until k reaches 10, though the stack has room for only four
  // entries. The later pushes are dropped, but the loop still ends normally and prints 10.
  const std::string p =
      test::program_file("stack", "int k\nstack 4\ntop: push k\n  inc k\n  branch_lt k, 10, top\n  print k\n");
  const test::Run r = run_tool("korvex", {"run", p, "--headless"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "10\n");
  // The whole of standard error is compared, so a second warning for another dropped push would
  // fail here.
  EXPECT_EQ(r.err, "korvex: warning: the stack (4 entries) filled in the slice from word 0 to word 12; further "
                   "pushes are dropped\n");
  std::remove(p.c_str());
}

// SIGTERM (and SIGINT) end the run where it stands; output and screenshot are still written.
TEST(KorvexFaults, SigtermEndsTheRunAndKeepsTheScreenshot) {
  // The marker file is the program's sign that it is ready. It is created after the box is drawn
  // and the text printed, so once it exists both results are there to be kept. After that the
  // program loops without end and only a signal stops it.
  const std::string marker = test::temp_path("running"), png = test::temp_path("term.png");
  const std::string p = test::program_file("term", "int h, k\nstr name = \"" + marker + "\"\n"
                                                   "  screen 8, 8, 32\n  box 0, 0, 8, 8, 0x00FF00, 6\n"
                                                   "  print \"working\"\n"
                                                   "  invoke h, VM_FileWrite, name\n  invoke _, VM_FileClose, h\n"
                                                   "top: inc k\n  goto top\n");
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    // A marker left from an earlier pass would end the wait below before the new process had drawn
    // anything.
    std::remove(marker.c_str());
    std::remove(png.c_str());
    const std::string out = test::temp_path("term.out"), err = test::temp_path("term.err");
    // run_tool returns only after its child has ended, so the test forks here to have the process
    // id while the program runs.
    const pid_t pid = fork();
    if (pid == 0) {
      if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
      // Ends the child if it does not react to the signal, so that waitpid cannot block forever.
      alarm(30);
      // execl takes a variable argument list, whose end must be a null of pointer type; hence the
      // cast.
      execl((test::bin_dir() + "/korvex").c_str(), "korvex", "run", p.c_str(), "--headless", "--screenshot",
            png.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Waits up to 1000 * 10 ms, about 10 seconds, which is well within the child's 30-second
    // alarm.
    for (int i = 0; i < 1000 && !exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(exists(marker));
    kill(pid, sig);
    int st = 0;
    waitpid(pid, &st, 0);
    // A process killed by the signal's default action has no exit status. Passing here means that
    // korvex caught the signal and left by itself.
    ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(test::read_text(out), "working\n");
    // Only the start is compared, because the word where the loop is interrupted depends on
    // timing.
    EXPECT_NE(test::read_text(err).find(sig == SIGTERM ? "korvex: stopped by SIGTERM at word " : "korvex: stopped by SIGINT at word "),
              std::string::npos)
        << test::read_text(err);
    std::vector<uint32_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(test::read_png(png, rgb, w, h));
    // Index 3 is the pixel at x = 3 in the top row, inside the green box that covers the whole 8 x
    // 8 screen.
    EXPECT_EQ(rgb[9 * 0 + 3], 0x00FF00u);
    for (const std::string& f : {out, err, marker, png}) std::remove(f.c_str());
  }
  std::remove(p.c_str());
}

// Options placed after "run PROGRAM", with the outcome they must give.
struct OptionCase {
  std::vector<std::string> args;
  int status;
  const char* err;  // the start of standard error
};

TEST(KorvexOptions, BadValuesNameTheOptionAndItsRange) {
  // The program ends by itself, so the one case with valid options can finish with status 0.
  const std::string p = test::program_file("options", "int k\n  inc k\n");
  const OptionCase cases[] = {
      {{"--frames", "0"}, 2, "korvex: --frames needs a whole number 1..1073741824, found '0'"},
      {{"--frames"}, 2, "korvex: --frames needs a whole number 1..1073741824, found nothing"},
      {{"--budget", "-3"}, 2, "korvex: --budget needs a whole number 1..1073741824, found '-3'"},
      {{"--fps", "fast"}, 2, "korvex: --fps needs a whole number 0..1000, found 'fast'"},
      {{"--screenshot", "x.jpg"}, 2, "korvex: --screenshot x.jpg: only PNG pictures are written"},
      {{"--screenshot", "/no/such/folder/x.png"}, 2,
       "korvex: --screenshot /no/such/folder/x.png: the folder /no/such/folder does not exist"},
      {{"--colour"}, 2, "korvex: unknown option --colour"},
      {{"--fps", "0", "--frames", "2"}, 0, ""},
  };
  for (const OptionCase& c : cases) {
    std::vector<std::string> args{"run", p};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::Run r = run_tool("korvex", args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    // Standard error is cut to the length of the expected text, so the tool may add more after it
    // without failing the case.
    EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err);
    EXPECT_EQ(r.out, "");
  }
  std::remove(p.c_str());
}

TEST(KorvexOptions, HelpAndVersionGoToStandardOutput) {
  test::Run r = run_tool("korvex", {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: korvex run PROGRAM.kxp [options]\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("a headless run stops after 1000 frames"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  r = run_tool("korvex", {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("korvex ", 0), 0u);
  // Without arguments the usage text is an error report: it goes to standard error with status 2,
  // whereas --help prints it to standard output with status 0.
  r = run_tool("korvex", {});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("usage: korvex run", 0), 0u);
  r = run_tool("kxasm", {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: kxasm", 0), 0u);
}

// Headless without --frames: a program that syncs forever stops after the documented default.
TEST(KorvexOptions, HeadlessRunsStopAfterTheDefaultFrames) {
  // Prints the frame number before each sync and never leaves the loop, so the last line shows
  // where the run was stopped.
  const std::string q = test::program_file("last", "int k\ntop: frame k\n  print k\n  sync\n  goto top\n");
  const test::Run r = run_tool("korvex", {"run", q, "--headless"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Frames count from 0, so the last of 1000 is 999; the four characters compared are its digits
  // and the line end.
  EXPECT_EQ(r.out.substr(r.out.size() - 4), "999\n");
  std::remove(q.c_str());
}

}  // namespace
}  // namespace kx::host
