// The workspace of a server session: a zelk-server of the test's own
// (loopback, ended by its PID) makes each session's block of the size its
// client asks for, held within the server's own setting, or of the setting
// when the client asks for none; a session whose block cannot be had is
// refused with WS FULL and its process ends.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/apl_link.h"
#include "link/link_test_support.h"
#include "support/sanitized_build.h"

namespace zelk {
namespace {

using test::LinkClient;
using test::ServerProcess;

constexpr int kWaitMs = 10000;

void AskSize(APLLink& link, double bytes) {
  link.StartRequest(link_code::kSetWorkspaceSize);
  link.AddDouble(bytes);
  const LinkHeader& h = link.Transact(kWaitMs);
  EXPECT_EQ(h.code, link_code::kReply);
}

double SizeOf(APLLink& link) {
  link.StartRequest(link_code::kGetWorkspaceSize);
  const LinkHeader& h = link.Transact(kWaitMs);
  if (h.code != link_code::kReply || h.itemCount != 1) return -1;
  return link.GetDouble(0);
}

void EndBeforeSession(APLLink& link) {
  link.StartRequest(link_code::kEndSession);
  link.Transact(kWaitMs);
}

// The number the session printed after the line, or -1.
double ShownAfter(const std::string& transcript, const std::string& line) {
  const size_t at = transcript.find("      " + line + "\n");
  if (at == std::string::npos) return -1;
  std::istringstream shown(transcript.substr(at + line.size() + 7));
  double value = -1;
  shown >> value;
  return value;
}

// The session's size, as the client's 1001 and the interpreter's ⎕WA (its
// free bytes, a little less) show it; the size asked after the session
// began changes nothing.
TEST(ServerWorkspaceSize, TheSizeAskedIsTheSessionsWorkspace) {
  ServerProcess server;
  const struct {
    const char* name;
    double asked;  // NaN: nothing asked
    double size;
  } cases[] = {
      {"3 MB asked", 3 * 1048576.0, 3 * 1048576.0},
      {"nothing asked: the setting", std::nan(""), 20480 * 1024.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkClient client(server.port(), server.Key());
    if (!std::isnan(c.asked)) AskSize(client.link(), c.asked);
    std::vector<double> during;
    client.beforeLine = [&](APLLink& link, size_t index) {
      if (index == 1) AskSize(link, 1048576.0);
      during.push_back(SizeOf(link));
    };
    client.lines = {"⎕WA", ")OFF"};
    ASSERT_NO_THROW(client.RunSession()) << server.ErrorText();
    EXPECT_EQ(during, (std::vector<double>{c.size, c.size}));
    const double free = ShownAfter(client.transcript, "⎕WA");
    EXPECT_LT(free, c.size) << client.transcript;
    EXPECT_GT(free, c.size * 0.9) << client.transcript;
  }
}

// Whatever a client asks for, the block is at least the least a session
// begins with (100 KB) and never more than the server's setting; not a
// number asks for nothing.  A size that is not a double is refused.
TEST(ServerWorkspaceSize, AbsurdSizesAreHeldWithinTheServersRange) {
  ServerProcess server("127.0.0.1", {"-wssize", "4096"});
  constexpr double kSetting = 4096 * 1024.0, kLeast = 102400;
  const struct {
    const char* name;
    double asked, size;
  } cases[] = {
      {"below the setting", 1048576.0, 1048576.0},
      {"a fraction", 1048576.5, 1048576.0},
      {"above the setting", 1e9, kSetting},
      {"beyond 64 bits", 1e300, kSetting},
      {"infinite", std::numeric_limits<double>::infinity(), kSetting},
      {"not a number", std::nan(""), kSetting},
      {"zero", 0.0, kLeast},
      {"negative", -1e12, kLeast},
      {"minus infinity", -std::numeric_limits<double>::infinity(), kLeast},
      {"a few bytes", 10.0, kLeast},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkClient client(server.port(), server.Key());
    AskSize(client.link(), c.asked);
    EXPECT_EQ(SizeOf(client.link()), c.size);
    // The block is made once: a second size changes nothing.
    AskSize(client.link(), 2 * 1048576.0);
    EXPECT_EQ(SizeOf(client.link()), c.size);
    EndBeforeSession(client.link());
  }
  LinkClient client(server.port(), server.Key());
  client.link().StartRequest(link_code::kSetWorkspaceSize);
  client.link().AddInt(1 << 20);
  EXPECT_EQ(client.link().Transact(kWaitMs).code, link_code::kErrorReply);
  EXPECT_EQ(SizeOf(client.link()), 0.0);
  EndBeforeSession(client.link());
}

// Before the session begins nothing reads the workspace: the window side's
// questions get the answers of a task without one, the rest are refused.
TEST(ServerWorkspaceSize, QuestionsBeforeTheSessionNeedNoWorkspace) {
  ServerProcess server;
  const struct {
    uint16_t code;
    int32_t answer;  // -1: refused
  } cases[] = {
      {link_code::kWorkspaceHasContents, 0}, {link_code::kGetState, 0},     {link_code::kGetPrintWidth, 80},
      {link_code::kGetIndexOrigin, 0},       {link_code::kGetTimeFormat, -1}, {link_code::kSetPrintWidth, -1},
      {link_code::kCountNames, -1},          {link_code::kFindSymbol, -1},  {link_code::kGetSIText, -1},
  };
  for (bool sized : {false, true}) {
    SCOPED_TRACE(sized ? "a block made" : "no block yet");
    LinkClient client(server.port(), server.Key());
    APLLink& link = client.link();
    if (sized) AskSize(link, 1048576.0);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.code);
      link.StartRequest(c.code);
      link.AddInt(1);
      const LinkHeader& h = link.Transact(kWaitMs);
      if (c.answer < 0) {
        EXPECT_EQ(h.code, link_code::kErrorReply);
        EXPECT_EQ(h.status, kLinkNotServed);
      } else {
        ASSERT_EQ(h.code, link_code::kReply);
        ASSERT_EQ(h.itemCount, 1u);
        EXPECT_EQ(link.GetInt(0), c.answer);
      }
    }
    EXPECT_EQ(SizeOf(link), sized ? 1048576.0 : 0.0);
    // The session then runs as ever.
    client.lines = {"2+3", ")OFF"};
    ASSERT_NO_THROW(client.RunSession()) << server.ErrorText();
    EXPECT_NE(client.transcript.find("      2+3\n5\n"), std::string::npos) << client.transcript;
  }
}

// A CLEAR with a size makes a block of whole kilobytes, at least 200 KB
// and never more than the server's setting, and says the size it made.
TEST(ServerWorkspaceSize, AClearWithASizeStaysWithinTheSetting) {
  ServerProcess server("127.0.0.1", {"-wssize", "4096"});
  LinkClient client(server.port(), server.Key());
  AskSize(client.link(), 1048576.0);
  std::vector<double> sizes;
  client.beforeLine = [&](APLLink& link, size_t) { sizes.push_back(SizeOf(link)); };
  client.lines = {")CLEAR 100000000", ")CLEAR 100K", ")OFF"};
  ASSERT_NO_THROW(client.RunSession()) << server.ErrorText();
  const std::string& t = client.transcript;
  EXPECT_NE(t.find("      )CLEAR 100000000\nWS Size = 4.0MB\nCLEAR WS\n"), std::string::npos) << t;
  EXPECT_NE(t.find("      )CLEAR 100K\nWS Size = 200KB\nCLEAR WS\n"), std::string::npos) << t;
  EXPECT_EQ(sizes, (std::vector<double>{1048576.0, 4194304.0, 204800.0}));
}

TEST(ServerWorkspaceSize, AServerWhoseSettingGivesNoSessionDoesNotListen) {
  for (const char* kilobytes : {"99", "-5", "9999999"}) {
    SCOPED_TRACE(kilobytes);
    try {
      ServerProcess server("127.0.0.1", {"-wssize", kilobytes});
      ADD_FAILURE() << "the server listens";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("Invalid WS size"), std::string::npos) << e.what();
    }
  }
}

