// Test fixture: an open memory manager per test, every bank released and the manager closed after.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "kx_vm.h"

class BankFixture : public ::testing::Test {
 protected:
  static constexpr int kInitialTableSize = 16;
  void SetUp() override { VM_OpenMemoryManager(kInitialTableSize); }
  void TearDown() override {
    // Banks holding extra references need one VM_FreeALLBanks per reference.
    for (int round = 0; round < 64 && VM_UsedBankQuantity() > 0; ++round) VM_FreeALLBanks();
    VM_CloseMemoryManager();
  }

  // A new type-1 string of capacity equal to its length, holding the bytes of `text` (zeros allowed).
  static int make_string(const std::string& text) {
    int s = VM_NewKXStr(int(text.size()));
    if (char* p = VM_StrFirstChrPtr(s)) std::memcpy(p, text.data(), text.size());
    VM_StrRefreshLen(s, int(text.size()));
    return s;
  }

  // The string's characters, read through its first-character address.
  static std::string text_of(int s) {
    const char* p = VM_StrFirstChrPtr(s);
    return p ? std::string(p, size_t(VM_StrLen(s))) : std::string();
  }
};
