// The hangup note, its handler, the watchdog and the saves under way.
#include "host/files/hangup_signals.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace zelk::hangup {
namespace {

// The signal noted first; a lock-free atomic, so that the handler may set it.
std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Signals caught since the first, and when the first came (nanoseconds of
// the monotonic clock, which a handler may read).
std::atomic<int> signalsCaught{0};
std::atomic<int64_t> firstSignalAt{0};
static_assert(std::atomic<int64_t>::is_always_lock_free);
// The pipe the handler writes one byte to, to wake the watchdog.
int watchdogPipe[2] = {-1, -1};
std::atomic<bool> catching{false};
// Whether the front end has done its saves and told their outcome, and
// when (nanoseconds of the monotonic clock).
std::atomic<bool> savesDone{false};
std::atomic<int64_t> savesDoneAt{0};

// The temporaries of saves under way.  A slot is free (0), being filled (1)
// or holds a path (2); the handler and the watchdog only read the paths of
// held slots, with no lock and no allocation.
constexpr int kSaveSlots = 16;
constexpr int kFree = 0, kFilling = 1, kHeld = 2;
struct SaveSlot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
SaveSlot saveSlots[kSaveSlots];

int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void WriteToStandardError(const char* text) {
  if (write(STDERR_FILENO, text, std::strlen(text)) < 0) {
    // Nothing more can be told.
  }
}

void WakeWatchdog() {
  const char byte = 1;
  if (watchdogPipe[1] >= 0 && write(watchdogPipe[1], &byte, 1) < 0) {
    // The watchdog is awake already.
  }
}

// What the first note starts.  A terminal or a reader that has gone must
// not end the save by SIGPIPE: writes to it just fail from now on.
void BeginEnding() {
  firstSignalAt.store(MonotonicNanoseconds());
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  WakeWatchdog();
}

void RemoveTemporariesUnderWay() {
  for (SaveSlot& slot : saveSlots)
    if (slot.state.load() == kHeld) unlink(slot.path);
}

// Gives `signal` back its default action and lets it through to this
// thread: a signal the process blocks would not end it.  Safe in a signal
// handler.
void RestoreDefaultAction(int signal) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

// Ends the process now, by the signal's default action, leaving no
// temporary of a save behind.  Safe in a signal handler.
void EndNow(int signal) {
  RemoveTemporariesUnderWay();
  RestoreDefaultAction(signal);
  kill(getpid(), signal);
}

extern "C" void OnHangupSignal(int signal) {
  const int savedErrno = errno;
  int none = 0;
  if (pendingSignal.compare_exchange_strong(none, signal)) {
    signalsCaught.store(1);
    BeginEnding();
  } else {
    // A later signal during the save: the second is part of the same
    // ending; a third, once the save has had its time, ends the process.
    const int caught = ++signalsCaught;
    const int64_t since = MonotonicNanoseconds() - firstSignalAt.load();
    if (caught >= 3 && since >= int64_t(kInsistMilliseconds) * 1000000) {
      WriteToStandardError("ZELK: ended before the workspace could be saved as CONTINUE\n");
      EndNow(signal);
    }
  }
  errno = savedErrno;
}

uint32_t GraceMilliseconds() {
  if (const char* text = std::getenv("ZELK_HANGUP_GRACE_MS")) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end != text && *end == 0 && value > 0 && value <= kGraceMilliseconds) return uint32_t(value);
  }
  return kGraceMilliseconds;
}

