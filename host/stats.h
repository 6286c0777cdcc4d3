// --stats: where each frame's time went (the interpreter, each host command, presenting).
#pragma once
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kx::host {

class RunStats {
 public:
  using clock = std::chrono::steady_clock;
  void start() { begun_ = frame_begun_ = clock::now(); }
  void interpreter(clock::duration d) { now_.interpreter += d; }
  void present(clock::duration d) { now_.present += d; }
  // `name` is an instruction's or export's own (static) name: kept by pointer, no copy a call.
  void command(const char* name, clock::duration d) { now_.commands[name] += d; }
  // A sync presented the frame: its times are kept and the next frame starts.
  void frame_done() {
    const clock::time_point now = clock::now();
    now_.whole = now - frame_begun_;
    frame_begun_ = now;
    frames_.push_back(std::move(now_)), now_ = Frame{};
  }
  // Each presented frame's whole time in microseconds, from the previous sync (the first frame
  // from the start of the run, start-up of the program included).
  std::vector<double> frame_micros() const;
  // Frames presented, frames per second and the per-frame medians and 99th percentiles, as a
  // table or as one JSON object.
  void write(std::FILE* to, bool json) const;

 private:
  struct Frame {
    clock::duration whole{}, interpreter{}, present{};
    std::map<const char*, clock::duration> commands;  // by command name; absent: no time
  };
  clock::time_point begun_{}, frame_begun_{};
  Frame now_;
  std::vector<Frame> frames_;
};

// Nearest rank of the sorted values (0 for none): p 50 the median, p 99 the 99th percentile.
double percentile(std::vector<double> values, int p);

}  // namespace kx::host
