// The interpreter server's guard on peers that have not proven the key, on
// a zelk-server started by the test (ended by its PID): no process is made
// for such a peer, the whole handshake has one deadline, and only so many
// may be proving the key at once, from one address and in all; a peer that
// comes when they are all taken makes room by the drop of the one that has
// shown least, so that clients that prove the key are served during a
// flood of peers that hold places; a hello is answered once, so that
// copies of a real client's hello hold no places either.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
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

// The same, after whatever the server sent before it closed.
bool ClosedByServerAfterItsWords(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  char bytes[4096];
  while (poll(&p, 1, ms) == 1)
    if (read(fd, bytes, sizeof bytes) <= 0) return true;
  return false;
}

struct Connections {
  std::vector<int> fds;
  ~Connections() {
    for (int fd : fds) close(fd);
  }
};

TEST(ServerGuard, APeerThatCameWhenAllPlacesWereTakenDropsTheLeastShown) {
  ServerProcess server;
  Connections idle;
  // Peers that connect and say nothing: the server holds them, but makes
  // no process for any.
  for (int i = 0; i < kPerAddress; ++i) {
    const int fd = ConnectFrom("127.0.0.1", server.port());
    ASSERT_GE(fd, 0);
    idle.fds.push_back(fd);
  }
  // One more from the same address takes the place of the first, which
  // has said nothing for longest.
  const int beyond = ConnectFrom("127.0.0.1", server.port());
  ASSERT_GE(beyond, 0);
  EXPECT_TRUE(ClosedByServer(idle.fds.front(), 10000));
  EXPECT_TRUE(server.WaitForError("dropped a peer at 127.0.0.1 (it said nothing while others waited)"))
      << server.ErrorText();
  close(idle.fds.front());
  idle.fds.erase(idle.fds.begin());
  idle.fds.push_back(beyond);
  for (int fd : idle.fds) EXPECT_FALSE(ClosedByServer(fd, 0));
  EXPECT_TRUE(server.SessionProcesses().empty());

  // Filling the rest from other addresses: the one beyond the whole cap
  // takes the place of the earliest silent peer, wherever it came from.
  for (int address = 2; int(idle.fds.size()) < kInAll; ++address)
    for (int i = 0; i < kPerAddress && int(idle.fds.size()) < kInAll; ++i) {
      const int fd = ConnectFrom("127.0.0." + std::to_string(address), server.port());
      ASSERT_GE(fd, 0);
      idle.fds.push_back(fd);
    }
  const int overall = ConnectFrom("127.0.0.200", server.port());
  ASSERT_GE(overall, 0);
  EXPECT_TRUE(ClosedByServer(idle.fds.front(), 10000));
  close(idle.fds.front());
  idle.fds.erase(idle.fds.begin());
  idle.fds.push_back(overall);
  for (int fd : idle.fds) EXPECT_FALSE(ClosedByServer(fd, 0));
  EXPECT_TRUE(server.SessionProcesses().empty());

  // A client that holds the key gets in among them.
  LinkHandshake::Failure why = LinkHandshake::Failure::kNone;
  const int fd = ConnectFrom("127.0.0.1", server.port());
  ASSERT_GE(fd, 0);
  const LinkTls tls(LinkTls::Role::kClient, server.Key());
  APLLink link(SecureLinkSocket(tls, fd, 10000, &why));
  EXPECT_EQ(why, LinkHandshake::Failure::kNone) << test::HandshakeFailureName(why) << server.ErrorText();
  link.StartRequest(link_code::kGetWorkspaceSize);
  EXPECT_EQ(link.Transact(10000).code, link_code::kReply);
  EXPECT_EQ(server.SessionProcesses().size(), 1u);
}

// A real client's hello with the key's binder, as it first goes out on a
// connection: sent whole by a peer that never finishes the handshake (it
// holds the hello, not the key), or half of it by one that sends it
// slowly.
std::vector<uint8_t> AClientHello(const LinkKey& key) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return {};
  const LinkTls tls(LinkTls::Role::kClient, key);
  LinkHandshake hello(tls, fds[0]);
  hello.Advance();
  std::vector<uint8_t> bytes(4096);
  const ssize_t n = read(fds[1], bytes.data(), bytes.size());
  close(fds[1]);
  bytes.resize(n > 0 ? size_t(n) : 0);
  return bytes;
}

std::vector<uint8_t> HalfAHello(const LinkKey& key) {
  std::vector<uint8_t> hello = AClientHello(key);
  hello.resize(hello.size() / 2);
  return hello;
}

// The first byte of what the server sends a peer, within `ms`: a TLS
// record's type (22 a handshake: an answer; 21 an alert), or -1 when it
// sends nothing (or closes at once).
int FirstRecordType(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) != 1) return -1;
  uint8_t type = 0;
  return recv(fd, &type, 1, MSG_PEEK) == 1 ? type : -1;
}

