// File services: opening, closing, position, end of file, size and existence.
#include <sys/stat.h>
#include <string>
#include "file_access.h"
#include "strings/string_access.h"

namespace kx::files {

FileServicesState file_services;

FILE* stream(int handle) noexcept {
  FILE* f = reinterpret_cast<FILE*>(static_cast<uintptr_t>(uint32_t(handle)));
  if (!f) return nullptr;
  if (f == file_services.last) return f;
  for (FILE* o : file_services.open)
    if (o == f) return file_services.last = f;
  return nullptr;
}

int handle_of(FILE* f) noexcept {
  if (!f) return 0;
  try {
    file_services.open.push_back(f);
  } catch (...) {
    std::fclose(f);
    return 0;
  }
  return int(reinterpret_cast<uintptr_t>(f));
}

bool forget(FILE* f) noexcept {
  auto& open = file_services.open;
  for (size_t i = 0; i < open.size(); ++i) {
    if (open[i] != f) continue;
    open[i] = open.back();
    open.pop_back();
    if (file_services.last == f) file_services.last = nullptr;
    return true;
  }
  return false;
}

FILE* open_named(int name, const char* mode) {
  kx::strlib::View v = kx::strlib::view(name);
  if (v.empty()) return nullptr;
  std::string path;
  try {
    path.assign(reinterpret_cast<const char*>(v.p), size_t(v.n));
  } catch (...) {
    return nullptr;
  }
  FILE* f = std::fopen(path.c_str(), mode);
  if (!f) return nullptr;
  struct stat st{};
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  // An explicit first seek lets the stream track its offset, so ftell needs no system call.
  std::fseek(f, 0, SEEK_SET);
  return f;
}

}  // namespace kx::files

using namespace kx::files;

// Opens an existing file for reading and writing in place.
KXAPI int KXCALL VM_FileOpen(int name) noexcept { return handle_of(open_named(name, "rb+")); }

// Opens a file for reading.
KXAPI int KXCALL VM_FileRead(int name) noexcept { return handle_of(open_named(name, "rb")); }

// Creates or empties a file for writing.
KXAPI int KXCALL VM_FileWrite(int name) noexcept { return handle_of(open_named(name, "wb")); }

// Closes a handle; 0 on success. A handle that is not open (closed already) is left alone: 0.
KXAPI int KXCALL VM_FileClose(int handle) noexcept {
  FILE* f = stream(handle);
  return f && forget(f) ? std::fclose(f) : 0;
}

// 1 when the current position is at or beyond the end of the file.
KXAPI int KXCALL VM_FileEOF(int handle) noexcept {
  FILE* f = stream(handle);
  if (!f) return 0;
#ifdef __GLIBC__
  // Bytes read ahead and not yet consumed lie before the end: no need to ask the system.
  if (f->_IO_read_ptr < f->_IO_read_end) return 0;
#endif
  // With the buffer spent the seeks cost little, and they do what any seek does: buffered
  // writes go out and an end already met is forgotten, so the next read sees what the file
  // has gained since.
  long pos = std::ftell(f);
  if (pos < 0 || std::fseek(f, 0, SEEK_END) != 0) return 0;
  long size = std::ftell(f);
  std::fseek(f, pos, SEEK_SET);
  return pos >= size ? 1 : 0;
}

// Current position in bytes.
KXAPI int KXCALL VM_FilePos(int handle) noexcept {
  FILE* f = stream(handle);
  return f ? int(std::ftell(f)) : 0;
}

// Moves to an absolute position.
KXAPI int KXCALL VM_FileSetPos(int handle, int position) noexcept {
  if (FILE* f = stream(handle)) std::fseek(f, position, SEEK_SET);
  return 0;
}

// Size in bytes of a named file; 0 when it cannot be opened.
KXAPI int KXCALL VM_FileSize(int name) noexcept {
  FILE* f = open_named(name, "rb");
  if (!f) return 0;
  long size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : 0;
  std::fclose(f);
  return size > 0 ? int(size) : 0;
}

// 1 when the file can be opened for reading.
KXAPI int KXCALL VM_FileExist(int name) noexcept {
  FILE* f = open_named(name, "r");
  if (!f) return 0;
  std::fclose(f);
  return 1;
}
