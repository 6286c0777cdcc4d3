// Calling an export with a command's operands as its arguments, by the catalogue's kinds.
// Built with a frame pointer (host/CMakeLists.txt): the call moves esp in inline assembly.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "korvex.h"
#include "signals.h"
#include "word_call.h"

namespace kx::host {

// The arguments go on the stack as words of their own, never through the plug-in parameter
// block, so a program's VM_SetP staging reaches the VM_CallLib* it calls intact.
int32_t Host::call_export(int32_t pos, const KxExport& row, const int32_t* args, int nargs, const int32_t* result) {
  uint32_t words[word_call::kMaxWords];
  nargs = std::min(nargs, word_call::kMaxWords);
  for (int k = 0; k < nargs; ++k, args += 2) {
    if (row.args[k] == 'f') {
      const float f = F(args);
      std::memcpy(&words[k], &f, 4);
    } else {
      words[k] = uint32_t(I(args));
    }
  }
  if (opt_.trace) std::fprintf(stderr, "korvex: word %d: call %s\n", pos, row.decorated);
  at_site(pos, row.name);
  if (row.result == 'f') {
    const float v = word_call::call_float(row.address, words, nargs);
    if (result) store_float(result, v);
  } else {
    const int32_t v = word_call::call_int(row.address, words, nargs);
    if (result && row.result != 'v') store_int(result, v);
  }
  return 0;
}

}  // namespace kx::host
