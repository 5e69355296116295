// The client's trust in its server, against hostile servers played by the
// test on loopback and a real zelk-server (started and ended by its PID):
// a server that does not prove the key gets no session and learns nothing
// it could use elsewhere, the user is told that the key was not proven, and
// what a session says crosses the network as ciphertext.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/remote_session_test_support.h"
#include "link/link_key.h"
#include "link/link_test_support.h"
#include "link/link_tls.h"
#include "support/secured_link_pair.h"

namespace zelk::testing {
namespace {

constexpr int kWaitMs = 20000;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

template <typename Bytes, typename Part>
bool HasBytes(const Bytes& bytes, const Part& part) {
  return std::search(bytes.begin(), bytes.end(), std::begin(part), std::end(part)) != bytes.end();
}

// Everything a peer sends on `fd` until it closes or is quiet for `quietMs`.
std::vector<uint8_t> ReadUntilQuiet(int fd, int quietMs) {
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, quietMs) == 1) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

// One TLS record as the peer sends it (its 5-byte head, then as many bytes
// as the head says): empty when the connection ends first.
std::vector<uint8_t> ReadRecord(int fd) {
  std::vector<uint8_t> record;
  size_t want = 5;
  uint8_t buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (record.size() < want && poll(&p, 1, kWaitMs) == 1) {
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, want - record.size()));
    if (n <= 0) return {};
    record.insert(record.end(), buffer, buffer + n);
    if (record.size() == 5) want = 5 + (size_t(record[3]) << 8 | record[4]);
  }
  return record.size() == want ? record : std::vector<uint8_t>();
}

// A server played by a thread: it accepts one client and runs `play` on
// its socket, keeping what the client sent.
class FakeServer {
 public:
  explicit FakeServer(std::function<std::vector<uint8_t>(int)> play) {
    std::string error;
    listener_ = ListenLinkSocket("127.0.0.1", 0, port, error);
    thread_ = std::thread([this, play = std::move(play)] {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, kWaitMs) != 1) return;
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      std::vector<uint8_t> got = play(fd);
      std::lock_guard lock(mutex_);
      heard_ = std::move(got);
    });
  }
  ~FakeServer() {
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  // What the client sent, once the play is over.
  std::vector<uint8_t> Heard() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return heard_;
  }
  int port = 0;

 private:
  int listener_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<uint8_t> heard_;
};

// Opens a session the user asks for on the fake and waits for its end: the
// box that told the user why.
std::string RefusedSession(AppHarness& h, int port) {
  APLShell* shell = OpenRemoteSession(h.frontEnd, "127.0.0.1", port, h.Session());
  EXPECT_NE(shell, nullptr);
  EXPECT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  return h.boxes.empty() ? std::string() : h.boxes.back();
}

TEST(RemoteTrust, AServerThatDoesNotProveTheKeyGetsNoSession) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.SessionReady());
  LinkKey key;
  key.fill(0x6b);
  ASSERT_TRUE(GiveServerKey(h.frontEnd, key));

  {
    SCOPED_TRACE("an earlier protocol's greeting, which takes any answer");
    uint8_t challenge[32];
    std::fill(challenge, challenge + 32, uint8_t(0x3e));
    FakeServer fake([&](int fd) {
      uint8_t opening[38] = {'Z', 'E', 'L', 'K', 1, 0};
      std::copy(challenge, challenge + 32, opening + 6);
      EXPECT_EQ(send(fd, opening, sizeof opening, MSG_NOSIGNAL), ssize_t(sizeof opening));
      std::vector<uint8_t> heard = ReadUntilQuiet(fd, 2000);
      // Whatever came, the fake says yes and waits for the session.
      const uint8_t yes = 'Y';
      send(fd, &yes, 1, MSG_NOSIGNAL);
      const std::vector<uint8_t> more = ReadUntilQuiet(fd, 2000);
      heard.insert(heard.end(), more.begin(), more.end());
      close(fd);
      return heard;
    });
    const std::string box = RefusedSession(h, fake.port);
    EXPECT_TRUE(Contains(box, "The key was not proven")) << box;
    EXPECT_TRUE(Contains(box, "did not prove that it holds this installation's key")) << box;
    // The client answered no challenge of the fake's: no keyed hash of it
    // is among what it sent, to be relayed to a real server.
    uint8_t proof[32];
    unsigned int proofBytes = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), challenge, 32, proof, &proofBytes);
    const std::vector<uint8_t> heard = fake.Heard();
    EXPECT_FALSE(HasBytes(heard, proof));
    EXPECT_FALSE(HasBytes(heard, std::string("APL")));
  }
  {
    SCOPED_TRACE("a TLS server holding another key");
    LinkKey other = key;
    other[0] ^= 0x80;
    FakeServer fake([&](int fd) {
      EXPECT_FALSE(test::AcceptSecured(fd, other, kWaitMs).IsOpen());
      return std::vector<uint8_t>();
    });
    const std::string box = RefusedSession(h, fake.port);
    EXPECT_TRUE(Contains(box, "The key was not proven: the interpreter server at 127.0.0.1 port " +
                                  std::to_string(fake.port) + " refused this installation's key"))
        << box;
  }
  EXPECT_EQ(h.frontEnd.Tasks().size(), 1u);
}

