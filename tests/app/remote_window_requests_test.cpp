// The remote task's serving of the server's window requests, against a
// server end of a socket pair: what each code hands the task's windowing
// objects, and what it answers, including an array the windows wrote that
// is not sound (never sent as it stands) and values the server sends that
// cannot be used.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/apl_task_remote.h"
#include "app/front_end.h"
#include "app/remote_request_test_support.h"
#include "app/task_windowing.h"
#include "host/exchange/exchange_arrays.h"
#include "link/apl_link.h"
#include "link/link_host_calls.h"
#include "support/exchange_array_builders.h"

namespace zelk::testing {
namespace {

// Windowing objects that note what they were asked and answer every read
// with `answer` (whatever its bytes).
class NotingWindowing final : public TaskWindowing {
 public:
  std::vector<std::string> calls;
  std::vector<uint8_t> answer = test_arrays::CharacterVector("Hello");
  int code = 0;

  int MemberNumber(std::string_view name) override { return name == "caption" ? 28 : wi_member::kUnknown; }
  QwiObj* FindObject(std::string_view first, std::string_view rest) override {
    calls.push_back("find " + std::string(first) + "|" + std::string(rest));
    return first == "F" ? reinterpret_cast<QwiObj*>(&object_) : nullptr;
  }
  int ClassNumber(QwiObj*) override { return 55; }  // served on the task's thread
  int EventCode(QwiObj*, std::string_view) override { return wi_member::kNoEvent; }
  int Get(QwiObj*, int member, uint8_t* result, uint64_t room) override {
    calls.push_back("get " + std::to_string(member));
    return Answer(result, room);
  }
  int Set(QwiObj*, int member, const uint8_t* value, uint64_t bytes) override {
    calls.push_back("set " + std::to_string(member) + " " + std::to_string(bytes) + " bytes");
    assigned.assign(value, value + bytes);
    return code;
  }
  int GetByName(QwiObj*, int, std::string_view, uint8_t* result, uint64_t room) override {
    return Answer(result, room);
  }
  int SetByName(QwiObj*, int, std::string_view, const uint8_t*, uint64_t) override { return 0; }
  int GetEventHandler(QwiObj*, int, uint8_t* result, uint64_t room) override { return Answer(result, room); }
  int GetUserProperty(QwiObj*, std::string_view, uint8_t* result, uint64_t room) override {
    return Answer(result, room);
  }
  int SetUserProperty(QwiObj*, std::string_view, const uint8_t*, uint64_t) override { return 0; }
  int SetProperties(QwiObj*, const uint8_t*, uint64_t) override { return 0; }
  int CreateObject(std::string_view, std::string_view, const uint8_t*, uint64_t, bool) override { return 0; }
  void DestroyObject(QwiObj*) override {}
  int SetEventHandler(QwiObj*, int, const uint8_t*, uint64_t) override { return 0; }
  void MarkPropertySet(QwiObj*, int) override {}
  void DiscardLargeResult() override {}
  int ContinueRead(uint8_t* result, uint64_t room, uint32_t&, bool&) override { return Answer(result, room); }
  bool HasPendingWindow() override { return false; }
  void OpenPendingWindow() override {}
  int CurrentEventObjectName(uint8_t* result, uint64_t room) override {
    calls.push_back("event object");
    return Answer(result, room);
  }
  int ObjectIsVisible(std::string_view object, uint8_t* result, uint64_t room) override {
    calls.push_back("visible " + std::string(object));
    return Answer(result, room);
  }
  int EventService(WaitSite&, int32_t subFunction, int32_t a2, int32_t a3, const uint8_t*, uint32_t,
                   uint8_t* result, uint64_t room) override {
    calls.push_back("events " + std::to_string(subFunction) + " " + std::to_string(a2) + " " + std::to_string(a3));
    return Answer(result, room);
  }
  int SetEventMask(int32_t, int32_t, int32_t, const uint8_t*, uint32_t, const uint8_t*, uint64_t) override {
    return 0;
  }
  uint32_t PassMask() override { return ~0u; }
  uint32_t ReportMask() override { return 0; }
  void QueueRawEvent(int, QwiObj*, const int32_t[4]) override {}
  int FireSystemEvent(int, const int32_t[4]) override { return wi_event::kNoHandler; }
  bool SystemHandles(int) override { return false; }

  std::vector<uint8_t> assigned;

 private:
  int Answer(uint8_t* result, uint64_t room) {
    if (code != 0) return code;
    if (answer.size() > room) return 4;
    std::memcpy(result, answer.data(), answer.size());
    return 0;
  }
  int object_ = 0;
};

struct WindowRequests : RemoteTaskOnAPair {
  NotingWindowing* windows = nullptr;