// A hello whose binder proved the key is answered once: the same hello
// again (a copy of a client's, sent by someone who saw it pass) is refused
// without an answer, however long after.  Peers answered that never go on
// keep their places only for a while: with every place from an address
// taken by them, a client that holds the key gets in from there.
TEST(ServerGuard, AHelloIsAnsweredOnceAndAnsweredPeersThatStallMakeRoom) {
  constexpr uint8_t kHandshakeRecord = 22;
  ServerProcess server;
  std::vector<std::vector<uint8_t>> hellos;
  for (int i = 0; i < kPerAddress; ++i) hellos.push_back(AClientHello(server.Key()));
  ASSERT_FALSE(hellos[0].empty());
  Connections stalled;
  for (const std::vector<uint8_t>& hello : hellos) {
    const int fd = ConnectFrom("127.0.0.3", server.port());
    ASSERT_GE(fd, 0);
    stalled.fds.push_back(fd);
    // The hello goes, and the handshake is never finished.
    ASSERT_EQ(send(fd, hello.data(), hello.size(), MSG_NOSIGNAL), ssize_t(hello.size()));
    ASSERT_EQ(FirstRecordType(fd, 10000), kHandshakeRecord) << "the server did not answer a hello with the key";
  }
  // Each again, from an address with room: never answered.
  Connections copies;
  for (const std::vector<uint8_t>& hello : {hellos.front(), hellos.back()}) {
    const int fd = ConnectFrom("127.0.0.4", server.port());
    ASSERT_GE(fd, 0);
    copies.fds.push_back(fd);
    ASSERT_EQ(send(fd, hello.data(), hello.size(), MSG_NOSIGNAL), ssize_t(hello.size()));
    EXPECT_NE(FirstRecordType(fd, 10000), kHandshakeRecord) << "a copy of a hello was answered";
    EXPECT_TRUE(ClosedByServerAfterItsWords(fd, 10000));
  }
  EXPECT_TRUE(server.WaitForError("refused a peer at 127.0.0.4 (its hello was a copy of one answered before)"))
      << server.ErrorText();
  EXPECT_TRUE(server.SessionProcesses().empty());

  // A client among the stalled ones gets in, once they have stood a
  // moment (before that they may still be finishing, as clients do).
  bool served = false;
  LinkHandshake::Failure why = LinkHandshake::Failure::kNone;
  for (int attempt = 0; attempt < 50 && !served; ++attempt) {
    const int fd = ConnectFrom("127.0.0.3", server.port());
    ASSERT_GE(fd, 0);
    // The client waits a moment before its hello, so that the server takes
    // it in as a peer that has said nothing yet and makes room for it then.
    // One whose hello comes with its connection may be answered and finish
    // within the server's one look at it, and need no room at all.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const LinkTls tls(LinkTls::Role::kClient, server.Key());
    LinkStream stream = SecureLinkSocket(tls, fd, 10000, &why);
    // A client is in once it is served: one answered while every place
    // was taken by peers answered only now is closed unserved, and tries
    // again.
    if (stream.IsOpen()) {
      APLLink link(std::move(stream));
      link.StartRequest(link_code::kGetWorkspaceSize);
      try {
        served = link.Transact(10000).code == link_code::kReply;
      } catch (const LinkFailure&) {
      }
    }
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(served) << test::HandshakeFailureName(why) << server.ErrorText();
  EXPECT_TRUE(server.WaitForError("dropped a peer at 127.0.0.3 (it was answered and did not go on while others waited)"))
      << server.ErrorText();
  EXPECT_TRUE(ClosedByServerAfterItsWords(stalled.fds.front(), 10000));
}

// Hostile peers holding places in the server's handshakes: `count`
// connections spread over `addresses`, each silent or having sent the
// first half of a hello, on a thread of their own.  A refreshed flood
// connects again at once for each connection the server closes, so that
// its number stays; another is made once, all at once.
class Flood {
 public:
  Flood(int port, std::vector<std::string> addresses, size_t count, std::vector<uint8_t> sends, bool refreshed)
      : port_(port), addresses_(std::move(addresses)), sends_(std::move(sends)) {
    fds_.resize(count, -1);
    if (!refreshed) {
      for (size_t i = 0; i < count; ++i) fds_[i] = Connect(i, SOCK_NONBLOCK);
      return;
    }
    for (size_t i = 0; i < count; ++i) fds_[i] = Connect(i, 0);
    thread_ = std::thread([this] { Refresh(); });
  }
  ~Flood() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }
  // The connections the flood has made since it began.
  size_t Made() const { return made_; }

 private:
  int Connect(size_t i, int flags) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, addresses_[i % addresses_.size()].c_str(), &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port_));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
      if (fd >= 0) close(fd);
      return -1;
    }
    if (!sends_.empty()) send(fd, sends_.data(), sends_.size(), MSG_NOSIGNAL);
    ++made_;
    return fd;
  }
  void Refresh() {
    std::vector<pollfd> waits(fds_.size());
    while (!stop_) {
      for (size_t i = 0; i < fds_.size(); ++i) waits[i] = pollfd{fds_[i], POLLIN, 0};
      if (poll(waits.data(), waits.size(), 50) <= 0) continue;
      for (size_t i = 0; i < fds_.size(); ++i) {
        if (waits[i].revents == 0 && fds_[i] >= 0) continue;
        char c;
        // The server's answer to nothing is its close: a place to take again.
        if (fds_[i] >= 0 && recv(fds_[i], &c, 1, MSG_DONTWAIT) > 0) continue;
        if (fds_[i] >= 0) close(fds_[i]);
        fds_[i] = Connect(i, 0);
      }
    }
  }
  int port_;
  std::vector<std::string> addresses_;
  std::vector<uint8_t> sends_;
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> made_{0};
  std::thread thread_;
};

