// The DirectDraw stand-in's objects, shared by the surface, blit and Direct3D sources.
#pragma once
#include <cstdint>
#include <memory>
#include "kx_platform.h"

namespace kxdd {

// Process-wide test controls: pending injected failures and call counts per operation.
struct FaultState {
  int fail_next[KX_DD_OPS] = {};
  int calls[KX_DD_OPS] = {};
  int live_surfaces = 0;
};
FaultState& faults();

// Counts a call of `op`; true when this call must fail (and consumes the injected failure).
bool enter(int op);

// One of the five pixel formats, as the stand-ins store it.
struct Format {
  int code;          // 1..5
  int bytes;         // per pixel
  uint32_t key_mask; // the bits a colour key compares
};
const Format* format_of(int code);

class DirectDraw;

class Surface final : public IDirectDrawSurface7 {
 public:
  Surface(DirectDraw* owner, int width, int height, const Format& format, DWORD caps, LONG pitch,
          uint8_t* pixels);

  ULONG __attribute__((stdcall)) AddRef() noexcept override;
  ULONG __attribute__((stdcall)) Release() noexcept override;
  HRESULT __attribute__((stdcall)) Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) noexcept override;
  HRESULT __attribute__((stdcall)) Unlock(RECT* rect) noexcept override;
  HRESULT __attribute__((stdcall)) Blt(RECT* dstRect, IDirectDrawSurface7* src, RECT* srcRect, DWORD flags,
                                       DDBLTFX* fx) noexcept override;
  HRESULT __attribute__((stdcall)) BltFast(DWORD x, DWORD y, IDirectDrawSurface7* src, RECT* srcRect,
                                           DWORD trans) noexcept override;
  HRESULT __attribute__((stdcall)) SetColorKey(DWORD flags, DDCOLORKEY* key) noexcept override;
  HRESULT __attribute__((stdcall)) GetColorKey(DWORD flags, DDCOLORKEY* key) noexcept override;
  HRESULT __attribute__((stdcall)) GetSurfaceDesc(DDSURFACEDESC2* desc) noexcept override;

  void describe(DDSURFACEDESC2* desc) const;
  // `r` (or the whole surface for null) as a rectangle checked to lie inside; false if it does not.
  bool area(const RECT* r, RECT* out) const;
  uint8_t* at(int x, int y) const { return pixels_ + y * pitch_ + x * format_->bytes; }

  DirectDraw* owner_;
  ULONG refs_ = 1;
  int width_, height_;
  const Format* format_;
  DWORD caps_;
  LONG pitch_;
  uint8_t* pixels_;             // owned, freed with the surface
  bool locked_ = false;
  bool has_key_ = false;
  DDCOLORKEY key_{};

 private:
  ~Surface();
};

class DirectDraw final : public IDirectDraw7 {
 public:
  DirectDraw(int width, int height, const Format& format) : width_(width), height_(height), format_(&format) {}

  ULONG __attribute__((stdcall)) AddRef() noexcept override;
  ULONG __attribute__((stdcall)) Release() noexcept override;
  HRESULT __attribute__((stdcall)) CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface,
                                                 void* outer) noexcept override;
  HRESULT __attribute__((stdcall)) GetDisplayMode(DDSURFACEDESC2* desc) noexcept override;

  ULONG refs_ = 1;
  int width_, height_;
  const Format* format_;

 private:
  ~DirectDraw() = default;
};

}  // namespace kxdd
