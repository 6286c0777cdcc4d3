// Golden pictures: each drawing example runs headless for fixed frames (with its recorded input
// where it reads input) and its screenshot must equal tests/golden/NAME.png pixel for pixel.
// A mismatch leaves NAME.actual.png and NAME.diff.png (changed pixels red over a dimmed copy of
// the reference) in golden/ under the test's working folder and names them. KX_GOLDEN_UPDATE=1
// (make golden) writes the references instead.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>
#include "host_support.h"
#include "korvex.h"

namespace kx::host {
namespace {

namespace test = kx::host::test;

struct Golden {
  const char* name;
  const char* program;  // "kxb": compiled by the build into build/examples; "kxs": assembled here
  int frames;
  const char* input;    // recorded input under examples/, or null
};

const Golden kGoldens[] = {
    {"game", "kxb", 120, "game.input"},
    {"demo", "kxb", 30, nullptr},
    {"images", "kxb", 30, nullptr},
    {"tilemap", "kxb", 30, "tilemap.input"},
    {"cube", "kxb", 30, nullptr},
    {"sprite", "kxb", 10, nullptr},
    {"collide", "kxs", 30, nullptr},
    {"pictures", "kxs", 1, nullptr},
};

void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

std::string program_of(const Golden& g) {
  if (std::string(g.program) == "kxs") return test::example_program(g.name);
  return test::bin_dir() + "/../examples/" + g.name + ".kxp";
}

// Changed pixels in red over the reference at a quarter of its brightness; where the sizes differ
// the actual picture's frame is used and everything outside the reference counts as changed.
std::vector<uint32_t> difference(const std::vector<uint32_t>& want, int ww, int wh, const std::vector<uint32_t>& got,
                                 int gw, int gh) {
  std::vector<uint32_t> out(size_t(gw) * size_t(gh));
  for (int y = 0; y < gh; ++y)
    for (int x = 0; x < gw; ++x) {
      const uint32_t g = got[size_t(y) * gw + x];
      const bool inside = x < ww && y < wh;
      const uint32_t w = inside ? want[size_t(y) * ww + x] : 0;
      out[size_t(y) * gw + x] = !inside || w != g ? 0xFF0000 : (w >> 2) & 0x3F3F3F;
    }
  return out;
}

class Golden_ : public ::testing::TestWithParam<Golden> {};

TEST_P(Golden_, ScreenshotMatchesTheReference) {
  const Golden& g = GetParam();
  const std::string program = program_of(g);
  ASSERT_EQ(access(program.c_str(), R_OK), 0) << program << " is missing (the build compiles it)";
  const std::string shot = test::temp_path(std::string("golden-") + g.name + ".png");
  std::vector<std::string> args{"run", program, "--headless", "--frames", std::to_string(g.frames), "--screenshot", shot};
  if (g.input) {
    args.push_back("--input");
    args.push_back(test::source_dir() + "/examples/" + g.input);
  }
  // The examples name their picture files from the repository's top folder.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(test::source_dir().c_str()), 0);
  const test::Run r = test::run_tool("korvex", args);
  ASSERT_EQ(chdir(here), 0);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint32_t> got;
  int gw = 0, gh = 0;
  ASSERT_TRUE(test::read_png(shot, got, gw, gh)) << shot;
  std::remove(shot.c_str());

  const std::string reference = test::source_dir() + "/tests/golden/" + g.name + ".png";
  std::string error;
  const char* update = std::getenv("KX_GOLDEN_UPDATE");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(write_png(reference, got, gw, gh, error)) << error;
    std::printf("golden: wrote %s\n", reference.c_str());
    return;
  }
  std::vector<uint32_t> want;
  int ww = 0, wh = 0;
  ASSERT_TRUE(test::read_png(reference, want, ww, wh)) << reference << " is missing: make golden writes it";
  size_t changed = 0;
  for (int y = 0; y < gh; ++y)
    for (int x = 0; x < gw; ++x) changed += x >= ww || y >= wh || want[size_t(y) * ww + x] != got[size_t(y) * gw + x];
  if (changed == 0 && ww == gw && wh == gh) return;

  mkdir("golden", 0755);
  const std::string base = std::string(here) + "/golden/" + g.name;
  const std::string actual = base + ".actual.png", diff = base + ".diff.png";
  ASSERT_TRUE(write_png(actual, got, gw, gh, error)) << error;
  ASSERT_TRUE(write_png(diff, difference(want, ww, wh, got, gw, gh), gw, gh, error)) << error;
  ADD_FAILURE() << g.name << ": " << changed << " pixels differ from " << reference << " (" << ww << " x " << wh
                << " against " << gw << " x " << gh << ")\n  actual:     " << actual << "\n  difference: " << diff
                << "\n  after a deliberate change: make golden";
}

INSTANTIATE_TEST_SUITE_P(Examples, Golden_, ::testing::ValuesIn(kGoldens),
                         [](const ::testing::TestParamInfo<Golden>& i) { return std::string(i.param.name); });

// The difference picture marks exactly the changed pixels, and a size change everywhere outside.
TEST(GoldenDifference, MarksChangedPixelsOnly) {
  const std::vector<uint32_t> want{0x404040, 0x808080, 0xFFFFFF, 0x000000};
  const std::vector<uint32_t> got{0x404040, 0x808081, 0xFFFFFF, 0x000000};
  EXPECT_EQ(difference(want, 2, 2, got, 2, 2), (std::vector<uint32_t>{0x101010, 0xFF0000, 0x3F3F3F, 0}));
  const std::vector<uint32_t> wider{0x404040, 0x808080, 1, 0xFFFFFF, 0x000000, 2};
  EXPECT_EQ(difference(want, 2, 2, wider, 3, 2),
            (std::vector<uint32_t>{0x101010, 0x202020, 0xFF0000, 0x3F3F3F, 0, 0xFF0000}));
}

}  // namespace
}  // namespace kx::host
