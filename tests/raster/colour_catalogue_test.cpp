// The decorated names and argument kinds of every KX_QRIX export (the colour, maths and memory
// exports among them), as callers bind them: held to the committed API listing.
#include <gtest/gtest.h>
#include <string>
#include "committed_api.h"
#include "qrix_catalogue.h"

namespace {

TEST(ColourMathsMemoryExports, DecoratedNamesAndKinds) { test::expect_catalogue_listed(kx_qrix_catalogue, "KX_QRIX"); }

}  // namespace
