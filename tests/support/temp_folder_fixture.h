// Test fixture: an open memory manager and a fresh temporary folder per test, removed after.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include "bank_fixture.h"

class TempFolderFixture : public BankFixture {
 protected:
  void SetUp() override {
    BankFixture::SetUp();
    char pattern[] = "/tmp/kx_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    BankFixture::TearDown();
  }
  std::string dir_;
};
