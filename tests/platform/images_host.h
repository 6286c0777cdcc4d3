// A host's view of images for the end-to-end tests: both libraries loaded by file name, a screen
// of the platform stand-ins in a format, exports called by their decorated names, and pixels read
// back from whichever store an image draws to.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "kx_platform.h"
#include "kx_qrix.h"
#include "kx_vm.h"
#include "screen_record.h"

namespace images_host {

// Bytes a stdcall prototype takes, as its decorated name counts them.
template <class R, class... A> constexpr int arg_bytes(R(KXCALL*)(A...)) { return (0 + ... + int((sizeof(A) + 3) / 4 * 4)); }

template <class F> F* lookup(HMODULE lib, const char* name, int bytes) {
  const std::string decorated = "_" + std::string(name) + "@" + std::to_string(bytes);
  return reinterpret_cast<F*>(GetProcAddress(lib, decorated.c_str()));
}

// The export `name` of a library, found the host's way ("_KX_ImageBlt@16"); null when absent.
#define KX_VM_FN(name) (images_host::lookup<decltype(::name)>(images_host::Host::vm(), #name, images_host::arg_bytes(&::name)))
#define KX_QRIX_FN(name) \
  (images_host::lookup<decltype(::name)>(images_host::Host::qrix(), #name, images_host::arg_bytes(&::name)))
// Calls an export that must be there.
#define VM(name) (*images_host::must(KX_VM_FN(name), #name))
#define QRIX(name) (*images_host::must(KX_QRIX_FN(name), #name))

template <class F> F* must(F* f, const char* name) {
  if (!f) ADD_FAILURE() << name << " is not exported";
  return f;
}

constexpr int kBytes[6] = {0, 2, 2, 3, 4, 4};

// An RGB colour as a format stores it (red first in 24-bit), written independently of the
// libraries' traits.
inline uint32_t native(int format, uint32_t rgb) {
  const uint32_t r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
  switch (format) {
    case 1: return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    case 2: return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    case 3: return b << 16 | g << 8 | r;  // bytes R, G, B
    default: return rgb & 0xFFFFFF;
  }
}

// A view of locked pixels.
struct Pixels {
  uint8_t* base = nullptr;
  int pitch = 0, bytes = 0, width = 0, height = 0;
  uint32_t get(int x, int y) const {
    uint32_t v = 0;
    std::memcpy(&v, base + y * pitch + x * bytes, bytes);
    return v;
  }
  void set(int x, int y, uint32_t v) { std::memcpy(base + y * pitch + x * bytes, &v, bytes); }
  std::vector<uint32_t> all() const {
    std::vector<uint32_t> v;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) v.push_back(get(x, y));
    return v;
  }
};

class Host {
 public:
  static HMODULE vm() {
    static HMODULE h = LoadLibraryA("KX_VM.dll");
    return h;
  }
  static HMODULE qrix() {
    static HMODULE h = LoadLibraryA("KX_QRIX.dll");
    return h;
  }

  // Opens the memory manager and a width x height screen of `format` with a Direct3D device.
  void open(int width, int height, int format) {
    ASSERT_NE(vm(), nullptr);
    ASSERT_NE(qrix(), nullptr);
    ASSERT_EQ(VM(VM_OpenMemoryManager)(64), 1);
    QRIX(QRIX_Init_Lib)();
    format_ = format;
    width_ = width, height_ = height;
    ddraw_ = KX_CreateDirectDraw(width, height, format);
    ASSERT_NE(ddraw_, nullptr);
    d3d_ = KX_CreateDirect3DDevice(ddraw_);
    surface_ = test::create_primary(ddraw_);
    ASSERT_NE(surface_, nullptr);
    screen_ = VM(VM_TypedAlloc)(sizeof(ScreenSurfaceRecord), KX_BANK_SCREEN, 0);
    auto* r = static_cast<ScreenSurfaceRecord*>(VM(VM_BankPtr)(screen_));
    ASSERT_NE(r, nullptr);
    test::fill_screen_record(r, width, height, format, ddraw_, surface_, d3d_);
    VM(KX_SetCurrentSurface)(screen_);
  }

  void close() {
    if (!vm()) return;
    VM(KX_SetCurrentSurface)(0);
    VM(VM_FreeALLBanks)();
    VM(VM_CloseMemoryManager)();
    if (surface_) surface_->Release();
    if (d3d_) d3d_->Release();
    if (ddraw_) ddraw_->Release();
    surface_ = nullptr, d3d_ = nullptr, ddraw_ = nullptr;
  }

  ImageRecord* record(int image) const { return static_cast<ImageRecord*>(VM(VM_BankPtr)(image)); }
  ScreenSurfaceRecord* screen_record() const { return static_cast<ScreenSurfaceRecord*>(VM(VM_BankPtr)(screen_)); }

  // The pixels of a DirectDraw surface, locked for `use` and unlocked after.
  template <class Use> static void with_surface(IDirectDrawSurface7* s, Use use) {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    Pixels p{static_cast<uint8_t*>(desc.lpSurface), int(desc.lPitch), int(desc.ddpfPixelFormat.dwRGBBitCount / 8),
             int(desc.dwWidth), int(desc.dwHeight)};
    use(p);
    s->Unlock(nullptr);
  }

  // The pixels of the store an image (or the screen) is drawn to, for `use`.
  template <class Use> void with_store(int surface, Use use) {
    if (surface == screen_) return with_surface(surface_, use);
    ImageRecord* r = record(surface);
    ASSERT_NE(r, nullptr);
    switch (r->imageType.type) {
      case KX_SURFACE_DDRAW: return with_surface(r->surface, use);
      case KX_SURFACE_TEXTURE: return with_surface(r->texture, use);
      default: {
        Pixels p{static_cast<uint8_t*>(r->fx.pixels), r->fx.pitch, kBytes[format_], r->size.width, r->size.height};
        use(p);
      }
    }
  }

  std::vector<uint32_t> read(int surface) {
    std::vector<uint32_t> v;
    with_store(surface, [&](Pixels& p) { v = p.all(); });
    return v;
  }

  // Fills a store with seeded random colours, about a quarter of them `mask`.
  void paint(int surface, uint32_t seed, uint32_t mask) {
    with_store(surface, [&](Pixels& p) {
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          seed = seed * 1664525u + 1013904223u;
          p.set(x, y, native(format_, (seed >> 30) == 0 ? mask : seed >> 8));
        }
    });
  }

  int format_ = 0, width_ = 0, height_ = 0, screen_ = 0;
  IDirectDraw7* ddraw_ = nullptr;
  IDirect3DDevice7* d3d_ = nullptr;
  IDirectDrawSurface7* surface_ = nullptr;
};

}  // namespace images_host
