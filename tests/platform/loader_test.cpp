// The loader and both libraries' export catalogues, seen the way a host sees them.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <cstring>
#include <set>
#include <string>
#include "elf_symbols.h"
#include "kx_platform.h"

namespace {

// Loads both libraries by their Windows names and compares the loader's answers with those of
// dlsym and the ELF symbol table. A handle from LoadLibraryA goes straight to dlsym, which finds
// the catalogue function; that function's address also yields the library's path, or an empty
// string if the symbol is absent. The parameterised suite matches each catalogue with the file's
// real exports, while the plain tests cover decorated names, file names and handles. Loads are
// counted, so each successful one needs its own FreeLibrary.
std::string library_path(HMODULE h) {
  Dl_info info{};
  void* fn = dlsym(h, KX_CATALOGUE_SYMBOL);
  return fn && dladdr(fn, &info) ? info.dli_fname : "";
}

// Gives null when the library lacks the symbol, so test the result before reading it.
const KxCatalogue* catalogue(HMODULE h) {
  auto fn = reinterpret_cast<KxCatalogueFn>(dlsym(h, KX_CATALOGUE_SYMBOL));
  return fn ? fn() : nullptr;
}

class Library : public ::testing::TestWithParam<const char*> {};

TEST_P(Library, CatalogueListsExactlyTheElfExports) {
  HMODULE h = LoadLibraryA(GetParam());
  ASSERT_NE(h, nullptr) << GetParam();
  const KxCatalogue* cat = catalogue(h);
  ASSERT_NE(cat, nullptr);
  std::set<std::string> listed;
  for (int i = 0; i < cat->count; ++i) {
    const KxExport& e = cat->entries[i];
    // The set would hide a repeated name from the final comparison, so a failed insert is reported
    // here.
    EXPECT_TRUE(listed.insert(e.name).second) << "listed twice: " << e.name;
    EXPECT_EQ(std::string(e.decorated), "_" + std::string(e.name) + "@" + std::to_string(e.bytes));
    // For VM_Execute, three argument letters make 12 bytes, hence "_VM_Execute@12".
    EXPECT_EQ(std::strlen(e.args) * 4, e.bytes) << e.name << " (every argument is one 32-bit word)";
    EXPECT_EQ(dlsym(h, e.name), e.address) << e.name;
  }
  std::set<std::string> elf = elf_dynamic_functions(library_path(h));
  // The catalogue function is exported too but does not list itself, so it is taken out before the
  // sets are compared.
  elf.erase(KX_CATALOGUE_SYMBOL);
  EXPECT_EQ(listed, elf);
  EXPECT_NE(FreeLibrary(h), 0);
}

// Test names may not contain a dot, so "KX_VM.dll" becomes "KX_VM".
INSTANTIATE_TEST_SUITE_P(Both, Library, ::testing::Values("KX_VM.dll", "KX_QRIX.dll"), [](const auto& info) {
  return std::string(info.param).substr(0, std::string(info.param).find('.'));
});

TEST(Loader, ResolvesPlainAndDecoratedNames) {
  HMODULE vm = LoadLibraryA("KX_VM.dll");
  ASSERT_NE(vm, nullptr);
  void* execute = dlsym(vm, "VM_Execute");
  ASSERT_NE(execute, nullptr);
  EXPECT_EQ(GetProcAddress(vm, "_VM_Execute@12"), execute);
  EXPECT_EQ(GetProcAddress(vm, "VM_Execute"), execute);
  // A decorated name must match in full: a wrong byte count or a missing "@" part fails although
  // the plain export exists.
  EXPECT_EQ(GetProcAddress(vm, "_VM_Execute@8"), nullptr);
  EXPECT_EQ(GetProcAddress(vm, "_VM_Execute"), nullptr);
  EXPECT_EQ(GetProcAddress(vm, "_VM_GetPC@4"), dlsym(vm, "VM_GetPC"));
  EXPECT_EQ(GetProcAddress(vm, "_NoSuchName@4"), nullptr);
  EXPECT_EQ(GetProcAddress(vm, nullptr), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "VM_GetPC"), nullptr);
  FreeLibrary(vm);
}

TEST(Loader, DecoratedNamesOfAnotherLibraryDoNotLeakThrough) {
  HMODULE qrix = LoadLibraryA("KX_QRIX.dll");
  ASSERT_NE(qrix, nullptr);
  EXPECT_NE(GetProcAddress(qrix, "_QRIX_BankPTR@4"), nullptr);
  EXPECT_EQ(GetProcAddress(qrix, "_VM_GetPC@4"), nullptr);
  FreeLibrary(qrix);
}

TEST(Loader, MapsDllToSoAndRefusesWhatIsMissing) {
  HMODULE a = LoadLibraryA("KX_QRIX.DLL");
  HMODULE b = LoadLibraryA("KX_QRIX.so");
  EXPECT_NE(a, nullptr);
  // Both spellings reach one file and give one handle, yet it was loaded twice and is freed twice
  // below.
  EXPECT_EQ(a, b);
  EXPECT_EQ(LoadLibraryA("NoSuchLibrary.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA(""), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(FreeLibrary(nullptr), 0);
  EXPECT_EQ(FreeLibrary(a), 1);
  EXPECT_EQ(FreeLibrary(b), 1);
}

// Names as a Windows host writes them: ".dll", no extension (the loader adds one), a folder, and a
// trailing '.' that asks for the file exactly as named.
TEST(Loader, NamesWithoutExtensionFindTheSharedObject) {
  HMODULE so = LoadLibraryA("KX_VM.so");
  ASSERT_NE(so, nullptr);
  // The + 1 keeps the slash; with no slash, npos + 1 wraps to 0 and the folder is empty.
  const std::string folder = library_path(so).substr(0, library_path(so).rfind('/') + 1);
  struct Case { std::string name; bool found; } cases[] = {
      {"KX_VM", true}, {folder + "KX_VM", true}, {folder + "KX_VM.DLL", true},
      {"KX_VM.", false}, {"KX_VM.so.", true}, {"NoSuchLibrary", false},
  };
  for (const Case& c : cases) {
    HMODULE h = LoadLibraryA(c.name.c_str());
    EXPECT_EQ(h, c.found ? so : nullptr) << c.name;
    if (h) {
      EXPECT_EQ(FreeLibrary(h), 1) << c.name;
    }
  }
  // The handle in so is still held here, so the module is certainly loaded.
  EXPECT_NE(GetModuleHandleA("KX_VM"), nullptr);
  EXPECT_EQ(GetModuleHandleA("KX_VM"), GetModuleHandleA("KX_VM.dll"));
  EXPECT_EQ(FreeLibrary(so), 1);
}

// Handles the loader never gave (or gave and took back) are refused, not followed into dlclose.
TEST(Loader, UnknownHandlesAreRefused) {
  int local = 0;
  HMODULE a = LoadLibraryA("KX_QRIX.dll");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(FreeLibrary(a), 1);
  for (HMODULE h : {static_cast<HMODULE>(&local), reinterpret_cast<HMODULE>(uintptr_t(0x12345678))}) {
    EXPECT_EQ(FreeLibrary(h), 0);
    EXPECT_EQ(GetProcAddress(h, "QRIX_Init_Lib"), nullptr);
  }
}

}  // namespace
