// The application's reports: the out-of-memory report, the start-up error
// message, the abort back to the application's run loop, and what the last
// task's end writes.
#pragma once

#include <string>

namespace zelk {

class FrontEnd;

// The abort back to the application's run operation: start-up cannot go on
// once the main form exists.  Thrown on the main thread; the run operation
// catches it, restores what it changed and quits.  Everything between is
// unwound with its destructors.
struct AbortRun {};

// Severities of the out-of-memory report.
namespace severity {
inline constexpr int kFatal = 1;   // the process ends with status -1
inline constexpr int kReport = 2;  // the box is shown, the program goes on
inline constexpr int kThrow = 4;   // the text is thrown (OutOfMemoryReport)
}  // namespace severity

// What severity 4 throws: the report's text.
struct OutOfMemoryReport {
  std::string text;
};

// Shows "Out of memory - <text>" (caption "ZELK Error", flags 65), then
// acts by severity: 1 ends the process with status -1, 4 throws the text,
// any other answers the box's result.  While no shell exists the process
// ends at once with status -1 and no message.  From a task's thread the box
// is shown by a step on the main thread.
int ReportOutOfMemory(FrontEnd& frontEnd, const std::string& text, int severity);

// A start-up failure: the message box with the text (caption "ZELK Error",
// flags 65), then the pending events handled.  Main thread.
void ShowStartupError(FrontEnd& frontEnd, const std::string& text);

// The last task has ended: the preference file and the two INI files are
// written, each failure reported.  Main thread.
void LastTaskEnded(FrontEnd& frontEnd);

}  // namespace zelk
