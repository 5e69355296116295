// The Socket object against real sockets on the loopback interface: its
// defaults and refusals, listening, accepting and adopting connections,
// bytes both ways untranslated, the sliced waits with their time limits
// and interrupts, and the events the poll raises.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "wi/net/qwi_socket.h"
#include "wi/qwi_test_support.h"

namespace zelk::qwi_test {
namespace {

constexpr int kHandle = 29, kStatus = 169, kType = 173, kTimeout = 232, kPort = 249,
              kFamily = 251, kProtocol = 252, kClose = 265, kOpen = 271, kSend = 277,
              kListen = 344, kAccept = 345, kReceive = 346;

class QwiSocketTest : public ::testing::Test {
 protected:
  QwiSocketTest() : system(&site), buffer(1 << 20) { site.system = &system; }
  ~QwiSocketTest() override { system.Destroy(); }

  QwiSocket* Make(const std::string& name) {
    const std::string internal = Internal(name);
    EXPECT_EQ(QwiCreateObject(&system, internal, {}, Arg(Text(Internal("Socket")))), 0);
    return dynamic_cast<QwiSocket*>(QwiFindObject(&site, internal, {}));
  }
  // An integer member or a method without argument that answers one.
  int32_t Int(QwiObj* object, int member) {
    EXPECT_EQ(object->Get(member, buffer.data(), int64_t(buffer.size())), 0);
    return Int32(buffer.data() + 12);
  }
  std::pair<int32_t, int32_t> Status(QwiObj* object) {
    EXPECT_EQ(object->Get(kStatus, buffer.data(), int64_t(buffer.size())), 0);
    return {Int32(buffer.data() + 16), Int32(buffer.data() + 20)};
  }
  // A method with an argument: its integer result, or -1000 - code.
  int32_t Call(QwiObj* object, int member, const Bytes& argument) {
    const int code = object->Set(member, Arg(argument));
    if (code != 0) return -1000 - code;
    return Int32(system.pendingLargeResult->data() + 12);
  }
  int32_t Open(QwiObj* object, const std::string& host, int32_t port) {
    return Call(object, kOpen, Nested({Text(Internal(host)), Int(port)}));
  }
  std::string Receive(QwiObj* object) {
    EXPECT_EQ(object->Get(kReceive, buffer.data(), int64_t(buffer.size())), 0);
    return TextOf(buffer.data());
  }
  // A listener on a free port, a socket connected to it and the accepted
  // end adopted by a third object.
  void Connect() {
    listener = Make("L");
    ASSERT_EQ(Int(listener, kListen), 0);
    ASSERT_EQ(Open(client = Make("C"), "127.0.0.1", listener->port), 0);
    const int32_t fd = Int(listener, kAccept);
    ASSERT_GT(fd, 0);
    server = Make("S");
    ASSERT_EQ(server->Set(kHandle, Arg(Int(fd))), 0);
  }
  int Handler(QwiObj* object, int code) {
    return QwiSetEventHandler(object, code, Arg(Text("X")));
  }
  std::vector<int32_t> QueuedCodes() {
    std::vector<int32_t> codes;
    for (int k = 0; k < system.count; ++k)
      codes.push_back(system.ring[(system.head + k) % kQwiRingSize].eventCode);
    return codes;
  }
  static Bytes Int(int32_t v) { return qwi_test::Int(v); }

  FakeSite site;
  QwiSystem system;
  std::vector<uint8_t> buffer;
  QwiSocket* listener = nullptr;
  QwiSocket* client = nullptr;
  QwiSocket* server = nullptr;
};

// A port on the loopback interface that nothing listens on.
int32_t ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

TEST_F(QwiSocketTest, ANewSocketHasItsDefaultsAndRefusesWrongRequests) {
  QwiSocket* s = Make("S");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->classNumber, 55);
  const std::pair<int, int32_t> defaults[] = {{kHandle, -1}, {kFamily, 2},  {kType, 1},
                                              {kProtocol, 0}, {kPort, 0}, {kTimeout, -1}};
  for (auto [member, value] : defaults) EXPECT_EQ(Int(s, member), value) << member;
  EXPECT_EQ(Status(s), std::make_pair(0, 0));

