// Process-wide state of the string library: the reusable tables behind replace and split.
#pragma once
#include <cstdint>
#include <vector>
#include "case_table.h"

namespace kx::strlib {

// Upper-case table (a to z onto A to Z, every other byte onto itself).
inline const uint8_t* upper_table() { return kx::upper_case_table(); }

struct Fragment {
  int32_t source;  // string the fragment lies in
  int32_t offset;  // first character, from 0
  int32_t length;
};

// Kept for the whole run and reused by every call. These tables are private memory rather than
// banks, so freeing every bank or reopening the memory manager cannot pull them away.
struct StringLibraryState {
  static constexpr int kMaxMatches = 65536;     // VM_StrReplace stops collecting here
  static constexpr int kMaxDelimiters = 65536;  // VM_StrSplit likewise
  std::vector<int32_t> matches;                 // match offsets of the last replace
  std::vector<int32_t> delimiters;              // delimiter offsets of the last split
  std::vector<Fragment> fragments;              // fragments of the last split
  int fragmentCount = 0;
  std::vector<uint8_t> scratch;                 // results built apart when dst is also a source
  std::vector<uint8_t> foldedText, foldedNeedle;  // upper-case copies for searches ignoring case
};

extern StringLibraryState string_library;

}  // namespace kx::strlib