// What the client sends a server that does not hold the key is of no use
// to it: replayed to the real server, it begins no session there.
TEST(RemoteTrust, WhatAFakeServerHearsOpensNothingElsewhere) {
  test::ServerProcess real("127.0.0.1", {"-xrm", "*server_handshake_ms: 500"});
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.SessionReady());
  ASSERT_TRUE(GiveServerKey(h.frontEnd, real.Key()));
  // The fake keeps the client's opening and hangs up.
  FakeServer fake([](int fd) {
    std::vector<uint8_t> heard = ReadRecord(fd);
    close(fd);
    return heard;
  });
  const std::string box = RefusedSession(h, fake.port);
  EXPECT_TRUE(Contains(box, "The key was not proven")) << box;
  const std::vector<uint8_t> heard = fake.Heard();
  ASSERT_FALSE(heard.empty());
  // The same bytes to the real server, and whatever it answers swallowed:
  // it waits for a proof that never comes, and ends the connection.
  std::string error;
  const int fd = ConnectLinkSocket("127.0.0.1", real.port(), 5000, error);
  ASSERT_GE(fd, 0) << error;
  ASSERT_EQ(send(fd, heard.data(), heard.size(), MSG_NOSIGNAL), ssize_t(heard.size()));
  ReadUntilQuiet(fd, kWaitMs);
  close(fd);
  EXPECT_TRUE(real.WaitForError("refused a peer at 127.0.0.1 (the key was not proven")) << real.ErrorText();
  EXPECT_TRUE(real.SessionProcesses().empty());
}

// A relay between the client and the server sees only ciphertext: neither
// a line typed in the session nor its answer is among the bytes.
TEST(RemoteTrust, ASessionCrossesTheNetworkAsCiphertext) {
  RemoteSessionHarness s;
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(GiveServerKey(s.h.frontEnd, s.server.Key()));
  std::string error;
  int port = 0;
  const int listener = ListenLinkSocket("127.0.0.1", 0, port, error);
  ASSERT_GE(listener, 0) << error;
  std::vector<uint8_t> seen;
  std::mutex seenMutex;
  int ends[2] = {-1, -1};
  std::thread relay([&] {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) != 1) return;
    ends[0] = accept(listener, nullptr, nullptr);
    ends[1] = ConnectLinkSocket("127.0.0.1", s.server.port(), 5000, error);
    if (ends[0] < 0 || ends[1] < 0) return;
    pollfd both[2] = {{ends[0], POLLIN, 0}, {ends[1], POLLIN, 0}};
    uint8_t buffer[65536];
    while (poll(both, 2, kWaitMs) > 0) {
      const int from = both[0].revents ? 0 : 1;
      const ssize_t n = read(ends[from], buffer, sizeof buffer);
      if (n <= 0) break;
      {
        std::lock_guard lock(seenMutex);
        seen.insert(seen.end(), buffer, buffer + n);
      }
      if (send(ends[1 - from], buffer, size_t(n), MSG_NOSIGNAL) != n) break;
    }
    shutdown(ends[0], SHUT_RDWR);
    shutdown(ends[1], SHUT_RDWR);
  });
  s.shell = OpenRemoteSession(s.h.frontEnd, "127.0.0.1", port, s.h.Session());
  ASSERT_NE(s.shell, nullptr);
  s.task = s.shell->task;
  s.window = dynamic_cast<TAPLPlainSession*>(s.shell->sessionWindow);
  ASSERT_TRUE(s.window && s.Waiting()) << s.Failure();
  ASSERT_TRUE(s.Line("'PLAINLY'," "'VISIBLE'")) << s.Failure();
  EXPECT_TRUE(Contains(s.After("'PLAINLY','VISIBLE'"), "PLAINLYVISIBLE")) << s.Text();
  s.Submit(")OFF");
  ASSERT_TRUE(s.h.RunUntil([&] { return s.h.frontEnd.Tasks().size() == 1; }));
  relay.join();
  for (int fd : ends)
    if (fd >= 0) close(fd);
  close(listener);
  std::lock_guard lock(seenMutex);
  ASSERT_GT(seen.size(), 1000u);
  EXPECT_FALSE(HasBytes(seen, std::string("PLAINLY")));
  EXPECT_FALSE(HasBytes(seen, std::string("VISIBLE")));
}

}  // namespace
}  // namespace zelk::testing
