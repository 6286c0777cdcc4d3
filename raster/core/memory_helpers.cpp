// Raw memory exports: forward copy, element fills, byte compare and the run-length scan.
#include <emmintrin.h>
#include <cstring>
#include "kx_qrix.h"

namespace {

using byte = unsigned char;

// The word-at-a-time forward copy, literally: only needed when dst lies 1 to 3 bytes above src,
// where a word reads bytes that the previous word has not yet overwritten.
void copy_words_forward(const byte* src, byte* dst, uint32_t length) {
  uint32_t words = length / 4;
  for (uint32_t i = 0; i < words; ++i) {
    uint32_t w;
    std::memcpy(&w, src + 4 * i, 4);
    std::memcpy(dst + 4 * i, &w, 4);
  }
  for (uint32_t i = words * 4; i < length; ++i) dst[i] = src[i];
}

// 120 bytes (40 elements) of a 3-byte element, low byte first.
struct Pattern {
  alignas(16) byte b[120];
  explicit Pattern(uint32_t value) {
    byte first[12];
    for (int i = 0; i < 12; i += 3) first[i] = byte(value), first[i + 1] = byte(value >> 8), first[i + 2] = byte(value >> 16);
    for (int i = 0; i < 120; i += 12) std::memcpy(b + i, first, 12);
  }
};

// Copies n <= 64 bytes loading everything before storing, so it moves like memmove.
void copy_small(const byte* s, byte* d, uint32_t n) {
  auto load = [](const byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto put = [](byte* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
  if (n >= 32) {
    __m128i a = load(s), b = load(s + 16), c = load(s + n - 32), e = load(s + n - 16);
    put(d, a), put(d + 16, b), put(d + n - 32, c), put(d + n - 16, e);
  } else if (n >= 16) {
    __m128i a = load(s), e = load(s + n - 16);
    put(d, a), put(d + n - 16, e);
  } else {
    std::memmove(d, s, n);
  }
}

// Stores `bytes` bytes of a word that repeats a 1-, 2- or 4-byte element (bytes is a
// multiple of the element size).
void fill_word(byte* dst, uint32_t bytes, uint32_t word) {
  if (bytes >= 16 && bytes <= 64) {
    // Overlapping 16-byte stores; every offset used is a multiple of the element size.
    __m128i v = _mm_set1_epi32(int(word));
    auto put = [v](byte* p) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
    put(dst);
    if (bytes > 32) put(dst + 16), put(dst + bytes - 32);
    put(dst + bytes - 16);
    return;
  }
  // Whole words, then at most three bytes; the processor's string store is the fastest large
  // fill available with SSE2 only.
  uint32_t words = bytes / 4;
  byte* end = dst + 4 * words;
  if (bytes < 16) {
    for (uint32_t i = 0; i < words; ++i) std::memcpy(dst + 4 * i, &word, 4);
  } else {
    asm volatile("rep stosl" : "+D"(dst), "+c"(words) : "a"(word) : "memory");
  }
  std::memcpy(end, &word, bytes & 3);
}

// Stores `bytes` bytes of a 3-byte element pattern at dst (any alignment).
void fill_triples(byte* dst, uint32_t bytes, const Pattern& pat) {
  if (bytes <= sizeof pat.b) {
    std::memcpy(dst, pat.b, bytes);
    return;
  }
  // One unaligned head store, then aligned 48-byte blocks from the matching phase.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_load_si128(reinterpret_cast<const __m128i*>(pat.b)));
  uint32_t head = uint32_t(16 - (reinterpret_cast<uintptr_t>(dst) & 15));
  byte* p = dst + head;
  uint32_t left = bytes - head;
  const byte* phase = pat.b + head % 3;
  __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(phase));
  __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(phase + 16));
  __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(phase + 32));
  for (; left >= 96; left -= 96, p += 96) {
    __m128i* q = reinterpret_cast<__m128i*>(p);
    _mm_store_si128(q + 0, v0);
    _mm_store_si128(q + 1, v1);
    _mm_store_si128(q + 2, v2);
    _mm_store_si128(q + 3, v0);
    _mm_store_si128(q + 4, v1);
    _mm_store_si128(q + 5, v2);
  }
  std::memcpy(p, phase, left);  // left < 96; the phase run is at least 118 bytes
}

