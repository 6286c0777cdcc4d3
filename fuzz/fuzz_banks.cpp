// Banks on fuzzed sequences: alloc, resize, free, references, swap, copy, fill, typed pokes and
// peeks at fuzzed offsets, and the core string operations on whatever the banks hold.
#include <cstdlib>
#include "fuzz_support.h"

using namespace kxfuzz;

// Sizes: mostly small, negative now and then, at most 64 KiB (a huge one only measures calloc).
static int bank_size(Input& in) { return in.byte() & 7 ? in.range(-2, 60) : in.range(-1, 1 << 16); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  open_manager();
  Input in(data, size);
  int made[8] = {};
  int count = 0;
  // Picks a bank argument. Once something has been made, bytes 0 to 219 choose a remembered
  // number, so 10 with three made gives made[1]. Other bytes give a small number if odd or any
  // 32-bit value if even. Freed numbers stay in made, so later steps can use them again.
  auto bank = [&] {
    uint8_t b = in.byte();
    if (b < 220 && count) return made[b % count];
    return b & 1 ? in.range(-2, 40) : in.i32();
  };
  auto off = [&] { return in.coordinate(-4, 40); };
  // Remembers positive results only. The first eight fill the slots in order; after that a fuzz
  // byte picks the slot to overwrite, which keeps count at 8 or below.
  auto keep = [&](int b) { if (b > 0) made[count < 8 ? count++ : in.byte() % 8] = b; };
  uint8_t scratch[64] = {};
  // Joined strings feed later joins, so sizes can double each step; past 1 MiB the run ends.
  auto total = [&] {
    int64_t t = 0;
    for (int i = 0; i < count; ++i) t += VM_BankSize(made[i]);
    return t;
  };
  // The total is checked before a step, not during it, so a single step can still take it past 1
  // MiB.
  for (int step = 0; step < 40 && !in.empty() && total() <= (1 << 20); ++step) {
    switch (in.byte() % 30) {
      case 0: keep(VM_Alloc(bank_size(in))); break;
      // Values are read into locals first because C++ leaves the evaluation order of arguments
      // unspecified. With at most one read left inside a call, an input replays the same way under
      // any compiler.
      case 1: { int sz = bank_size(in), t = in.range(0, 10); keep(VM_TypedAlloc(sz, t, in.i32())); } break;
      case 2: { int b = bank(); VM_Resize(b, bank_size(in)); } break;
      case 3: VM_Free(bank()); break;
      case 4: VM_IncBankRef(bank()); break;
      case 5: VM_DecBankRef(bank()); break;
      case 6: { int a = bank(); VM_SwapBankPtrs(a, bank()); } break;
      case 7: { int b = bank(); VM_ClearBank(b, in.i32()); } break;
      case 8: { int b = bank(), f = off(), t = off(); VM_FillBank(b, f, t, in.i32()); } break;
      case 9: { int s = bank(), f = off(), t = off(), d = bank(); VM_CopyBankBytes(s, f, t, d, off()); } break;
      case 10: keep(VM_CloneBank(bank())); break;
      // The peek draws an offset of its own, so it need not land where the poke did.
      case 11: { int b = bank(), o = off(); VM_PokeByte(b, o, in.i32()); VM_PeekByte(b, off()); } break;
      case 12: { int b = bank(), o = off(); VM_PokeWord(b, o, in.i32()); VM_PeekWord(b, off()); } break;
      case 13: { int b = bank(), o = off(); VM_PokeInt(b, o, in.i32()); VM_PeekInt(b, off()); } break;
      case 14: { int b = bank(), o = off(); VM_PokeFloat(b, o, in.f32()); VM_PeekFloat(b, off()); } break;
      case 15: { int b = bank(), o = off(); VM_PokeBankRef(b, o, bank()); } break;
      case 16: { int b = bank(); VM_BankPtr(b); VM_BankSize(b); VM_BankType(b); VM_BankRef(b); VM_BankStructure(b); } break;
      case 17: keep(VM_NewKXStr(bank_size(in))); break;
      case 18: { int b = bank(); VM_ResizeStr(b, bank_size(in)); } break;
      case 19: { int b = bank(); VM_StrRefreshLen(b, in.coordinate(-2, 40)); } break;
      case 20: { int b = bank(); VM_StrLen(b); VM_StrBufferSize(b); VM_NullStr(b); } break;
      case 21: { int d = bank(); VM_CopyStrToStr(d, bank()); } break;
      case 22: keep(VM_CloneStr(bank())); break;
      case 23: { int a = bank(); keep(VM_CombineStrs(a, bank())); } break;
      case 24: { int d = bank(), a = bank(); VM_AddStrings(d, a, bank()); } break;
      // The last byte is zeroed again each time because cases 26 and 27 also pass scratch out. The
      // length stops at 63, short of that byte.
      case 25: { int s = bank(); scratch[sizeof scratch - 1] = 0; VM_PeekMemToStr(s, scratch, in.range(-2, sizeof scratch - 1)); } break;
      case 26: { int s = bank(); VM_PokeStrToMem(s, scratch, in.range(1, sizeof scratch)); } break;  // 0 means the whole string
      case 27: { int s = bank(), p = off(); VM_StrCopyChrsToPtr(s, p, in.range(-2, 16), scratch); } break;
      case 28: { int a = bank(), b = bank(); VM_StrCmpEqual(a, b); VM_StrCmpLow(a, b); VM_StrCmpGrtE(a, b); } break;
      case 29: keep(VM_NewStrFromPtr("fuzz")); break;
    }
  }
  // Banks may still be held when the loop ends, and made is about to be lost, so the manager is
  // reopened instead of freeing them one by one.
  reopen_manager();
  return 0;
}
