// The string library on fuzzed strings and arguments: number parsing and formatting, slicing,
// search, replace, split, pad, insert, trim, case; results may alias their sources.
#include "fuzz_support.h"

using namespace kxfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  open_manager();
  Input in(data, size);
  int pool[6];
  const int n = in.range(1, 6);
  for (int i = 0; i < n; ++i) pool[i] = make_string(in.text(24));
  const int plain = VM_Alloc(in.range(0, 12));
  auto s = [&] { return pick(in, pool, n, plain); };
  auto num = [&] { return in.coordinate(-2, 30); };
  // Sizes stay below a few hundred: a huge repeat, width or pad only measures the allocator.
  // Results feed later steps, so lengths can multiply; past 4 KiB in all, the run ends there
  // (a pad or a replacement can still square that).
  auto total = [&] {
    int64_t t = 0;
    for (int i = 0; i < n; ++i) t += VM_StrLen(pool[i]);
    return t;
  };
  for (int step = 0; step < 24 && !in.empty() && total() <= 4096; ++step) {
    switch (in.byte() % 32) {
      case 0: VM_StrValL(s()); break;
      case 1: VM_StrValF(s()); break;
      case 2: VM_StrStringL(s(), in.i32()); break;
      case 3: VM_StrStringF(s(), in.f32()); break;
      case 4: { int d = s(), v = in.i32(); VM_StrDigitsL(d, v, in.range(-300, 300)); } break;
      case 5: VM_StrBinL(s(), in.i32()); break;
      case 6: VM_StrHexL(s(), in.i32()); break;
      case 7: VM_StrCHR(in.coordinate(0, 255), s()); break;
      case 8: VM_StrAsc(s(), num()); break;
      case 9: { int a = s(); VM_StrLower(a, s()); } break;
      case 10: { int a = s(); VM_StrUpper(a, s()); } break;
      case 11: { int a = s(); VM_StrAutoCaps(a, s()); } break;
      case 12: { int a = s(); VM_StrFlip(a, s()); } break;
      case 13: { int a = s(), d = s(); VM_StrCutLeft(a, d, num()); } break;
      case 14: { int a = s(), d = s(); VM_StrCutRight(a, d, num()); } break;
      case 15: { int a = s(), d = s(); VM_StrLeft(a, d, num()); } break;
      case 16: { int a = s(), d = s(); VM_StrRight(a, d, num()); } break;
      case 17: { int a = s(), d = s(); int p = num(); VM_StrMid(a, d, p, num()); } break;
      case 18: { int a = s(), t = s(); VM_StrTrimLeft(a, t, s()); } break;
      case 19: { int a = s(), t = s(); VM_StrTrimRight(a, t, s()); } break;
      case 20: { int a = s(), t = s(); VM_StrTrim(a, t, s()); } break;
      case 21: { int a = s(), t = s(); VM_StrFindNextDelimiter(a, t, num()); } break;
      case 22: { int a = s(), b = s(); int p = num(); VM_StrInsert(a, b, p, s()); } break;
      case 23: { int a = s(); int r = in.range(-2, 300); VM_StrMake(a, r, s()); } break;
      case 24: {
        int a = s(), p = s(); int c = in.range(-2, 400), g = in.coordinate(-2, 8);
        VM_StrPad(a, p, c, g, s());
      } break;
      case 25: { int a = s(), b = s(); int p = num(); VM_StrInstring(a, b, p, in.byte() & 1); } break;
      case 26: {
        int a = s(), f = s(), r = s(); int p = num(); int c = in.byte() & 1, o = in.byte() & 1;
        VM_StrReplace(a, f, r, p, c, o, s());
      } break;
      case 27: { int a = s(); VM_StrSplit(a, s()); } break;
      case 28: { int i = num(); VM_StrSplit_FragStr(i, s()); } break;
      case 29: VM_StrSplit_FragValL(num()); VM_StrSplit_FragValF(num()); break;
      case 30: { int a = s(), b = s(); VM_AddStrings(s(), a, b); } break;
      case 31: { int d = s(); VM_CopyStrToStr(d, s()); } break;
    }
  }
  // Every string still reads back within its bank.
  for (int i = 0; i < n; ++i) {
    const char* p = VM_StrFirstChrPtr(pool[i]);
    int len = VM_StrLen(pool[i]);
    if (p && len > 0) {
      volatile char c = p[len - 1];
      (void)c;
    }
  }
  release_banks();
  return 0;
}
