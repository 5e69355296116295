// Hangups: SIGHUP and SIGTERM ask a front end to save the active workspace
// as CONTINUE, as the CONTINUE command saves it, and to end.  The handler
// only notes the first signal and wakes a watchdog thread through a pipe;
// the front end looks for the note where it can stop its interpreter
// safely and runs the save there.  A second signal ends the process at once
// by the signal's own default action, and so does the watchdog when the
// save has not ended the process within the grace period.
//
// The note is the one piece of process-wide state here, as the signal
// that sets it is the process's: every task of the process sees it.
#pragma once

#include <cstdint>
#include <string>

namespace zelk::hangup {

// The grace period a save has, in milliseconds; ZELK_HANGUP_GRACE_MS
// overrides it (tests).
inline constexpr uint32_t kGraceMilliseconds = 30000;

// Installs the handlers of SIGHUP and SIGTERM and starts the watchdog.
// Called once, by the program's main.
void CatchSignals();
// Whether CatchSignals has run.
bool Catching();

// The signal noted first (SIGHUP or SIGTERM), 0 while none came.
int PendingSignal();
// Notes a hangup the program found itself (its terminal went away), as the
// signal would note it; the first note stays.
void Note(int signal);

// "SIGHUP", "SIGTERM".
std::string SignalName(int signal);

// Ends the process as the signal would have (its default action), once
// standard output and standard error are flushed.
[[noreturn]] void EndBySignal(int signal);

}  // namespace zelk::hangup
