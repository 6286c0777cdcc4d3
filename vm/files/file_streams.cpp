// File services: opening, closing, position, end of file, size and existence.
#include <sys/stat.h>
#include <string>
#include "file_access.h"
#include "strings/string_access.h"

namespace kx::files {

FileServicesState file_services;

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

// Closes a handle; 0 on success.
KXAPI int KXCALL VM_FileClose(int handle) noexcept {
  return handle ? std::fclose(stream(handle)) : 0;
}

// 1 when the current position is at or beyond the end of the file.
KXAPI int KXCALL VM_FileEOF(int handle) noexcept {
  if (!handle) return 0;
  FILE* f = stream(handle);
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
  return handle ? int(std::ftell(stream(handle))) : 0;
}

// Moves to an absolute position.
KXAPI int KXCALL VM_FileSetPos(int handle, int position) noexcept {
  if (handle) std::fseek(stream(handle), position, SEEK_SET);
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
