// KX_VM's service table handed to KX_QRIX, and calls through the rasteriser's own copies.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "kx_qrix.h"
#include "kx_vm.h"
#include "host_services.h"

namespace {

// Opens the memory manager, then passes the table from GCF_INIT to GCF_Retrieve, so
// qrix::host_services() is filled before a test body calls through it. Teardown frees the banks
// before closing the manager.
class ServiceIntake : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VM_OpenMemoryManager(64), 1);
    GCF_Retrieve(GCF_INIT());
  }
  void TearDown() override {
    VM_FreeALLBanks();
    VM_CloseMemoryManager();
  }
};

TEST_F(ServiceIntake, BankServicesReachKxVm) {
  const qrix::HostServices& s = qrix::host_services();
  ASSERT_NE(s.VM_TypedAlloc, nullptr);
  int bank = s.VM_TypedAlloc(16, 0, 0);
  ASSERT_GT(bank, 0);
  EXPECT_EQ(VM_BankExist(bank), 1);
  // Written through the copied pointer but read back through KX_VM's own export, so both must
  // reach the same bank.
  s.VM_PokeInt(bank, 4, 0x12345678);
  EXPECT_EQ(VM_PeekInt(bank, 4), 0x12345678);
  s.VM_PokeFloat(bank, 8, 2.5f);
  EXPECT_EQ(s.VM_PeekFloat(bank, 8), 2.5f);  // float result through the copied pointer
  EXPECT_EQ(s.VM_BankSize(bank), VM_BankSize(bank));
  s.VM_Free(bank);
  EXPECT_EQ(VM_BankExist(bank), 0);
}

TEST_F(ServiceIntake, StringAndFileServicesReachKxVm) {
  const qrix::HostServices& s = qrix::host_services();
  int str = s.VM_NewKXStr(0);
  ASSERT_GT(str, 0);
  const char text[] = "korvex";
  // With 0 as the last argument the text is taken up to its terminator: the seven-byte array gives
  // a length of 6.
  s.VM_PeekMemToStr(str, text, 0);
  EXPECT_EQ(s.VM_StrLen(str), 6);
  EXPECT_STREQ(VM_StrFirstChrPtr(str), "korvex");

  std::string path = ::testing::TempDir() + "service_intake.bin";
  int name = s.VM_NewKXStr(0);
  s.VM_PeekMemToStr(name, path.c_str(), 0);
  int handle = s.VM_FileWrite(name);
  ASSERT_NE(handle, 0);
  // With -1 in place of an offset on a freshly opened file, the write and the later read both land
  // at the start.
  s.VM_FileWriteL(handle, -1, 0x01020304);
  s.VM_FileClose(handle);
  handle = s.VM_FileRead(name);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(s.VM_FileReadL(handle, -1), 0x01020304);
  EXPECT_EQ(s.VM_FileReadB(handle, 0), 0x04);  // little-endian, read at an offset
  s.VM_FileClose(handle);
  std::remove(path.c_str());
}

}  // namespace
