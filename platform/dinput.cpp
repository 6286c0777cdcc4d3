// DirectInput stand-in: a mouse device fed by the host's window events or by tests.
#include <cstring>
#include <new>
#include "kx_platform.h"

namespace {

// Accumulates mouse movement and button states pushed in through the KX_DI functions and hands
// them out when the device is polled. Movement is gathered only while the device is acquired, and
// each successful GetDeviceState returns the sum since the last one and resets it. Losing the
// device makes polls fail until Acquire is called again. Failures can also be injected for a set
// number of polls.
class MouseDevice final : public IDirectInputDevice7 {
 public:
  ULONG __attribute__((stdcall)) AddRef() noexcept override { return ++refs_; }
  ULONG __attribute__((stdcall)) Release() noexcept override {
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  HRESULT __attribute__((stdcall)) Acquire() noexcept override {
    ++acquires_;
    acquired_ = true;
    lost_ = false;
    return DI_OK;
  }
  HRESULT __attribute__((stdcall)) Unacquire() noexcept override {
    acquired_ = false;
    return DI_OK;
  }
  HRESULT __attribute__((stdcall)) GetDeviceState(DWORD size, void* data) noexcept override {
    if (size != sizeof(DIMOUSESTATE) || !data) return DIERR_INVALIDPARAM;
    // Injected failures come before the lost and acquired checks and leave the gathered movement
    // for a later poll.
    if (failCount_ > 0) {
      --failCount_;
      return failResult_;
    }
    // Tested first because lose() also clears acquired_; the other order would report a lost
    // device as merely not acquired.
    if (lost_) return DIERR_INPUTLOST;
    if (!acquired_) return DIERR_NOTACQUIRED;
    DIMOUSESTATE s{};
    s.lX = dx_, s.lY = dy_, s.lZ = dz_;
    // A pressed button is reported by the high bit of its byte.
    for (int b = 0; b < 4; ++b) s.rgbButtons[b] = buttons_[b] ? 0x80 : 0;
    dx_ = dy_ = dz_ = 0;
    std::memcpy(data, &s, sizeof s);
    return DI_OK;
  }

  void move(int dx, int dy) {
    if (!acquired_) return;
    // Added as unsigned so that a very large total wraps around instead of overflowing a signed
    // value.
    dx_ = LONG(uint32_t(dx_) + uint32_t(dx));
    dy_ = LONG(uint32_t(dy_) + uint32_t(dy));
  }
  void wheel(int dz) {
    if (acquired_) dz_ = LONG(uint32_t(dz_) + uint32_t(dz));
  }
  void button(int b, bool down) {
    // Unlike movement, buttons are recorded even while unacquired, so the next successful poll
    // shows their current state.
    if (b >= 0 && b < 4) buttons_[b] = down;
  }
  void lose() {
    acquired_ = false;
    lost_ = true;
    dx_ = dy_ = dz_ = 0;
  }
  void fail_next(HRESULT r, int count) {
    failResult_ = r;
    failCount_ = count > 0 ? count : 0;
  }
  int acquires() const { return acquires_; }

 private:
  ~MouseDevice() = default;
  ULONG refs_ = 1;
  bool acquired_ = false, lost_ = false;
  LONG dx_ = 0, dy_ = 0, dz_ = 0;
  bool buttons_[4] = {};
  HRESULT failResult_ = DIERR_GENERIC;
  int failCount_ = 0;
  int acquires_ = 0;
};

// The cast is unchecked: the pointer must come from KX_CreateMouseDevice.
MouseDevice* mouse(IDirectInputDevice7* d) { return static_cast<MouseDevice*>(d); }

}  // namespace

KXAPI IDirectInputDevice7* KXCALL KX_CreateMouseDevice(void) noexcept { return new (std::nothrow) MouseDevice; }

KXAPI void KXCALL KX_DIMouseMove(IDirectInputDevice7* device, int dx, int dy) noexcept {
  if (device) mouse(device)->move(dx, dy);
}

KXAPI void KXCALL KX_DIMouseWheel(IDirectInputDevice7* device, int dz) noexcept {
  if (device) mouse(device)->wheel(dz);
}

KXAPI void KXCALL KX_DIMouseButton(IDirectInputDevice7* device, int button, int down) noexcept {
  if (device) mouse(device)->button(button, down != 0);
}

KXAPI void KXCALL KX_DIMouseLose(IDirectInputDevice7* device) noexcept {
  if (device) mouse(device)->lose();
}

KXAPI void KXCALL KX_DIMouseFailNext(IDirectInputDevice7* device, HRESULT result, int count) noexcept {
  if (device) mouse(device)->fail_next(result, count);
}

KXAPI int KXCALL KX_DIMouseAcquireCount(IDirectInputDevice7* device) noexcept {
  return device ? mouse(device)->acquires() : 0;
}
