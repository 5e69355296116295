// Hangups: SIGHUP and SIGTERM (and SIGINT, for a program that takes it
// as an ending) ask a front end to save the active workspace
// as CONTINUE, as the CONTINUE command saves it, and to end.  The handler
// only notes the first signal and wakes a watchdog thread through a pipe;
// the front end looks for the note where it can stop its interpreter
// safely and runs the save there.  The watchdog ends the process by the
// signal's own default action when the save has not ended it within the
// grace period, or the rest of the ending has not within a short time
// after the saves are done.
//
// Endings come in bursts: a closed terminal sends its foreground group a
// hangup and the shell passes its own on to its job, a shutdown sends a
// termination and then a hangup.  So a second signal never cuts the save
// short; only a third or later one that comes once the save has had
// kInsistMilliseconds ends the process at once (a user who means it).
// Whatever way the process ends before a save has finished, the save's
// temporary file is removed first (see SaveUnderWay).
//
// The note is the one piece of process-wide state here, as the signal
// that sets it is the process's: every task of the process sees it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace zelk::hangup {

// The grace period a save has, in milliseconds; ZELK_HANGUP_GRACE_MS
// overrides it (tests).
inline constexpr uint32_t kGraceMilliseconds = 30000;
// How long after the first signal a third one ends the process at once.
inline constexpr uint32_t kInsistMilliseconds = 2000;
// How long the rest of an ending has once its saves are done and told
// (ending its sessions, writing its settings): whatever any thread is
// doing then (waiting on a display that went, on a peer, on a child), the
// watchdog ends the process this long after NoteSavesDone, and sooner when
// the grace period is over first.  Nothing is lost then: the work is saved.
inline constexpr uint32_t kEndAfterSavesMilliseconds = 5000;

// Installs the handlers of SIGHUP and SIGTERM and starts the watchdog.
// Called once, by the program's main.  With `interruptEnds`, SIGINT is an
// ending of the same kind: the window application, whose own interrupt is
// a key of its windows, takes Ctrl-C in the terminal it was started from
// as the user ending it.  The terminal front end takes SIGINT as an
// interrupt of what runs, and leaves it alone here.
void CatchSignals(bool interruptEnds = false);
// Whether CatchSignals has run.
bool Catching();

// The signal noted first (SIGHUP, SIGTERM, or SIGINT where it ends the
// program), 0 while none came.
int PendingSignal();
// Notes a hangup the program found itself (its terminal or its display
// went away), as the signal would note it; the first note stays.
void Note(int signal);

// The front end has made the saves of an ending (or failed them) and told
// what became of them: the watchdog ends the process within
// kEndAfterSavesMilliseconds from now, and says that the end, not the
// saves, was held up.
void NoteSavesDone();

// For tests of endings that meet another process or a long step: when the
// environment variable `variable` names a file, the step held there first
// makes that name with ".held" after it, and then waits (at most a minute)
// until nothing is at the name itself; while it waits, an ending noted
// makes the name with ".ending" after it.  A test so holds a process at
// that point, sends the ending or lets another process end, and lets it
// go on: a race is then certain, not a matter of timing.  Without the
// variable, nothing.
void HoldForTest(const char* variable);
// The holds of the tests: a save at an ending just before it takes its
// name, a load between its read and its checks, and a save whose file is
// noted in a record just before the note.
inline constexpr char kHoldNaming[] = "ZELK_TEST_HOLD_NAMING";
inline constexpr char kHoldLoading[] = "ZELK_TEST_HOLD_LOADING";
inline constexpr char kHoldWatching[] = "ZELK_TEST_HOLD_WATCHING";

// "SIGHUP", "SIGTERM", "SIGINT".
std::string SignalName(int signal);

// Ends the process as the signal would have (its default action), once
// standard output and standard error are flushed.
[[noreturn]] void EndBySignal(int signal);

// A file a save is writing under a temporary name, from its creation until
// it has its own name or is removed: an ending that cannot wait for the
// save (the watchdog, an insisting signal) removes it, so no partial file
// is left behind.  Any thread may hold one; a path longer than the room
// kept for it, or more saves at once than there is room for, are simply
// not tracked.
class SaveUnderWay {
 public:
  explicit SaveUnderWay(const std::string& temporaryPath);
  ~SaveUnderWay();
  SaveUnderWay(const SaveUnderWay&) = delete;
  SaveUnderWay& operator=(const SaveUnderWay&) = delete;

 private:
  int slot_ = -1;
};

// The pace of the attentions an interpreter is given to stop what runs for
// a save: two at once (which also escape its traps), then no more until a
// second has passed, so that a prompt being written, which takes them too,
// has given the saving line by then, or what went on is stopped again.
class AttentionPacer {
 public:
  // Whether an attention goes now.
  bool Next() {
    const auto now = std::chrono::steady_clock::now();
    if (given_ >= 2) {
      if (now < pausedUntil_) return false;
      given_ = 0;
    }
    if (++given_ == 2) pausedUntil_ = now + std::chrono::seconds(1);
    return true;
  }

 private:
  int given_ = 0;
  std::chrono::steady_clock::time_point pausedUntil_{};
};

}  // namespace zelk::hangup
