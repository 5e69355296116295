// The hangup note, its handler and the watchdog.
#include "host/hangup_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace zelk::hangup {
namespace {

// The signal noted first; a lock-free atomic, so that the handler may set it.
std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The pipe the handler writes one byte to, to wake the watchdog.
int watchdogPipe[2] = {-1, -1};
std::atomic<bool> catching{false};

void WakeWatchdog() {
  const char byte = 1;
  if (watchdogPipe[1] >= 0 && write(watchdogPipe[1], &byte, 1) < 0) {
    // The watchdog is awake already.
  }
}

extern "C" void OnHangupSignal(int signal) {
  int none = 0;
  if (!pendingSignal.compare_exchange_strong(none, signal)) {
    // A second signal: the save is given up and the process ends as the
    // signal ends it.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
    return;
  }
  WakeWatchdog();
}

uint32_t GraceMilliseconds() {
  if (const char* text = std::getenv("ZELK_HANGUP_GRACE_MS")) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end != text && *end == 0 && value > 0 && value <= kGraceMilliseconds) return uint32_t(value);
  }
  return kGraceMilliseconds;
}

// Waits for the first note, then gives the save its grace period; a
// process still running then ends by the signal.  Nothing here allocates:
// the process may be stuck anywhere.
void Watch(uint32_t graceMs) {
  for (;;) {
    char byte = 0;
    const ssize_t n = read(watchdogPipe[0], &byte, 1);
    if (n == 1) break;
    if (n == 0) return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(graceMs));
  const int signal = pendingSignal.load();
  static constexpr char kText[] = "ZELK: the workspace could not be saved as CONTINUE in time; ending now\n";
  if (write(STDERR_FILENO, kText, sizeof kText - 1) < 0) {
    // Nothing more can be told.
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  kill(getpid(), signal);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  _exit(128 + signal);
}

}  // namespace

void CatchSignals() {
  if (catching.exchange(true)) return;
  if (pipe2(watchdogPipe, O_CLOEXEC) != 0) watchdogPipe[0] = watchdogPipe[1] = -1;
  if (watchdogPipe[0] >= 0) std::thread(Watch, GraceMilliseconds()).detach();
  struct sigaction action {};
  action.sa_handler = OnHangupSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls restart: output is never cut short.  The
  // waits for input watch the note themselves.
  action.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Catching() { return catching.load(); }

int PendingSignal() { return pendingSignal.load(); }

void Note(int signal) {
  int none = 0;
  if (pendingSignal.compare_exchange_strong(none, signal)) WakeWatchdog();
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGHUP:
      return "SIGHUP";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "signal " + std::to_string(signal);
  }
}

void EndBySignal(int signal) {
  std::fflush(stdout);
  std::fflush(stderr);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // A signal the process blocks would not end it.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace zelk::hangup
