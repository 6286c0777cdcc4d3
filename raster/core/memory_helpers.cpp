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

// Stores `bytes` bytes of a pattern whose period (1 to 4) divides 48; dst need not be aligned.
void fill_pattern(byte* dst, uint32_t bytes, const byte* element, int period) {
  alignas(16) byte pattern[112];
  for (int i = 0; i < 112; ++i) pattern[i] = element[i % period];
  if (bytes < 64) {
    for (uint32_t done = 0; done < bytes; done += 48) std::memcpy(dst + done, pattern, bytes - done < 48 ? bytes - done : 48);
    return;
  }
  // One unaligned head store, then aligned 96-byte blocks from the matching phase.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern)));
  uint32_t head = uint32_t(16 - (reinterpret_cast<uintptr_t>(dst) & 15));
  byte* p = dst + head;
  uint32_t left = bytes - head;
  const byte* phase = pattern + head % period;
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
  std::memcpy(p, phase, left);  // left < 96; the phase run is at least 109 bytes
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
    std::memmove(d, s, n);  // a forward copy reads nothing it has written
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
KXAPI void KXCALL FillMemory(void* dst, int count, int value, int size) noexcept {
  int esize = size & 7;
  if (count <= 0 || esize > 4) return;
  byte* d = static_cast<byte*>(dst);
  if (esize <= 1) {
    std::memset(d, value & 0xFF, uint32_t(count));
    return;
  }
  byte element[4];
  element_bytes(value, esize, element);
  fill_pattern(d, uint32_t(count) * uint32_t(esize), element, esize);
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
