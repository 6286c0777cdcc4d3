// String library: inserting, repeating and padding.
#include <cstring>
#include "library_state.h"
#include "string_access.h"

using namespace kx::strlib;

namespace {

// Where a result of n bytes is assembled: straight in dst, or apart when dst is also a source
// (growing dst could move the characters being read). Call done() once the bytes are written.
class Output {
 public:
  Output(int dst, bool apart, int n) : dst_(dst), apart_(apart), n_(n) {
    if (n <= 0) return;
    if (apart) {
      try {
        string_library.scratch.resize(size_t(n));
        out_ = string_library.scratch.data();
      } catch (...) {
      }
    } else if (reserve(dst, n)) {
      out_ = chars(dst);
    }
  }
  uint8_t* bytes() const { return out_; }
  int done() { return !out_ ? finish(dst_, 0) : apart_ ? assign(dst_, out_, n_) : finish(dst_, n_); }

 private:
  int dst_;
  bool apart_;
  int n_;
  uint8_t* out_ = nullptr;
};

bool fits(int64_t n) { return n >= 0 && n <= INT32_MAX - 64; }

}  // namespace

// dst becomes the first p characters of src, then ins, then the rest of src.
KXAPI int KXCALL VM_StrInsert(int src, int ins, int p, int dst) noexcept {
  int ln = length(src), li = length(ins);
  if (li == 0) return copy(dst, src);
  if (p < 0) p = 0;
  if (p > ln) p = ln;
  if (!fits(int64_t(ln) + li)) return finish(dst, 0);
  Output out(dst, dst == src || dst == ins, ln + li);
  if (uint8_t* o = out.bytes()) {
    View s = view(src), i = view(ins);
    std::memcpy(o + p, i.p, size_t(li));
    if (ln > 0) {  // string 0 has no characters to copy, not even an address
      std::memcpy(o, s.p, size_t(p));
      std::memcpy(o + p + li, s.p + p, size_t(ln - p));
    }
  }
  return out.done();
}

// dst becomes src repeated count times.
KXAPI int KXCALL VM_StrMake(int src, int count, int dst) noexcept {
  int ln = length(src);
  if (count <= 0 || ln == 0) return finish(dst, 0);
  int64_t total = int64_t(ln) * count;
  if (!fits(total)) return finish(dst, 0);
  Output out(dst, dst == src, int(total));
  if (uint8_t* o = out.bytes()) {
    std::memcpy(o, view(src).p, size_t(ln));
    for (int64_t done = ln; done < total; done *= 2)  // doubling copies of what is there
      std::memcpy(o + done, o, size_t(done < total - done ? done : total - done));
  }
  return out.done();
}

// dst receives src with pad written after every group of g characters, the first group
// counted from k.
KXAPI int KXCALL VM_StrPad(int src, int pad, int k, int g, int dst) noexcept {
  int ln = length(src), lp = length(pad);
  if (g <= 0) g = 1;
  if (g >= ln) return copy(dst, src);
  // A counter that starts at or beyond g completes its group at the first character.
  if (k > g - 1) k = g - 1;
  int64_t pads = 0;
  {
    int counter = k;
    for (int i = 0; i < ln; ++i)
      if (++counter >= g) { ++pads; counter = 0; }
  }
  int64_t total = ln + pads * lp;
  if (!fits(total)) return finish(dst, 0);
  Output out(dst, dst == src || dst == pad, int(total));
  if (uint8_t* o = out.bytes()) {
    View s = view(src), pv = view(pad);
    int counter = k;
    for (int i = 0; i < ln; ++i) {
      *o++ = s.p[i];
      if (++counter >= g) {
        if (lp) std::memcpy(o, pv.p, size_t(lp));
        o += lp;
        counter = 0;
      }
    }
  }
  return out.done();
}