// --- memory the system will not give ------------------------------------------------------
// The session's process is given a small address space: a sanitized build
// reserves more than it can then map for itself, so these run only in a
// plain one.

uint64_t AddressSpaceOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  while (status >> word)
    if (word == "VmSize:") {
      uint64_t kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024;
    }
  return 0;
}

// The session process of a client just connected gets only `more` bytes of
// address space beyond what it has once it waits for the client's requests.
bool LimitSession(const ServerProcess& server, LinkClient& client, uint64_t more) {
  // Answered once the session's process serves requests: all it makes
  // before that is made.
  if (SizeOf(client.link()) != 0.0) return false;
  const std::vector<pid_t> sessions = server.SessionProcesses();
  if (sessions.size() != 1) return false;
  const uint64_t now = AddressSpaceOf(sessions[0]);
  if (now == 0) return false;
  const rlimit limit{rlim_t(now + more), rlim_t(now + more)};
  return prlimit(sessions[0], RLIMIT_AS, &limit, nullptr) == 0;
}

bool SessionsEnd(const ServerProcess& server) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (server.SessionProcesses().empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ServerWorkspaceSize, TheBlockIsMadeSmallerWhileTheSystemCannotGiveIt) {
#ifdef ZELK_TEST_SANITIZED
  GTEST_SKIP() << "a sanitized server cannot run in a small address space";
#endif
  ServerProcess server;
  LinkClient client(server.port(), server.Key());
  // Room for the reserve held meanwhile and 6 MB.
  ASSERT_TRUE(LimitSession(server, client, (8 << 20) + (96 << 10)));
  constexpr uint64_t kAsked = 16 << 20;
  AskSize(client.link(), double(kAsked));
  const double size = SizeOf(client.link());
  bool stepped = false;
  for (uint64_t n = kAsked * 3 / 4 & ~uint64_t(1023); n > 102400; n = n * 3 / 4 & ~uint64_t(1023))
    stepped = stepped || double(n) == size;
  EXPECT_TRUE(stepped) << size;
  client.lines = {"⍴⍳100000", ")OFF"};
  ASSERT_NO_THROW(client.RunSession()) << server.ErrorText();
  EXPECT_NE(client.transcript.find("      ⍴⍳100000\n100000\n"), std::string::npos) << client.transcript;
}

