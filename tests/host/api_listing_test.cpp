// docs/api.md: the committed listing is what kxasm --api writes from the catalogues today.
#include <gtest/gtest.h>
#include "api_listing.h"
#include "host_support.h"

namespace kx::host {
namespace {

TEST(ApiListing, CommittedDocsEqualTheGeneratedListing) {
  ASSERT_NE(test::exports(), nullptr);
  const Exports& ex = *test::exports();
  const std::string generated = api_listing(ex);
  // Every export of both catalogues is listed with its decorated name.
  for (const Library* lib : {&ex.vm, &ex.qrix})
    for (int k = 0; k < lib->catalogue->count; ++k) {
      const KxExport& e = lib->catalogue->entries[k];
      EXPECT_NE(generated.find(std::string("| `") + e.name + "` | `" + e.decorated + "` |"), std::string::npos)
          << e.decorated;
    }
  EXPECT_NE(generated.find("| `invoke` | 2006 |"), std::string::npos);
  EXPECT_NE(generated.find("| `KX_Power` | `_KX_Power@8` | float, float | float |"), std::string::npos);
  const test::Run r = test::run_tool("kxasm", {"--api"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, generated);
  EXPECT_EQ(test::read_text(test::source_dir() + "/docs/api.md"), generated)
      << "docs/api.md is stale: regenerate it with build/bin/kxasm --api > docs/api.md";
}

}  // namespace
}  // namespace kx::host
