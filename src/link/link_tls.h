// The task link's transport: TLS 1.3 over a TCP connection, with the
// installation's key as the external pre-shared key of both ends (OpenSSL).
// The handshake proves the key both ways at once: the client's binder
// proves it to the server, the server's Finished to the client, each bound
// to this connection's own random values and key exchange, so that nothing
// either end sends can be replayed or relayed to a third party; no
// certificate is asked for or accepted.  What follows is encrypted and
// authenticated; the link's messages travel inside unchanged.
//
// The opening exchange on a new connection is the TLS handshake alone: the
// client speaks first (its hello names the key and proves it), the server
// answers (and proves it), and the client finishes.  A peer that does not
// hold the key ends the handshake with an alert, or is refused by it.
//
// A hello's binder proves the key, but anyone who saw a hello pass can send
// it again: such a copy is answered as the first was, and can never finish.
// The server answers a hello once: it keeps the random values of the
// hellos it has answered (the last kRememberedHellos) and refuses a hello
// that brings one of them again, as TLS 1.3 servers refuse replayed
// hellos.  Only a hello that proved the binder is kept, so that a peer
// without the key cannot crowd real ones out of the list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>

#include "link/link_key.h"

struct ssl_st;
struct ssl_ctx_st;

namespace zelk {

// A link's secured connection: a connected socket (non-blocking from the
// handshake on) and its TLS session, both owned.  Every byte of the link
// goes through it.
class LinkStream {
 public:
  LinkStream() = default;
  LinkStream(int socket, ssl_st* tls) : socket_(socket), tls_(tls) {}
  ~LinkStream() { Close(); }
  LinkStream(LinkStream&& other) noexcept;
  LinkStream& operator=(LinkStream&& other) noexcept;
  LinkStream(const LinkStream&) = delete;
  LinkStream& operator=(const LinkStream&) = delete;

  bool IsOpen() const { return tls_ != nullptr; }
  // The descriptor to wait on (-1 when closed).
  int Socket() const { return socket_; }

  // The bytes read or written (more than 0), or kWait when nothing can be
  // done before the socket is ready for Wanted(), or kEnded when the peer
  // closed the connection or the connection failed (a record that does not
  // verify is a failure).
  static constexpr ptrdiff_t kWait = 0, kEnded = -1;
  ptrdiff_t Read(void* into, size_t bytes);
  ptrdiff_t Write(const void* from, size_t bytes);
  // POLLIN or POLLOUT: what the last Read or Write that had to wait waits
  // for.
  short Wanted() const { return wanted_; }
  // Whether bytes the peer sent are held inside the TLS session (a
  // decrypted record not yet read, or part of the next record): the socket
  // alone would not show them.
  bool Pending() const;

  // How the connection ended, once a Read or Write has answered kEnded.
  enum class End {
    kOpen,
    kClosed,    // the peer closed it (with the close notice or without)
    kBroken,    // the connection failed under TLS (reset by the peer, ...)
    kAlerted,   // the peer ended it with an alert: it found us at fault
    kTampered,  // a record did not verify, or broke the protocol: it was
                // changed on the way, or not sent by the peer
  };
  End Ended() const { return end_; }
  // The end as a log tells it, with OpenSSL's or the system's words.
  std::string EndText() const;

  // Tells the peer the link ends (when it can without waiting), shuts the
  // connection down both ways and closes it.  Safe to call more than once.
  void Close();
  // Lets go of the connection without a word to the peer: the listening
  // process's copy after a session process has taken it over.
  void Abandon();

 private:
  // What a read or write that OpenSSL answered r to gives back.
  ptrdiff_t Outcome(int r, size_t moved);

  int socket_ = -1;
  ssl_st* tls_ = nullptr;
  short wanted_ = 0;
  End end_ = End::kOpen;
  std::string endDetail_;
};

// The random values of the hellos a server has answered, the last
// kRememberedHellos of them (the oldest forgotten first).
class AnsweredHellos {
 public:
  static constexpr size_t kRememberedHellos = 16384;
  using Random = std::array<uint8_t, 32>;
  bool Holds(const Random& random) const { return held_.count(random) != 0; }
  void Add(const Random& random);

