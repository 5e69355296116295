// A server's shell-command and external-call requests as the remote task
// reads them, the test as the server on the other end of a socket pair: a
// refusal unless the setting allows, and a request that is malformed or
// too large answered at once, before any box asks the user and before
// anything runs.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/apl_task_remote.h"
#include "app/front_end.h"
#include "app/remote_request_test_support.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "host/system/shell_runner.h"
#include "link/apl_link.h"
#include "link/link_host_calls.h"

namespace zelk::testing {
namespace {

namespace lh = link_host_calls;

struct HostCallRequests : RemoteTaskOnAPair {
  std::vector<std::string> boxes;

  explicit HostCallRequests(const std::string& setting) {
    frontEnd.settings.block.server_host_calls = setting;
    frontEnd.messageBox = [this](const std::string& text, const std::string&, int) {
      boxes.push_back(text);
      return msgbox::kAnswerNo;
    };
    Connect();
  }
};

std::string Internal(const std::string& utf8) { return HostTextToInternal(utf8); }

std::vector<uint8_t> IntScalar(int32_t v) {
  std::vector<uint8_t> array(64, 0);
  EXPECT_EQ(XArrayMakeInt(array.data(), v), 0);
  uint32_t length = 0;
  std::memcpy(&length, array.data() + 4, 4);
  array.resize(length);
  return array;
}

TEST(RemoteHostCallRequests, MalformedOrRefusedRequestsAreAnsweredWithoutRunning) {
  const std::vector<uint8_t> argument = IntScalar(-42);
  const std::string declaration = Internal("I4 libc.so.6|abs I4");
  const std::string tooLong(shellrun::kLongestCommand + 1, 'a');
  struct Case {
    const char* name;
    const char* setting;
    uint16_t code;
    std::function<void(APLLink&)> build;
    bool errorReply;  // the refusal: an error reply of status 24
    int32_t answer;   // else the reply's first item
  };
  const Case cases[] = {
      {"a command, refused by default", "", lh::kShellCommand,
       [&](APLLink& l) { l.AddString(Internal("echo hi")); l.AddInt(20); }, true, 0},
      {"a command, refused by a setting it does not know", "sometimes", lh::kShellCommand,
       [&](APLLink& l) { l.AddString(Internal("echo hi")); l.AddInt(20); }, true, 0},
      {"an external call, refused by default", "refuse", lh::kExternalCall,
       [&](APLLink& l) {
         l.AddItem(link_item::kArray, nullptr);
         l.AddItem(link_item::kArray, argument.data());
         l.AddString(declaration);
       },
       true, 0},
      // Answered before the user is asked.
      {"a command longer than the shell takes", "ask", lh::kShellCommand,
       [&](APLLink& l) { l.AddString(tooLong); l.AddInt(20); }, false, int32_t(shellrun::kTooLong)},
      {"a number where the command belongs", "ask", lh::kShellCommand,
       [&](APLLink& l) { l.AddInt(7); l.AddInt(20); }, false, int32_t(shellrun::kFailed)},
      {"a command without its time limit", "ask", lh::kShellCommand,
       [&](APLLink& l) { l.AddString(Internal("echo hi")); }, false, int32_t(shellrun::kFailed)},
      {"a left argument", "ask", lh::kExternalCall,
       [&](APLLink& l) {
         l.AddItem(link_item::kArray, argument.data());
         l.AddItem(link_item::kArray, argument.data());
         l.AddString(declaration);
       },
       false, 12},
      {"a number where the argument belongs", "ask", lh::kExternalCall,
       [&](APLLink& l) {
         l.AddItem(link_item::kArray, nullptr);
         l.AddInt(5);
         l.AddString(declaration);
       },
       false, 12},
      {"a call without its declaration", "ask", lh::kExternalCall,
       [&](APLLink& l) {
         l.AddItem(link_item::kArray, nullptr);
         l.AddItem(link_item::kArray, argument.data());
       },
       false, 12},
      {"a declaration beyond the bound", "ask", lh::kExternalCall,
       [&](APLLink& l) {
         l.AddItem(link_item::kArray, nullptr);
         l.AddItem(link_item::kArray, argument.data());
         l.AddString(std::string(lh::kLongestDeclaration + 1, 'a'));
       },
       false, 104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostCallRequests f(c.setting);
    const LinkHeader& reply = f.Ask(c.code, c.build);
    if (c.errorReply) {
      EXPECT_EQ(reply.code, link_code::kErrorReply);
      EXPECT_EQ(reply.status, uint32_t(lh::kRefusedStatus));
      EXPECT_EQ(reply.itemCount, 0u);
    } else {
      ASSERT_EQ(reply.code, link_code::kReply);
      ASSERT_EQ(reply.itemCount, 1u);
      EXPECT_EQ(f.server->GetInt(0), c.answer);
    }
    EXPECT_TRUE(f.boxes.empty());
  }
}

TEST(RemoteHostCallRequests, AnAllowedExternalCallRunsHere) {
  HostCallRequests f("Allow");
  const std::vector<uint8_t> argument = IntScalar(-42);
  const LinkHeader& reply = f.Ask(lh::kExternalCall, [&](APLLink& l) {
    l.AddItem(link_item::kArray, nullptr);
    l.AddItem(link_item::kArray, argument.data());
    l.AddString(Internal("I4 libc.so.6|abs I4"));
  });
  ASSERT_EQ(reply.code, link_code::kReply);
  ASSERT_EQ(reply.itemCount, 2u);
  EXPECT_EQ(f.server->GetInt(0), 0);
  uint32_t length = 0;
  const uint8_t* result = f.server->GetArray(1, &length);
  ASSERT_NE(result, nullptr);
  int32_t value = 0;
  EXPECT_EQ(XArrayGetInt(result, length, value), 0);
  EXPECT_EQ(value, 42);
  // The call's own error comes back as its code, alone.
  const LinkHeader& missing = f.Ask(lh::kExternalCall, [&](APLLink& l) {
    l.AddItem(link_item::kArray, nullptr);
    l.AddItem(link_item::kArray, argument.data());
    l.AddString(Internal("I4 libc.so.6|no_such_function_here I4"));
  });
  ASSERT_EQ(missing.code, link_code::kReply);
  EXPECT_EQ(missing.itemCount, 1u);
  EXPECT_EQ(f.server->GetInt(0), 44);
  EXPECT_TRUE(f.boxes.empty());
}

}  // namespace
}  // namespace zelk::testing
