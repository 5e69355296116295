// The window application, headless, with its first (local) session ready
// and a remote session on a zelk-server of its own: the server is started
// on loopback and ended by its PID with the harness.
#pragma once

#include <string>

#include "app/app_test_support.h"
#include "link/link_key.h"
#include "link/link_test_support.h"

namespace zelk {
class APLShell;
class APLTask;
class FrontEnd;
}  // namespace zelk

namespace zelk::testing {

// Gives the application a server's key, as a user copies the key file into
// the configuration folder; false when the file cannot be written.
bool GiveServerKey(FrontEnd& frontEnd, const LinkKey& key);

// Types a line into a session window (UTF-8) and submits it.
void TypeLine(TAPLPlainSession& session, const std::string& utf8);

struct RemoteSessionHarness {
  AppHarness h;
  test::ServerProcess server;
  APLShell* shell = nullptr;
  APLTask* task = nullptr;
  TAPLPlainSession* window = nullptr;

  // Starts the application and waits for its local session.
  bool Start();
  // Gives the server's key and opens the remote session: true once it waits
  // for its first line.
  bool Connect();
  bool Open() { return Start() && Connect(); }

  // Waits until the remote session waits for a line.
  bool Waiting(double seconds = 20);
  // Waits for the remote session's next input wait after `waits` of them.
  bool WaitPast(int waits, double seconds = 20);
  // Types a line in the remote session and waits for its next input wait.
  bool Line(const std::string& utf8);
  // The same in the first, local session (the remote one is in front).
  bool LocalLine(const std::string& utf8);
  // The remote session's text, UTF-8, lines ending with "\n".
  std::string Text() const;
  // The text the session showed after the line was typed ("" when the line
  // is not there).
  std::string After(const std::string& line) const;
  // What went wrong when Open failed: the server's error output, the first
  // log line and the first message box.
  std::string Failure() const;
};

}  // namespace zelk::testing
