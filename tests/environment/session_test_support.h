// The window application started headless with the environment installed:
// the session window with the text pane, driven through the event stream.
#pragma once

#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "environment/session/session_window.h"

namespace zelk::testing {

class SessionHarness : public AppHarness {
 public:
  SessionHarness();

  // Starts the application; afterwards errors in functions open neither
  // the stopped dialog nor the debugger until a test sets
  // function_error_action.
  bool Start();

  TAPLSessionWin* Window() const;
  // The session text as UTF-8 with "\n" line ends.
  std::string Text() const;
  // The last line of the session (UTF-8).
  std::string LastLine() const;
  // The colour of the character at the start of the first line equal to
  // `utf8` (searching from the end), or -1.
  int32_t ColourOfLine(const std::string& utf8) const;

  // Waits for the session window to be shown and its task to wait.
  bool Ready(double seconds = 20);
  void Text(const std::string& utf8);
  void Key(uint8_t keyCode, uint16_t modifiers = 0);
  // Types the text and Return, then waits for the next input wait.
  bool Enter(const std::string& utf8, double seconds = 20);
  // Turns the loop until the task waits for input again after `waits`.
  bool WaitPast(int waits, double seconds = 20);
  int Waits() const;
};

// Host text as UTF-8.
std::string Utf8OfHost(const std::string& host);

// The titles of a menu bar's menus as shown (none for no bar).
std::vector<std::string> MenuTitles(TMainMenu* bar);

}  // namespace zelk::testing
