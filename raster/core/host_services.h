// The host's bank, string and file services, copied from KX_VM's service table by GCF_Retrieve.
// Only the font code calls them; they are null until the host hands the table over.
#pragma once
#include <cstdint>
#include "catalogue.h"
#include "kx_export.h"
#include "kx_service_slots.h"
#include "kx_vm.h"

namespace qrix {

using FileHandle = int;  // address of a buffered stream, as KX_VM hands it out; 0 for none
// File names, like every text the services take, are strings (bank numbers), not addresses.

// One typed standard-call pointer per service, named after the export it points at.
// The slots are the shared list; each pointer has the type of its export's prototype.
struct HostServices {
#define KX_SERVICE_FIELD(slot, name) kx::PlainFn<decltype(::name)>* name = nullptr;
  KX_SERVICE_SLOTS(KX_SERVICE_FIELD)
#undef KX_SERVICE_FIELD
};

// The library's copies; every pointer is null until GCF_Retrieve has run.
HostServices& host_services();

}  // namespace qrix