  WindowRequests() {
    Connect();
    auto owned = std::make_unique<NotingWindowing>();
    windows = owned.get();
    task->windowing = std::move(owned);
  }
};

void Names(APLLink& l, const char* object, const char* rest, const char* member) {
  l.AddString(object);
  l.AddString(rest);
  l.AddString(member);
}

TEST(RemoteWindowRequests, EachCodeReachesTheWindowsAndAnswersItsArrayOnlyWhenDone) {
  const std::vector<uint8_t> hello = test_arrays::CharacterVector("Hello");
  std::vector<uint8_t> lying = hello;
  const uint32_t longer = 1u << 24;
  std::memcpy(lying.data() + 4, &longer, 4);  // a length beyond what was written
  std::vector<uint8_t> malformed = hello;
  const uint32_t count = 100000;
  std::memcpy(malformed.data() + 12, &count, 4);  // more characters than it holds
  struct Case {
    const char* name;
    uint16_t code;
    std::function<void(APLLink&)> build;
    std::vector<uint8_t> windowsAnswer;
    int windowsCode;
    int expected;
    std::string call;  // the windows' last call
  };
  const std::function<void(APLLink&)> none = [](APLLink&) {};
  const Case cases[] = {
      {"a member read", link_code::kWIGet, [](APLLink& l) { Names(l, "F", "", "caption"); }, hello, 0, 0, "get 28"},
      {"a read of a missing object", link_code::kWIGet, [](APLLink& l) { Names(l, "G", "x", "caption"); }, hello,
       0, 88, "find G|x"},
      {"a read the windows refuse", link_code::kWIGet, [](APLLink& l) { Names(l, "F", "", "caption"); }, hello, 12,
       12, "get 28"},
      {"a read whose array lies about its length", link_code::kWIGet,
       [](APLLink& l) { Names(l, "F", "", "caption"); }, lying, 0, 68, "get 28"},
      {"a read whose array is malformed", link_code::kWIGet, [](APLLink& l) { Names(l, "F", "", "caption"); },
       malformed, 0, 68, "get 28"},
      {"an assignment", link_code::kWISet,
       [&](APLLink& l) {
         Names(l, "F", "", "caption");
         l.AddItem(link_item::kArray, hello.data());
       },
       hello, 0, 0, "set 28 " + std::to_string(hello.size()) + " bytes"},
      {"an assignment of nothing", link_code::kWISet,
       [&](APLLink& l) {
         Names(l, "F", "", "caption");
         l.AddItem(link_item::kArray, nullptr);
       },
       hello, 0, 12, ""},
      {"the event service", link_code::kWIEventService,
       [](APLLink& l) {
         l.AddInt(7);
         l.AddInt(-2);
         l.AddInt(0);
       },
       hello, 0, 0, "events 7 -2 0"},
      {"the visibility test", link_code::kWIObjectVisible, [](APLLink& l) { l.AddString("W"); }, hello, 0, 0,
       "visible W"},
      {"the current event's object", link_code::kWICurrentEventObject, none, hello, 0, 0, "event object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowRequests f;
    f.windows->answer = c.windowsAnswer;
    f.windows->code = c.windowsCode;
    const LinkHeader& h = f.Ask(c.code, c.build);
    ASSERT_EQ(h.code, link_code::kReply);
    EXPECT_EQ(f.server->GetInt(0), c.expected);
    // The array comes only with a code of 0, as the windows wrote it.
    EXPECT_EQ(h.itemCount, c.expected == 0 && c.code != link_code::kWISet ? 2 : 1);
    if (h.itemCount == 2) {
      uint32_t length = 0;
      const uint8_t* array = f.server->GetArray(1, &length);
      ASSERT_NE(array, nullptr);
      EXPECT_EQ(std::vector<uint8_t>(array, array + length), hello);
    }
    if (c.call.empty())
      EXPECT_TRUE(f.windows->calls.empty() || f.windows->calls.back().rfind("set", 0) != 0);
    else
      EXPECT_EQ(f.windows->calls.empty() ? "" : f.windows->calls.back(), c.call);
    if (c.code == link_code::kWISet && c.expected == 0) EXPECT_EQ(f.windows->assigned, hello);
  }
}

TEST(RemoteWindowRequests, FunctionKeysPrintingAndChartsWithoutTheirWindows) {
  WindowRequests f;
  const std::vector<uint8_t> text = test_arrays::CharacterVector("HELLO");
  // The keys are the whole application's: until the user allows them, a
  // key is neither set nor read, and the refusal is the window refusal's
  // error reply.
  const LinkHeader& refusedSet = f.Ask(link_code::kSetFunctionKey, [&](APLLink& l) {
    l.AddInt(3);
    l.AddItem(link_item::kArray, text.data());
  });
  EXPECT_EQ(refusedSet.code, link_code::kErrorReply);
  EXPECT_EQ(refusedSet.status, uint32_t(link_host_calls::kWindowRefusedStatus));
  EXPECT_TRUE(f.frontEnd.functionKeys[2].empty());
  f.frontEnd.functionKeys[3] = "secret";
  const LinkHeader& refusedRead = f.Ask(link_code::kGetFunctionKey, [](APLLink& l) { l.AddInt(4); });
  EXPECT_EQ(refusedRead.code, link_code::kErrorReply);
  EXPECT_EQ(refusedRead.status, uint32_t(link_host_calls::kWindowRefusedStatus));
  f.frontEnd.functionKeys[3].clear();
  f.frontEnd.settings.block.server_function_keys = "allow";
  // A key set and read back, an unset key, a key out of range, a value
  // that is not text.
  f.Ask(link_code::kSetFunctionKey, [&](APLLink& l) {
    l.AddInt(3);
    l.AddItem(link_item::kArray, text.data());
  });
  EXPECT_EQ(f.server->GetInt(0), 0);
  EXPECT_EQ(f.frontEnd.functionKeys[2].size(), 5u);
  const LinkHeader& read = f.Ask(link_code::kGetFunctionKey, [](APLLink& l) { l.AddInt(3); });
  ASSERT_EQ(read.itemCount, 2);
  EXPECT_EQ(f.server->GetInt(0), 0);
  uint32_t length = 0;
  const uint8_t* array = f.server->GetArray(1, &length);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(array, array + length), text);
  const LinkHeader& unset = f.Ask(link_code::kGetFunctionKey, [](APLLink& l) { l.AddInt(4); });
  ASSERT_EQ(unset.itemCount, 2);
  EXPECT_EQ(f.server->GetInt(0), 0);
  const LinkHeader& outside = f.Ask(link_code::kGetFunctionKey, [](APLLink& l) { l.AddInt(46); });
  EXPECT_EQ(outside.itemCount, 1);
  EXPECT_EQ(f.server->GetInt(0), 12);
  f.Ask(link_code::kSetFunctionKey, [&](APLLink& l) {
    l.AddInt(3);
    l.AddItem(link_item::kArray, nullptr);
  });
  EXPECT_EQ(f.server->GetInt(0), 12);
  EXPECT_EQ(f.frontEnd.functionKeys[2].size(), 5u);

  // Without a printer: the answers of a task that has none.
  for (const auto& entry : std::map<int, int>{{1, 7}, {99, 0}, {1000, 6}, {5, 1}}) {
    f.Ask(link_code::kSessionPrint, [&](APLLink& l) { l.AddInt(entry.first); });
    EXPECT_EQ(f.server->GetInt(0), entry.second) << entry.first;
  }

  // A chart: refused when its data cannot be charted or is missing; with
  // no session window to open it in, 68.
  const auto chart = [&](const std::vector<uint8_t>* data) {
    f.Ask(link_code::kRequestChart, [&](APLLink& l) {
      l.AddItem(link_item::kArray, data ? data->data() : nullptr);
      l.AddItem(link_item::kArray, nullptr);
      l.AddString("V");
      l.AddInt(0);
    });
    return f.server->GetInt(0);
  };
  EXPECT_EQ(chart(nullptr), 12);
  EXPECT_EQ(chart(&text), 12);
  // A value that makes no chart goes back with the reason, for the
  // server's error.
  ASSERT_EQ(f.server->ItemKind(1), link_item::kString);
  uint32_t reasonLength = 0;
  const char* reason = f.server->GetString(1, &reasonLength);
  ASSERT_NE(reason, nullptr);
  EXPECT_EQ(std::string(reason, reasonLength).rfind("A chart shows numbers", 0), 0u)
      << std::string(reason, reasonLength);
  std::vector<uint8_t> numbers(16 + 12, 0);
  const int32_t values[3] = {3, 1, 4};
  ASSERT_EQ(XArrayMakeIntVector(numbers.data(), values, 3, int64_t(numbers.size())), 0);
  EXPECT_EQ(chart(&numbers), 68);

  // Opening the pending window answers at once.
  const LinkHeader& open = f.Ask(link_code::kOpenPendingWIObject, [](APLLink&) {});
  EXPECT_EQ(open.code, link_code::kReply);
  EXPECT_EQ(open.itemCount, 0);
}

}  // namespace
}  // namespace zelk::testing