// The low `size` bytes of value, low byte first.
void element_bytes(int value, int size, byte* out) {
  uint32_t v = uint32_t(value);
  for (int i = 0; i < size; ++i) out[i] = byte(v >> (8 * i));
}

int32_t read_signed(const byte* p, int size) {
  switch (size) {
    case 1: return int8_t(*p);
    case 2: { int16_t v; std::memcpy(&v, p, 2); return v; }
    default: { int32_t v; std::memcpy(&v, p, 4); return v; }
  }
}

}  // namespace

// Forward copy: overlapping ranges behave as the word-then-byte loop moving up from the start.
KXAPI void KXCALL CopyMemory(const void* src, void* dst, int length) noexcept {
  if (length < 1 || src == dst) return;
  const byte* s = static_cast<const byte*>(src);
  byte* d = static_cast<byte*>(dst);
  uint32_t n = uint32_t(length);
  uintptr_t gap = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
  if (d < s || gap >= n) {
    // A forward copy reads nothing it has written here, so any move gives its result.
    if (n <= 64) copy_small(s, d, n);
    else std::memmove(d, s, n);
    return;
  }
  if (gap < 4) {
    copy_words_forward(s, d, n);
    return;
  }
  // dst is gap >= 4 bytes above src: every byte read at or beyond dst was already written, so
  // the copy repeats the first gap bytes; copying in gap-sized pieces gives exactly that.
  for (uint32_t done = 0; done < n; done += uint32_t(gap)) {
    uint32_t piece = n - done < gap ? n - done : uint32_t(gap);
    std::memcpy(d + done, s + done, piece);
  }
}

// Fills count elements: sizes 0 and 1 bytes, 2 halfwords, 3 three bytes low first, 4 words.
// Small fills stay inline; large byte fills go to memset, large word fills to the string store.
KXAPI void KXCALL FillMemory(void* dst, int count, int value, int size) noexcept {
  int esize = size & 7;
  if (count <= 0 || esize > 4) return;
  byte* d = static_cast<byte*>(dst);
  uint32_t v = uint32_t(value), n = uint32_t(count);
  switch (esize) {
    case 0:
    case 1:
      if (n > 64) std::memset(d, int(v & 0xFF), n);
      else fill_word(d, n, (v & 0xFF) * 0x01010101u);
      break;
    case 2: fill_word(d, 2 * n, (v & 0xFFFF) * 0x00010001u); break;
    case 3: fill_triples(d, 3 * n, Pattern(v)); break;
    case 4: fill_word(d, 4 * n, v); break;
  }
}

// Element k at dst + k * stride * size; size 0 counts as 1, stride 0 stores nothing.
KXAPI void KXCALL FillMemoryEx(void* dst, int stride, int count, int value, int size) noexcept {
  int esize = size & 7;
  if (esize == 0) esize = 1;
  if (stride == 0 || count <= 0 || esize > 4) return;
  byte element[4];
  element_bytes(value, esize, element);
  uint32_t step = uint32_t(stride) * uint32_t(esize);
  uintptr_t p = reinterpret_cast<uintptr_t>(dst);
  for (int k = 0; k < count; ++k, p += step) std::memcpy(reinterpret_cast<byte*>(p), element, esize);
}

// 1 when equal over length bytes (or length < 1).
KXAPI int KXCALL CompareBytes(const void* a, const void* b, int length) noexcept {
  if (length < 1) return 1;
  return std::memcmp(a, b, uint32_t(length)) == 0 ? 1 : 0;
}

// Leading elements equal to value; 1- and 2-byte elements compare as signed numbers.
KXAPI int KXCALL QRIX_FindRunLength(const void* ptr, int direction, int max, int size, int value) noexcept {
  if ((size != 1 && size != 2 && size != 4) || max < 1) return 0;
  const byte* p = static_cast<const byte*>(ptr);
  intptr_t step = direction >= 0 ? size : -size;
  int n = 0;
  while (n < max && read_signed(p, size) == value) {
    ++n;
    p += step;
  }
  return n;
}
