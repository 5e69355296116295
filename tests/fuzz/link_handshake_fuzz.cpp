// Arbitrary bytes as the peer's side of the task link's opening TLS
// handshake, to a server end or a client end (the first byte chooses):
// whatever comes, the handshake ends (failed, or waiting for more when the
// bytes stop) without a crash, and never succeeds: bytes made without the
// key cannot prove it.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "link/link_tls.h"
#include "support/secured_link_pair.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  static const zelk::LinkTls server(zelk::LinkTls::Role::kServer, zelk::test::TestLinkKey());
  static const zelk::LinkTls client(zelk::LinkTls::Role::kClient, zelk::test::TestLinkKey());
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  // The peer's bytes wait whole, then the peer is gone.
  const uint8_t* bytes = data + 1;
  size_t left = size - 1;
  while (left > 0) {
    const ssize_t w = write(fds[0], bytes, left);
    if (w <= 0) break;
    bytes += w;
    left -= size_t(w);
  }
  shutdown(fds[0], SHUT_WR);
  zelk::LinkHandshake handshake(data[0] & 1 ? client : server, fds[1]);
  zelk::LinkHandshake::Status status = zelk::LinkHandshake::Status::kWaiting;
  for (int step = 0; step < 64 && status == zelk::LinkHandshake::Status::kWaiting; ++step)
    status = handshake.Step(10);
  if (status == zelk::LinkHandshake::Status::kDone) std::abort();
  close(fds[0]);
  return 0;
}
