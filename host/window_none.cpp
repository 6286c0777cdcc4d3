// Built without SDL2: korvex always runs headless.
#include "korvex.h"

namespace kx::host {

std::unique_ptr<Window> open_window(int, int, const std::string&, std::string& why) {
  why = "korvex was built without SDL2";
  return nullptr;
}

}  // namespace kx::host
