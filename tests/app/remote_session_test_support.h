// The window application, headless, with its first (local) session ready
// and a remote session on a zelk-server of its own: the server is started
// on loopback and ended by its PID with the harness.
#pragma once

#include <map>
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

// A file's whole content ("" when it cannot be read).
std::string FileText(const std::string& path);
// Whether any file under the folder, at any depth, has a name beginning
// with `prefix`.
bool AnyFileNamed(const std::string& folder, const std::string& prefix);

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
  // Types a line in the remote session; Done waits for its end.
  void Submit(const std::string& utf8);
  bool Done(double seconds = 20);
  // Types a line and waits for the next input wait; what the line showed
  // is kept for After.
  bool Line(const std::string& utf8);
  // The same in the first, local session (the remote one is in front).
  bool LocalLine(const std::string& utf8);
  // The remote session's text, UTF-8, lines ending with "\n".
  std::string Text() const;
  // What the session showed for the last line typed, after its echo, the
  // next prompt included.
  std::string Answer() const;
  // The same for the last time `line` was typed with Line ("" when it
  // was not).
  std::string After(const std::string& line) const;
  // What went wrong when Open failed: the server's error output, the first
  // log line and the first message box.
  std::string Failure() const;

 private:
  // The typed line's echo, counted from the window's first line ever.
  size_t echoLine_ = 0;
  int waits_ = 0;
  std::map<std::string, std::string> answers_;
};

// A remote session whose client has its library 0 in a folder of the
// test's own ("clientlib" in the harness's home), beside a folder outside
// every library ("elsewhere").
struct ClientLibrarySession : RemoteSessionHarness {
  std::string library, outside;

  bool Open();
  // The server's own home, where its settings would put its files.
  std::string ServerHome() const;
};

}  // namespace zelk::testing
