// Sessions through a real interpreter server on loopback: a zelk-server
// started by the test (ended by its PID), a client at the other end of the
// link playing the session window.
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <arpa/inet.h>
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

namespace zelk {
namespace {

using test::LinkClient;
using test::ServerProcess;

TEST(ServerSession, InputOutputErrorsAndQuadInputCrossTheLink) {
  ServerProcess server;
  LinkClient client(server.port(), server.Key());
  client.lines = {"1+2", "⍳5", "÷0", "X←⎕", "3×4", "Y←⍞", "hello", "X,⍴Y", ")WSID", ")OFF"};
  ASSERT_NO_THROW(client.RunSession()) << server.ErrorText();
  const std::string& t = client.transcript;
  EXPECT_NE(t.find("      1+2\n3\n"), std::string::npos) << t;
  EXPECT_NE(t.find("      ⍳5\n1 2 3 4 5\n"), std::string::npos) << t;
  EXPECT_NE(t.find("DOMAIN ERROR"), std::string::npos) << t;
  EXPECT_NE(t.find("⎕:\n      3×4\n"), std::string::npos) << t;
  EXPECT_NE(t.find("      X,⍴Y\n12 5\n"), std::string::npos) << t;
  EXPECT_NE(t.find("CLEAR WS"), std::string::npos) << t;
  EXPECT_TRUE(client.unservedCodes.empty());
}

TEST(ServerSession, AnAttentionInterruptsTheRunningInterpreter) {
  ServerProcess server;
  LinkClient client(server.port(), server.Key());
  client.lines = {"⎕FX 'L' '→1'", "L", "2+2", ")OFF"};
  client.afterLine = [&](APLLink& link, size_t index) {
    if (index != 1) return;
    // The server computes: the interrupt goes as an attention message.
    EXPECT_TRUE(server.WaitUntilComputing());
    link.SendAttention();
  };
  ASSERT_NO_THROW(client.RunSession()) << server.ErrorText();
  EXPECT_NE(client.transcript.find("INTERRUPT"), std::string::npos) << client.transcript;
  EXPECT_NE(client.transcript.find("      2+2\n4\n"), std::string::npos) << client.transcript;
}

// An attention the client sent while the server computed may reach the
// server only once what ran has stopped: on the reply to the read that
// follows, or to the output before it.  At the prompt (of immediate
// execution, or of a function being defined) nothing is left that it could
// stop, and the line given there runs; a ⎕ or ⍞ read a program reached is
// still interrupted by it.
TEST(ServerSession, AnAttentionThatComesAfterWhatRanHasStoppedTakesNoLineAtThePrompt) {
  struct Row {
    const char* name;
    std::vector<std::string> lines;
    // The reply that carries the attention: to the read of line n, or to
    // the output request that shows `output`.
    size_t read;
    const char* output;
    // What the transcript must hold, and must not.
    std::string shows;
    std::string never;
  };
  const std::vector<Row> rows = {
      {"on the reply to the prompt's read", {"X←'kept'", "X", ")OFF"}, 1, nullptr, "      X\nkept\n",
       "VALUE ERROR"},
      {"on the reply to the output before the prompt", {"'ran'", "X←'kept'", "X", ")OFF"}, 99, "ran",
       "      X\nkept\n", "VALUE ERROR"},
      {"on the reply to a definition line's read", {"∇R←F", "R←42", "∇", "F", ")OFF"}, 1, nullptr,
       "      F\n42\n", "INTERRUPT"},
      {"on the reply to a ⍞ read's request: the read is interrupted", {"⎕FX 'R←F' 'R←⍞'", "Y←F", "typed", "Y", ")OFF"},
       2, nullptr, "      Y\nVALUE ERROR", "typed\n      Y\ntyped"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ServerProcess server;
    LinkClient client(server.port(), server.Key());
    client.lines = row.lines;
    size_t reads = 0;
    bool sent = false;
    client.replyBegun = [&](APLLink& link, const LinkHeader& h) {
      if (sent) return;
      const bool read = h.code == link_code::kReadLine && reads++ == row.read;
      const char* text = h.code == link_code::kOutput ? link.GetString(0) : nullptr;
      const bool output = row.output != nullptr && text != nullptr && std::string(text).find(row.output) == 0;
      if (!read && !output) return;
      link.SendAttention();
      sent = true;
    };
    ASSERT_NO_THROW(client.RunSession()) << server.ErrorText();
    EXPECT_TRUE(sent);
    EXPECT_NE(client.transcript.find(row.shows), std::string::npos) << client.transcript;
    EXPECT_EQ(client.transcript.find(row.never), std::string::npos) << client.transcript;
  }
}

TEST(ServerSession, ALostServerIsALostLinkNotAHang) {
  ServerProcess server;
  LinkClient client(server.port(), server.Key());
  client.lines = {"1+1", "⎕FX 'L' '→1'", "L"};
  client.afterLine = [&](APLLink&, size_t index) {
    if (index != 2) return;
    EXPECT_TRUE(server.WaitUntilComputing());
    for (pid_t session : server.SessionProcesses()) kill(session, SIGKILL);
  };
  try {
    client.RunSession();
    FAIL() << "the session went on without its server";
  } catch (const LinkFailure& failure) {
    EXPECT_STREQ(failure.what(), "Connection to the interpreter server was lost");
  }
  // The listener serves the next client.
  LinkClient next(server.port(), server.Key());
  next.lines = {"2×3", ")OFF"};
  ASSERT_NO_THROW(next.RunSession());
  EXPECT_NE(next.transcript.find("6\n"), std::string::npos);
}

// A record forged by someone without the key (a TLS record of application
// data whose bytes do not verify), written into the client's connection:
// the server ends that session and says why in its log, whenever it comes.
TEST(ServerSession, ATamperedLinkEndsTheSessionWithItsReason) {
  // Before the session begins, while its beginning is set up (the server
  // asks the client about itself at once), and while the session waits
  // for a line.
  enum class When { kBeforeTheSession, kAsItBegins, kDuringTheSession };
  const When whens[] = {When::kBeforeTheSession, When::kAsItBegins, When::kDuringTheSession};
  std::vector<uint8_t> forged = {0x17, 0x03, 0x03, 0x00, 0x40};
  for (int i = 0; i < 0x40; ++i) forged.push_back(uint8_t(i * 37 + 11));
  for (When when : whens) {
    SCOPED_TRACE(int(when));
    ServerProcess server;
    LinkClient client(server.port(), server.Key());
    const int socket = client.link().Socket();
    auto tamper = [&] { ASSERT_EQ(send(socket, forged.data(), forged.size(), MSG_NOSIGNAL), ssize_t(forged.size())); };
    if (when == When::kBeforeTheSession) {
      tamper();
    } else if (when == When::kAsItBegins) {
      client.link().StartRequest(link_code::kBeginSession);
      client.link().AddItem(link_item::kString, nullptr);
      client.link().AddInt(1);
      client.link().Transact(10000);
      tamper();
    } else {
      client.lines = {"1+1", "2+2"};
      client.beforeLine = [&](APLLink&, size_t index) {
        if (index == 1) tamper();
      };
      EXPECT_THROW(client.RunSession(), LinkFailure);
    }
    EXPECT_TRUE(server.WaitForError("the session of the client at 127.0.0.1 ended: a record did not verify"))
        << server.ErrorText();
    EXPECT_EQ(server.ErrorText().find("internal failure"), std::string::npos) << server.ErrorText();
    // The session's process has ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.SessionProcesses().empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(server.SessionProcesses().empty());
  }
}

TEST(ServerSession, AWrongKeyIsRefusedBeforeAnythingIsServed) {
  ServerProcess server;
  LinkKey wrong = server.Key();
  wrong[5] ^= 1;
  try {
    LinkClient client(server.port(), wrong);
    FAIL();
  } catch (const LinkFailure& failure) {
    EXPECT_STREQ(failure.what(), "The key was not proven: refused");
  }
  EXPECT_TRUE(server.WaitForError("refused a peer at 127.0.0.1 (the key was not proven)")) << server.ErrorText();
  // The key file is the user's alone.
  struct stat st;
  ASSERT_EQ(stat((server.configFolder() + "/server.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A server listening for loopback clients refuses a peer from another
// address: here this machine's own outside address, when it has one.
TEST(ServerSession, APeerFromOutsideIsRefusedByALoopbackServer) {
  std::string outside;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* a = list; a != nullptr && outside.empty(); a = a->ifa_next) {
      if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
      if (std::string(text).rfind("127.", 0) != 0) outside = text;
    }
    freeifaddrs(list);
  }
  if (outside.empty()) GTEST_SKIP() << "no address but loopback";
  // The listener is bound to every address, but the server was told of none
  // beyond this machine: only loopback peers are served.
  ServerProcess server("0.0.0.0");
  std::string error;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, outside.c_str(), &from.sin_addr);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(server.port()));
  inet_pton(AF_INET, outside.c_str(), &to.sin_addr);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  const LinkTls tls(LinkTls::Role::kClient, server.Key());
  LinkHandshake::Failure why = LinkHandshake::Failure::kNone;
  EXPECT_FALSE(SecureLinkSocket(tls, fd, 5000, &why).IsOpen()) << "an outside peer was served";
  EXPECT_EQ(why, LinkHandshake::Failure::kClosed);
  // A loopback peer is served.
  EXPECT_NO_THROW(LinkClient(server.port(), server.Key()));
}

}  // namespace
}  // namespace zelk
