// Close requests, mouse events and the recorded input file.
#include "input.h"
#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace kx::host {
namespace {

// Turns the text of a recorded input file into events in frame order, then plays them to the
// mouse, the key handler and the close counter. parse_input leaves numbers and their bounds to
// small helpers that return false on a word that does not fit. replay moves one cursor through the
// sorted list, so each event goes out once.
bool whole(const std::string& s, long lo, long hi, int& out) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 0);
  if (s.empty() || *end || v < lo || v > hi) return false;
  out = int(v);
  return true;
}

// F1..F10 are 0x3B..0x44, F11 and F12 0x57 and 0x58; otherwise a code 1..255.
bool key_code(const std::string& s, int& out) {
  // A lone F skips this branch and fails as a number below. F5 gives 0x3A + 5 = 0x3F, F12 gives
  // 0x56 + 2 = 0x58.
  if (s.size() >= 2 && (s[0] == 'F' || s[0] == 'f')) {
    int n;
    if (!whole(s.substr(1), 1, 12, n)) return false;
    out = n <= 10 ? 0x3A + n : 0x56 + (n - 10);
    return true;
  }
  return whole(s, 1, 255, out);
}

bool up_down(const std::string& s, int& out) {
  if (s != "down" && s != "up") return false;
  out = s == "down";
  return true;
}

}  // namespace

bool parse_input(const std::string& text, std::vector<InputEvent>& out, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    InputEvent e{InputEvent::CLOSE, 0};
    if (!whole(w[0], 0, 1 << 30, e.frame)) return fail("a frame number 0..1073741824 first, found '" + w[0] + "'");
    const std::string what = w.size() > 1 ? w[1] : "";
    // With only a frame number this wraps to a huge value; what is then empty, so no form matches
    // and the line is refused.
    const size_t args = w.size() - 2;
    if (what == "move" && args == 2 && whole(w[2], -1000000, 1000000, e.a) && whole(w[3], -1000000, 1000000, e.b)) {
      e.kind = InputEvent::MOVE;
    } else if (what == "wheel" && args == 1 && whole(w[2], -1000000, 1000000, e.a)) {
      e.kind = InputEvent::WHEEL;
    } else if (what == "button" && args == 2 && whole(w[2], 1, 4, e.a) && up_down(w[3], e.b)) {
      e.kind = InputEvent::BUTTON;
    } else if (what == "key" && args == 2 && key_code(w[2], e.a) && up_down(w[3], e.b)) {
      e.kind = InputEvent::KEY;
    } else if (what == "close" && args == 0) {
      e.kind = InputEvent::CLOSE;
    } else if (what == "lose" && args == 0) {
      e.kind = InputEvent::LOSE;
    } else {
      return fail("expected 'move DX DY', 'wheel DZ', 'button 1..4 down|up', 'key CODE|F1..F12 down|up', 'close' "
                  "or 'lose' after the frame number");
    }
    out.push_back(e);
  }
  // Stable, so events of one frame keep their file order, a button's down before its up. replay
  // stops at the first later frame and relies on this order.
  std::stable_sort(out.begin(), out.end(), [](const InputEvent& x, const InputEvent& y) { return x.frame < y.frame; });
  return true;
}

void Input::close_request() {
  int32_t* counter = close_counter ? close_counter() : nullptr;
  // Without a counter the first request already ends the run. With one at 0, the first raises it
  // to 1 and the next ends the run.
  if (!counter || *counter > 0) {
    ended_ = true;
    return;
  }
  ++*counter;
}

void Input::replay(int frame) {
  for (; next_ < recorded.size() && recorded[next_].frame <= frame; ++next_) {
    const InputEvent& e = recorded[next_];
    switch (e.kind) {
      case InputEvent::MOVE: move(e.a, e.b); break;
      case InputEvent::WHEEL: wheel(e.a); break;
      // The file counts buttons from 1, the device call from 0.
      case InputEvent::BUTTON: button(e.a - 1, e.b != 0); break;
      case InputEvent::KEY: if (key) key(e.a, e.b != 0); break;
      case InputEvent::CLOSE: close_request(); break;
      case InputEvent::LOSE: KX_DIMouseLose(mouse); break;
    }
  }
}

}  // namespace kx::host
