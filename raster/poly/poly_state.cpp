// The one definition of the polygon subsystem's state (zero at load).
#include "poly/poly_state.h"

namespace qrix::poly {
PolyState poly_state{};
}
