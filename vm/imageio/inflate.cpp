// DEFLATE decoder: block headers, stored blocks and Huffman blocks with a fast loop for the
// stretches where neither the input nor the output buffer is near its end.
#include "inflate.h"
#include <emmintrin.h>
#include <cstring>
#include <new>
#include "huffman.h"

namespace kx::imageio {
namespace {

// A step of the fast loop reads 4 bytes per refill, up to four refills, and writes a literal and
// a match of up to 258 bytes in 16-byte steps.
constexpr ptrdiff_t kInMargin = 16;
constexpr ptrdiff_t kOutMargin = 1 + 258 + 16;

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint32_t low_bits(uint32_t v, uint32_t n) { return v & ((1u << n) - 1); }

struct Inflater {
  Inflater(const uint8_t* src, size_t size, uint8_t* dst, size_t capacity)
      : in(src), in_end(src + size), out_begin(dst), out(dst), out_end(dst + capacity) {}
  // Bit reader. Bits above `nbits` in `bits` are either zero or the stream's next bits.
  const uint8_t* in;
  const uint8_t* const in_end;
  uint32_t bits = 0;
  uint32_t nbits = 0;
  uint32_t phantom = 0;  // zero bytes fed after the end of the input; consuming one is an error
  // Output.
  uint8_t* const out_begin;
  uint8_t* out;
  uint8_t* const out_end;
  uint64_t dropped = 0;  // bytes decoded after the buffer filled
  bool saw_reserved = false;

  uint32_t litlen[kLitlenTableSize];
  uint32_t dist[kDistTableSize];
  uint32_t precode[kPrecodeTableSize];
  uint8_t lengths[kLitlenSymbols + kDistSymbols];

  // At least 24 bits, the input's end permitting; past it, zero bytes that are counted.
  void refill_careful() {
    while (nbits < 24) {
      if (in < in_end)
        bits |= uint32_t(*in++) << nbits;
      else
        ++phantom;
      nbits += 8;
    }
  }
  // At least 24 bits, with 4 bytes readable at `in`.
  void refill_fast() {
    bits |= load32(in) << nbits;
    in += (31 - nbits) >> 3;
    nbits |= 24;
  }
  bool overran() const { return phantom * 8 > nbits; }
  uint32_t take(uint32_t n) {  // n <= 24, after a refill
    const uint32_t v = low_bits(bits, n);
    bits >>= n;
    nbits -= n;
    return v;
  }
  uint32_t take_careful(uint32_t n) {
    refill_careful();
    return take(n);
  }

