// Helpers of the host tests.
#include "host_support.h"
#include <gtest/gtest.h>
#include <dirent.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kx::host::test {

// Gives the host tests their paths, programs and results. Test programs are assembled inside the
// test process with the catalogues that exports() loads, written to temporary files, and then
// handed to run_tool, which starts a tool from the test binary's own folder and collects its
// status and output. Pictures come back through read_png as one number per pixel, the form
// expect_pixels checks.
std::string source_dir() {
  const char* s = std::getenv("KX_SOURCE");
  return s && *s ? s : KX_SOURCE_DIR;
}

// readlink adds no terminating zero, so the string is built from the returned length. Cutting at
// the last slash turns "/b/bin/tests" into "/b/bin".
std::string bin_dir() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, size_t(n));
  return p.substr(0, p.rfind('/'));
}

// The process id keeps test processes running side by side apart. Within one process the same name
// gives the same path again.
std::string temp_path(const std::string& name) {
  const char* t = std::getenv("TMPDIR");
  return std::string(t ? t : "/tmp") + "/kx_host_" + std::to_string(getpid()) + "_" + name;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> example_sources() {
  std::vector<std::string> out;
  const std::string dir = source_dir() + "/examples";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".kxs") == 0) out.push_back(dir + "/" + n);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string program_file(const std::string& name, const std::string& text) {
  ProgramImage im;
  std::string error;
  EXPECT_TRUE(assemble(name, text, exports(), im, error)) << error;
  const std::string path = temp_path(name + ".kxp");
  const std::vector<uint8_t> bytes = encode_program(im);
  // The temporary stream closes at the end of the statement, so the file is complete before its
  // path is returned.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

std::string example_program(const std::string& name) {
  return program_file(name, read_text(source_dir() + "/examples/" + name + ".kxs"));
}

void expect_pixels(const std::vector<uint32_t>& rgb, int width, const std::vector<Pixel>& expected) {
  for (const Pixel& p : expected) {
    // Row by row index: in a picture 8 wide, (3, 2) is at 2 * 8 + 3 = 19.
    const size_t at = size_t(p.y) * size_t(width) + size_t(p.x);
    ASSERT_LT(at, rgb.size()) << p.what;
    EXPECT_EQ(rgb[at], p.rgb) << p.what << " at (" << p.x << ", " << p.y << ")";
  }
}

const Exports* exports() {
  static Exports ex;
  // Runs once, on the first call; a failed load is remembered and not tried again. ex must be
  // declared before it because the lambda fills it.
  static const bool loaded = [] {
    std::string why;
    return ex.load(why);
  }();
  return loaded ? &ex : nullptr;
}

bool exported(const char* name) { return exports() && exports()->find_plain(name); }

Run run_tool(const std::string& tool, const std::vector<std::string>& args, unsigned seconds,
             const std::vector<std::string>& env) {
  Run r;
  // The capture files have fixed names within a process, so calls must not overlap.
  const std::string out = temp_path("stdout"), err = temp_path("stderr");
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<std::string> full{bin_dir() + "/" + tool};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into the strings of full, which must not change before execv.
    for (std::string& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
    // A pending alarm survives execv, so it limits the tool itself.
    alarm(seconds);
    // Removed before env is applied, so an entry there can set a display again.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    execv(argv[0], argv.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  // A run ended by a signal reports 128 plus its number: SIGALRM, 14, gives 142.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = read_text(out);
  r.err = read_text(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

bool read_png(const std::string& path, std::vector<uint32_t>& rgb, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set between the two libpng calls, this requests three bytes per pixel whatever the file holds,
  // and PNG_IMAGE_SIZE depends on it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return false;
  width = int(image.width), height = int(image.height);
  rgb.resize(size_t(width) * size_t(height));
  for (size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
  return true;
}

}  // namespace kx::host::test
