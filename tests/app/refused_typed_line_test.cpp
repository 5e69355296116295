// A typed line the session has no memory to take is refused whole, in the
// window session and in a server session as at the terminal: WS FULL once,
// none of the line runs, and the next line is read whole.  The task's copy
// of the line is refused as the system would refuse it
// (support/refused_allocations.h).
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>

#include "app/app_test_support.h"
#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "base/error_codes.h"
#include "link/apl_link.h"
#include "link/link_input_line.h"
#include "link/server_test_support.h"
#include "platform/os/key_codes.h"
#include "support/refused_allocations.h"

namespace zelk {
namespace {

using testing::AppHarness;

size_t TimesShown(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A line long enough that the task's copy of it is the one large
// allocation its read makes; a part of it that ran would change CANARY.
std::string LongLine(const std::string& head) {
  std::string line = head;
  while (line.size() < 1900) line += "1 ";
  return line + "⋄ CANARY←'CHANGED'";
}
constexpr size_t kLargeBytes = 1500;

TEST(RefusedTypedLine, TheWindowSessionRefusesALineItHasNoMemoryForWhole) {
  const struct {
    const char* where;
    const char* asking;  // the statement that asks for the line, or none
    std::string line;
  } rows[] = {
      {"at the prompt", nullptr, LongLine("X←")},
      {"for ⍞", "W←FQ", LongLine("")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.where);
    AppHarness h;
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.TypeLine("CANARY←'kept' 42"));
    ASSERT_TRUE(h.TypeLine("Z←⎕FX 'R←FQ' 'R←⍞'"));
    APLTask* task = h.frontEnd.FirstShell()->task;
    if (row.asking) ASSERT_TRUE(h.TypeLine(row.asking));
    const size_t before = h.SessionText().size();
    const int waits = task->inputWaits;
    test::RefuseLargeOnOtherThreads(kLargeBytes, 1);
    h.PostText(row.line);
    h.PostKey(os::keycode::kReturn);
    ASSERT_TRUE(h.RunUntil([&] { return task->inputWaits > waits && h.AwaitingInput(); }));
    test::RefuseLargeOnOtherThreads(kLargeBytes, 0);
    const std::string shown = h.SessionText().substr(before);
    EXPECT_EQ(TimesShown(shown, "WS FULL"), 1u) << shown;
    ASSERT_TRUE(h.TypeLine("(⎕NC 2 1⍴'XW'),(⍴CANARY),CANARY[2],(CANARY[1]≡⊂'kept'),2+2"));
    EXPECT_NE(h.SessionText().find("\n0 0 2 42 1 4\n"), std::string::npos) << h.SessionText();
    ASSERT_TRUE(h.TypeLine("X←3 ⋄ X"));
    EXPECT_NE(h.SessionText().find("X←3 ⋄ X\n3\n"), std::string::npos) << h.SessionText();
  }
}

// What the server's read answered the client and the line it read.
struct ServerRead {
  std::string line;
  bool taken = false;
  bool refused = false;  // the read left by memory refused: WS FULL of it
  uint16_t replyCode = 0;
  uint32_t status = 0;
};

// The server task reads a line on a thread of its own; the test plays its
// client and answers with `sent`.
ServerRead ReadOnServer(test::ServerOnSocketPair& f, const std::string& sent) {
  ServerRead read;
  std::thread server([&] {
    try {
      read.taken = f.task.ReadTaskLine(read.line);
    } catch (const std::bad_alloc&) {
      read.refused = true;
    }
  });
  EXPECT_EQ(f.client.Receive(5000).code, link_code::kReadLine);
  f.client.StartReply();
  f.client.Send();
  f.client.RetireReply();
  f.client.StartRequest(link_code::kInputLine, 2 * sent.size() + 4096);
  f.client.AddInt(0);
  AddInputLine(f.client, sent);
  const LinkHeader& h = f.client.Transact(5000);
  read.replyCode = h.code;
  read.status = h.status;
  server.join();
  return read;
}

TEST(RefusedTypedLine, AServerSessionRefusesALineItHasNoMemoryForWhole) {
  test::ServerOnSocketPair f;
  const std::string line = LongLine("X←");
  // Read once as it stands: the link's buffers have grown to the line.
  const ServerRead first = ReadOnServer(f, line);
  ASSERT_TRUE(first.taken);
  ASSERT_EQ(first.replyCode, link_code::kReply);
  test::RefuseLargeOnOtherThreads(kLargeBytes, 1);
  const ServerRead refused = ReadOnServer(f, line);
  test::RefuseLargeOnOtherThreads(kLargeBytes, 0);
  // The client has its answer, WS FULL, and the task none of the line.
  EXPECT_TRUE(refused.refused);
  EXPECT_TRUE(refused.line.empty());
  EXPECT_EQ(refused.replyCode, link_code::kErrorReply);
  EXPECT_EQ(refused.status, errc::kWsFull);
  // The next line is read whole.
  const ServerRead next = ReadOnServer(f, "2+2");
  EXPECT_TRUE(next.taken);
  EXPECT_EQ(next.line, "2+2");
  EXPECT_EQ(next.replyCode, link_code::kReply);
}

}  // namespace
}  // namespace zelk
