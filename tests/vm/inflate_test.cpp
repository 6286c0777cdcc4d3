// DEFLATE decoding against zlib's encoder: every block kind and strategy, output dropped past the
// buffer, and the streams that must be refused.
#include <gtest/gtest.h>
#include <zlib.h>
#include <random>
#include <string>
#include <vector>
#include "imageio/inflate.h"

namespace {

using kx::imageio::inflate_raw;
using kx::imageio::inflate_zlib;
using Bytes = std::vector<uint8_t>;

// Text-like runs, noise and long repeats, so every length, distance and code shape turns up.
Bytes mixed_data(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes d;
  const char* words[] = {"korvex ", "image ", "bank ", "the ", "of ", "pixel ", "\n", "inflate "};
  while (d.size() < n) {
    switch (rng() % 4) {
      case 0:
        for (int k = rng() % 40; k > 0; --k)
          for (const char* w = words[rng() % 8]; *w; ++w) d.push_back(uint8_t(*w));
        break;
      case 1:
        for (int k = rng() % 300; k > 0; --k) d.push_back(uint8_t(rng()));
        break;
      case 2: {  // a repeat from up to 32 KB back
        if (d.empty()) break;
        size_t dist = 1 + rng() % std::min<size_t>(d.size(), 32768);
        for (int k = 3 + rng() % 600; k > 0; --k) d.push_back(d[d.size() - dist]);
        break;
      }
      default:
        d.insert(d.end(), rng() % 1000, uint8_t(rng()));
    }
  }
  d.resize(n);
  return d;
}

// zlib's raw (window bits -15) or wrapped stream of the data.
Bytes deflate_with(const Bytes& data, int level, int strategy, bool raw) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, raw ? -15 : 15, 8, strategy), Z_OK);
  Bytes out(deflateBound(&z, uLong(data.size())) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = uInt(data.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(Inflate, DecodesWhatZlibEncodesForEveryLevelAndStrategy) {
  struct Case { int level, strategy; size_t size; } cases[] = {
      {0, Z_DEFAULT_STRATEGY, 200000},  // stored blocks
      {1, Z_DEFAULT_STRATEGY, 300000}, {6, Z_DEFAULT_STRATEGY, 300000}, {9, Z_DEFAULT_STRATEGY, 300000},
      {6, Z_FIXED, 100000},            // fixed-code blocks
      {6, Z_HUFFMAN_ONLY, 100000},     // literals only
      {6, Z_RLE, 100000},              // distance 1 only
      {6, Z_DEFAULT_STRATEGY, 0},      // an empty stream
      {6, Z_DEFAULT_STRATEGY, 1},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    const Bytes data = mixed_data(c.size, seed++);
    const Bytes z = deflate_with(data, c.level, c.strategy, true);
    Bytes out(data.size() + 64, 0xEE);
    const auto r = inflate_raw(z.data(), z.size(), out.data(), data.size());
    ASSERT_TRUE(r.ok) << "level " << c.level << " strategy " << c.strategy;
    EXPECT_EQ(r.written, data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin())) << "level " << c.level;
    EXPECT_EQ(out[data.size() + 1], 0xEE) << "nothing past the capacity";
  }
}

TEST(Inflate, ZlibWrapperIsSkippedAndOutputPastTheBufferDropped) {
  const Bytes data = mixed_data(50000, 77);
  const Bytes z = deflate_with(data, 6, Z_DEFAULT_STRATEGY, false);
  for (size_t cap : {size_t(0), size_t(1), size_t(300), size_t(4097), size_t(49999)}) {
    Bytes out(cap + 32, 0xEE);
    const auto r = inflate_zlib(z.data(), z.size(), out.data(), cap);
    ASSERT_TRUE(r.ok) << cap;
    EXPECT_EQ(r.written, cap);
    EXPECT_EQ(r.produced, data.size());
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + ptrdiff_t(cap), data.begin())) << cap;
    EXPECT_EQ(out[cap], 0xEE) << cap;
  }
  // A bigger buffer: the bytes after the output stay zero even after 16-byte match copies.
  Bytes out(data.size() + 100, 0);
  const auto r = inflate_zlib(z.data(), z.size(), out.data(), out.size());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.written, data.size());
  for (size_t i = data.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

// Streams written bit by bit, least significant bit first, as DEFLATE packs them.
struct BitWriter {
  Bytes bytes;
  int used = 0;
  BitWriter& put(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      if (used == 0) bytes.push_back(0);
      bytes.back() |= uint8_t(((v >> i) & 1) << used);
      used = (used + 1) & 7;
    }
    return *this;
  }
  // A Huffman codeword goes most significant bit first.
  BitWriter& code(uint32_t c, int n) {
    for (int i = n - 1; i >= 0; --i) put((c >> i) & 1, 1);
    return *this;
  }
  // Fixed-code literal 0..143 (8 bits from 0x30) and end of block (7 zero bits).
  BitWriter& literal(uint8_t v) { return code(0x30 + v, 8); }
  BitWriter& end_of_block() { return code(0, 7); }
};

