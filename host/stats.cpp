// --stats: per-frame times, summarised at the end of a run.
#include "stats.h"
#include <algorithm>

namespace kx::host {

// Boils the recorded frames down to medians and 99th percentiles in microseconds and prints them
// as a table or as JSON. For each line of the report, write collects one duration per kept frame
// and has percentile pick from the sorted values. Only frames closed by frame_done count; times
// gathered since then are left out.
double percentile(std::vector<double> values, int p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Nearest rank: the smallest value with at least p percent of them at or below it.
  const size_t rank = (values.size() * size_t(p) + 99) / 100;
  // Ten values give rank (500 + 99) / 100 = 5 for p 50, the lower of the two middle ones, and (990
  // + 99) / 100 = 10 for p 99, the largest. Rank 0, from p 0, is lifted to 1 so that the index
  // cannot wrap.
  return values[std::max<size_t>(rank, 1) - 1];
}

namespace {

double micros(RunStats::clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Row {
  std::string name;
  double median, p99;
};

}  // namespace

std::vector<double> RunStats::frame_micros() const {
  std::vector<double> v;
  v.reserve(frames_.size());
  for (const Frame& f : frames_) v.push_back(micros(f.whole));
  return v;
}

void RunStats::write(std::FILE* to, bool json) const {
  // The clock runs until this call, so time spent after the last frame lowers the rate.
  const double seconds = std::chrono::duration<double>(clock::now() - begun_).count();
  const size_t n = frames_.size();
  const double fps = seconds > 0 ? double(n) / seconds : 0;
  auto row = [&](const std::string& name, auto pick) {
    std::vector<double> v;
    v.reserve(n);
    for (const Frame& f : frames_) v.push_back(micros(pick(f)));
    return Row{name, percentile(v, 50), percentile(v, 99)};
  };
  const Row whole = row("frame", [](const Frame& f) { return f.whole; });
  const Row interp = row("interpreter", [](const Frame& f) { return f.interpreter; });
  const Row shown = row("present", [](const Frame& f) { return f.present; });
  // Frames key their commands by pointer, so equal names at different addresses are separate
  // entries there; keying by string merges them.
  std::map<std::string, int> names;  // every command any frame ran, in name order
  for (const Frame& f : frames_)
    for (const auto& c : f.commands) names[c.first] = 0;
  std::vector<Row> commands;
  // A frame that did not run the command counts as 0. A command run in 40 of 100 frames therefore
  // has a median of 0, since rank 50 falls among the 60 zeros.
  for (const auto& c : names)
    commands.push_back(row(c.first, [&](const Frame& f) {
      clock::duration d{};  // the same name may come from more than one table entry
      for (const auto& k : f.commands)
        if (c.first == k.first) d += k.second;
      return d;
    }));
  if (json) {
    std::fprintf(to, "{\"frames\": %zu, \"seconds\": %.6f, \"fps\": %.3f,\n", n, seconds, fps);
    std::fprintf(to, " \"frame\": {\"median_us\": %.3f, \"p99_us\": %.3f},\n", whole.median, whole.p99);
    std::fprintf(to, " \"interpreter\": {\"median_us\": %.3f, \"p99_us\": %.3f},\n", interp.median, interp.p99);
    std::fprintf(to, " \"present\": {\"median_us\": %.3f, \"p99_us\": %.3f},\n", shown.median, shown.p99);
    std::fprintf(to, " \"commands\": {");
    // The comma goes before each entry but the first, and with no commands the object closes as
    // {}.
    for (size_t k = 0; k < commands.size(); ++k)
      std::fprintf(to, "%s\n  \"%s\": {\"median_us\": %.3f, \"p99_us\": %.3f}", k ? "," : "", commands[k].name.c_str(),
                   commands[k].median, commands[k].p99);
    std::fprintf(to, "%s}}\n", commands.empty() ? "" : "\n ");
    return;
  }
  std::fprintf(to, "korvex: stats: %zu frames presented in %.3f s, %.1f frames per second\n", n, seconds, fps);
  std::fprintf(to, "  %-24s %12s %12s\n", "per frame (us)", "median", "99th pct");
  std::fprintf(to, "  %-24s %12.1f %12.1f\n", "frame", whole.median, whole.p99);
  std::fprintf(to, "  %-24s %12.1f %12.1f\n", "interpreter", interp.median, interp.p99);
  for (const Row& r : commands) std::fprintf(to, "  %-24s %12.1f %12.1f\n", ("command " + r.name).c_str(), r.median, r.p99);
  std::fprintf(to, "  %-24s %12.1f %12.1f\n", "present", shown.median, shown.p99);
}

}  // namespace kx::host
