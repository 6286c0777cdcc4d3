// The library's export catalogue (built in catalogue.cpp).
#pragma once
#include "kx_export.h"

extern const KxCatalogue kx_qrix_catalogue;
