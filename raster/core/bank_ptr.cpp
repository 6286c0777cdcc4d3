// QRIX_BankPTR: the identity on a 32-bit value.
#include "kx_qrix.h"

KXAPI int KXCALL QRIX_BankPTR(int value) noexcept { return value; }
