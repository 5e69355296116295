// The installation's key and the task link's sockets.  Every installation
// has a random key, kept in a file only its user may read; a client and a
// server prove to each other that they hold the same one in the TLS
// handshake that opens every connection (link_tls.h), which encrypts the
// link too.  The key never crosses the connection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct addrinfo;

namespace zelk {

using LinkKey = std::array<uint8_t, 32>;

// The key file's name in the user's configuration folder.
inline constexpr const char* kLinkKeyFileName = "server.key";

// Reads the key kept in `path` (64 hexadecimal digits), making the file with
// a new random key first when there is none (mode 0600, its folder 0700).
// False with the reason when the key cannot be read or made, or when the
// file may be read by other users.
bool LoadOrMakeLinkKey(const std::string& path, LinkKey& key, std::string& error);
// The same without making one: a client that has no key file cannot prove
// anything.
bool LoadLinkKey(const std::string& path, LinkKey& key, std::string& error);
// The key as the file holds it.
std::string LinkKeyText(const LinkKey& key);

// A stream connection to host:port (a name or an address) within
// `timeoutMs`: the descriptor, or -1 with the reason.
int ConnectLinkSocket(const std::string& host, int port, int timeoutMs, std::string& error);

// The same connection made a slice at a time, so that a caller that must
// stay responsive (a task that gives its baton back while it waits) can
// look up between the slices and give up.  Each address of the host is
// tried in turn.
class LinkConnector {
 public:
  enum class Status { kWaiting, kConnected, kFailed };
  LinkConnector(const std::string& host, int port);
  ~LinkConnector();
  LinkConnector(const LinkConnector&) = delete;
  LinkConnector& operator=(const LinkConnector&) = delete;
  // Waits at most `sliceMs` for the connection.
  Status Step(int sliceMs);
  // The connected descriptor, which the caller then owns (blocking, no
  // delay on small writes); -1 before.
  int TakeSocket();
  const std::string& Error() const { return error_; }

 private:
  bool StartNext();
  void Fail(int error);
  addrinfo* found_ = nullptr;
  addrinfo* next_ = nullptr;
  int fd_ = -1;
  bool connected_ = false;
  std::string error_;
};

// Waits at most `timeoutMs` for `fd` to have something to read (or to be
// closed by the peer): false when the time ran out.
bool WaitReadable(int fd, int timeoutMs);
// A listening socket on address:port (SO_REUSEADDR, no port sharing; port 0
// takes a free one): the descriptor, or -1 with the reason.  `boundPort`
// receives the port taken.
int ListenLinkSocket(const std::string& address, int port, int& boundPort, std::string& error);

}  // namespace zelk
