// Direct3D 7 stand-in: a device whose texture formats come from a list the host or a test sets.
#include <new>
#include <vector>
#include "ddraw_internal.h"

namespace {

class Device final : public IDirect3DDevice7 {
 public:
  explicit Device(std::vector<DDPIXELFORMAT> formats) : formats_(std::move(formats)) {}

  ULONG __attribute__((stdcall)) AddRef() noexcept override { return ++refs_; }
  ULONG __attribute__((stdcall)) Release() noexcept override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT __attribute__((stdcall)) EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) noexcept override {
    if (!callback) return DDERR_INVALIDPARAMS;
    for (const DDPIXELFORMAT& f : formats_) {
      DDPIXELFORMAT copy = f;  // the callback may scribble on what it is given
      if (callback(&copy, context) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
  }

  std::vector<DDPIXELFORMAT> formats_;

 private:
  ~Device() = default;
  ULONG refs_ = 1;
};

}  // namespace

KXAPI IDirect3DDevice7* KXCALL KX_CreateDirect3DDevice(IDirectDraw7* ddraw) noexcept {
  if (!ddraw) return nullptr;
  try {
    // Luminance and alpha formats first, as drivers list them, then the display's format, then
    // the other RGB ones.
    std::vector<DDPIXELFORMAT> formats;
    formats.push_back(DDPIXELFORMAT{32, DDPF_LUMINANCE, 0, 8, 0xFF, 0, 0, 0});
    formats.push_back(DDPIXELFORMAT{32, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000});
    const int display = static_cast<kxdd::DirectDraw*>(ddraw)->format_->code;
    for (int code : {display, 1, 2, 3, 4, 5}) {
      if (code == display && formats.size() > 2) continue;
      DDPIXELFORMAT f;
      KX_DDDescribeFormat(code, &f);
      formats.push_back(f);
    }
    return new Device(std::move(formats));
  } catch (...) {
    return nullptr;
  }
}

KXAPI int KXCALL KX_D3DSetTextureFormats(IDirect3DDevice7* device, const DDPIXELFORMAT* formats, int count) noexcept {
  if (!device || count < 0 || (count > 0 && !formats)) return -1;
  try {
    static_cast<Device*>(device)->formats_.assign(formats, formats + count);
    return 0;
  } catch (...) {
    return -1;
  }
}
