/* Stand-ins for the Windows and DirectX services the Korvex libraries call (libkxplatform.so). */
#ifndef KX_PLATFORM_H
#define KX_PLATFORM_H

#include <stdint.h>
#include "kx_export.h"

typedef void* HMODULE;
typedef void* FARPROC;
typedef int BOOL;

/* ---- Loader ------------------------------------------------------------------------------- */

/* Loads a shared library. A trailing ".dll" names the ".so" of the same stem; a bare name is
   searched beside KX_VM.so, then beside the executable, then beside this library, then by the
   usual dlopen rules. Returns null when it cannot be loaded. */
KXAPI HMODULE KXCALL LoadLibraryA(const char* fileName) KX_NOEXCEPT;
/* An ELF symbol of that exact name, else a decorated name ("_QRIX_Box@24") from the library's
   export catalogue; null when neither matches. */
KXAPI FARPROC KXCALL GetProcAddress(HMODULE module, const char* name) KX_NOEXCEPT;
/* Releases a library; nonzero on success, 0 for a null or unknown handle. */
KXAPI BOOL KXCALL FreeLibrary(HMODULE module) KX_NOEXCEPT;

/* ---- Kernel services: memory ------------------------------------------------------------- */

/* Memory figures in bytes, each at most 0xFFFFFFFF. */
typedef struct MEMORYSTATUS {
  uint32_t dwLength;           /* size of this record */
  uint32_t dwMemoryLoad;       /* percent of physical memory in use */
  uint32_t dwTotalPhys;
  uint32_t dwAvailPhys;        /* physical memory available now */
  uint32_t dwTotalPageFile;
  uint32_t dwAvailPageFile;
  uint32_t dwTotalVirtual;     /* address space of this process */
  uint32_t dwAvailVirtual;
} MEMORYSTATUS;

/* Fills the record from the kernel's figures. */
KXAPI void KXCALL GlobalMemoryStatus(MEMORYSTATUS* status) KX_NOEXCEPT;


/* ---- Kernel services: time, folders ------------------------------------------------------ */

typedef uint32_t DWORD;

/* Milliseconds since the system started; wraps at 32 bits. */
KXAPI DWORD KXCALL GetTickCount(void) KX_NOEXCEPT;
/* Writes the temporary folder with a trailing '/' ($TMPDIR when it names a folder, else /tmp/).
   Returns its length without the terminator, or the size needed (terminator included) when
   `size` is too small, in which case nothing is written; 0 on failure. */
KXAPI DWORD KXCALL GetTempPathA(DWORD size, char* buffer) KX_NOEXCEPT;
/* Makes `path` the process's current directory; nonzero on success. */
KXAPI BOOL KXCALL SetCurrentDirectoryA(const char* path) KX_NOEXCEPT;
/* The module handle of a library already loaded by that file name, or of the program itself
   for a null name; null when none is loaded. Our windows record no owner, so this also stands
   for the instance of a window. */
KXAPI HMODULE KXCALL GetModuleHandleA(const char* name) KX_NOEXCEPT;

/* ---- DirectDraw 7 and Direct3D 7 ---------------------------------------------------------- */


/* ---- DirectInput -------------------------------------------------------------------------- */


/* ---- Windows ------------------------------------------------------------------------------ */


#endif