TEST(Inflate, EdgeCasesOfTheFormat) {
  struct Case { const char* what; Bytes stream; bool ok; std::string out; };
  std::vector<Case> cases;
  {  // fixed block: "ab", then length 3 (code 257) at distance 2 (code 1) -> "ababa"
    BitWriter w;
    w.put(1, 1).put(1, 2).literal('a').literal('b').code(1, 7).code(1, 5).end_of_block();
    cases.push_back({"fixed block with a match", w.bytes, true, "ababa"});
  }
  {
    BitWriter w;
    w.put(1, 1).put(1, 2).literal('a').code(1, 7).code(1, 5).end_of_block();
    cases.push_back({"distance 2 after one byte", w.bytes, false, ""});
  }
  {  // reserved type 3, not final, produces nothing; then a final fixed block
    BitWriter w;
    w.put(0, 1).put(3, 2).put(1, 1).put(1, 2).literal('z').end_of_block();
    cases.push_back({"reserved block type", w.bytes, true, "z"});
  }
  cases.push_back({"stored block", {0x01, 0x03, 0x00, 0xFC, 0xFF, 'x', 'y', 'z'}, true, "xyz"});
  cases.push_back({"stored length check", {0x01, 0x03, 0x00, 0xFC, 0xFE, 'x', 'y', 'z'}, false, ""});
  cases.push_back({"stored block cut short", {0x01, 0x03, 0x00, 0xFC, 0xFF, 'x', 'y'}, false, ""});
  cases.push_back({"no final block", {0x00, 0x01, 0x00, 0xFE, 0xFF, 'q'}, false, ""});
  cases.push_back({"empty input", {}, false, ""});
  {
    BitWriter w;
    w.put(1, 1).put(1, 2).literal('a').literal('b');
    cases.push_back({"ends inside a block", w.bytes, false, ""});
  }
  {  // fixed literal/length code 286 is outside the alphabet
    BitWriter w;
    w.put(1, 1).put(1, 2).code(0xC6, 8);
    w.put(0, 16);
    cases.push_back({"length symbol 286", w.bytes, false, ""});
  }
  {  // fixed distance code 30
    BitWriter w;
    w.put(1, 1).put(1, 2).literal('a').code(1, 7).code(30, 5).put(0, 16);
    cases.push_back({"distance symbol 30", w.bytes, false, ""});
  }
  // Dynamic headers: HLIT 0 (257 codes), HDIST 0 (1 code), HCLEN 15 (all 19).
  auto dynamic = [](const uint8_t (&pre)[19], auto body) {
    BitWriter w;
    w.put(1, 1).put(2, 2).put(0, 5).put(0, 5).put(15, 4);
    static constexpr int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int i = 0; i < 19; ++i) w.put(pre[order[i]], 3);
    body(w);
    w.put(0, 32);
    return w.bytes;
  };
  {  // three precode symbols of length 1
    uint8_t pre[19] = {};
    pre[0] = pre[1] = pre[2] = 1;
    cases.push_back({"oversubscribed precode", dynamic(pre, [](BitWriter&) {}), false, ""});
  }
  {
    uint8_t pre[19] = {};
    pre[0] = 1;  // one code of length 1: incomplete, not allowed for the precode
    cases.push_back({"incomplete precode", dynamic(pre, [](BitWriter&) {}), false, ""});
  }
  {  // precode: symbol 16 first, with nothing to repeat. Codes: 0 -> "0", 16 -> "1".
    uint8_t pre[19] = {};
    pre[0] = pre[16] = 1;
    cases.push_back({"repeat with no previous length", dynamic(pre, [](BitWriter& w) { w.code(1, 1).put(0, 2); }),
                     false, ""});
  }
  {  // 258 lengths of zero via symbol 18 runs overflow the 258 codes
    uint8_t pre[19] = {};
    pre[18] = pre[1] = 1;  // 1 -> "0", 18 -> "1"
    cases.push_back({"repeat past the last length",
                     dynamic(pre, [](BitWriter& w) { w.code(1, 1).put(127, 7).code(1, 1).put(127, 7).code(1, 1).put(2, 7); }),
                     false, ""});
  }
  {  // litlen code where only symbol 1 has a length (1): end of block is missing
    uint8_t pre[19] = {};
    pre[0] = pre[1] = 1;  // 0 -> "0", 1 -> "1"
    cases.push_back({"no end-of-block code", dynamic(pre, [](BitWriter& w) {
                       w.code(0, 1).code(1, 1);
                       for (int i = 2; i < 258; ++i) w.code(0, 1);
                     }), false, ""});
  }
  {  // litlen: only 256 (length 1) and distance: none. A single code is allowed: "end" is "0".
    uint8_t pre[19] = {};
    pre[0] = pre[1] = 1;
    cases.push_back({"single end-of-block code", dynamic(pre, [](BitWriter& w) {
                       for (int i = 0; i < 256; ++i) w.code(0, 1);
                       w.code(1, 1).code(0, 1).code(0, 1);
                     }), true, ""});
  }
  for (const Case& c : cases) {
    Bytes out(64, 0);
    const auto r = inflate_raw(c.stream.data(), c.stream.size(), out.data(), out.size());
    EXPECT_EQ(r.ok, c.ok) << c.what;
    if (c.ok && r.ok) {
      EXPECT_EQ(std::string(out.begin(), out.begin() + ptrdiff_t(r.written)), c.out) << c.what;
    }
  }
}

}  // namespace
