// Reads the defined function symbols of an ELF32 shared object's dynamic symbol table.
#pragma once
#include <elf.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

// Reads the whole file into memory and walks its section headers, collecting from each dynamic
// symbol table the names of functions that are defined there and not local; the set drops
// duplicates. A file that cannot be read, is too short or is not 32-bit gives an empty set.
inline std::set<std::string> elf_dynamic_functions(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  if (file.size() < sizeof(Elf32_Ehdr)) return names;
  auto* eh = reinterpret_cast<const Elf32_Ehdr*>(file.data());
  if (eh->e_ident[EI_CLASS] != ELFCLASS32 || eh->e_shoff + size_t(eh->e_shnum) * sizeof(Elf32_Shdr) > file.size()) return names;
  auto* sh = reinterpret_cast<const Elf32_Shdr*>(file.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_DYNSYM) continue;
    // A symbol table's sh_link is the index of its string table section, and st_name is an offset
    // into that.
    const char* strings = file.data() + sh[sh[i].sh_link].sh_offset;
    auto* sym = reinterpret_cast<const Elf32_Sym*>(file.data() + sh[i].sh_offset);
    for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf32_Sym); ++k) {
      if (sym[k].st_shndx == SHN_UNDEF || ELF32_ST_TYPE(sym[k].st_info) != STT_FUNC) continue;
      if (ELF32_ST_BIND(sym[k].st_info) == STB_LOCAL) continue;
      std::string name = strings + sym[k].st_name;
      if (name != "_init" && name != "_fini") names.insert(name);
    }
  }
  return names;
}