// Waits for the first note, then gives the saves their grace period and
// the rest of the ending its time once they are done (NoteSavesDone wakes
// it); a process still running then ends by the signal.  Nothing here
// allocates: the process may be stuck anywhere.
void Watch(uint32_t graceMs) {
  for (;;) {
    char byte = 0;
    const ssize_t n = read(watchdogPipe[0], &byte, 1);
    if (n == 1) break;
    if (n == 0) return;
  }
  const int64_t graceOver = firstSignalAt.load() + int64_t(graceMs) * 1000000;
  for (;;) {
    int64_t deadline = graceOver;
    if (savesDone.load())
      deadline = std::min(deadline, savesDoneAt.load() + int64_t(kEndAfterSavesMilliseconds) * 1000000);
    const int64_t left = deadline - MonotonicNanoseconds();
    if (left <= 0) break;
    // Woken when the saves are done, or at the deadline.
    pollfd wake{watchdogPipe[0], POLLIN, 0};
    if (poll(&wake, 1, int(std::min<int64_t>(left / 1000000 + 1, INT32_MAX))) > 0) {
      char byte = 0;
      if (read(watchdogPipe[0], &byte, 1) == 0) return;
    }
  }
  // What is told is what happened: the saves may have been told already,
  // and only the end of the program was held up.
  WriteToStandardError(savesDone.load()
                           ? "ZELK: the program did not end in time after its saves; ending now\n"
                           : "ZELK: the workspace could not be saved as CONTINUE in time; ending now\n");
  EndNow(pendingSignal.load());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  _exit(128 + pendingSignal.load());
}

}  // namespace

void NoteSavesDone() {
  savesDoneAt.store(MonotonicNanoseconds());
  savesDone.store(true);
  // Only an ending's saves start the rest of its time: the watchdog waits
  // for the first note until then.
  if (pendingSignal.load() != 0) WakeWatchdog();
}

void CatchSignals(bool interruptEnds) {
  if (catching.exchange(true)) return;
  if (pipe2(watchdogPipe, O_CLOEXEC) != 0) watchdogPipe[0] = watchdogPipe[1] = -1;
  if (watchdogPipe[0] >= 0) {
    // The watchdog never takes the signals itself: they interrupt the
    // threads that wait for input, which then see the note at once.
    sigset_t hangups, before;
    sigemptyset(&hangups);
    sigaddset(&hangups, SIGHUP);
    sigaddset(&hangups, SIGTERM);
    if (interruptEnds) sigaddset(&hangups, SIGINT);
    pthread_sigmask(SIG_BLOCK, &hangups, &before);
    std::thread(Watch, GraceMilliseconds()).detach();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  struct sigaction action {};
  action.sa_handler = OnHangupSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls restart: output is never cut short.  The
  // waits for input watch the note themselves.
  action.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  if (interruptEnds) sigaction(SIGINT, &action, nullptr);
}

bool Catching() { return catching.load(); }

int PendingSignal() { return pendingSignal.load(); }

void Note(int signal) {
  int none = 0;
  if (pendingSignal.compare_exchange_strong(none, signal)) {
    signalsCaught.store(1);
    BeginEnding();
  }
}

void HoldForTest(const char* variable) {
  const char* hold = std::getenv(variable);
  if (hold == nullptr || *hold == 0) return;
  auto make = [&](const char* suffix) {
    const int told = open((std::string(hold) + suffix).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (told >= 0) close(told);
  };
  make(".held");
  bool endingTold = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (access(hold, F_OK) == 0 && std::chrono::steady_clock::now() < until) {
    if (!endingTold && pendingSignal.load() != 0) {
      make(".ending");
      endingTold = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGHUP:
      return "SIGHUP";
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    default:
      return "signal " + std::to_string(signal);
  }
}

void EndBySignal(int signal) {
  std::fflush(stdout);
  std::fflush(stderr);
  RestoreDefaultAction(signal);
  raise(signal);
  _exit(128 + signal);
}

SaveUnderWay::SaveUnderWay(const std::string& temporaryPath) {
  if (temporaryPath.size() >= PATH_MAX) return;
  for (int i = 0; i < kSaveSlots; ++i) {
    int expected = kFree;
    if (!saveSlots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(saveSlots[i].path, temporaryPath.c_str(), temporaryPath.size() + 1);
    saveSlots[i].state.store(kHeld);
    slot_ = i;
    return;
  }
}

SaveUnderWay::~SaveUnderWay() {
  if (slot_ >= 0) saveSlots[slot_].state.store(kFree);
}

}  // namespace zelk::hangup
