// The server task's shell commands and external calls against a client end
// of a socket pair: what each request carries, and how the client's answer
// is read: a refusal, a text that does not match its count, a reply
// without its items, a result too large for the room, a code no call
// gives.  Nothing the client sends is read past or trusted.
#include <sys/socket.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/exchange/exchange_arrays.h"
#include "host/system/shell_runner.h"
#include "interpreter/engine/image.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "link/apl_link.h"
#include "link/link_host_calls.h"
#include "link/server_test_support.h"
#include "server/server_task.h"
#include "support/exchange_array_builders.h"

namespace zelk {
namespace {

namespace lh = link_host_calls;

using ServerFixture = test::ServerOnSocketPair;

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// One reply of the stub client: items built by `build`, or an error reply
// of `errorStatus` when it is not 0.
struct Answer {
  std::function<void(APLLink&)> build;
  uint32_t errorStatus = 0;
};

void Send(APLLink& client, const Answer& answer) {
  client.StartReply();
  if (answer.errorStatus != 0) {
    client.SendError(answer.errorStatus);
  } else {
    answer.build(client);
    client.Send();
  }
  client.RetireReply();
}

TEST(ServerHostCalls, ShellCommandRepliesAreReadWithCare) {
  const std::string command = "echo hello";
  const std::string text = "hello";
  struct Case {
    const char* name;
    Answer answer;
    uint32_t room;
    int64_t expected;
  };
  const Case cases[] = {
      {"the output", {[&](APLLink& l) { l.AddInt(5); l.AddString(text); }}, 100, 5},
      {"an empty output", {[&](APLLink& l) { l.AddInt(0); l.AddString(""); }}, 100, 0},
      // The text and the NUL after it must fit.
      {"output that fills the room", {[&](APLLink& l) { l.AddInt(5); l.AddString(text); }}, 5, shellrun::kNoRoom},
      {"a text shorter than its count", {[&](APLLink& l) { l.AddInt(10); l.AddString(text); }}, 100, shellrun::kFailed},
      {"a text longer than its count", {[&](APLLink& l) { l.AddInt(2); l.AddString(text); }}, 100, shellrun::kFailed},
      {"a count without its text", {[&](APLLink& l) { l.AddInt(3); }}, 100, shellrun::kFailed},
      {"a reply without items", {[&](APLLink&) {}}, 100, shellrun::kFailed},
      {"a text where the count belongs", {[&](APLLink& l) { l.AddString(text); }}, 100, shellrun::kFailed},
      {"the client's own too long", {[&](APLLink& l) { l.AddInt(int32_t(shellrun::kTooLong)); }}, 100,
       shellrun::kTooLong},
      {"the client's output overflowing", {[&](APLLink& l) { l.AddInt(int32_t(shellrun::kNoRoom)); }}, 100,
       shellrun::kNoRoom},
      {"a failure code no runner gives", {[&](APLLink& l) { l.AddInt(-1234); }}, 100, shellrun::kFailed},
      {"the client's refusal", {nullptr, uint32_t(lh::kRefusedStatus)}, 100, TaskServices::kRefusedElsewhere},
      {"another error reply", {nullptr, 68}, 100, shellrun::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerFixture f;
    std::vector<uint8_t> buffer(c.room + 16, 0xEE);
    int64_t got = 0;
    std::thread interpreter([&] {
      got = f.task.RunShellCommandElsewhere(Bytes(command), uint32_t(command.size()), buffer.data(), c.room, 20);
    });
    const LinkHeader& request = f.client.Receive(5000);
    EXPECT_EQ(request.code, lh::kShellCommand);
    ASSERT_EQ(f.client.ItemCount(), 2u);
    EXPECT_EQ(std::string(f.client.GetString(0)), command);
    EXPECT_EQ(f.client.GetInt(1), 20);
    Send(f.client, c.answer);
    interpreter.join();
    EXPECT_EQ(got, c.expected);
    if (c.expected >= 0) {
      EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + c.expected), text.substr(0, size_t(c.expected)));
      EXPECT_EQ(buffer[size_t(c.expected)], 0);
    } else {
      // Nothing of a refused or failed answer reaches the buffer.
      EXPECT_EQ(buffer[0], 0xEE);
    }
  }
}

// With no room the output is the session's, a line end after it.
TEST(ServerHostCalls, ShellOutputWithoutRoomGoesToTheSession) {
  ServerFixture f;
  const std::string command = "echo hello";
  int64_t got = 0;
  std::thread interpreter([&] {
    got = f.task.RunShellCommandElsewhere(Bytes(command), uint32_t(command.size()), nullptr, 0, 10000);
    f.task.FlushTaskOutput();
  });
  ASSERT_EQ(f.client.Receive(5000).code, lh::kShellCommand);
  // The time limit of the HOST command goes as it is.
  EXPECT_EQ(f.client.GetInt(1), 10000);
  Send(f.client, {[](APLLink& l) {
         l.AddInt(5);
         l.AddString("hello");
       }});
  std::string shown;
  for (;;) {
    const LinkHeader& h = f.client.Receive(5000);
    ASSERT_EQ(h.code, link_code::kOutput);
    shown += f.client.GetString(0);
    f.client.StartReply();
    f.client.AddInt(-1);
    f.client.Send();
    f.client.RetireReply();
    if (shown.find('\r') != std::string::npos) break;
  }
  interpreter.join();
  EXPECT_EQ(got, 5);
  EXPECT_EQ(shown, "HELLO\r");
}

TEST(ServerHostCalls, ExternalCallRepliesAreReadWithCare) {
  const std::string declaration = "I4 libc.so.6|abs I4";
  const std::vector<uint8_t> argument = test_arrays::CharacterVector("argument");
  const std::vector<uint8_t> result = test_arrays::CharacterVector("the result");
  const std::vector<uint8_t> large = test_arrays::CharacterVector(std::string(3000, 'x'));
  struct Case {
    const char* name;
    bool withArgument;
    Answer answer;
    int64_t room;
    int expected;
  };
  const Case cases[] = {
      {"a result", true, {[&](APLLink& l) { l.AddInt(0); l.AddItem(link_item::kArray, result.data()); }}, 1000, 0},
      {"a function without argument", false,
       {[&](APLLink& l) { l.AddInt(0); l.AddItem(link_item::kArray, result.data()); }}, 1000, 0},
      {"a result too large for the room", true,
       {[&](APLLink& l) { l.AddInt(0); l.AddItem(link_item::kArray, large.data()); }}, 1000, 4},
      {"the call's own error", true, {[&](APLLink& l) { l.AddInt(44); }}, 1000, 44},
      {"a code without its result", true, {[&](APLLink& l) { l.AddInt(0); }}, 1000, 12},
      {"a code no call gives", true, {[&](APLLink& l) { l.AddInt(9999); }}, 1000, 12},
      {"a reply without items", true, {[&](APLLink&) {}}, 1000, 12},
      {"a text in place of the result", true,
       {[&](APLLink& l) { l.AddInt(0); l.AddString("result"); }}, 1000, 12},
      {"the client's refusal", true, {nullptr, uint32_t(lh::kRefusedStatus)}, 1000,
       int(TaskServices::kRefusedElsewhere)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerFixture f;
    std::vector<uint8_t> buffer(size_t(c.room) + 16, 0xEE);
    int got = -1;
    std::thread interpreter([&] {
      got = f.task.CallExternalElsewhere(declaration, c.withArgument ? argument.data() : nullptr,
                                         c.withArgument ? argument.size() : 0, buffer.data(), c.room);
    });
    const LinkHeader& request = f.client.Receive(5000);
    EXPECT_EQ(request.code, lh::kExternalCall);
    ASSERT_EQ(f.client.ItemCount(), 3u);
    // No left argument; the right one whole, or none; the declaration.
    EXPECT_EQ(f.client.ItemKind(0), link_item::kNull);
    if (c.withArgument) {
      uint32_t length = 0;
      const uint8_t* sent = f.client.GetArray(1, &length);
      ASSERT_NE(sent, nullptr);
      EXPECT_EQ(std::vector<uint8_t>(sent, sent + length), argument);
    } else {
      EXPECT_EQ(f.client.ItemKind(1), link_item::kNull);
    }
    EXPECT_EQ(std::string(f.client.GetString(2)), declaration);
    Send(f.client, c.answer);
    interpreter.join();
    EXPECT_EQ(got, c.expected);
    if (c.expected == 0)
      EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + int64_t(result.size())), result);
  }
}

TEST(ServerHostCalls, WhatCannotCrossIsRefusedWithoutARequest) {
  ServerFixture f;
  const std::string command("echo \0rm", 8);
  uint8_t buffer[64];
  EXPECT_EQ(f.task.RunShellCommandElsewhere(Bytes(command), uint32_t(command.size()), buffer, sizeof buffer, 20),
            shellrun::kFailed);
  EXPECT_EQ(f.task.CallExternalElsewhere(std::string_view("I4 x|f\0g", 8), nullptr, 0, buffer, sizeof buffer), 12);
  EXPECT_FALSE(f.client.MessageWaiting());
}

}  // namespace
}  // namespace zelk
