// The decorated names and argument kinds of every KX_QRIX export (the colour, maths and memory
// exports among them), as callers bind them: held to the committed API listing.
#include <gtest/gtest.h>
#include <string>
#include "committed_api.h"
#include "qrix_catalogue.h"

namespace {

TEST(ColourMathsMemoryExports, DecoratedNamesAndKinds) {
  const auto listed = test::committed_exports("KX_QRIX");
  ASSERT_GT(listed.size(), 50u) << "docs/api.md not found or not parsed";
  for (int i = 0; i < kx_qrix_catalogue.count; ++i) {
    const KxExport& e = kx_qrix_catalogue.entries[i];
    auto it = listed.find(e.name);
    ASSERT_NE(it, listed.end()) << e.name << " is missing from docs/api.md";
    EXPECT_EQ(it->second.decorated, e.decorated) << e.name;
    EXPECT_EQ(it->second.args, e.args) << e.name;
    EXPECT_EQ(it->second.result, e.result) << e.name;
  }
  EXPECT_EQ(int(listed.size()), kx_qrix_catalogue.count) << "the listing names exports the catalogue lacks";
}

}  // namespace
