// A program calling the example plug-in: what it stages with VM_SetP, VM_SetPF and VM_SetPS
// reaches the plug-in intact, because korvex calls exports without the parameter block.
#include <gtest/gtest.h>
#include <cstdio>
#include "host_support.h"

namespace kx::host {
namespace {

TEST(PluginProgram, ArgumentsOfEachKindReachThePlugin) {
  ASSERT_TRUE(test::exported("VM_CallLibToS")) << "the libraries did not load";
  const std::string p = test::example_program("plugin");
  const test::Run r = test::run_tool("korvex", {"run", p, "--headless"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Plugin_Answer() = 42\n"
            "Plugin_Add(40, 2) = 42\n"
            "Plugin_Mix(40, 2.5) = 4250\n"
            "Plugin_Weighted8(1..8) = 204\n"
            "Plugin_Weighted20(1..20) = 2870\n"
            "Plugin_Half(5) = 2.5\n"
            "Plugin_WeightedF2(0.5, 0.25) = 1\n"
            "Plugin_WeightedF8(1.25..8.25) = 213\n"
            "Plugin_WeightedF20(1.25..20.25) = 2922.5\n"
            "Plugin_Greet(\"korvex\") = Hello, korvex!\n"
            "Plugin_Initials2(\"korvex\", \"plug-in\") = kp\n"
            "Plugin_Initials8 = abcdefgh\n"
            "Plugin_Initials20 = abcdefghijklmnopqrst\n"
            "Plugin_NoText() = \"\"\n"
            "closed: 1\n");
  EXPECT_EQ(r.err, "");
  std::remove(p.c_str());
}

}  // namespace
}  // namespace kx::host
