// Proving a task link's peer: every installation has a random key, kept in
// a file only its user may read, and a client proves it holds the key by
// answering the server's random challenge with a keyed hash of it
// (HMAC-SHA-256), which the server compares in constant time.  The key never
// crosses the connection.  The link is not encrypted: across machines it
// belongs inside an SSH tunnel.
//
// The opening exchange on a new connection:
//   server: greeting (6 bytes "ZELK" 1 0) and a 32-byte challenge
//   client: answer (3 bytes "APL") and the 32-byte proof
//   server: one byte, 'Y' accepted or 'N' refused (and the connection ends)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct addrinfo;

namespace zelk {

class APLLink;

using LinkKey = std::array<uint8_t, 32>;

// SHA-256 and HMAC-SHA-256.
std::array<uint8_t, 32> Sha256(const uint8_t* data, size_t size);
std::array<uint8_t, 32> HmacSha256(const uint8_t* key, size_t keySize, const uint8_t* data,
                                   size_t size);
// Whether two 32-byte values are equal, in a time that does not depend on
// where they differ.
bool EqualInConstantTime(const uint8_t* a, const uint8_t* b, size_t size);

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

// The server's side of the opening exchange on a connected descriptor: true
// when the peer proved the key within `timeoutMs`.
bool AcceptLinkPeer(int fd, const LinkKey& key, int timeoutMs);
// The client's side, on a connected link: throws LinkFailure when the
// server refuses the key or the exchange fails.
void ProveLinkKey(APLLink& link, const LinkKey& key, int timeoutMs);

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
