// GCF_INIT: the table through which other modules call the bank, string and file services.
#include "kx_service_slots.h"
#include "kx_vm.h"
#include "service_table.h"

namespace kx {
CoreServices services = {};
}

static_assert(sizeof(void*) == 4, "slot s lies at byte 4s");

// The service table: slots 200-204, 220-238, 300-349 and 400-424; every other slot is null.
KXAPI void* KXCALL GCF_INIT(void) noexcept {
#define KX_FILL_SLOT(slot, name) kx::services.table[slot] = reinterpret_cast<void*>(&name);
  KX_SERVICE_SLOTS(KX_FILL_SLOT)
#undef KX_FILL_SLOT
  return kx::services.table;
}
