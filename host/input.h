// Input korvex hands to the program: the window record's close requests, the DirectInput mouse,
// and the replay of a recorded input file by frame number.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "kx_platform.h"

namespace kx::host {

// One line of an input file: "FRAME move DX DY", "FRAME wheel DZ", "FRAME button N down|up"
// (N 1..4), "FRAME key CODE down|up" (a DirectInput code, or F1..F12), "FRAME close", and
// "FRAME lose" (the mouse device is taken away: input lost until the program acquires it again).
struct InputEvent {
  enum Kind { MOVE, WHEEL, BUTTON, KEY, CLOSE, LOSE } kind;
  int frame;
  int a = 0, b = 0;
};

// Parses a whole input file; false with "line N: why" in `error`.
bool parse_input(const std::string& text, std::vector<InputEvent>& out, std::string& error);

// Where the events go: the mouse device, the close counter of the window record, the keys.
class Input {
 public:
  IDirectInputDevice7* mouse = nullptr;
  std::function<int32_t*()> close_counter;      // the record's counter now, or null
  std::function<void(int, bool)> key;           // DirectInput code, held down

  // A close request: counted for KX_GetWindowClose; a second one while the first is unread ends
  // the run, so a program that never reads cannot keep the window open.
  void close_request();
  bool ended() const { return ended_; }
  void move(int dx, int dy) { KX_DIMouseMove(mouse, dx, dy); }
  void wheel(int dz) { KX_DIMouseWheel(mouse, dz); }
  void button(int index, bool down) { KX_DIMouseButton(mouse, index, down); }

  // Replays the recorded events of `frame` (events are kept in frame order).
  void replay(int frame);
  std::vector<InputEvent> recorded;

 private:
  size_t next_ = 0;
  bool ended_ = false;
};

}  // namespace kx::host
