// The export catalogue: decorated name, address and argument kinds of every export.
#include "kx_vm.h"
#include "vm_catalogue.h"

#define KX_CATALOGUE_VAR kx_vm_catalogue
#include "catalogue_build.inc"
