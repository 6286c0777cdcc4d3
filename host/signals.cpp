// The signal handlers of a run.
#include "signals.h"
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include "korvex.h"

namespace kx::host {

RunSite run_site;

namespace {

void put(const char* s) {
  for (size_t n = std::strlen(s); n;) {
    const ssize_t k = write(2, s, n);
    if (k <= 0) return;
    s += k, n -= size_t(k);
  }
}

// Digits of v without stdio: the handler may run with stdio in any state.
void put_number(int32_t v) {
  char buf[16];
  char* p = buf + sizeof buf;
  *--p = 0;
  uint32_t u = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
  do *--p = char('0' + u % 10); while (u /= 10);
  if (v < 0) *--p = '-';
  put(p);
}

void on_fault(int sig) {
  // The program's output so far first, as on every other way out. fflush is not async-signal
  // safe; a fault inside stdio itself could hang here, which is the lesser loss.
  std::fflush(stdout);
  put("korvex: run-time fault at word ");
  put_number(run_site.word);
  put(" (");
  put(run_site.what ? run_site.what : "?");
  put("): ");
  put(sig == SIGSEGV ? "invalid memory access" : sig == SIGBUS ? "bus error" : sig == SIGFPE ? "arithmetic fault"
      : sig == SIGILL ? "illegal instruction" : "aborted");
  put("\n");
  _exit(EXIT_FAULT);
}

void on_stop(int sig) { run_site.stop = sig; }

}  // namespace

void install_signal_handlers() {
  // Its own stack, so a fault from a stack that ran out can still be reported.
  static char alt[64 * 1024];
  stack_t ss{};
  ss.ss_sp = alt;
  ss.ss_size = sizeof alt;
  sigaltstack(&ss, nullptr);
  struct sigaction fault{};
  fault.sa_handler = on_fault;
  fault.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&fault.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &fault, nullptr);
  struct sigaction stop{};
  stop.sa_handler = on_stop;
  sigemptyset(&stop.sa_mask);
  for (int sig : {SIGINT, SIGTERM}) sigaction(sig, &stop, nullptr);
}

}  // namespace kx::host
