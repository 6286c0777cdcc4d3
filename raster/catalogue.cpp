// The export catalogue: decorated name, address and argument kinds of every export.
#include "kx_qrix.h"
#include "qrix_catalogue.h"

#define KX_CATALOGUE_VAR kx_qrix_catalogue
#include "catalogue_build.inc"
