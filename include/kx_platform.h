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


/* ---- DirectDraw 7 and Direct3D 7 ---------------------------------------------------------- */


/* ---- DirectInput -------------------------------------------------------------------------- */


/* ---- Windows ------------------------------------------------------------------------------ */


#endif
