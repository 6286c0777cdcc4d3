// DEFLATE decoding (raw and zlib-wrapped) into a caller's buffer of fixed size.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kx::imageio {

struct InflateOutcome {
  bool ok = false;
  size_t written = 0;        // bytes stored in the buffer (at most its capacity)
  uint64_t produced = 0;     // bytes the stream decoded to, dropped ones included
  bool saw_reserved = false; // a block of the reserved type 3 was met (it produces nothing)
};

// Decodes the raw DEFLATE stream in [in, in + size) into out[0, capacity). Output beyond the
// capacity is dropped, never written. Errors: code lengths that form no valid code, a symbol
// outside the alphabet, a distance reaching before the start of the output, a stored block
// whose length and inverted length disagree, and input that ends before the final block does.
// The first 16 bytes after `written` (within the capacity) are set to zero, the rest is untouched.
InflateOutcome inflate_raw(const uint8_t* in, size_t size, uint8_t* out, size_t capacity) noexcept;

// The same after a 2-byte zlib header, which is skipped unchecked; the Adler-32 after the last
// block is not needed and not checked.
InflateOutcome inflate_zlib(const uint8_t* in, size_t size, uint8_t* out, size_t capacity) noexcept;

}  // namespace kx::imageio