  bool run();
  bool stored_block();
  bool dynamic_tables();
  bool huffman_block(const uint32_t* lt, const uint32_t* dt);
  int fast_loop(const uint32_t* lt, const uint32_t* dt);
  bool emit_match_careful(uint32_t len, uint32_t distance);
};

// Tables of the fixed code, built once.
struct FixedTables {
  uint32_t litlen[kLitlenTableSize];
  uint32_t dist[kDistTableSize];
  FixedTables() {
    uint8_t len[kLitlenSymbols];
    for (int s = 0; s < kLitlenSymbols; ++s) len[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    build_table(litlen, kLitlenBits, len, kLitlenSymbols, kLitlenMeaning, CodeShape::Complete);
    for (int s = 0; s < kDistSymbols; ++s) len[s] = 5;
    build_table(dist, kDistBits, len, kDistSymbols, kDistMeaning, CodeShape::Complete);
  }
};

const FixedTables& fixed_tables() {
  static const FixedTables t;
  return t;
}

bool Inflater::run() {
  for (;;) {
    const uint32_t header = take_careful(3);
    if (overran()) return false;
    bool ok = true;
    switch (header >> 1) {
      case 0: ok = stored_block(); break;
      case 1: ok = huffman_block(fixed_tables().litlen, fixed_tables().dist); break;
      case 2: ok = dynamic_tables() && huffman_block(litlen, dist); break;
      default: saw_reserved = true; break;  // reserved: nothing to decode
    }
    if (!ok) return false;
    if (header & 1) return true;
  }
}

bool Inflater::stored_block() {
  // To the next byte boundary; whole bytes still in the bit buffer go back to the input.
  take(nbits & 7);
  const uint32_t buffered = nbits >> 3;
  if (buffered < phantom) return false;
  in -= buffered - phantom;
  bits = nbits = phantom = 0;
  if (in_end - in < 4) return false;
  const uint32_t len = uint32_t(in[0]) | uint32_t(in[1]) << 8;
  const uint32_t nlen = uint32_t(in[2]) | uint32_t(in[3]) << 8;
  in += 4;
  if ((len ^ 0xFFFF) != nlen) return false;
  if (uint32_t(in_end - in) < len) return false;
  const size_t room = size_t(out_end - out);
  const size_t kept = len < room ? len : room;
  std::memcpy(out, in, kept);
  out += kept;
  dropped += len - kept;
  in += len;
  return true;
}

bool Inflater::dynamic_tables() {
  static constexpr uint8_t kOrder[kPrecodeSymbols] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                      11, 4, 12, 3, 13, 2, 14, 1, 15};
  const uint32_t nlit = take_careful(5) + 257;
  const uint32_t ndist = take_careful(5) + 1;
  const uint32_t nlen = take_careful(4) + 4;
  if (nlit > 286 || ndist > 30) return false;
  uint8_t pre[kPrecodeSymbols] = {};
  for (uint32_t i = 0; i < nlen; ++i) pre[kOrder[i]] = uint8_t(take_careful(3));
  if (overran()) return false;
  if (!build_table(precode, kPrecodeBits, pre, kPrecodeSymbols, kPrecodeMeaning, CodeShape::Complete))
    return false;
  const uint32_t total = nlit + ndist;
  for (uint32_t i = 0; i < total;) {
    refill_careful();
    const uint32_t e = precode[low_bits(bits, kPrecodeBits)];
    take(e & 0xFF);
    const uint32_t sym = e >> 16;
    if (sym < 16) {
      lengths[i++] = uint8_t(sym);
      continue;
    }
    uint32_t repeat;
    uint8_t value = 0;
    if (sym == 16) {
      if (i == 0) return false;
      value = lengths[i - 1];
      repeat = 3 + take(2);
    } else if (sym == 17) {
      repeat = 3 + take(3);
    } else {
      repeat = 11 + take(7);
    }
    if (repeat > total - i) return false;
    std::memset(lengths + i, value, repeat);
    i += repeat;
  }
  if (overran()) return false;
  if (lengths[256] == 0) return false;  // a block must be able to end
  return build_table(litlen, kLitlenBits, lengths, int(nlit), kLitlenMeaning, CodeShape::SingleOrEmptyAllowed) &&
         build_table(dist, kDistBits, lengths + nlit, int(ndist), kDistMeaning, CodeShape::SingleOrEmptyAllowed);
}

// A match near the end of the buffer: bytes past the end are counted, not written.
bool Inflater::emit_match_careful(uint32_t len, uint32_t distance) {
  if (distance > uint64_t(out - out_begin) + dropped) return false;
  const size_t room = size_t(out_end - out);
  const size_t kept = len < room ? len : room;
  // Once the buffer is full nothing more is written, so a source is always inside it.
  const uint8_t* src = out - distance;
  for (size_t k = 0; k < kept; ++k) out[k] = src[k];
  out += kept;
  dropped += len - kept;
  return true;
}

inline void copy16(uint8_t* d, const uint8_t* s) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
}

// Copies a match of len bytes from distance back; may write up to 15 bytes past its end.
inline void copy_match(uint8_t* out, uint32_t distance, uint32_t len) {
  const uint8_t* src = out - distance;
  uint8_t* const end = out + len;
  if (distance >= 16) {
    do {
      copy16(out, src);
      out += 16, src += 16;
    } while (out < end);
  } else if (distance == 1) {
    const __m128i v = _mm_set1_epi8(char(*src));
    do {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
      out += 16;
    } while (out < end);
  } else if (distance >= 8) {
    do {
      uint64_t v;
      std::memcpy(&v, src, 8);
      std::memcpy(out, &v, 8);
      out += 8, src += 8;
    } while (out < end);
  } else {
    // A short period (a repeated pixel, say): the first bytes one by one, then 8-byte copies
    // from a whole number of periods back, at least 8 bytes.
    static constexpr uint8_t kSpan[8] = {0, 8, 8, 9, 8, 10, 12, 14};
    const uint32_t span = kSpan[distance];
    uint8_t* const first_end = out + (len < span ? len : span);
    do *out++ = *src++;
    while (out < first_end);
    while (out < end) {
      uint64_t v;
      std::memcpy(&v, out - span, 8);
      std::memcpy(out, &v, 8);
      out += 8;
    }
  }
}

// The stretch where the input has kInMargin bytes left and the output kOutMargin bytes of room:
// no bounds checks per symbol, and the state in locals (byte stores would make the compiler
// reload members). Returns 1 at the end of the block, 0 to go on carefully, -1 on an error.
int Inflater::fast_loop(const uint32_t* lt, const uint32_t* dt) {
  if (in_end - in < kInMargin || out_end - out < kOutMargin) return 0;
  const uint8_t* ip = in;
  uint8_t* op = out;
  uint32_t b = bits, n = nbits;
  const uint8_t* const ilimit = in_end - kInMargin;
  uint8_t* const olimit = out_end - kOutMargin;
  int result = 0;
  auto refill = [&] {
    b |= load32(ip) << n;
    ip += (31 - n) >> 3;
    n |= 24;
  };
  auto consume = [&](uint32_t k) {
    b >>= k;
    n -= k;
  };
  while (ip <= ilimit && op <= olimit) {
    refill();
    uint32_t e = lt[low_bits(b, kLitlenBits)];
    if (int32_t(e) < 0) {
      // A literal of the main table takes at most 11 of the 24 bits, so the next entry can be
      // looked up at once, before the store.
      consume(e & 0xFF);
      const uint32_t next = lt[low_bits(b, kLitlenBits)];
      *op++ = uint8_t(e >> 16);
      e = next;
      if (int32_t(e) < 0) {
        consume(e & 0xFF);
        *op++ = uint8_t(e >> 16);
        continue;
      }
      refill();  // the entry stays valid: a refill only adds bits above the buffered ones
    }
    if (e & kSubtable) {
      consume(kLitlenBits);
      e = lt[(e >> 16) + low_bits(b, (e >> 8) & 15)];
    }
    const uint32_t saved = b;
    consume(e & 0xFF);
    if (int32_t(e) < 0) {
      *op++ = uint8_t(e >> 16);
      continue;
    }
    if (e & kSpecial) {
      result = (e & kEndOfBlock) ? 1 : -1;
      break;
    }
    const uint32_t len = (e >> 16) + (low_bits(saved, e & 0xFF) >> ((e >> 8) & 15));
    refill();
    e = dt[low_bits(b, kDistBits)];
    if (e & kSubtable) {
      consume(kDistBits);
      e = dt[(e >> 16) + low_bits(b, (e >> 8) & 15)];
      if (n < (e & 0xFF)) refill();
    }
    if (e & kSpecial) {
      result = -1;
      break;
    }
    const uint32_t dsaved = b;
    consume(e & 0xFF);
    const uint32_t distance = (e >> 16) + (low_bits(dsaved, e & 0xFF) >> ((e >> 8) & 15));
    if (distance > uint32_t(op - out_begin)) {
      result = -1;
      break;
    }
    copy_match(op, distance, len);
    op += len;
  }
  in = ip;
  out = op;
  bits = b;
  nbits = n;
  return result;
}

bool Inflater::huffman_block(const uint32_t* lt, const uint32_t* dt) {
  if (const int r = fast_loop(lt, dt)) return r > 0;
  for (;;) {
    refill_careful();
    uint32_t e = lt[low_bits(bits, kLitlenBits)];
    if (e & kSubtable) {
      take(kLitlenBits);
      e = lt[(e >> 16) + low_bits(bits, (e >> 8) & 15)];
    }
    const uint32_t saved = bits;
    take(e & 0xFF);
    if (overran()) return false;
    if (int32_t(e) < 0) {
      if (out < out_end)
        *out++ = uint8_t(e >> 16);
      else
        ++dropped;
      continue;
    }
    if (e & kSpecial) return (e & kEndOfBlock) != 0;
    const uint32_t len = (e >> 16) + (low_bits(saved, e & 0xFF) >> ((e >> 8) & 15));
    refill_careful();
    e = dt[low_bits(bits, kDistBits)];
    if (e & kSubtable) {
      take(kDistBits);
      e = dt[(e >> 16) + low_bits(bits, (e >> 8) & 15)];
      refill_careful();
    }
    if (e & kSpecial) return false;
    const uint32_t dsaved = bits;
    take(e & 0xFF);
    const uint32_t distance = (e >> 16) + (low_bits(dsaved, e & 0xFF) >> ((e >> 8) & 15));
    if (overran() || !emit_match_careful(len, distance)) return false;
  }
}

InflateOutcome inflate_with(const uint8_t* in, size_t size, uint8_t* out, size_t capacity) {
  InflateOutcome r;
  Inflater* s = new (std::nothrow) Inflater(in, size, out, capacity);
  if (!s) return r;
  r.ok = s->run();
  r.written = size_t(s->out - out);
  r.produced = r.written + s->dropped;
  r.saw_reserved = s->saw_reserved;
  // The fast copies may have written up to 15 bytes past the last match.
  const size_t tail = capacity - r.written < 16 ? capacity - r.written : 16;
  std::memset(out + r.written, 0, tail);
  delete s;
  return r;
}

}  // namespace

InflateOutcome inflate_raw(const uint8_t* in, size_t size, uint8_t* out, size_t capacity) noexcept {
  return inflate_with(in, size, out, capacity);
}

InflateOutcome inflate_zlib(const uint8_t* in, size_t size, uint8_t* out, size_t capacity) noexcept {
  if (size < 2) return {};
  return inflate_with(in + 2, size - 2, out, capacity);
}

}  // namespace kx::imageio
