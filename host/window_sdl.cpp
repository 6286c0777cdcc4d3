// The SDL2 window: the screen shown at each sync, the keyboard into the key-state table, the
// mouse and the close button to the input; Esc ends the program.
#include <SDL.h>
#include "key_codes.h"
#include "korvex.h"

static_assert(SDL_SCANCODE_A == 4 && SDL_SCANCODE_ESCAPE == 41 && SDL_SCANCODE_F12 == 69 && SDL_SCANCODE_UP == 82 &&
                  SDL_SCANCODE_RGUI == 231,
              "SDL scancodes are USB HID usages");

namespace kx::host {
namespace {

// Video was the only part of SDL korvex started: once it is down, SDL_Quit releases the rest
// (hints, the event queue's free list, the driver's tables), which would otherwise stay until exit.
void quit_video() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

class SdlWindow final : public Window {
 public:
  SdlWindow(SDL_Window* w, SDL_Renderer* r, SDL_Texture* t) : window_(w), renderer_(r), texture_(t) {}
  ~SdlWindow() override {
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    quit_video();
  }
  bool present(const uint32_t* pixels, int width, int height) override {
    SDL_UpdateTexture(texture_, nullptr, pixels, width * 4);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    return !closed();
  }
  bool closed() override {
    SDL_Event e;
    bool asked = false;  // one click brings a window close and a quit: one request
    while (SDL_PollEvent(&e)) {
      const bool close = e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE;
      if (close || (e.type == SDL_QUIT && !asked)) {
        asked = asked || close;
        if (input) input->close_request();
        else closed_ = true;
      }
      if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && !e.key.repeat) key(e.key.keysym.scancode, e.type == SDL_KEYDOWN);
      if (input) mouse(e);
    }
    return closed_ || (input && input->ended());
  }
  void wait(int ms) override { SDL_Delay(Uint32(ms)); }
  void* native() override { return window_; }

  // Moves, wheel turns (120 a notch) and buttons 1 to 4 to the mouse device.
  void mouse(const SDL_Event& e) {
    if (e.type == SDL_MOUSEMOTION) input->move(e.motion.xrel, e.motion.yrel);
    if (e.type == SDL_MOUSEWHEEL) input->wheel(e.wheel.y * 120);
    if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
      const int b = e.button.button;
      const int index = b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_RIGHT ? 1 : b == SDL_BUTTON_MIDDLE ? 2 : b == SDL_BUTTON_X1 ? 3 : -1;
      input->button(index, e.type == SDL_MOUSEBUTTONDOWN);
    }
  }

  // SDL numbers scancodes by USB HID usage; the table gives each one's DirectInput code.
  void key(SDL_Scancode scancode, bool down) {
    const int code = key_code_of_usb(int(scancode));
    if (keyboard) keyboard->set(code, down);
    if (down && code == kKeyEscape) closed_ = true;  // Esc ends the run
  }

 private:
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<Window> open_window(int width, int height, const std::string& title, std::string& why) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // korvex handles SIGINT and SIGTERM itself
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why = std::string("SDL2: ") + SDL_GetError();
    return nullptr;
  }
  SDL_Window* w = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
  SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, 0) : nullptr;
  SDL_Texture* t = r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height) : nullptr;
  if (!t) {
    why = std::string("SDL2: ") + SDL_GetError();
    if (r) SDL_DestroyRenderer(r);
    if (w) SDL_DestroyWindow(w);
    quit_video();
    return nullptr;
  }
  return std::make_unique<SdlWindow>(w, r, t);
}

}  // namespace kx::host
