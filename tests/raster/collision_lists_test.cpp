// Collision span lists: the builders' entries, headers and the room they use.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/state.h"
#include "kx_qrix.h"

namespace {

// Fill value for list storage, chosen so that a word the builders never touched can be told from
// one they wrote. The zero entry that ends a textured list is real output, so a zero fill could
// not separate the two.
constexpr int32_t kUnwritten = 0x5A5A5A5A;

struct Entry {
  int32_t y, l, r;
  bool operator==(const Entry&) const = default;
};
// Lets GoogleTest print failing entries readably. It has to sit in the same namespace as Entry to
// be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Entry& e) { return os << "{" << e.y << " " << e.l << ".." << e.r << "}"; }

// A filled list in a block prefilled with kUnwritten, so words past the list show overruns.
struct Filled {
  // Three header words (count, top, bottom), then three words per entry. The longest list built
  // here is the steep line over 1000 rows, which writes 1001 entries, so 1100 leaves room and an
  // untouched tail.
  std::vector<int32_t> words = std::vector<int32_t>(3 + 3 * 1100, kUnwritten);
  FilledSpanList* list() { return reinterpret_cast<FilledSpanList*>(words.data()); }
  std::vector<Entry> entries(int n) const {
    std::vector<Entry> out;
    for (int i = 0; i < n; ++i) out.push_back({words[3 + 3 * i], words[4 + 3 * i], words[5 + 3 * i]});
    return out;
  }
  // The first word behind n entries; with n = 0 it is the word right after the header.
  int32_t word_after(int n) const { return words[size_t(3 + 3 * n)]; }
};

// The zeroed buffer gives u and v of 0 to vertices whose texture coordinates the caller doesn't
// set.
VertexBuffer vertices(std::initializer_list<std::pair<int, int>> pts) {
  VertexBuffer vb{};
  int i = 0;
  for (auto [x, y] : pts) vb.x[i] = x, vb.y[i] = y, ++i;
  return vb;
}

class CollisionLists : public ::testing::Test {
 protected:
  void SetUp() override { QRIX_Init_Lib(); }
};

// count is kept apart from entries because the two may differ: the steep line from y 0 to 4 writes
// five entries but reports 4, and a horizontal line writes one and reports 2.
struct Case {
  const char* what;
  int count, top, bottom;
  std::vector<Entry> entries;
};

void expect_list(Filled& f, const Case& c) {
  SCOPED_TRACE(c.what);
  EXPECT_EQ(f.list()->count, c.count);
  EXPECT_EQ(f.list()->top, c.top);
  EXPECT_EQ(f.list()->bottom, c.bottom);
  // Sized by the expected entries rather than by the list's own count, so the entry a line writes
  // beyond its count is compared too. A wrong count then can't shift the overrun check below.
  EXPECT_EQ(f.entries(int(c.entries.size())), c.entries);
  EXPECT_EQ(f.word_after(int(c.entries.size())), kUnwritten) << "written past the last entry";
}

TEST_F(CollisionLists, LinesCoverABandTwoPixelsWide) {
  struct LineCase {
    int x1, y1, x2, y2;
    Case expect;
  };
  // Steep example, (0,0) to (2,4): x starts at 0.5 and grows by 2/4 per row, giving 0.5, 1.0, 1.5,
  // 2.0, 2.5, so the left ends are 0, 1, 1, 2, 2 and each right end is 2 more.
  const LineCase cases[] = {
      {2, 5, 9, 5, {"horizontal: one entry, count 2", 2, 5, 5, {{5, 2, 9}}}},
      {9, 5, 2, 5, {"horizontal, right to left: the left end starts", 2, 5, 5, {{5, 2, 9}}}},
      {4, 1, 4, 4, {"vertical: from the second end, count |dy|", 3, 1, 4, {{4, 4, 6}, {3, 4, 6}, {2, 4, 6}, {1, 4, 6}}}},
      {0, 0, 2, 4, {"steep: step dx/|dy| from the pixel centre", 4, 0, 4,
                    {{0, 0, 2}, {1, 1, 3}, {2, 1, 3}, {3, 2, 4}, {4, 2, 4}}}},
      {2, 4, 0, 0, {"steep, given from the bottom", 4, 0, 4,
                    {{0, 0, 2}, {1, 1, 3}, {2, 1, 3}, {3, 2, 4}, {4, 2, 4}}}},
      {0, 4, 2, 0, {"steep upwards", 4, 0, 4, {{4, 0, 2}, {3, 1, 3}, {2, 1, 3}, {1, 2, 4}, {0, 2, 4}}}},
      {0, 0, 6, 2, {"shallow: a run per row, the last one + 3", 3, 0, 2, {{0, 0, 3}, {1, 2, 6}, {2, 5, 9}}}},
      {0, 2, 6, 0, {"shallow upwards", 3, 0, 2, {{2, 0, 3}, {1, 2, 6}, {0, 5, 9}}}},
  };
  for (const auto& c : cases) {
    Filled f;
    CreateSpanCollision_Line(f.list(), c.x1, c.y1, c.x2, c.y2);
    expect_list(f, c.expect);
  }
}

TEST_F(CollisionLists, RectanglesEllipsesAndPolygons) {
  {
    Filled a, b;
    FilledSpan* end = CreateSpanCollision_Rect(a.list(), 3, 1, 7, 4);
    CreateSpanCollision_Rect(b.list(), 7, 4, 3, 1);
    expect_list(a, {"rectangle", 3, 1, 4, {{1, 3, 7}, {2, 3, 7}, {3, 3, 7}}});
    // Compares the whole blocks, unwritten tail included, so a stray write by only one of the
    // calls fails as well.
    EXPECT_EQ(a.words, b.words) << "corners in reverse order give the same list";
    // The returned pointer is one past the last entry: 3 header words + 3 rows * 3 words = 12.
    EXPECT_EQ(reinterpret_cast<int32_t*>(end), a.words.data() + 12);
  }
  {
    Filled f;
    // The rows come in pairs for i = 1 to ry - 1, so ry 1 yields none. The header is still filled,
    // with top = 20 - 1 + 1 and bottom = 20 + 1.
    CreateSpanCollision_Ellipse(f.list(), 10, 20, 5, 1);
    expect_list(f, {"ellipse ry 1: header only", 0, 20, 21, {}});
  }
  {
    // Q[k] for k = 16384 i / 3: w = Q[k] * rx >> 14, rows below then above the centre.
    Filled f;
    CreateSpanCollision_Ellipse(f.list(), 10, 20, 8, 3);
    const int32_t* q = qrix::g_raster.quarterCircle;
    const int w1 = (q[5461] * 8) >> 14, w2 = (q[10922] * 8) >> 14;
    // Pins the half widths to literals; otherwise a wrong table would spoil the expected and the
    // built list alike. The list then holds 2 * (3 - 1) = 4 entries, in pairs moving outward from
    // the centre and not sorted by y.
    ASSERT_EQ(w1, 7);
    ASSERT_EQ(w2, 5);
    expect_list(f, {"ellipse ry 3", 4, 18, 23,
                    {{21, 10 - w1, 10 + w1}, {20, 10 - w1, 10 + w1}, {22, 10 - w2, 10 + w2}, {19, 10 - w2, 10 + w2}}});
  }
  {
    Filled f;
    VertexBuffer vb = vertices({{0, 0}, {10, 0}, {0, 10}});
    CreateSpanCollision_Polygon(&vb, 3, f.list());
    std::vector<Entry> rows;
    // The bottom row is exclusive: y runs from 0 to 9 while the header says bottom 10.
    for (int y = 0; y < 10; ++y) rows.push_back({y, 0, 10 - y});
    expect_list(f, {"triangle: every walked scanline", 10, 0, 10, rows});
  }
  {
    // Clockwise with collinear first three: the chains cross, the entries still come.
    Filled f;
    VertexBuffer vb = vertices({{5, 0}, {10, 5}, {15, 10}, {0, 10}});
    CreateSpanCollision_Polygon(&vb, 4, f.list());
    EXPECT_EQ(f.list()->count, 10);
    EXPECT_EQ(f.entries(1)[0], (Entry{0, 5, 5})) << "zero-width entries are written";
    EXPECT_EQ(f.word_after(10), kUnwritten);
  }
  {
    Filled f;
    VertexBuffer vb = vertices({{0, 7}, {10, 7}, {4, 7}});
    CreateSpanCollision_Polygon(&vb, 3, f.list());
    expect_list(f, {"all on one row: the header only (room for nothing more)", 0, 7, 7, {}});
  }
}

// Far beyond the 16.16 range the lists are the near-origin lists moved.
TEST_F(CollisionLists, LargeCoordinatesDoNotOverflow) {
  // 16.16 holds whole parts only up to 32767, so a coordinate of 2^20 shifted left by 16 would
  // need about 36 bits.
  const int D = 1 << 20;
  for (int s : {D, -D}) {
    SCOPED_TRACE(s);
    Filled near, far;
    VertexBuffer a = vertices({{0, 0}, {37, 5}, {30, 40}, {-3, 29}});
    VertexBuffer b = a;
    for (int i = 0; i < 4; ++i) b.x[i] += s, b.y[i] += s;
    CreateSpanCollision_Polygon(&a, 4, near.list());
    CreateSpanCollision_Polygon(&b, 4, far.list());
    auto ne = near.entries(near.list()->count), fe = far.entries(far.list()->count);
    ASSERT_EQ(ne.size(), fe.size());
    for (size_t i = 0; i < ne.size(); ++i) {
      // Truncation toward zero differs from the moved floor only for ends that are not whole.
      EXPECT_EQ(fe[i].y, ne[i].y + s);
      EXPECT_NEAR(fe[i].l, ne[i].l + s, 1);
      EXPECT_NEAR(fe[i].r, ne[i].r + s, 1);
    }
    // Lines and ellipses truncate toward zero, so only a move to the right keeps them exact.
    if (s < 0) continue;
    // One steep and one shallow line, as the two are stepped differently. Only count entries are
    // compared, so the steep line's extra last entry is left out.
    for (auto [x1, y1, x2, y2] : {std::array<int, 4>{0, 0, 3, 1000}, {0, 0, 1000, 3}}) {
      Filled ln, lf;
      CreateSpanCollision_Line(ln.list(), x1, y1, x2, y2);
      CreateSpanCollision_Line(lf.list(), x1 + s, y1 + s, x2 + s, y2 + s);
      ASSERT_EQ(ln.list()->count, lf.list()->count);
      auto a1 = ln.entries(ln.list()->count), a2 = lf.entries(lf.list()->count);
      for (size_t i = 0; i < a1.size(); ++i)
        EXPECT_EQ(a2[i], (Entry{a1[i].y + s, a1[i].l + s, a1[i].r + s})) << i;
    }
    Filled en, ef;
    CreateSpanCollision_Ellipse(en.list(), 0, 0, D, 40);
    CreateSpanCollision_Ellipse(ef.list(), s, s, D, 40);
    // 2 * (40 - 1) rows, by the same pairing as for the small ellipse.
    ASSERT_EQ(en.list()->count, 78);
    // The table is scaled to 2^14, so an entry near full width times 2^20 is about 2^34; the
    // 64-bit cast keeps this expected value from overflowing.
    const int64_t w = (int64_t(qrix::g_raster.quarterCircle[16384 / 40]) * D) >> 14;
    EXPECT_EQ(en.entries(1)[0].r, w) << "rx of 2^20 is not cut by 32-bit products";
    auto e1 = en.entries(78), e2 = ef.entries(78);
    for (size_t i = 0; i < e1.size(); ++i) EXPECT_EQ(e2[i], (Entry{e1[i].y + s, e1[i].l + s, e1[i].r + s}));
  }
}

// Shape rows become entries clipped to xMin .. xMax, and the rows read are emptied.
TEST_F(CollisionLists, ShapeBufferRowsAreTakenAndEmptied) {
  std::vector<int32_t> rows(32, 0);
  std::vector<uint8_t> pool(12 * 64, 0);
  rows[0] = 12;
  Shape_Set_Buffers(rows.data(), pool.data());
  for (int y = 2; y < 6; ++y) {
    // Two crossings make one span. Within 4 .. 20, the pair 1.5 and 8.9 becomes 4 .. 8 (left end
    // clipped, right end truncated), and 12 and 30 become 12 .. 20.
    Shape_AddVert(1.5f, y), Shape_AddVert(8.9f, y);
    Shape_AddVert(12.0f, y), Shape_AddVert(30.0f, y);
  }
  Shape_AddVert(40.0f, 6);  // a crossing without a partner
  Filled f;
  // Rows 3 to 5 give two entries each, hence 6. Row 6 holds a single crossing and adds none, yet
  // it is emptied with the others. The return value equals the list's count.
  EXPECT_EQ(CreateSpanCollision_ShapeSpanBuffer(f.list(), 4, 3, 20, 7, rows.data(), 0), 6);
  expect_list(f, {"shape rows 3 to 6", 6, 3, 7, {{3, 4, 8}, {3, 12, 20}, {4, 4, 8}, {4, 12, 20}, {5, 4, 8}, {5, 12, 20}}});
  EXPECT_NE(rows[1 + 2], 0) << "row 2 was not asked for";
  for (int y = 3; y < 7; ++y) EXPECT_EQ(rows[1 + y], 0) << y;
  Filled again;
  // The same request again finds nothing, because the first call consumed the rows.
  EXPECT_EQ(CreateSpanCollision_ShapeSpanBuffer(again.list(), 4, 3, 20, 7, rows.data(), 0), 0);
  Filled empty;
  EXPECT_EQ(CreateSpanCollision_ShapeSpanBuffer(empty.list(), 0, 9, 20, 9, rows.data(), 0), 0);
  expect_list(empty, {"yTop = yBottom: header only", 0, 9, 9, {}});
  // The shape buffers stay bound between calls and these vectors are local, so they are unbound
  // before the storage goes away.
  Shape_Set_Buffers(nullptr, nullptr);
}

// A textured list: header from the source binding, texel-centred unclamped accumulators, zero entry.
TEST_F(CollisionLists, TexturedListRemembersItsTexels) {
  std::vector<uint16_t> tex(16 * 16, 0);
  // The list builder takes its texels from this binding, not from an argument, so it must be set
  // before the build. The pitch is in bytes: 16 texels * 2.
  QRIX_SetSrcBuffer(tex.data(), 32, FMT_565);
  VertexBuffer vb = vertices({{10, 20}, {14, 20}, {14, 24}, {10, 24}});
  const int us[] = {0, 8, 8, 0}, vs[] = {-2, -2, 6, 6};
  for (int i = 0; i < 4; ++i) vb.u[i] = us[i], vb.v[i] = vs[i];
  // Six header words and room for eight entries of seven words; four rows and the zero entry use
  // five of them.
  std::vector<int32_t> w(6 + 7 * 8, kUnwritten);
  auto* list = reinterpret_cast<TexturedSpanList*>(w.data());
  QRIX_SpanBufferCollisionPolygon(&vb, 4, list, 0xFF00FF);
  EXPECT_EQ(list->top, 20);
  EXPECT_EQ(list->bottom, 24);
  EXPECT_EQ(list->texPixels, tex.data());
  EXPECT_EQ(list->texFormat, FMT_565);
  EXPECT_EQ(list->texPitch, 32);
  // The RGB mask is stored in the texture's own format: 0xFF red and blue keep their top 5 bits,
  // giving 0xF800 | 0x001F.
  EXPECT_EQ(list->maskColour, 0xF81F);
  const int32_t* e = w.data() + 6;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Eight texels over four rows is 2 per row, and the half texel centres the sample: v runs
    // -1.5, 0.5, 2.5, 4.5 in 16.16.
    const int32_t v = -2 * 65536 + 0x8000 + i * 2 * 65536;  // negative v kept: no clamping
    // Word order is y, then x, u, v of the left end, then x, u, v of the right end.
    const int32_t row[7] = {20 + i, 10, 0x8000, v, 14, 8 * 65536 + 0x8000, v};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(e[7 * i + k], row[k]) << k;
  }
  for (int k = 0; k < 7; ++k) EXPECT_EQ(e[28 + k], 0) << "zero entry";
  EXPECT_EQ(e[35], kUnwritten);

