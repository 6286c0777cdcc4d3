// docs/api.md: the committed listing is what kxasm --api writes from the catalogues today.
#include <gtest/gtest.h>
#include <cstring>
#include "api_listing.h"
#include "header_docs.h"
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
  EXPECT_NE(generated.find("| `invoke D, export, arguments` | 2006 |"), std::string::npos);
  EXPECT_NE(generated.find("| `KX_Power` | `_KX_Power@8` | float a, float b | float | "), std::string::npos);
  EXPECT_NE(generated.find("| `box x1, y1, x2, y2, colour, mode` | 2108 |"), std::string::npos);
  EXPECT_NE(generated.find("| `keydown D, code` | 2008 |"), std::string::npos);
  const test::Run r = test::run_tool("kxasm", {"--api"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, generated);
  EXPECT_EQ(test::read_text(test::source_dir() + "/docs/api.md"), generated)
      << "docs/api.md is stale: regenerate it with build/bin/kxasm --api > docs/api.md";
}

// The headers' convention holds for every export: a comment directly above its prototype and a
// name for each parameter, as many as the catalogue counts. The failure lists what lacks them.
TEST(ApiListing, EveryExportHasParameterNamesAndAComment) {
  ASSERT_NE(test::exports(), nullptr);
  const Exports& ex = *test::exports();
  std::string missing;
  for (const Library* lib : {&ex.vm, &ex.qrix})
    for (int k = 0; k < lib->catalogue->count; ++k) {
      const KxExport& e = lib->catalogue->entries[k];
      const auto doc = export_docs().find(e.name);
      if (doc == export_docs().end()) {
        missing += std::string(e.name) + ": no prototype in kx_vm.h or kx_qrix.h\n";
        continue;
      }
      if (doc->second.comment.empty()) missing += std::string(e.name) + ": no comment directly above its prototype\n";
      if (doc->second.names.size() != std::strlen(e.args))
        missing += std::string(e.name) + ": " + std::to_string(doc->second.names.size()) + " parameters in the header, " +
                   std::to_string(std::strlen(e.args)) + " in the catalogue\n";
      for (size_t n = 0; n < doc->second.names.size(); ++n)
        if (doc->second.names[n].empty())
          missing += std::string(e.name) + ": parameter " + std::to_string(n + 1) + " (" + doc->second.params[n] + ") has no name\n";
    }
  EXPECT_EQ(missing, "") << "exports that do not follow the header convention:\n" << missing;
}

// What the reader takes from a prototype and the comment above it.
TEST(ApiListing, HeaderReaderTakesNamesAndTheCommentDirectlyAbove) {
  const auto docs = parse_header_docs(
      "/* Section note. */\n\nKXAPI int KXCALL A_NoComment(int a) KX_NOEXCEPT;\n"
      "/* Two lines\n   of comment. */\nKXAPI void KXCALL A_Two(const char* fileName, float* out,\n"
      "                             int) KX_NOEXCEPT;\n"
      "KXAPI void KXCALL A_After(void) KX_NOEXCEPT;\n");
  ASSERT_EQ(docs.size(), 3u);
  EXPECT_EQ(docs.at("A_NoComment").comment, "");
  EXPECT_EQ(docs.at("A_NoComment").names, std::vector<std::string>{"a"});
  EXPECT_EQ(docs.at("A_Two").comment, "Two lines of comment.");
  EXPECT_EQ(docs.at("A_Two").names, (std::vector<std::string>{"fileName", "out", ""}));
  EXPECT_EQ(docs.at("A_Two").params[0], "const char* fileName");
  EXPECT_EQ(docs.at("A_After").comment, "");
  EXPECT_TRUE(docs.at("A_After").names.empty());
}

}  // namespace
}  // namespace kx::host
