// The window application started headless for a test: its own front end
// over a temporary home, message boxes, the end of the process and the log
// recorded instead of shown, the run loop turned by the test until what it
// waits for has happened (in real time: the interpreter runs on its thread).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/front_end.h"
#include "app/plain_session_window.h"
#include "app/shell_window.h"
#include "platform/os/window.h"
#include "support/temporary_folder.h"

namespace zelk::testing {

// A session window's text as UTF-8, lines ending with "\n" (the input
// line last).
std::string SessionTextOf(TAPLPlainSession& session);

// Posts typed text, or a key press, to a window through the event stream.
void PostTextTo(os::Window* window, const std::string& utf8);
void PostKeyTo(os::Window* window, uint8_t keyCode, uint16_t modifiers = 0);

class AppHarness {
 public:
  AppHarness();
  ~AppHarness();

  test::TemporaryFolder home;
  FrontEnd frontEnd;
  std::unique_ptr<CZELK> app;
  // "caption: text" of every message box, and of every question a server
  // session put to the user ("Question from SESSION on SERVER: ...", the
  // text asked about whole).
  std::vector<std::string> boxes;
  // What every message box answers (1: OK); a question takes Yes for
  // Yes, kRefuseForSession for its "No for the rest of the session", and
  // any other answer for No.
  int boxAnswer = 1;
  static constexpr int kRefuseForSession = -1;
  std::vector<std::string> logs;
  int exitStatus = 0;              // the status of an end of the process
  bool exited = false;
  bool aborted = false;            // the run came back by the abort

  // Makes the application and runs its start-up: false when it was
  // abandoned (the abort) or the process ended.
  bool Start();
  // Turns the loop until `done` holds, the loop ends or `seconds` pass;
  // answers whether `done` held.
  bool RunUntil(const std::function<bool()>& done, double seconds = 20);
  // Turns the loop until every queued event has been handled (or `seconds`
  // pass): what posted keys and text did is then on the screen, however
  // slow the machine.
  bool Settle(double seconds = 20);

  // The first shell's session window when it is the plain one (the
  // application without the environment), else null.
  TAPLPlainSession* Session() const;
  // The first shell's session window, plain or the environment's: where
  // typed text and keys go.
  TAPLShellWindow* SessionWindow() const;
  // Turns the loop until the session window is shown (the splash has given
  // way to it) and the first task waits for a typed line.
  bool SessionReady(double seconds = 20);
  // The session's text as UTF-8, lines ending with "\n" (the input line last).
  std::string SessionText() const;
  // Whether the first task waits for a typed line.
  bool AwaitingInput() const;
  // Types the UTF-8 text and Return through the event stream, then waits
  // until the task asks for the next line.
  bool TypeLine(const std::string& utf8, double seconds = 20);
  // Waits until the task asks for a line in the session window shown, then
  // types the text and Return without waiting for the answer.  The keys take
  // the user's road through the event stream, so each session window enters
  // the line its own way.
  bool PostLine(const std::string& utf8, double seconds = 20);
  // Typed text, or a key press, for the session window (nothing without one).
  void PostText(const std::string& utf8);
  void PostKey(uint8_t keyCode, uint16_t modifiers = 0);
};

}  // namespace zelk::testing
