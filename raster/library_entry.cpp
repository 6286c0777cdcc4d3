// Linked into the shared library only: hands the loader the export catalogue.
#include "qrix_catalogue.h"

extern "C" __attribute__((visibility("default"))) const KxCatalogue* KX_ExportCatalogue(void) {
  return &kx_qrix_catalogue;
}