  struct Bad {
    const char* what;
    int n;
    bool source;
  };
  vb = vertices({{0, 0}, {9, 0}, {9, 9}});
  // The flat polygon must stay last, since its vertices replace the shared ones and are not
  // restored.
  for (const Bad& b : {Bad{"n 1", 1, true}, Bad{"n 9", 9, true}, Bad{"no source", 3, false},
                       Bad{"all on one row", 3, true}}) {
    SCOPED_TRACE(b.what);
    if (std::string(b.what) == "all on one row") vb = vertices({{0, 4}, {9, 4}, {3, 4}});
    QRIX_SetSrcBuffer(b.source ? tex.data() : nullptr, 32, FMT_565);
    // Refilled for each case, so that zeros found after the header come from this call and not
    // from an earlier one.
    std::fill(w.begin(), w.end(), kUnwritten);
    QRIX_SpanBufferCollisionPolygon(&vb, b.n, list, 0);
    // Readers take the number of rows from bottom - top, so equal values mean an empty list
    // whatever row they name.
    EXPECT_EQ(list->bottom - list->top, 0) << "no entries for readers";
    for (int k = 0; k < 7; ++k) EXPECT_EQ(e[k], 0) << "zero entry right after the header";
    EXPECT_EQ(e[7], kUnwritten);
  }
  // Drops the binding to the local texture before its storage is freed.
  QRIX_SetSrcBuffer(nullptr, 0, 0);
}

}  // namespace