// Clients that hold the key get in during a flood of peers that do not
// prove it, however the flood holds its places: at least 9 of 10 (a
// loaded machine may lose one to the moment its hello comes), and the
// flood costs the server no process.
TEST(ServerGuard, ClientsGetInDuringAFlood) {
  // A thousand connections at once need as many descriptors.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 1200 && files.rlim_max >= 1200) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  std::vector<std::string> others;
  for (int a = 2; a <= 10; ++a) others.push_back("127.0.0." + std::to_string(a));
  std::vector<std::string> twenty;
  for (int a = 1; a <= 20; ++a) twenty.push_back("127.0.0." + std::to_string(a));
  struct Case {
    const char* name;
    std::vector<std::string> addresses;
    size_t count;
    bool halfHellos;
    bool refreshed;
  };
  const Case cases[] = {
      {"8 silent peers from the clients' address, refreshed", {"127.0.0.1"}, kPerAddress, false, true},
      {"70 half hellos from other addresses, refreshed", others, 70, true, true},
      {"1000 silent peers at once", twenty, 1000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerProcess server;
    const LinkKey key = server.Key();
    Flood flood(server.port(), c.addresses, c.count, c.halfHellos ? HalfAHello(key) : std::vector<uint8_t>{},
                c.refreshed);
    ASSERT_GE(flood.Made(), c.count * 9 / 10);
    int proven = 0;
    std::string failures;
    for (int i = 0; i < 10; ++i) {
      LinkHandshake::Failure why = LinkHandshake::Failure::kNone;
      if (test::SecureClientConnection(server.port(), key, &why).IsOpen())
        ++proven;
      else
        failures += std::string(" ") + test::HandshakeFailureName(why);
    }
    EXPECT_GE(proven, 9) << "failed:" << failures << "\n" << server.ErrorText();
    // Sessions only for the clients that proved the key (ending now).
    EXPECT_LE(server.SessionProcesses().size(), size_t(proven));
  }
}

// A hello captured from a real client carries the key's binder, and a
// peer without the key can send it again and again: each copy is a hello
// that proves the binder, though none can ever finish the handshake.  The
// flood replays one captured hello on every place it can take, and takes a
// place again the moment the server closes one: real clients still get in
// (at least 9 of 10), whether the replays come from the clients' own
// address or from many others.
TEST(ServerGuard, ClientsGetInDuringAFloodOfReplayedHellos) {
  std::vector<std::string> others;
  for (int a = 2; a <= 9; ++a) others.push_back("127.0.0." + std::to_string(a));
  struct Case {
    const char* name;
    std::vector<std::string> addresses;
    size_t count;
  };
  const Case cases[] = {
      {"8 replays from the clients' address", {"127.0.0.1"}, kPerAddress},
      {"64 replays from 127.0.0.2 to 127.0.0.9", others, kInAll},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerProcess server;
    const LinkKey key = server.Key();
    const std::vector<uint8_t> hello = AClientHello(key);
    ASSERT_FALSE(hello.empty());
    Flood flood(server.port(), c.addresses, c.count, hello, true);
    ASSERT_GE(flood.Made(), c.count * 9 / 10);
    // A client counts as in when the server serves it.
    int served = 0;
    std::string failures;
    for (int i = 0; i < 10; ++i) {
      LinkHandshake::Failure why = LinkHandshake::Failure::kNone;
      LinkStream stream = test::SecureClientConnection(server.port(), key, &why);
      if (!stream.IsOpen()) {
        failures += std::string(" ") + test::HandshakeFailureName(why);
        continue;
      }
      APLLink link(std::move(stream));
      link.StartRequest(link_code::kGetWorkspaceSize);
      try {
        if (link.Transact(10000).code == link_code::kReply) ++served;
      } catch (const LinkFailure&) {
        failures += " not served";
      }
    }
    EXPECT_GE(served, 9) << "failed:" << failures << "\n" << server.ErrorText().substr(0, 4000);
  }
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
