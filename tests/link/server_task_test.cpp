// The server task's answers to the client's requests, code by code, against
// a client end of a socket pair: what it serves, and what it refuses as a
// NONCE ERROR rather than answering as if it had done it.
#include <sys/socket.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "interpreter/engine/image.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "link/apl_link.h"
#include "link/link_input_line.h"
#include "link/server_test_support.h"
#include "server/server_task.h"

namespace zelk {
namespace {

struct ServerFixture : test::ServerOnSocketPair {
  // Sends a request with one integer item and serves it.
  const LinkHeader& Ask(uint16_t code) {
    client.StartRequest(code);
    client.AddInt(7);
    client.Send();
    task.DispatchClientRequest(server.Receive(2000));
    return client.Receive(2000);
  }
};

TEST(ServerTaskRequests, EachCodeIsServedOrRefusedPlainly) {
  struct Case {
    uint16_t code;
    uint16_t replyCode;
    uint32_t status;
    uint32_t items;
  };
  const Case cases[] = {
      {link_code::kGetWorkspaceSize, link_code::kReply, 0, 1},
      {link_code::kGetState, link_code::kReply, 0, 1},
      {link_code::kGetPrintWidth, link_code::kReply, 0, 1},
      {link_code::kSetPrintWidth, link_code::kReply, 0, 0},
      {link_code::kGetIndexOrigin, link_code::kReply, 0, 1},
      {link_code::kGetTimeFormat, link_code::kReply, 0, 1},
      {link_code::kInputLine, link_code::kReply, 0, 0},
      // A size that is no double is refused.
      {link_code::kSetWorkspaceSize, link_code::kErrorReply, 12, 0},
      // The workspace's names and values are answered (a handle that is
      // no symbol as no variable).
      {link_code::kCountNames, link_code::kReply, 0, 2},
      {link_code::kFetchVariable, link_code::kReply, 0, 2},
      {link_code::kEditDone, link_code::kErrorReply, kLinkNotServed, 0},
      // An application's workspace: before the session there is none to
      // hand over, and the one item is the code of why.
      {link_code::kSaveAsExecutable, link_code::kReply, 0, 1},
      {2005, link_code::kErrorReply, kLinkNotServed, 0},
      {999, link_code::kErrorReply, kLinkNotServed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ServerFixture f;
    const LinkHeader& h = f.Ask(c.code);
    EXPECT_EQ(h.code, c.replyCode);
    EXPECT_EQ(h.status, c.status);
    EXPECT_EQ(h.itemCount, c.items);
  }
}

TEST(ServerTaskRequests, APrintWidthFromTheClientIsClampedAndKept) {
  ServerFixture f;
  f.client.StartRequest(link_code::kSetPrintWidth);
  f.client.AddInt(100000);
  f.client.Send();
  f.task.DispatchClientRequest(f.server.Receive(2000));
  f.client.Receive(2000);
  f.Ask(link_code::kGetPrintWidth);
  EXPECT_LE(f.client.GetInt(0), 1000);
  EXPECT_GE(f.client.GetInt(0), 30);
}

TEST(ServerTaskRequests, TheSessionStartsOrEndsAtTheClientsWord) {
  {
    ServerFixture f;
    f.client.StartRequest(link_code::kBeginSession);
    f.client.AddString("MYWS");
    f.client.AddInt(1);
    f.client.Send();
    std::optional<std::string> startup;
    EXPECT_TRUE(f.task.AwaitSessionStart(startup));
    EXPECT_EQ(startup.value_or(""), "MYWS");
    // What the client says of itself does not make it local.
    EXPECT_FALSE(f.task.ClientIsLocal());
    EXPECT_EQ(f.client.Receive(2000).code, link_code::kReply);
  }
  {
    ServerFixture f;
    f.client.StartRequest(link_code::kEndSession);
    f.client.Send();
    std::optional<std::string> startup;
    EXPECT_FALSE(f.task.AwaitSessionStart(startup));
  }
}

// What the task read and what the client was answered, when the client
// answers the task's read with an input line whose items `add` puts in.
struct InputLineAnswer {
  std::string line;
  uint16_t replyCode = 0;
  uint32_t status = 0;
};

InputLineAnswer AnswerReadWith(ServerFixture& f, size_t bytes, const std::function<void()>& add) {
  InputLineAnswer answer;
  std::thread client([&] {
    EXPECT_EQ(f.client.Receive(5000).code, link_code::kReadLine);
    f.client.StartReply();
    f.client.Send();
    f.client.RetireReply();
    f.client.StartRequest(link_code::kInputLine, 2 * bytes + 4096);
    f.client.AddInt(0);
    add();
    const LinkHeader& h = f.client.Transact(5000);
    answer.replyCode = h.code;
    answer.status = h.status;
  });
  EXPECT_TRUE(f.task.ReadTaskLine(answer.line));
  client.join();
  return answer;
}

// A line taken is read as sent; one refused runs nothing and is answered
// LENGTH ERROR.
void ExpectTakenOrRefused(const InputLineAnswer& answer, const std::string& sent, bool taken) {
  if (taken) {
    EXPECT_EQ(answer.line, sent);
    EXPECT_EQ(answer.replyCode, link_code::kReply);
  } else {
    EXPECT_TRUE(answer.line.empty());
    EXPECT_EQ(answer.replyCode, link_code::kErrorReply);
    EXPECT_EQ(answer.status, 20u);
  }
}

// An input line the interpreter could only take cut is refused whole with
// LENGTH ERROR: nothing of it runs.
TEST(ServerTaskRequests, AnInputLineTooLongIsRefusedNotCut) {
  for (size_t length : {size_t(2047), size_t(2048), size_t(5000)}) {
    SCOPED_TRACE(length);
    ServerFixture f;
    const std::string sent(length, 'A');
    const InputLineAnswer answer = AnswerReadWith(f, length, [&] { f.client.AddString(sent); });
    ExpectTakenOrRefused(answer, sent, length < ServerTask::kInputLineBytes);
  }
}

// A line that holds a NUL comes as a null string item and the whole line
// in a block after it, and is read whole; a request with no line at all
// (a null string alone) runs nothing and is refused, as a line too long.
TEST(ServerTaskRequests, AnInputLineWithANulIsReadWhole) {
  struct Case {
    const char* name;
    std::string line;  // none: a null string item alone
    bool taken;
  };
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"a NUL within", "1+" + nul + "2", true},
      {"NULs only", nul + nul, true},
      {"the longest", std::string(2046, 'A') + nul, true},
      {"too long", std::string(2047, 'A') + nul, false},
      {"no line", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerFixture f;
    const InputLineAnswer answer = AnswerReadWith(f, c.line.size(), [&] {
      if (c.line.empty())
        f.client.AddItem(link_item::kString, nullptr);
      else
        AddInputLine(f.client, c.line);
    });
    ExpectTakenOrRefused(answer, c.line, c.taken);
  }
}

}  // namespace
}  // namespace zelk