 private:
  std::set<Random> held_;
  std::deque<Random> order_;
};

// One end's TLS settings: TLS 1.3 only, one cipher suite, the installation
// key as the external pre-shared key, no certificates, no session tickets;
// a server's answer a hello only once.
class LinkTls {
 public:
  enum class Role { kClient, kServer };
  // Throws std::runtime_error when OpenSSL cannot make them.
  LinkTls(Role role, const LinkKey& key);
  ~LinkTls();
  LinkTls(const LinkTls&) = delete;
  LinkTls& operator=(const LinkTls&) = delete;
  Role GetRole() const { return role_; }

 private:
  friend class LinkHandshake;
  Role role_;
  ssl_ctx_st* context_ = nullptr;
  // Where the key callbacks find the key: kept with the context.
  LinkKey key_{};
  // A server's hellos answered (its handshakes add to it).
  std::unique_ptr<AnsweredHellos> answered_;
};

// The opening exchange on one connection, made as far as the socket allows
// at each step, so that a caller can wait for many at once (the server) or
// look up between slices (a task that gives its baton back).
class LinkHandshake {
 public:
  enum class Status { kWaiting, kDone, kFailed };
  // Why a handshake failed, as the link's users tell it.
  enum class Failure {
    kNone,
    kRefused,     // the peer ended it with an alert: it does not accept our key
    kNotProven,   // the peer's answer did not prove the key (or was not TLS)
    kClosed,      // the peer closed the connection before the key was proven
    kTimedOut,    // the peer did not finish within the time given
    kLocal,       // this end could not go on (no memory, no TLS session)
    kReplayed,    // the peer's hello was one the server had answered before
  };

  // Takes over the connected socket (made non-blocking).
  LinkHandshake(const LinkTls& tls, int socket);
  ~LinkHandshake();
  LinkHandshake(const LinkHandshake&) = delete;
  LinkHandshake& operator=(const LinkHandshake&) = delete;

  // Goes on as far as it can without waiting.
  Status Advance();
  // Advances, waiting at most `sliceMs` for the socket when it must.
  Status Step(int sliceMs);
  // What the next Advance waits for (POLLIN or POLLOUT), for a poll loop.
  short Wanted() const { return wanted_; }
  int Socket() const { return socket_; }
  Failure Why() const { return failure_; }
  // OpenSSL's account of a failure, for the log.
  const std::string& Detail() const { return detail_; }
  // The bytes that have crossed so far, each way: a server tells a peer
  // that has said nothing from one that has sent part of its hello, and
  // that from one it has answered (whose hello proved the key's binder).
  uint64_t BytesReceived() const;
  uint64_t BytesSent() const;
  // Whether a server has answered the peer's hello (its binder proved the
  // key); the peer has proven the key only once the handshake is done.
  bool Answered() const { return answered_; }
  // The secured connection once the handshake is done (an unconnected one
  // before, and after it was taken); the handshake then owns nothing.
  LinkStream Take();

 private:
  friend struct HandshakeCallbacks;
  Status Fail(Failure why);
  // A server's: keeps the peer's hello as answered once it is.
  void NoteAnswer();
  int socket_ = -1;
  ssl_st* tls_ = nullptr;
  bool client_ = false;
  AnsweredHellos* hellos_ = nullptr;  // a server's, else null
  short wanted_ = 0;
  Status status_ = Status::kWaiting;
  Failure failure_ = Failure::kNone;
  bool alertReceived_ = false;
  bool replayed_ = false;
  bool answered_ = false;
  bool helloSeen_ = false;
  AnsweredHellos::Random helloRandom_{};
  std::string detail_;
};

// The whole handshake within `timeoutMs` (one deadline for all of it), for
// an end that may wait: the secured connection, or an unconnected one with
// the reason in `why`.  Takes over the socket either way.
LinkStream SecureLinkSocket(const LinkTls& tls, int socket, int timeoutMs,
                            LinkHandshake::Failure* why = nullptr);

}  // namespace zelk
