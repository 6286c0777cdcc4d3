/* Calling convention and export markers shared by the Korvex libraries' public headers. */
#ifndef KX_EXPORT_H
#define KX_EXPORT_H

#ifdef __cplusplus
#define KX_EXTERN_C extern "C"
#define KX_NOEXCEPT noexcept
#else
#define KX_EXTERN_C
#define KX_NOEXCEPT
#endif

/* Every export: plain C name, standard-call (the callee removes its arguments). */
#define KXCALL __attribute__((stdcall))
#define KXAPI KX_EXTERN_C __attribute__((visibility("default")))

/* One row of a library's export catalogue. */
typedef struct KxExport {
  const char* decorated;   /* "_QRIX_Box@24" */
  const char* name;        /* "QRIX_Box" */
  void* address;
  const char* args;        /* one letter per argument: 'i' integer, 'f' float, 'p' pointer */
  char result;             /* 'i', 'f', 'p' or 'v' (none) */
  unsigned char bytes;     /* argument bytes, the number behind '@' */
} KxExport;

typedef struct KxCatalogue {
  int count;
  const KxExport* entries;
} KxCatalogue;

/* Each library exports this accessor (plain C call) beside its API; the loader uses it to
   resolve decorated names, which ELF symbols cannot carry. */
#define KX_CATALOGUE_SYMBOL "KX_ExportCatalogue"
typedef const KxCatalogue* (*KxCatalogueFn)(void);

#endif
