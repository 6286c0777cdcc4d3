// The key-state table and the export that hands its address to the host.
#include "key_state.h"
#include "kx_vm.h"

namespace kx::graphics {

KeyStates key_states;

}  // namespace kx::graphics

KXAPI void* KXCALL KX_KeyStateTable(void) noexcept { return kx::graphics::key_states.keys; }
