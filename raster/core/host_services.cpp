// GCF_Retrieve: copies the four service groups out of KX_VM's table, unchecked.
#include <cstring>
#include "kx_qrix.h"
#include "host_services.h"

namespace qrix {

namespace {
HostServices g_services;
}  // namespace

// Slot s of the table lies at byte 4 * s; read it without assuming the table's alignment.
template <class Fn> Fn slot_at(const void* table, int slot) {
  static_assert(sizeof(Fn) == 4, "service slots are 32-bit");
  Fn fn;
  std::memcpy(&fn, static_cast<const char*>(table) + 4 * slot, sizeof fn);
  return fn;
}

HostServices& host_services() { return g_services; }

}  // namespace qrix

// Replaces the service copies with slots 200-204, 220-238, 300-349 and 400-424 of the table.
// A null table is ignored rather than read.
KXAPI void KXCALL GCF_Retrieve(const void* table) noexcept {
  if (!table) return;
  qrix::HostServices& s = qrix::host_services();
#define KX_SERVICE_COPY(slot, name) s.name = qrix::slot_at<decltype(s.name)>(table, slot);
  KX_SERVICE_SLOTS(KX_SERVICE_COPY)
#undef KX_SERVICE_COPY
}
