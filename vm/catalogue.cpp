// The export catalogue: decorated name, address and argument kinds of every export.
#include "catalogue.h"
#include "kx_vm.h"
#include "library_catalogue.h"

namespace {
#define KX_EXPORT(name) KX_CATALOGUE_DECLARE(name)
#include "export_list.inc"
#undef KX_EXPORT

#define KX_EXPORT(name) KX_CATALOGUE_ROW(name)
const KxExport rows[] = {
#include "export_list.inc"
};
#undef KX_EXPORT
}  // namespace

const KxCatalogue kx_vm_catalogue = {int(sizeof rows / sizeof rows[0]), rows};
