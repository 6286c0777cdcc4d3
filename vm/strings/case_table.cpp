// The upper-case table: filled at load as well, so it is right even before the manager opens.
#include "case_table.h"

namespace kx {

namespace {
constexpr StringTables make_tables() {
  StringTables t{};
  for (int b = 0; b < 256; ++b) t.upper[b] = uint8_t(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
  return t;
}
}  // namespace

constinit StringTables string_tables = make_tables();

void build_case_tables() noexcept { string_tables = make_tables(); }

}  // namespace kx
