// The host's slice loop: a hand-off every 1000 instructions against the same loop without them.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include "assembler.h"
#include "korvex.h"

namespace {

using namespace kx::host;

// 998 counted increments and the loop step, with or without a host command among them.
std::string loop_program(bool handoff) {
  std::string text = "int i, n = 2000, k\ntop:\n";
  for (int j = 0; j < 998; ++j) text += "    inc k\n";
  if (handoff) text += "    frame _\n";  // a host command whose result is dropped: the hand-off alone
  text += "    next i, n, top\n    end\n";
  return text;
}

std::string program_file(bool handoff) {
  const std::string path = "/tmp/kx_host_bench_" + std::to_string(getpid()) + (handoff ? "_h.kxp" : "_p.kxp");
  ProgramImage im;
  std::string error;
  if (!assemble("bench.kxs", loop_program(handoff), nullptr, im, error)) return "";
  const std::vector<uint8_t> bytes = encode_program(im);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

void run_loop(benchmark::State& state, bool handoff) {
  const std::string path = program_file(handoff);
  if (path.empty()) {
    state.SkipWithError("cannot assemble the loop");
    return;
  }
  Options opt;
  opt.program = path;
  opt.headless = true;
  std::unique_ptr<Host> host;
  for (auto _ : state) {
    state.PauseTiming();
    host.reset();  // shut down the previous run outside the timing
    host = std::make_unique<Host>(opt);
    if (host->prepare() != 0) {
      state.SkipWithError("korvex cannot start (are the libraries beside kx_bench?)");
      break;
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(host->execute());
  }
  host.reset();
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * 2001 * (handoff ? 1000 : 999));  // instructions run
}

void HostHandoffs(benchmark::State& state) { run_loop(state, true); }
void HostNoHandoffs(benchmark::State& state) { run_loop(state, false); }

}  // namespace

BENCHMARK(HostHandoffs)->Name("Host.SliceLoop1000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(HostNoHandoffs)->Name("Host.SliceLoop1000/no_handoff")->Unit(benchmark::kMillisecond);
