// A test client of the task link: starts a zelk-server of its own on a
// loopback listener it hands over (-socket), ended by its PID, and plays a
// session window at the other end: scripted input lines, keys and
// interrupts, the output kept as UTF-8 text.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "link/apl_link.h"
#include "link/link_key.h"
#include "link/link_tls.h"

namespace zelk::test {

// Writes a link key file (0600) into a configuration folder, making the
// folder: what a user does to give a client a server's key.  False when it
// cannot be written.
bool WriteLinkKeyFile(const std::string& folder, const LinkKey& key);

// A failure's name in a test's message: "refused", "not proven", ...
const char* HandshakeFailureName(LinkHandshake::Failure why);
// A client's secured connection to a server on this machine: unconnected,
// with why in `why`, when the handshake failed.
LinkStream SecureClientConnection(int port, const LinkKey& key, LinkHandshake::Failure* why = nullptr,
                                  const std::string& address = "127.0.0.1");

// The environment variables a test may set before it starts a server to
// tune it (ZELK_FILE_WAITS: "attempts,pause,lock pause" of a tie waiting
// for a file another session holds); each set is passed to the server.
inline constexpr const char* kServerTestSettings[] = {"ZELK_FILE_WAITS"};

class ServerProcess {
 public:
  // `listenAddress`: where the handed-over listener is bound; `extra`:
  // options after -socket.
  explicit ServerProcess(const std::string& listenAddress = "127.0.0.1",
                         std::vector<std::string> extra = {});
  ~ServerProcess();
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& configFolder() const { return config_; }
  LinkKey Key() const;
  // The server processes serving clients (children of the listener).
  std::vector<pid_t> SessionProcesses() const;
  // Everything the server has written to its standard error so far.
  std::string ErrorText() const;
  // Waits (at most ten seconds) until its standard error holds `part`.
  bool WaitForError(const std::string& part) const;
  // Waits (at most ten seconds) until a session process is running on the
  // processor rather than waiting: the server computes.
  bool WaitUntilComputing() const;

 private:
  std::string home_, config_;
  int port_ = 0;
  pid_t pid_ = -1;
  int errorFd_ = -1;
  mutable std::string errors_;
};

class LinkClient {
 public:
  // Connects and proves the key: throws LinkFailure ("The key was not
  // proven: " and why) when the handshake fails.
  LinkClient(int port, const LinkKey& key);
  APLLink& link() { return link_; }

  // Input lines typed in answer to input requests (each after the prompt
  // that stands on the session line), ⎕ and ⍞ reads alike.
  std::vector<std::string> lines;
  // Called after each line is sent (an interrupt may be sent there).
  std::function<void(APLLink&, size_t)> afterLine;
  // Called when the server waits for line n, before it is sent: the
  // server answers the window side's questions meanwhile.
  std::function<void(APLLink&, size_t)> beforeLine;
  // Called with each request of the server once its reply is begun, before
  // anything is added: an attention sent there rides on that reply.
  std::function<void(APLLink&, const LinkHeader&)> replyBegun;
  // Serves an edit request for a name (host characters) between the
  // request's reply and its result (the returned code); NONCE when unset.
  std::function<int32_t(APLLink&, const std::string&)> onEdit;
  // Answers the server's question of what the client is (its folders):
  // adds the reply's items and answers true, or false to refuse it.  Unset,
  // the client keeps its files to itself (refuses).
  std::function<bool(APLLink&)> clientInformation;
  // Runs the session until the server ends it; throws LinkFailure when the
  // link is lost.
  void RunSession();
  std::string transcript;  // UTF-8, the session as a window shows it
  std::vector<int> unservedCodes;
  // Whether the output is kept in the transcript; it is counted (as UTF-8
  // bytes) either way.
  bool keepOutput = true;
  size_t outputBytes = 0;

 private:
  void Serve(const LinkHeader& h);
  APLLink link_;
  std::string currentLine_;  // host characters of the session's last line
  size_t next_ = 0;
  static constexpr uint32_t kRepliesPerWrite = 8;
  uint32_t queuedReplies_ = 0;  // output replies queued since the last write
};

}  // namespace zelk::test
