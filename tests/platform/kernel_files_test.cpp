// Kernel stand-ins for time and folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include "kx_platform.h"

namespace {

// Runs the time and folder calls against the real clock, file system and loader. The folder tests
// change state that the whole process shares, the TMPDIR variable and the working directory. Each
// of them therefore records the old value first and restores it as its last step.
TEST(KernelFiles, TickCountAdvancesInMilliseconds) {
  DWORD a = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  DWORD b = GetTickCount();
  EXPECT_GE(DWORD(b - a), 25u);
  EXPECT_LT(DWORD(b - a), 5000u);
}

TEST(KernelFiles, TempPathEndsWithOneSeparator) {
  const char* old = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer from getenv; afterwards old only tells
  // whether the variable was set.
  std::string saved = old ? old : "";
  char buf[1024];
  setenv("TMPDIR", "/tmp//", 1);
  EXPECT_EQ(GetTempPathA(sizeof buf, buf), 5u);
  EXPECT_STREQ(buf, "/tmp/");
  setenv("TMPDIR", "//", 1);  // the root is its own separator
  EXPECT_EQ(GetTempPathA(sizeof buf, buf), 1u);
  EXPECT_STREQ(buf, "/");
  setenv("TMPDIR", "/no/such/folder", 1);
  EXPECT_EQ(GetTempPathA(sizeof buf, buf), 5u);
  EXPECT_STREQ(buf, "/tmp/");
  // Too small: the size needed, and nothing written.
  std::strcpy(buf, "xyz");
  // "/tmp/" has 5 characters and needs 6 with its terminator; success returns the length without
  // it.
  EXPECT_EQ(GetTempPathA(5, buf), 6u);
  EXPECT_STREQ(buf, "xyz");
  EXPECT_EQ(GetTempPathA(6, buf), 5u);
  if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
}

TEST(KernelFiles, SetCurrentDirectory) {
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  EXPECT_TRUE(SetCurrentDirectoryA("/"));
  char now[4096];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  EXPECT_STREQ(now, "/");
  EXPECT_FALSE(SetCurrentDirectoryA("/no/such/folder"));
  EXPECT_FALSE(SetCurrentDirectoryA(nullptr));
  // Checks an absolute path and also takes the process back.
  EXPECT_TRUE(SetCurrentDirectoryA(before));
}

TEST(KernelFiles, ModuleHandles) {
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
  EXPECT_EQ(GetModuleHandleA("libno_such_library.so"), nullptr);
}

}  // namespace