TEST(ServerWorkspaceSize, NoBlockToBeHadRefusesTheSessionWithWsFull) {
#ifdef ZELK_TEST_SANITIZED
  GTEST_SKIP() << "a sanitized server cannot run in a small address space";
#endif
  ServerProcess server;
  LinkClient client(server.port(), server.Key());
  // Less than the least session workspace.
  ASSERT_TRUE(LimitSession(server, client, 96 << 10));
  AskSize(client.link(), 3 * 1048576.0);
  EXPECT_EQ(SizeOf(client.link()), 0.0);
  client.link().StartRequest(link_code::kBeginSession);
  client.link().AddItem(link_item::kString, nullptr);
  client.link().AddInt(1);
  const LinkHeader& h = client.link().Transact(kWaitMs);
  EXPECT_EQ(h.code, link_code::kErrorReply);
  EXPECT_EQ(h.status, 4u);
  // The session's process ends, saying why; the server serves the next.
  EXPECT_TRUE(SessionsEnd(server));
  EXPECT_NE(server.ErrorText().find("Out of memory - Could not allocate memory for the workspace"),
            std::string::npos);
  LinkClient next(server.port(), server.Key());
  next.lines = {"2×3", ")OFF"};
  ASSERT_NO_THROW(next.RunSession()) << server.ErrorText();
  EXPECT_NE(next.transcript.find("      2×3\n6\n"), std::string::npos) << next.transcript;
}

}  // namespace
}  // namespace zelk
