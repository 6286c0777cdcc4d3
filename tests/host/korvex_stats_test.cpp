// korvex run --stats: the summary's fields on a known program, as a table and as JSON.
#include <gtest/gtest.h>
#include <cstdio>
#include <regex>
#include "host_support.h"
#include "korvex.h"
#include "stats.h"

namespace kx::host {
namespace {

// median_us and p99_us of one entry of the JSON summary; false when the entry is missing.
bool timing(const std::string& json, const std::string& name, double& median, double& p99) {
  const std::regex entry("\"" + name + "\": \\{\"median_us\": ([0-9.]+), \"p99_us\": ([0-9.]+)\\}");
  std::smatch m;
  if (!std::regex_search(json, m, entry)) return false;
  median = std::stod(m[1]), p99 = std::stod(m[2]);
  return true;
}

TEST(KorvexStats, JsonCountsFramesAndTimesEachPartPerFrame) {
  const std::string p = test::program_file("stats", "int k, i, n = 20000, zero\ntop: frame k\n  print k\n"
                                                    "  add i, zero, zero\nspin: next i, n, spin\n  sync\n  goto top\n");
  const test::Run r = test::run_tool("korvex", {"run", p, "--headless", "--frames", "7", "--stats=json", "--no-jit"});
  std::remove(p.c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\n1\n2\n3\n4\n5\n6\n");  // the summary stays off the program's output
  EXPECT_NE(r.err.find("{\"frames\": 7, "), std::string::npos) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex("\"seconds\": ([0-9.]+), \"fps\": ([0-9.]+)"))) << r.err;
  const double seconds = std::stod(m[1]), fps = std::stod(m[2]);
  EXPECT_GT(seconds, 0);
  EXPECT_NEAR(fps * seconds / 7, 1, 0.02);  // both are printed rounded; a fast run has few digits of seconds
  for (const char* part : {"frame", "interpreter", "present", "FRAME", "PRINT", "SYNC"}) {
    double median = -1, p99 = -1;
    ASSERT_TRUE(timing(r.err, part, median, p99)) << part << " missing from\n" << r.err;
    EXPECT_LE(median, p99) << part;
  }
  // 20000 passes of a loop each frame: the interpreter's share is measurable.
  double median = 0, p99 = 0, whole = 0;
  timing(r.err, "interpreter", median, p99);
  EXPECT_GT(median, 0);
  timing(r.err, "frame", whole, p99);
  EXPECT_GE(whole, median);  // the whole frame holds the interpreter's share
}

// Only each frame's time, for a caller in the same process: one a presented frame, none written.
TEST(KorvexStats, FramesModeKeepsEachFrameAndWritesNothing) {
  const std::string p = test::program_file("stats_frames", "int k, i, n = 2000, zero\ntop: frame k\n"
                                                           "  add i, zero, zero\nspin: next i, n, spin\n  sync\n  goto top\n");
  Options opt;
  opt.program = p;
  opt.headless = true;
  opt.frames = 5;
  opt.stats = STATS_FRAMES;
  Host host(opt);
  testing::internal::CaptureStderr();
  const int status = host.run();
  const std::string err = testing::internal::GetCapturedStderr();
  std::remove(p.c_str());
  ASSERT_EQ(status, 0) << err;
  EXPECT_EQ(err, "");
  const std::vector<double> us = host.stats().frame_micros();
  ASSERT_EQ(us.size(), 5u);
  for (double t : us) EXPECT_GT(t, 0);
}

TEST(KorvexStats, TableNamesEveryRowAndRefusesOtherFormats) {
  const std::string p = test::program_file("stats_table", "int k\ntop: frame k\n  sync\n  goto top\n");
  const test::Run r = test::run_tool("korvex", {"run", p, "--headless", "--frames", "3", "--stats"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex("^korvex: stats: 3 frames presented in [0-9.]+ s, [0-9.]+ frames per second\n")))
      << r.err;
  for (const char* row : {"  per frame (us)", "  frame ", "  interpreter ", "  command FRAME ", "  command SYNC ", "  present "})
    EXPECT_NE(r.err.find(row), std::string::npos) << row << " missing from\n" << r.err;
  const test::Run bad = test::run_tool("korvex", {"run", p, "--headless", "--stats=xml"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("unknown option --stats=xml"), std::string::npos) << bad.err;
  // No sync at all: no frames, and the summary still says so.
  const std::string none = test::program_file("stats_none", "print 1\n");
  const test::Run n = test::run_tool("korvex", {"run", none, "--headless", "--stats=json"});
  std::remove(p.c_str());
  std::remove(none.c_str());
  EXPECT_EQ(n.status, 0) << n.err;
  EXPECT_NE(n.err.find("{\"frames\": 0, "), std::string::npos) << n.err;
  EXPECT_NE(n.err.find("\"fps\": 0.000"), std::string::npos) << n.err;
}

TEST(KorvexStats, PercentilesTakeTheNearestRank) {
  EXPECT_EQ(percentile({}, 50), 0);
  EXPECT_EQ(percentile({5}, 99), 5);
  EXPECT_EQ(percentile({4, 1, 3, 2}, 50), 2);
  std::vector<double> hundred;
  for (int k = 100; k >= 1; --k) hundred.push_back(k);
  EXPECT_EQ(percentile(hundred, 99), 99);
  EXPECT_EQ(percentile(hundred, 50), 50);
  hundred.push_back(1000);  // 101 values: the 99th percentile is the 100th
  EXPECT_EQ(percentile(hundred, 99), 100);
}

}  // namespace
}  // namespace kx::host
