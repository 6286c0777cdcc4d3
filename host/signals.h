// Signals during a run: a fault inside the program's calls is reported with the word it happened
// at, and SIGINT / SIGTERM ask the run to end cleanly.
#pragma once
#include <csignal>
#include <cstdint>

namespace kx::host {

// What the run is doing, kept where a signal handler can read it.
struct RunSite {
  volatile int32_t word = -1;              // position of the instruction being carried out
  const char* volatile what = nullptr;     // its name, or the export it calls
  volatile sig_atomic_t stop = 0;          // the signal that asked the run to end, or 0
};
extern RunSite run_site;

// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT: standard output flushed, then
// "korvex: run-time fault at word N (what)" and exit status 3. SIGINT and SIGTERM set `stop`.
void install_signal_handlers();

inline void at_site(int32_t word, const char* what) {
  run_site.word = word;
  run_site.what = what;
}

}  // namespace kx::host
