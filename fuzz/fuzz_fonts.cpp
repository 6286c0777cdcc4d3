// CRF_Read on fuzzed files (an in-memory stream behind KX_VM's file services); every font it
// accepts is measured, drawn in every format across the viewport edges into a buffer ringed by
// guard bytes, written out again and freed.
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "files/file_access.h"
#include "fuzz_support.h"
#include "kx_qrix.h"

namespace {

constexpr int kW = 40, kH = 30, kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

void draw_everywhere(CrfFont* f) {
  static const char text[] = "\x01 AZaz09~\x7f\x80\xff";
  std::vector<uint8_t> mem(size_t(kW) * 4 * kH + 2 * kGuard, kGuardByte);
  for (int format = 1; format <= 5; ++format) {
    const int pitch = kW * (format <= 2 ? 2 : format == 3 ? 3 : 4);
    QRIX_SetBuffer(mem.data() + kGuard, pitch, format);
    QRIX_SetBufferViewPort(2, 3, kW - 2, kH - 3);
    for (int mmx = 0; mmx < 2; ++mmx) {
      QRIX_SetMMXState(mmx);
      for (int x : {-30, -3, 5, 30})
        for (int y : {-20, -2, 6, 25}) CRF_Draw(f, text, int(sizeof text) - 1, x, y, int(0x80FFC040 + x * y));
    }
  }
  for (int i = 0; i < kGuard; ++i)
    if (mem[size_t(i)] != kGuardByte || mem[mem.size() - 1 - size_t(i)] != kGuardByte) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (kxfuzz::open_manager(), GCF_Retrieve(GCF_INIT()), QRIX_Init_Lib());
  (void)ready;
  // The stream is recorded as open, as VM_FileRead records the files it opens.
  FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  const int in = stream ? kx::files::handle_of(stream) : 0;
  if (!in) return 0;
  if (CrfFont* f = CRF_Read(in)) {
    CRF_TextWidth(f, "Korvex", 0);
    CRF_TextHeight(f, "Korvex", 0, 0);
    CRF_TextHeight(f, "Korvex", 0, 1);
    draw_everywhere(f);
    char* out = nullptr;
    size_t outSize = 0;
    if (const int w = kx::files::handle_of(open_memstream(&out, &outSize))) {
      CRF_Write(f, w);
      VM_FileClose(w);
      std::free(out);
    }
    CRF_Free(f);
  }
  VM_FileClose(in);
  kxfuzz::release_banks();
  return 0;
}
