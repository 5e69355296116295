// The interpreter server's guard on peers that have not proven the key, on
// a zelk-server started by the test (ended by its PID): no process is made
// for such a peer, the whole handshake has one deadline, and only so many
// may be proving the key at once, from one address and in all, while
// peers from elsewhere and those that prove the key are still served.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/apl_link.h"
#include "link/link_key.h"
#include "link/link_test_support.h"
#include "link/link_tls.h"

namespace zelk {
namespace {

using test::ServerProcess;

// The guard's limits, as the server keeps them.
constexpr int kPerAddress = 8;
constexpr int kInAll = 64;

// A TCP connection to the server from a loopback address of the test's
// choosing (any of 127.0.0.0/8), or -1.
int ConnectFrom(const std::string& from, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the server has closed the connection: waits at most `ms` for it.
bool ClosedByServer(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) != 1) return false;
  char c;
  return read(fd, &c, 1) <= 0;
}

struct Connections {
  std::vector<int> fds;
  ~Connections() {
    for (int fd : fds) close(fd);
  }
};

TEST(ServerGuard, UnprovenPeersAreCappedAndCostNoProcess) {
  ServerProcess server;
  Connections idle;
  // Peers that connect and say nothing: the server holds them, but makes
  // no process for any.
  for (int i = 0; i < kPerAddress; ++i) {
    const int fd = ConnectFrom("127.0.0.1", server.port());
    ASSERT_GE(fd, 0);
    idle.fds.push_back(fd);
  }
  // One more from the same address is closed at once ...
  const int beyond = ConnectFrom("127.0.0.1", server.port());
  ASSERT_GE(beyond, 0);
  EXPECT_TRUE(ClosedByServer(beyond, 10000));
  close(beyond);
  EXPECT_TRUE(server.WaitForError("refused a peer at 127.0.0.1 (too many peers are proving the key)"))
      << server.ErrorText();
  // ... while the ones before it are still held, and no process was made.
  for (int fd : idle.fds) EXPECT_FALSE(ClosedByServer(fd, 0));
  EXPECT_TRUE(server.SessionProcesses().empty());

  // A client from another address proves the key and has its session.
  {
    LinkHandshake::Failure why = LinkHandshake::Failure::kNone;
    const std::string from = "127.0.0.2";
    const int fd = ConnectFrom(from, server.port());
    ASSERT_GE(fd, 0);
    const LinkTls tls(LinkTls::Role::kClient, server.Key());
    APLLink link(SecureLinkSocket(tls, fd, 10000, &why));
    EXPECT_EQ(why, LinkHandshake::Failure::kNone) << test::HandshakeFailureName(why) << server.ErrorText();
    link.StartRequest(link_code::kGetWorkspaceSize);
    EXPECT_EQ(link.Transact(10000).code, link_code::kReply);
    EXPECT_EQ(server.SessionProcesses().size(), 1u);
  }

  // Filling the rest from other addresses: the one beyond the whole cap is
  // closed at once, wherever it comes from.
  for (int address = 3; int(idle.fds.size()) < kInAll; ++address)
    for (int i = 0; i < kPerAddress && int(idle.fds.size()) < kInAll; ++i) {
      const int fd = ConnectFrom("127.0.0." + std::to_string(address), server.port());
      ASSERT_GE(fd, 0);
      idle.fds.push_back(fd);
    }
  const int overall = ConnectFrom("127.0.0.200", server.port());
  ASSERT_GE(overall, 0);
  EXPECT_TRUE(ClosedByServer(overall, 10000));
  close(overall);
  EXPECT_TRUE(server.WaitForError("refused a peer at 127.0.0.200 (too many peers")) << server.ErrorText();
  for (int fd : idle.fds) EXPECT_FALSE(ClosedByServer(fd, 0));
  // Still no process but the proven client's, ended or ending.
  EXPECT_LE(server.SessionProcesses().size(), 1u);

  // Peers that give up make room (here the first address's), once the
  // server has seen them go: a client that comes first is refused, and
  // tries again.
  for (int i = 0; i < 4; ++i) close(idle.fds[size_t(i)]);
  idle.fds.erase(idle.fds.begin(), idle.fds.begin() + 4);
  bool linked = false;
  std::string last;
  for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
    try {
      test::LinkClient(server.port(), server.Key());
      linked = true;
    } catch (const LinkFailure& failure) {
      last = failure.what();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_TRUE(linked) << last << server.ErrorText();
}

// The whole handshake has one deadline: a peer that sends a byte now and
// then is cut when it runs out, not kept while it keeps sending.
TEST(ServerGuard, ASlowPeerIsCutAtTheHandshakesDeadline) {
  constexpr int kDeadlineMs = 300, kByteEveryMs = 100;
  ServerProcess server("127.0.0.1", {"-xrm", "*server_handshake_ms: " + std::to_string(kDeadlineMs)});
  const int fd = ConnectFrom("127.0.0.1", server.port());
  ASSERT_GE(fd, 0);
  // The head of a TLS handshake record, then its body a byte at a time.
  const uint8_t head[5] = {0x16, 0x03, 0x01, 0x02, 0x00};
  ASSERT_EQ(send(fd, head, sizeof head, MSG_NOSIGNAL), ssize_t(sizeof head));
  int sent = 0;
  // A generous bound (seven times the deadline): a limit on each read, or
  // on reading a short answer, would let the peer go on to it.
  constexpr int kMostBytes = 20;
  for (; sent < kMostBytes; ++sent) {
    if (ClosedByServer(fd, kByteEveryMs)) break;
    const uint8_t byte = 1;
    if (send(fd, &byte, 1, MSG_NOSIGNAL) != 1) break;
  }
  close(fd);
  EXPECT_LT(sent, kMostBytes) << "the slow peer was never cut";
  EXPECT_TRUE(server.WaitForError("refused a peer at 127.0.0.1 (the key was not proven in time)"))
      << server.ErrorText();
  EXPECT_TRUE(server.SessionProcesses().empty());
  // The server still serves a client that proves the key in time.
  EXPECT_NO_THROW(test::LinkClient(server.port(), server.Key()));
}

}  // namespace
}  // namespace zelk
