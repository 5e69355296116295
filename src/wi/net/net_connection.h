// One outgoing TCP connection of a network object (the HTTP client, the
// mail objects), run on the task's interpreter thread, in the clear or
// encrypted by TLS (OpenSSL), the server's certificate checked against the
// system's certificate store and the name the program gave.  Every wait is
// cut into slices of at most 5 ms between which the task pauses, so that
// the session and the other tasks go on, and the task's interrupt ends it.
// Each wait is limited by the time-out and the whole exchange by its
// deadline, so that a peer that stalls or drips bytes cannot hold the task.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>
#include <string_view>

struct ssl_st;
struct ssl_ctx_st;

namespace zelk {

class QwiTaskSite;

namespace net_error {
// Failures are errno values, or negative lookup codes (getaddrinfo's), or:
inline constexpr int kOk = 0;
inline constexpr int kInterrupted = -1000;  // the task's interrupt ended a wait
// No TLS connection came about: the server speaks no TLS, or none that is
// accepted (TLS 1.2 at least), or broke it off.
inline constexpr int kTlsFailed = -2001;
// The server's certificate was not accepted: issued by nobody the system
// trusts, for another name, expired or not yet valid.
inline constexpr int kUntrustedCertificate = -2002;
// A login (a password) would have crossed a connection that is not
// encrypted to another machine, and the program did not allow it.
inline constexpr int kPlainLogin = -2003;
// The program gave a user to log in as, and the server offers no login
// this client speaks (SMTP AUTH with PLAIN or LOGIN): nothing is sent
// without the login asked for.
inline constexpr int kNoLogin = -2004;
// An address of the message is beyond ASCII, and the server offers no
// SMTPUTF8 to take it in UTF-8: nothing is sent.
inline constexpr int kNoSmtpUtf8 = -2005;
}  // namespace net_error

// While one stands, a write on this thread to a connection the peer has
// closed fails with EPIPE instead of raising SIGPIPE, which would end the
// process: OpenSSL writes to the socket itself, without MSG_NOSIGNAL.
class NoPipeSignal {
 public:
  NoPipeSignal();
  ~NoPipeSignal();
  NoPipeSignal(const NoPipeSignal&) = delete;
  NoPipeSignal& operator=(const NoPipeSignal&) = delete;

 private:
  sigset_t previous_;
  bool wasPending_ = false;  // a SIGPIPE waited already, not ours to take
};

class NetConnection {
 public:
  // `timeoutMs` limits each wait; `totalMs` the whole exchange from now.
  NetConnection(QwiTaskSite* task, int32_t timeoutMs, int64_t totalMs);
  ~NetConnection();
  NetConnection(const NetConnection&) = delete;
  NetConnection& operator=(const NetConnection&) = delete;

  // Looks the host up and connects to the port: 0 or the failure.
  int Connect(const std::string& host, int32_t port);
  // Runs the TLS handshake on the open connection as a client of
  // `serverName`, which the certificate must name: 0 or the failure
  // (kTlsFailed, kUntrustedCertificate, an errno value, kInterrupted).
  // Everything sent and received afterwards is encrypted.
  int StartTls(const std::string& serverName);
  // Every byte, or the failure.
  int SendAll(std::string_view bytes);
  // What the connection takes at once, without waiting (a farewell).
  void SendNoWait(std::string_view bytes);
  // Appends what arrives (at most `most` bytes) to `into`: 0 with bytes,
  // 0 with none at the peer's end of the stream (`ended` set), or the
  // failure.
  int Receive(std::string& into, size_t most, bool& ended);
  void Close();
  bool IsOpen() const { return descriptor_ >= 0; }
  bool Encrypted() const { return tls_ != nullptr; }
  // Whether the peer is this machine (a loopback address).
  bool PeerIsLoopback() const;
  // A sentence for the user naming the host and what went wrong.
  std::string Describe(int failure) const;

 private:
  // 0 when the descriptor is ready, else the failure (ETIMEDOUT at the
  // end of the time-out or the deadline).
  int Wait(short events);
  // The wait an OpenSSL call that could not go on asks for: 0 to try
  // again, or the failure (kTlsFailed with its cause kept).
  int WaitForTls(int result);
  void DropTls();

  QwiTaskSite* task_;
  int descriptor_ = -1;
  int32_t timeoutMs_;
  uint64_t deadline_;  // steady milliseconds
  std::string host_;
  int32_t port_ = 0;
  ssl_ctx_st* context_ = nullptr;
  ssl_st* tls_ = nullptr;
  std::string tlsCause_;  // what OpenSSL said of the last TLS failure
};

}  // namespace zelk
