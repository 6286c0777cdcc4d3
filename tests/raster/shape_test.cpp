// Shape buffer: sorted row lists, edge crossings, even-odd fill and row clearing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kx_qrix.h"

namespace {

// A row table and node pool bound for one test; word 0 starts at 12 as callers do.
struct ShapeFixture : ::testing::Test {
  std::vector<int32_t> rows = std::vector<int32_t>(1 + 64, 0);
  std::vector<uint8_t> pool = std::vector<uint8_t>(12 * 512, 0xCD);
  void SetUp() override {
    rows[0] = 12;
    Shape_Set_Buffers(rows.data(), pool.data());
  }
  void TearDown() override { Shape_Set_Buffers(nullptr, nullptr); }

  ShapeNode node(int32_t off) const {
    ShapeNode n;
    std::memcpy(&n, pool.data() + off, sizeof n);
    return n;
  }
  // Crossings of row y in list order.
  std::vector<float> row(int y) const {
    std::vector<float> xs;
    for (int32_t off = rows[1 + y]; off != 0 && xs.size() < 100; off = node(off).next) xs.push_back(node(off).x);
    return xs;
  }
  std::vector<int32_t> row_offsets(int y) const {
    std::vector<int32_t> offs;
    for (int32_t off = rows[1 + y]; off != 0 && offs.size() < 100; off = node(off).next) offs.push_back(off);
    return offs;
  }
};

TEST_F(ShapeFixture, InsertionKeepsRowsSortedAndEqualXInArrivalOrder) {
  for (float x : {5.0f, 3.0f, 5.0f, 9.0f, 1.0f}) Shape_AddVert(x, 2);
  EXPECT_EQ(row(2), (std::vector<float>{1, 3, 5, 5, 9}));
  // Nodes are appended at 12, 24, 36, 48, 60; the earlier 5 (12) stays ahead of the later (36).
  EXPECT_EQ(row_offsets(2), (std::vector<int32_t>{60, 24, 12, 36, 48}));
  EXPECT_EQ(rows[0], 72);
  // A node pushed off the head records who displaced it.
  EXPECT_EQ(node(12).back, 24);
  EXPECT_EQ(node(24).back, 60);
  EXPECT_TRUE(row(1).empty());
  EXPECT_TRUE(row(3).empty());
}

TEST_F(ShapeFixture, EdgeCrossings) {
  struct Case {
    const char* what;
    float x1, y1, x2, y2;
    int clipTop, clipBottom;
    std::vector<std::pair<int, float>> want;  // (row, x) in order of insertion
  } cases[] = {
      {"horizontal adds nothing", 0, 4, 10, 4, 0, 64, {}},
      {"x starts at the top end", 2, 0.5f, 8, 3.5f, 0, 64, {{1, 2}, {2, 4}, {3, 6}}},
      {"ends given bottom first", 8, 3.5f, 2, 0.5f, 0, 64, {{1, 2}, {2, 4}, {3, 6}}},
      {"under a pixel high keeps x", 0, 0.5f, 5, 1.2f, 0, 64, {{1, 0}}},
      {"clipped at the top", 0, 0, 10, 10, 5, 8, {{5, 5}, {6, 6}, {7, 7}}},
      {"clipped at the bottom", 0, 0, 10, 10, 0, 2, {{0, 0}, {1, 1}}},
      {"wholly below the clip", 0, 10, 4, 20, 0, 8, {}},
  };
  for (const Case& c : cases) {
    std::fill(rows.begin(), rows.end(), 0);
    rows[0] = 12;
    Shape_BufferEdge(c.x1, c.y1, c.x2, c.y2, c.clipTop, c.clipBottom);
    std::vector<std::pair<int, float>> got;
    for (int y = 0; y < 64; ++y)
      for (float x : row(y)) got.push_back({y, x});
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_EQ(rows[0], 12 + 12 * int(c.want.size())) << c.what;
  }
}

}  // namespace
