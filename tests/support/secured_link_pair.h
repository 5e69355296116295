// Both ends of a secured task-link connection in one process: a socket
// pair on which the TLS handshake has run both ways, with a key of the
// test's own.  What the link's users are handed by a real handshake.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "link/apl_link.h"
#include "link/link_key.h"
#include "link/link_tls.h"

namespace zelk::test {

inline LinkKey TestLinkKey() {
  LinkKey key;
  key.fill(0x5a);
  return key;
}

// Runs the two handshakes on two connected sockets (taken over) in turn
// until both are done: false when one fails (the ends are then
// unconnected).
inline bool SecureConnectedPair(int serverSocket, int clientSocket, LinkStream& server, LinkStream& client,
                                const LinkTls& serverTls, const LinkTls& clientTls) {
  LinkHandshake serving(serverTls, serverSocket), connecting(clientTls, clientSocket);
  using Status = LinkHandshake::Status;
  for (int round = 0; round < 100; ++round) {
    const Status c = connecting.Advance(), s = serving.Advance();
    if (c == Status::kFailed || s == Status::kFailed) return false;
    if (c == Status::kDone && s == Status::kDone) {
      server = serving.Take();
      client = connecting.Take();
      return true;
    }
    pollfd waits[2] = {{serving.Socket(), serving.Wanted(), 0}, {connecting.Socket(), connecting.Wanted(), 0}};
    poll(waits, 2, 1000);
  }
  return false;
}

// The same with the test's key, whose settings are made once.
inline bool SecureConnectedPair(int serverSocket, int clientSocket, LinkStream& server, LinkStream& client) {
  static const LinkTls serverTls(LinkTls::Role::kServer, TestLinkKey());
  static const LinkTls clientTls(LinkTls::Role::kClient, TestLinkKey());
  return SecureConnectedPair(serverSocket, clientSocket, server, client, serverTls, clientTls);
}

// A secured pair over a new socket pair.
inline bool MakeSecuredPair(LinkStream& server, LinkStream& client) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  return SecureConnectedPair(fds[0], fds[1], server, client);
}

// A scripted server's side of a handshake on an accepted socket (taken
// over): the secured connection, unconnected when the peer did not prove
// the key within the time.
inline LinkStream AcceptSecured(int socket, const LinkKey& key, int timeoutMs) {
  const LinkTls tls(LinkTls::Role::kServer, key);
  return SecureLinkSocket(tls, socket, timeoutMs);
}

// Writes all the bytes through the stream, waiting at most `timeoutMs` for
// each part: false when they could not all be written.
inline bool WriteAll(LinkStream& stream, const uint8_t* bytes, size_t count, int timeoutMs) {
  while (count > 0) {
    const ptrdiff_t w = stream.Write(bytes, count);
    if (w == LinkStream::kEnded) return false;
    if (w == LinkStream::kWait) {
      pollfd p{stream.Socket(), stream.Wanted(), 0};
      if (poll(&p, 1, timeoutMs) <= 0) return false;
      continue;
    }
    bytes += w;
    count -= size_t(w);
  }
  return true;
}

// Two links on a secured pair.
struct SecuredLinkPair {
  APLLink server, client;
  SecuredLinkPair() {
    LinkStream s, c;
    if (MakeSecuredPair(s, c)) {
      server.Adopt(std::move(s));
      client.Adopt(std::move(c));
    }
  }
};

}  // namespace zelk::test
