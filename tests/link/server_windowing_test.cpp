// The server task's window work against a client end of a socket pair: the
// request each operation sends, how it reads the client's answer (the
// array only with a code of 0, one too long for the room as WS FULL, an
// error reply's status, an answer without its array as not answered), and
// the values it refuses without a request.
#include <sys/socket.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/exchange/exchange_arrays.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "link/apl_link.h"
#include "link/link_host_calls.h"
#include "link/server_test_support.h"
#include "server/server_task.h"
#include "support/exchange_array_builders.h"

namespace zelk {
namespace {

using ServerFixture = test::ServerOnSocketPair;

std::vector<std::string> Strings(const APLLink& link) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < link.ItemCount(); ++i)
    if (link.ItemKind(i) == link_item::kString) out.emplace_back(link.GetString(i));
  return out;
}

TEST(ServerWindowing, RequestsGoToTheClientAndItsAnswersAreReadWithCare) {
  enum class Answer { kCodeAndArray, kCodeAlone, kErrorReply, kZeroWithoutArray };
  struct Case {
    const char* name;
    uint16_t code;             // the request the client should see
    std::vector<std::string> strings;
    Answer answer;
    int32_t clientCode;
    uint64_t room;             // the reader's room
    int expected;
  };
  const std::string big(2000, 'a');
  const Case cases[] = {
      {"a member read", link_code::kWIGet, {"F", "", "caption"}, Answer::kCodeAndArray, 0, 4096, 0},
      {"a read that does not fit", link_code::kWIGet, {"F", "", "caption"}, Answer::kCodeAndArray, 0, 1000, 4},
      {"a missing object", link_code::kWIGet, {"F", "", "caption"}, Answer::kCodeAlone, 88, 4096, 88},
      {"a client without windows", link_code::kWIGet, {"F", "", "caption"}, Answer::kErrorReply, 24, 4096, 24},
      // The client's gate refused the object what the program asked: the
      // program hears the client's refusal.
      {"a read the client refused", link_code::kWIGet, {"F", "", "caption"}, Answer::kErrorReply,
       link_host_calls::kWindowRefusedStatus, 4096, int(TaskServices::kRefusedElsewhere)},
      {"an assignment the client refused", link_code::kWISet, {"F", "B", "caption"}, Answer::kErrorReply,
       link_host_calls::kWindowRefusedStatus, 0, int(TaskServices::kRefusedElsewhere)},
      // Elsewhere that status is no refusal of the client's.
      {"the event service refused", link_code::kWIEventService, {}, Answer::kErrorReply,
       link_host_calls::kWindowRefusedStatus, 4096, link_host_calls::kWindowRefusedStatus},
      {"a code of 0 without its array", link_code::kWIGet, {"F", "", "caption"}, Answer::kZeroWithoutArray, 0,
       4096, 24},
      {"the event service", link_code::kWIEventService, {}, Answer::kCodeAndArray, 0, 4096, 0},
      {"the visibility test", link_code::kWIObjectVisible, {"W"}, Answer::kCodeAndArray, 0, 4096, 0},
      {"the current event's object", link_code::kWICurrentEventObject, {}, Answer::kCodeAlone, 4, 4096, 4},
      {"an assignment", link_code::kWISet, {"F", "B", "caption"}, Answer::kCodeAlone, 0, 0, 0},
      {"session printing", link_code::kSessionPrint, {}, Answer::kCodeAlone, 7, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerFixture f;
    std::vector<uint8_t> result(c.room + 16, 0xEE);
    const std::vector<uint8_t> value = test_arrays::CharacterVector("Hello");
    int got = -1;
    std::thread interpreter([&] {
      switch (c.code) {
        case link_code::kWIGet:
          got = f.task.ReadWIProperty("caption", "F", "", result.data(), c.room);
          break;
        case link_code::kWISet:
          got = f.task.AssignWIProperty("caption", "F", "B", value.data(), value.size());
          break;
        case link_code::kWIEventService:
          got = f.task.QwiEventService(7, -2, 0, nullptr, 0, result.data(), c.room);
          break;
        case link_code::kWIObjectVisible:
          got = f.task.QwiObjectIsVisible("W", result.data(), c.room);
          break;
        case link_code::kWICurrentEventObject:
          got = f.task.QwiCurrentEventObjectName(result.data(), c.room);
          break;
        default:
          got = f.task.SessionPrintControl(1);
          break;
      }
    });
    const LinkHeader& request = f.client.Receive(5000);
    EXPECT_EQ(request.code, c.code);
    EXPECT_EQ(Strings(f.client), c.strings);
    if (c.code == link_code::kWIEventService) {
      ASSERT_EQ(f.client.ItemCount(), 3);
      EXPECT_EQ(f.client.GetInt(0), 7);
      EXPECT_EQ(f.client.GetInt(1), -2);
    }
    if (c.code == link_code::kWISet) {
      uint32_t length = 0;
      const uint8_t* sent = f.client.GetArray(3, &length);
      ASSERT_NE(sent, nullptr);
      EXPECT_EQ(std::vector<uint8_t>(sent, sent + length), value);
    }
    if (c.code == link_code::kSessionPrint) EXPECT_EQ(f.client.GetInt(0), 1);
    const std::vector<uint8_t> answer = test_arrays::CharacterVector(c.room == 1000 ? big : "Hello");
    f.client.StartReply();
    switch (c.answer) {
      case Answer::kCodeAndArray:
        f.client.AddInt(c.clientCode);
        f.client.AddItem(link_item::kArray, answer.data());
        f.client.Send();
        break;
      case Answer::kCodeAlone:
        f.client.AddInt(c.clientCode);
        f.client.Send();
        break;
      case Answer::kErrorReply:
        f.client.SendError(uint32_t(c.clientCode));
        break;
      case Answer::kZeroWithoutArray:
        f.client.AddInt(0);
        f.client.Send();
        break;
    }
    f.client.RetireReply();
    interpreter.join();
    EXPECT_EQ(got, c.expected);
    if (c.expected == 0 && c.room > 0)
      EXPECT_EQ(std::vector<uint8_t>(result.begin(), result.begin() + int64_t(answer.size())), answer);
  }
}

TEST(ServerWindowing, ValuesThatCannotCrossAreRefusedWithoutARequest) {
  const std::vector<uint8_t> good = test_arrays::CharacterVector("Hello");
  std::vector<uint8_t> lying = good;
  const uint32_t longer = uint32_t(lying.size()) + 64;
  std::memcpy(lying.data() + 4, &longer, 4);  // a length word beyond the value
  std::vector<uint8_t> badType = good;
  const uint32_t count = 100000;
  std::memcpy(badType.data() + 12, &count, 4);  // more characters than it holds
  struct Case {
    const char* name;
    std::function<int(ServerTask&)> call;
    int expected;
  };
  uint8_t room[512];
  const Case cases[] = {
      {"a value beyond the assignment's limit",
       [&](ServerTask& t) { return t.AssignWIProperty("caption", "F", "", good.data(), 0x7FFFF001ull); }, 104},
      {"a value longer than a message",
       [&](ServerTask& t) {
         return t.AssignWIProperty("caption", "F", "", good.data(), uint64_t(APLLink::kDefaultLargestMessage));
       },
       104},
      {"a length word that lies",
       [&](ServerTask& t) { return t.AssignWIProperty("caption", "F", "", lying.data(), good.size()); }, 12},
      {"a malformed array", [&](ServerTask& t) { return t.AssignWIProperty("caption", "F", "", badType.data(), badType.size()); },
       12},
      {"a name holding a NUL",
       [&](ServerTask& t) { return t.ReadWIProperty(std::string_view("cap\0tion", 8), "F", "", room, sizeof room); },
       12},
      {"a room too small to read into",
       [&](ServerTask& t) { return t.ReadWIProperty("caption", "F", "", room, 100); }, 4},
      {"a chart of a malformed array",
       [&](ServerTask& t) { return t.TaskChartRequest(badType.data(), badType.size(), nullptr, 0, "X"); }, 12},
      {"a function key text that lies",
       [&](ServerTask& t) {
         std::string reason;
         return t.SetFunctionKey(3, lying.data(), uint32_t(good.size()), reason);
       }, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerFixture f;
    EXPECT_EQ(c.call(f.task), c.expected);
    EXPECT_FALSE(f.client.MessageWaiting());
  }
}

}  // namespace
}  // namespace zelk
