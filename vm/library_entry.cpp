// Linked into the shared library only: hands the loader the export catalogue.
#include "vm_catalogue.h"

extern "C" __attribute__((visibility("default"))) const KxCatalogue* KX_ExportCatalogue(void) {
  return &kx_vm_catalogue;
}
