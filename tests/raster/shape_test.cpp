// Shape buffer: sorted row lists, edge crossings, even-odd fill and row clearing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kx_qrix.h"
#include "poly_canvas.h"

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

// Rows of a canvas as strings: '#' drawn, '.' untouched.
std::vector<std::string> picture(const PolyCanvas& c) {
  std::vector<std::string> rows;
  for (int y = 0; y < c.height(); ++y) {
    std::string r;
    for (int x = 0; x < c.width(); ++x) r += c.at(x, y) == c.guard_value() ? '.' : '#';
    rows.push_back(r);
  }
  return rows;
}

void square(float x1, float y1, float x2, float y2, int top, int bottom) {
  Shape_BufferEdge(x1, y1, x2, y1, top, bottom);
  Shape_BufferEdge(x2, y1, x2, y2, top, bottom);
  Shape_BufferEdge(x2, y2, x1, y2, top, bottom);
  Shape_BufferEdge(x1, y2, x1, y1, top, bottom);
}

TEST_F(ShapeFixture, FillsEvenOddAndEmptiesTheRowsItReads) {
  PolyCanvas c(12, 10, FMT_XRGB32);
  square(1, 1, 11, 9, 0, 10);  // outer contour
  square(4, 3, 8, 6, 0, 10);   // inner contour: a hole
  QRIX_Draw_Shape_Span_Buffer(rows.data() + 1, 0, 0x00FF00, 2);
  const std::vector<std::string> want = {
      "............",  //
      ".##########.",  //
      ".##########.",  //
      ".###....###.",  //
      ".###....###.",  //
      ".###....###.",  //
      ".##########.",  //
      ".##########.",  //
      ".##########.",  //
      "............",
  };
  EXPECT_EQ(picture(c), want);
  EXPECT_EQ(c.at(1, 1), 0x0000FF00u);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(rows[1 + y], 0) << "row " << y;
  // Nothing is left to draw; the free offset is the caller's to reset.
  c.clear();
  int32_t freeOffset = rows[0];
  QRIX_Draw_Shape_Span_Buffer(rows.data() + 1, 0, 0x00FF00, 2);
  EXPECT_EQ(picture(c), std::vector<std::string>(10, "............"));
  EXPECT_EQ(rows[0], freeOffset);
}

TEST_F(ShapeFixture, PairsAreClippedToTheViewport) {
  PolyCanvas c(12, 6, FMT_XRGB32);
  QRIX_SetBufferViewPort(2, 1, 10, 5);
  for (float x : {1.0f, 5.0f, 9.0f}) Shape_AddVert(x, 1);      // odd crossing ignored
  for (float x : {-6.0f, 1.9f, 3.7f, 30.0f}) Shape_AddVert(x, 2);  // left pair gone, right cut
  for (float x : {0.5f, 2.5f}) Shape_AddVert(x, 3);            // crosses vpX1
  for (float x : {10.0f, 11.0f}) Shape_AddVert(x, 4);          // starts at vpX2
  for (float x : {3.0f, 7.0f}) Shape_AddVert(x, 5);            // row below the viewport
  QRIX_Draw_Shape_Span_Buffer(rows.data() + 1, 0, 0xFFFFFF, 2);
  const std::vector<std::string> want = {
      "............",  //
      "..###.......",  //
      "...#######..",  //
      "............",  //
      "............",  //
      "............",
  };
  EXPECT_EQ(picture(c), want);
  // Rows outside the viewport are neither drawn nor cleared.
  EXPECT_NE(rows[1 + 5], 0);
  EXPECT_EQ(rows[1 + 4], 0);
}

TEST_F(ShapeFixture, CrossingsLeftOfZeroTruncateTowardZero) {
  // -4.5 and -1.5 give pixels -4 .. -2; flooring them would draw -5 .. -3.
  PolyCanvas c(8, 4, FMT_XRGB32);
  QRIX_SetBufferViewPort(-8, 0, 8, 4);
  for (float x : {-4.5f, -1.5f}) Shape_AddVert(x, 1);
  QRIX_Draw_Shape_Span_Buffer(rows.data() + 1, 0, 0xFFFFFF, 2);
  std::string got;
  for (int x = -6; x < 1; ++x) got += c.at(x, 1) == c.guard_value() ? '.' : '#';
  EXPECT_EQ(got, "..###..");
}

TEST_F(ShapeFixture, DrawModeGoesToTheStripWriterUnchanged) {
  PolyCanvas c(8, 4, FMT_XRGB32);
  c.clear(0x80);
  for (float x : {1.0f, 4.0f}) Shape_AddVert(x, 2);
  QRIX_Draw_Shape_Span_Buffer(rows.data() + 1, 0, 0xFF0000, DM_HALF);
  EXPECT_EQ(c.at(1, 2), 0x00BF4040u);
  EXPECT_EQ(c.at(4, 2), 0x80808080u);
}

struct TexturedList {
  TexturedSpanList head;
  TexturedSpan spans[4];
};

TEST(SpanEdges, MarksBothEndsOfAllButTheLastSpan) {
  PolyCanvas c(8, 8, FMT_XRGB32);
  TexturedList list{{2, 5, nullptr, FMT_XRGB32, 0, 0},
                    {{2, 1, 0, 0, 4, 0, 0}, {3, 0, 0, 0, 6, 0, 0}, {4, 2, 0, 0, 3, 0, 0}, {0, 0, 0, 0, 0, 0, 0}}};
  QRIX_DrawSpansEdges(&list.head);
  std::vector<std::string> want = {
      "........", "........", ".#..#...", "#.....#.", "........", "........", "........", "........"};
  EXPECT_EQ(picture(c), want);
  EXPECT_EQ(c.at(1, 2), 0x00FF0000u);
  c.clear();
  list.head.bottom = 3;  // bottom - top = 1: nothing examined
  QRIX_DrawSpansEdges(&list.head);
  EXPECT_EQ(picture(c), std::vector<std::string>(8, "........"));
  EXPECT_EQ(QRIX_GetVertexBufferModulo(), 32);
}

}  // namespace
