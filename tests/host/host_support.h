// Helpers of the host tests: paths, assembling examples, running korvex as a user would.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "assembler.h"
#include "exports.h"

namespace kx::host::test {

std::string source_dir();   // the repository (KX_SOURCE)
std::string bin_dir();      // where korvex, kxasm and the libraries are
std::string temp_path(const std::string& name);
std::string read_text(const std::string& path);
std::vector<std::string> example_sources();  // every examples/*.kxs

// Assembles a source text to a temporary program file and returns its path (a failure to
// assemble fails the test); example_program does it for examples/NAME.kxs.
std::string program_file(const std::string& name, const std::string& text);
std::string example_program(const std::string& name);

// The catalogues, or null when the libraries cannot be loaded.
const Exports* exports();
// Whether the libraries export a plain name.
bool exported(const char* name);

struct Run {
  int status = -1;
  std::string out, err;
};
// Runs a program in this folder with arguments, capturing both streams; a run still going after
// `seconds` is stopped by SIGALRM (status 128 + 14).
// Without a display unless `env` ("NAME=value" entries) sets one.
Run run_tool(const std::string& tool, const std::vector<std::string>& args, unsigned seconds = 60,
             const std::vector<std::string>& env = {});

// A pixel a picture should have, and what it shows.
struct Pixel {
  int x, y;
  uint32_t rgb;
  const char* what;
};
// Expects each pixel of a picture `width` pixels wide (0x00RRGGBB, as read_png gives it).
void expect_pixels(const std::vector<uint32_t>& rgb, int width, const std::vector<Pixel>& expected);

// Decoded PNG as 0x00RRGGBB; false when the file is missing or not a PNG.
bool read_png(const std::string& path, std::vector<uint32_t>& rgb, int& width, int& height);

}  // namespace kx::host::test
