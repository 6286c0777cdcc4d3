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
  void start() { begun_ = clock::now(); }
  void interpreter(clock::duration d) { now_.interpreter += d; }
  void present(clock::duration d) { now_.present += d; }
  void command(const char* name, clock::duration d) { now_.commands[name] += d; }
  // A sync presented the frame: its times are kept and the next frame starts.
  void frame_done() { frames_.push_back(std::move(now_)), now_ = Frame{}; }
  // Frames presented, frames per second and the per-frame medians and 99th percentiles, as a
  // table or as one JSON object.
  void write(std::FILE* to, bool json) const;

 private:
  struct Frame {
    clock::duration interpreter{}, present{};
    std::map<std::string, clock::duration> commands;  // by command name; absent: no time
  };
  clock::time_point begun_{};
  Frame now_;
  std::vector<Frame> frames_;
};

// Nearest rank of the sorted values (0 for none): p 50 the median, p 99 the 99th percentile.
double percentile(std::vector<double> values, int p);

}  // namespace kx::host