  // Methods asked the wrong way, and arguments of the wrong kind.
  const std::pair<int, int> refused[] = {{kOpen, 12}, {kSend, 12}};
  for (auto [member, code] : refused) EXPECT_EQ(s->Get(member, buffer.data(), 4096), code);
  for (int member : {kStatus, kClose, kListen, kAccept, kReceive})
    EXPECT_EQ(s->Set(member, Arg(Int(1))), 12) << member;
  EXPECT_EQ(Call(s, kOpen, Text(Internal("127.0.0.1"))), -1012);
  EXPECT_EQ(Call(s, kOpen, Nested({Text(Internal("h")), Int(1), Int(2)})), -1020);
  EXPECT_EQ(Call(s, kOpen, Nested({Int(1), Int(2)})), -1012);
  EXPECT_EQ(Call(s, kOpen, Nested({Text(std::string(1000, 'a')), Int(80)})), -1020);
  EXPECT_EQ(Call(s, kSend, Ints({1, 2})), -1012);
  EXPECT_EQ(s->Set(kTimeout, Arg(Text("x"))), 12);
  // Receive needs a connection and room for 512 bytes.
  EXPECT_EQ(s->Get(kReceive, buffer.data(), 511), 4);
  EXPECT_EQ(s->Get(kReceive, buffer.data(), 4096), 12);
  // Nothing to close is no error; a send without a connection answers 3.
  EXPECT_EQ(s->Get(kClose, buffer.data(), 4096), 0);
  EXPECT_EQ(Call(s, kSend, Text("x")), 3);
  EXPECT_EQ(Int(s, kAccept), -1);
}

TEST_F(QwiSocketTest, NoWaitOffTheTasksThread) {
  Connect();
  // What runs on the main thread ("set", pairs of "new") may not wait.
  site.onTaskThread = false;
  EXPECT_EQ(client->Set(kSend, Arg(Text("x"))), 12);
  EXPECT_EQ(Open(client, "127.0.0.1", listener->port), -1012);
  EXPECT_EQ(server->Get(kReceive, buffer.data(), 4096), 12);
  EXPECT_EQ(listener->Get(kAccept, buffer.data(), 4096), 12);
  EXPECT_EQ(Status(client), std::make_pair(1, 0));
  site.onTaskThread = true;
  EXPECT_EQ(Call(client, kSend, Text("x")), 0);
}

TEST_F(QwiSocketTest, ListenAcceptAndAdoptTheConnection) {
  listener = Make("L");
  ASSERT_EQ(Int(listener, kListen), 0);
  EXPECT_GT(listener->port, 0);
  EXPECT_EQ(Int(listener, kPort), listener->port);
  EXPECT_EQ(Status(listener), std::make_pair(2, 0));
  EXPECT_EQ(listener->Get(kListen, buffer.data(), 4096), 12);  // already listening
  // No request waiting: a time limit of 0 answers 0 at once.
  listener->timeout = 0;
  EXPECT_EQ(Int(listener, kAccept), 0);
  EXPECT_EQ(site.pauses, 0);

  client = Make("C");
  ASSERT_EQ(Open(client, "127.0.0.1", listener->port), 0);
  EXPECT_EQ(Status(client), std::make_pair(1, 0));
  const int32_t fd = Int(listener, kAccept);
  ASSERT_GT(fd, 0);

  // Only a descriptor this task's accept handed out, once, to an object
  // without one.
  server = Make("S");
  QwiSocket* other = Make("O");
  EXPECT_EQ(server->Set(kHandle, Arg(Int(0))), 12);
  EXPECT_EQ(server->Set(kHandle, Arg(Int(1))), 12);  // standard output is no socket of ours
  EXPECT_EQ(client->Set(kHandle, Arg(Int(fd))), 12);  // holds one already
  ASSERT_EQ(server->Set(kHandle, Arg(Int(fd))), 0);
  EXPECT_EQ(Status(server), std::make_pair(1, 0));
  EXPECT_EQ(Int(server, kHandle), fd);
  EXPECT_EQ(other->Set(kHandle, Arg(Int(fd))), 12);

  // Open on an object that holds a connection closes that one first.
  EXPECT_EQ(Open(client, "127.0.0.1", listener->port), 0);
  server->timeout = 2000;
  EXPECT_EQ(Receive(server), "");  // the first connection's end
  EXPECT_EQ(Status(server).first, 1);
}

TEST_F(QwiSocketTest, BytesCrossUntranslatedBothWays) {
  Connect();
  std::string all;
  for (int c = 0; c < 256; ++c) all += char(c);
  ASSERT_EQ(Call(client, kSend, Text(all)), 0);
  std::string got;
  while (got.size() < all.size()) got += Receive(server);
  EXPECT_EQ(got, all);
  // A character scalar is one byte.
  ASSERT_EQ(Call(server, kSend, Array(xarray::kCharacter, {}, Bytes{'Q', 0, 0, 0})), 0);
  EXPECT_EQ(Receive(client), "Q");
  // An empty vector sends nothing and succeeds.
  EXPECT_EQ(Call(client, kSend, Text("")), 0);
}

TEST_F(QwiSocketTest, TenMegabytesEachWayWithAPeer) {
  listener = Make("L");
  ASSERT_EQ(Int(listener, kListen), 0);
  constexpr size_t kSize = 10 << 20;
  std::string payload(kSize, '\0');
  for (size_t k = 0; k < kSize; ++k) payload[k] = char((k * 7 + k / 251) & 0xFF);
  // The peer reads everything, then sends it all back.
  const int32_t port = listener->port;
  size_t peerGot = 0;
  bool peerSame = true;
  std::thread peer([&] {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    std::vector<char> chunk(1 << 16);
    while (peerGot < kSize) {
      const ssize_t n = recv(fd, chunk.data(), chunk.size(), 0);
      if (n <= 0) break;
      peerSame = peerSame && std::memcmp(chunk.data(), payload.data() + peerGot, size_t(n)) == 0;
      peerGot += size_t(n);
    }
    for (size_t sent = 0; sent < kSize;) {
      const ssize_t n = send(fd, payload.data() + sent, kSize - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
    close(fd);
  });
  listener->timeout = 10000;
  const int32_t fd = Int(listener, kAccept);
  ASSERT_GT(fd, 0);
  server = Make("S");
  ASSERT_EQ(server->Set(kHandle, Arg(Int(fd))), 0);
  EXPECT_EQ(Call(server, kSend, Text(payload)), 0);
  server->timeout = 10000;
  std::string back;
  while (back.size() < kSize) {
    const std::string part = Receive(server);
    if (part.empty()) break;
    back += part;
  }
  peer.join();
  EXPECT_EQ(peerGot, kSize);
  EXPECT_TRUE(peerSame);
  EXPECT_TRUE(back == payload) << back.size();
}

TEST_F(QwiSocketTest, FailedOpensTellWhy) {
  QwiSocket* s = Make("S");
  // A name no lookup can find, refused before any query is sent (its
  // label is longer than a name may have): the lookup's own code.
  EXPECT_EQ(Open(s, std::string(300, 'x') + ".invalid", 80), 1);
  EXPECT_NE(Status(s).second, 0);
  EXPECT_EQ(Open(s, "127.0.0.1", ClosedPort()), 3);
  EXPECT_EQ(Status(s), std::make_pair(0, int32_t(ECONNREFUSED)));
  EXPECT_EQ(Int(s, kHandle), -1);
  // Ports are 16-bit numbers.
  EXPECT_EQ(Open(s, "127.0.0.1", 70000), 3);
  EXPECT_EQ(Open(s, "127.0.0.1", -1), 3);
  s->port = 65536 + 80;
  EXPECT_EQ(Int(s, kListen), 3);
  EXPECT_EQ(Status(s), std::make_pair(0, int32_t(EINVAL)));
  // A listener that opens stops listening, whether or not the open succeeds.
  s->port = 0;
  ASSERT_EQ(Int(s, kListen), 0);
  EXPECT_EQ(Open(s, "127.0.0.1", ClosedPort()), 3);
  EXPECT_EQ(Status(s).first, 0);
  EXPECT_EQ(Int(s, kAccept), -1);
  EXPECT_EQ(Int(s, kListen), 0);
}

TEST_F(QwiSocketTest, WaitsEndWithTheirTimeLimitOrAnInterrupt) {
  Connect();
  server->timeout = 30;
  EXPECT_EQ(Receive(server), "");
  EXPECT_EQ(Status(server), std::make_pair(1, int32_t(ETIMEDOUT)));
  EXPECT_GT(site.pauses, 0);  // the task was let go between slices

  // Without a limit only the interrupt ends the wait.
  server->timeout = -1;
  int pauses = 0;
  site.onPause = [&] {
    if (++pauses == 3) site.interrupt = true;
  };
  EXPECT_EQ(server->Get(kReceive, buffer.data(), 4096), qwi_error::kInterrupt);
  EXPECT_FALSE(site.interrupt);  // spent on the failed receive
  EXPECT_EQ(pauses, 3);
  EXPECT_EQ(Status(server), std::make_pair(1, int32_t(EINTR)));
  listener->timeout = -1;
  site.interrupt = true;
  EXPECT_EQ(listener->Get(kAccept, buffer.data(), 4096), qwi_error::kInterrupt);
  // A send that the peer does not take waits, and stops the same way.
  client->timeout = -1;
  pauses = 0;
  EXPECT_EQ(client->Set(kSend, Arg(Text(std::string(64 << 20, 'x')))), qwi_error::kInterrupt);
  EXPECT_EQ(pauses, 3);
}

TEST_F(QwiSocketTest, ThePollRaisesEachEventOnceUntilServed) {
  Connect();
  ASSERT_EQ(Handler(listener, 49), 0);
  ASSERT_EQ(Handler(server, 50), 0);
  ASSERT_EQ(Handler(server, 52), 0);
  QwiSocketPoll(&system);
  EXPECT_TRUE(QueuedCodes().empty());

  // Data that stays unread is told once, however many polls follow.
  ASSERT_EQ(Call(client, kSend, Text("0123456789")), 0);
  for (int k = 0; k < 5; ++k) QwiSocketPoll(&system);
  EXPECT_EQ(QueuedCodes(), std::vector<int32_t>{50});
  EXPECT_EQ(Receive(server), "0123456789");
  QwiSocketPoll(&system);
  EXPECT_EQ(QueuedCodes(), std::vector<int32_t>{50});
  ASSERT_EQ(Call(client, kSend, Text("more")), 0);
  QwiSocketPoll(&system);
  EXPECT_EQ(QueuedCodes(), (std::vector<int32_t>{50, 50}));
  EXPECT_EQ(Receive(server), "more");

  // A waiting connection request, once until accept.
  QwiSocket* second = Make("D");
  ASSERT_EQ(Open(second, "127.0.0.1", listener->port), 0);
  QwiSocketPoll(&system);
  QwiSocketPoll(&system);
  EXPECT_EQ(QueuedCodes(), (std::vector<int32_t>{50, 50, 49}));
  EXPECT_GT(Int(listener, kAccept), 0);
  EXPECT_FALSE(listener->connectRequestRaised);

  // The peer's close: onDisconnect, the descriptor closed, state none.
  ASSERT_EQ(client->Get(kClose, buffer.data(), 4096), 0);
  EXPECT_EQ(Status(client).first, 0);
  QwiSocketPoll(&system);
  EXPECT_EQ(QueuedCodes(), (std::vector<int32_t>{50, 50, 49, 52}));
  EXPECT_EQ(Status(server).first, 0);
  EXPECT_EQ(Int(server, kHandle), -1);
  QwiSocketPoll(&system);
  EXPECT_EQ(system.count, 4);
}

TEST_F(QwiSocketTest, AResetConnectionIsADisconnectionNotEndlessData) {
  Connect();
  ASSERT_EQ(Handler(server, 50), 0);
  // The client goes with unread data on its side: its close resets.
  ASSERT_EQ(Call(server, kSend, Text("unread")), 0);
  linger hard{1, 0};
  setsockopt(client->descriptor, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close(client->descriptor);
  client->descriptor = -1;
  for (int k = 0; k < 3; ++k) QwiSocketPoll(&system);
  EXPECT_EQ(Status(server), std::make_pair(0, int32_t(ECONNRESET)));
  EXPECT_TRUE(QueuedCodes().empty());
}

TEST_F(QwiSocketTest, DescriptorsAbove1023AreWaitedOn) {
  // Fill the descriptor table so that the sockets get numbers above 1023.
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < 1200) {
    limit.rlim_cur = std::min<rlim_t>(1200, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur < 1200) GTEST_SKIP() << "descriptor limit below 1200";
  std::vector<int> fillers;
  for (int fd = 0; fd >= 0 && fd < 1100;) {
    fd = open("/dev/null", O_RDONLY);
    if (fd >= 0) fillers.push_back(fd);
  }
  Connect();
  EXPECT_GT(server->descriptor, 1023);
  ASSERT_EQ(Call(client, kSend, Text("high")), 0);
  server->timeout = 2000;
  EXPECT_EQ(Receive(server), "high");
  for (int fd : fillers) close(fd);
}

TEST_F(QwiSocketTest, DeletingASocketClosesItsConnection) {
  Connect();
  client->Destroy();
  client = nullptr;
  server->timeout = 2000;
  EXPECT_EQ(Receive(server), "");
  QwiSocketPoll(&system);
  EXPECT_EQ(Status(server).first, 0);
}

}  // namespace
}  // namespace zelk::qwi_test
