// The DEFLATE decoder on fuzzed streams, against zlib: whatever zlib decodes we decode the same,
// and we refuse what zlib refuses unless a reserved block (which we step over) was met.
#include <zlib.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "imageio/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the output buffer's size, so dropping past its end is covered.
  const size_t cap = size_t(data[0]) << 8 | data[1];
  data += 2, size -= 2;
  std::vector<uint8_t> ours(cap + 64, 0xA5), theirs(cap + 1);
  const auto r = kx::imageio::inflate_raw(data, size, ours.data(), cap);
  for (size_t i = cap; i < ours.size(); ++i)
    if (ours[i] != 0xA5) abort();  // nothing past the capacity
  if (r.written > cap || (r.ok && r.written != (r.produced < cap ? r.produced : cap))) abort();

  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return 0;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(size);
  // zlib writes into a buffer one byte larger, to tell a stream that fits from one that does not.
  int zr = Z_OK;
  std::vector<uint8_t> sink(65536);
  size_t total = 0;
  while (zr == Z_OK) {
    z.next_out = sink.data();
    z.avail_out = uInt(sink.size());
    zr = inflate(&z, Z_NO_FLUSH);
    const size_t got = sink.size() - z.avail_out;
    for (size_t i = 0; i < got; ++i, ++total)
      if (total < theirs.size()) theirs[total] = sink[i];
    if (zr == Z_BUF_ERROR || (zr == Z_OK && got == 0 && z.avail_in == 0)) break;
  }
  inflateEnd(&z);
  const bool zlib_ok = zr == Z_STREAM_END;
  if (zlib_ok) {
    if (!r.ok || r.produced != total) abort();
    if (std::memcmp(ours.data(), theirs.data(), r.written) != 0) abort();
  } else if (r.ok && !r.saw_reserved) {
    abort();
  }
  return 0;
}
