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
void Host::call_export(int32_t pos, const CallSite& site) {
  const KxExport& row = *site.row;
  const int32_t* args = ctx_->code + pos + site.args;
  const int32_t* result = site.result ? ctx_->code + pos + site.result : nullptr;
  uint32_t words[word_call::kMaxWords];
  const int nargs = std::min(site.nargs, word_call::kMaxWords);
  const int32_t* const ints = ctx_->intVars;
  const float* const floats = ctx_->floatVars;
  const char* const kinds = row.args;
  if (site.plain_ints) {  // the usual call: integer variables to integer parameters
    for (int k = 0; k < nargs; ++k) words[k] = uint32_t(ints[args[2 * k + 1]]);
  } else {
    for (int k = 0; k < nargs; ++k, args += 2) {
      const bool is_int = args[0] == VT_INT;
      if (kinds[k] != 'f') {  // an integer variable as it is, a float one truncated
        words[k] = uint32_t(is_int ? ints[args[1]] : kx::float_to_int(floats[args[1]]));
      } else {
        const float f = is_int ? float(ints[args[1]]) : floats[args[1]];
        std::memcpy(&words[k], &f, 4);
      }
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
}

// The same for integer variables only and a count known here: no kinds to look at, the words
// pushed by a path of their own.
template <int N> void Host::call_plain(Host& host, int32_t pos, const CallSite& site) {
  const int32_t* args = host.ctx_->code + pos + site.args;
  const int32_t* const ints = host.ctx_->intVars;
  uint32_t words[N > 0 ? N : 1];
  for (int k = 0; k < N; ++k) words[k] = uint32_t(ints[args[2 * k + 1]]);
  at_site(pos, site.row->name);
  const int32_t v = word_call::call_int(site.row->address, words, N);
  if (site.result && site.row->result != 'v') host.store_int(host.ctx_->code + pos + site.result, v);
}

decltype(Host::CallSite::plain) Host::plain_call(int nargs) {
  static constexpr decltype(CallSite::plain) calls[] = {&call_plain<0>, &call_plain<1>, &call_plain<2>,
                                                        &call_plain<3>, &call_plain<4>, &call_plain<5>,
                                                        &call_plain<6>, &call_plain<7>, &call_plain<8>};
  return nargs >= 0 && nargs <= 8 ? calls[nargs] : nullptr;
}

}  // namespace kx::host
