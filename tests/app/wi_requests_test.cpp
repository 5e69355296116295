// The task's windowing requests over a stand-in object tree: which members
// are served at once on the interpreter thread and which are posted to the
// main thread, the codes of missing objects and unknown members, "create"
// over an existing name, handler texts, and the read without names that
// collects a result left by a method.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/wi_continuation_read.h"
#include "host/exchange/exchange_arrays.h"

namespace zelk {
namespace {

struct FakeObject {
  std::string name;
  int cls = 0;
};

class FakeWindowing final : public TaskWindowing {
 public:
  explicit FakeWindowing(APLTask& task) : task_(task) {
    Add("#", 19);
    Add("F", 0);
    Add("S", 55);
    Add("B", 53);
  }

  void Add(const std::string& name, int cls) {
    objects[name] = std::make_unique<FakeObject>(FakeObject{name, cls});
  }
  static FakeObject* Of(QwiObj* object) { return reinterpret_cast<FakeObject*>(object); }
  // What each call did: "get F 28 posted", "set S 28 at once", ...
  void Note(const std::string& what, QwiObj* object, int member) {
    // A posted request holds its object while the main-thread step runs.
    const bool posted = task_.wiRequest.object != nullptr;
    log.push_back(what + " " + Of(object)->name + " " + std::to_string(member) +
                  (posted ? " posted" : " at once"));
  }

  int MemberNumber(std::string_view name) override {
    static const std::map<std::string, int, std::less<>> table = {
        {"caption", 28}, {"self", 99},  {"new", 261},   {"set", 262},
        {"close", 265},  {"delete", 268}, {"create", 317}, {"width", 300}};
    if (name.starts_with("∆")) return wi_member::kUserProperty;
    auto found = table.find(name);
    return found == table.end() ? wi_member::kUnknown : found->second;
  }
  QwiObj* FindObject(std::string_view first, std::string_view rest) override {
    std::string name(first);
    if (!rest.empty()) name += "." + std::string(rest);
    auto found = objects.find(name);
    return found == objects.end() ? nullptr : reinterpret_cast<QwiObj*>(found->second.get());
  }
  int ClassNumber(QwiObj* object) override { return Of(object)->cls; }
  int EventCode(QwiObj*, std::string_view name) override {
    return name == "onClick" ? 25 : wi_member::kNoEvent;
  }
  int Get(QwiObj* object, int member, uint8_t* result, uint64_t) override {
    Note("get", object, member);
    if (member == 300) throw std::runtime_error("the control is gone");
    return XArrayMakeInt(result, member);
  }
  int Set(QwiObj* object, int member, const uint8_t*, uint64_t) override {
    Note("set", object, member);
    return 0;
  }
  int GetByName(QwiObj* object, int member, std::string_view name, uint8_t* result,
                uint64_t) override {
    Note("get by name " + std::string(name), object, member);
    return XArrayMakeInt(result, 1);
  }
  int SetByName(QwiObj* object, int member, std::string_view name, const uint8_t*,
                uint64_t) override {
    Note("set by name " + std::string(name), object, member);
    return 0;
  }
  int GetEventHandler(QwiObj* object, int event, uint8_t* result, uint64_t) override {
    Note("handler of", object, event);
    return XArrayMakeInt(result, event);
  }
  int GetUserProperty(QwiObj* object, std::string_view, uint8_t* result, uint64_t) override {
    Note("user property of", object, 10);
    return XArrayMakeInt(result, 42);
  }
  int SetUserProperty(QwiObj* object, std::string_view, const uint8_t*, uint64_t) override {
    Note("user property to", object, 10);
    return 0;
  }
  int SetProperties(QwiObj* object, const uint8_t*, uint64_t) override {
    Note("set pairs", object, 262);
    return 0;
  }
  int CreateObject(std::string_view first, std::string_view, const uint8_t*, uint64_t,
                   bool replacing) override {
    log.push_back((replacing ? "create over " : "create ") + std::string(first));
    Add(std::string(first), 0);
    return 0;
  }
  void DestroyObject(QwiObj* object) override {
    const std::string name = Of(object)->name;
    log.push_back("destroy " + name);
    objects.erase(name);
  }
  int SetEventHandler(QwiObj* object, int event, const uint8_t*, uint64_t) override {
    Note("handler to", object, event);
    return 0;
  }
  void MarkPropertySet(QwiObj* object, int member) override { Note("flag", object, member); }
  void DiscardLargeResult() override { largeResult.reset(); }
  int ContinueRead(uint8_t* result, uint64_t room, uint32_t& sizeNeeded, bool& tooSmall) override {
    return ContinueWindowingRead(largeResult, result, room, sizeNeeded, tooSmall);
  }
  bool HasPendingWindow() override { return false; }
  void OpenPendingWindow() override {}
  int CurrentEventObjectName(uint8_t*, uint64_t) override { return 0; }
  int ObjectIsVisible(std::string_view, uint8_t*, uint64_t) override { return 0; }
  int EventService(WaitSite&, int32_t, int32_t, int32_t, const uint8_t*, uint32_t, uint8_t*,
                   uint64_t) override {
    return 0;
  }
  int SetEventMask(int32_t, int32_t, int32_t, const uint8_t*, uint32_t, const uint8_t*,
                   uint64_t) override {
    return 0;
  }
  uint32_t PassMask() override { return ~0u; }
  uint32_t ReportMask() override { return 0; }
  void QueueRawEvent(int, QwiObj*, const int32_t*) override {}
  int FireSystemEvent(int event, const int32_t*) override {
    return event == quitHandler ? wi_event::kQueued : wi_event::kNoHandler;
  }
  bool SystemHandles(int event) override { return event == quitHandler; }

  std::map<std::string, std::unique_ptr<FakeObject>> objects;
  std::optional<std::vector<uint8_t>> largeResult;
  std::vector<std::string> log;
  int quitHandler = 0;

 private:
  APLTask& task_;
};

class WindowingRequests : public ::testing::Test {
 protected:
  WindowingRequests() {
    auto made = std::make_unique<FakeWindowing>(task);
    fake = made.get();
    task.windowing = std::move(made);
  }
  int Read(std::string_view member, std::string_view object, std::string_view rest = "",
           size_t room = 1000) {
    buffer.assign(room + 16, 0xEE);
    XArrayMakeEmptyMatrix(buffer.data());
    QwiRequest& r = task.wiRequest;
    r.memberName = member;
    r.firstName = object;
    r.rest = rest;
    r.result = buffer.data();
    r.room = room;
    return task.WIGet();
  }
  int Assign(std::string_view member, std::string_view object) {
    QwiRequest& r = task.wiRequest;
    r.memberName = member;
    r.firstName = object;
    r.rest = "";
    r.value = value;
    r.valueBytes = sizeof value;
    return task.WISet();
  }
  std::string Log() {
    std::string all;
    for (const std::string& line : fake->log) all += line + "\n";
    fake->log.clear();
    return all;
  }
  uint32_t Word(size_t index) const {
    uint32_t w;
    std::memcpy(&w, buffer.data() + 4 * index, 4);
    return w;
  }

  FrontEnd frontEnd;
  APLTask task{frontEnd, task_kind::kBase};
  FakeWindowing* fake = nullptr;
  std::vector<uint8_t> buffer;
  uint8_t value[20] = {};
};

TEST_F(WindowingRequests, ReadsServedAtOnceOrPosted) {
  struct Case {
    const char* member;
    const char* object;
    int code;
    const char* log;
  };
  const Case cases[] = {
      {"caption", "F", 0, "get F 28 posted\n"},
      {"self", "F", 0, "get F 99 at once\n"},
      {"∆x", "F", 0, "user property of F 10 at once\n"},
      {"onClick", "F", 0, "handler of F 25 at once\n"},
      {"nosuch", "F", 12, ""},
      {"nosuch", "B", 0, "get by name nosuch B -1 posted\n"},
      {"caption", "B", 0, "get by name caption B 28 posted\n"},
      {"caption", "S", 0, "get S 28 at once\n"},
      {"delete", "S", 0, "get S 268 posted\n"},
      {"nosuch", "S", 12, ""},
      {"caption", "M", 88, ""},
      {"∆x", "M", 88, ""},
      {"onClick", "M", 88, ""},
      {"width", "F", 68, "get F 300 posted\n"},  // the object threw: FILE I/O ERROR
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.member, c.object), c.code) << c.member << " of " << c.object;
    EXPECT_EQ(Log(), c.log) << c.member << " of " << c.object;
  }
}

TEST_F(WindowingRequests, MissingObjectsDeleteAndSelf) {
  // Deleting what does not exist succeeds with the empty matrix.
  ASSERT_EQ(Read("delete", "M"), 0);
  EXPECT_EQ(Word(1), xarray::kEmptyMatrixBytes);
  EXPECT_EQ(Word(3), 0u);
  // "self" of it is the empty character vector.
  ASSERT_EQ(Read("self", "M", "N"), 0);
  EXPECT_EQ(Word(1), 16u);
  EXPECT_EQ(Word(3), 0u);
  EXPECT_EQ(Log(), "");
}

TEST_F(WindowingRequests, AssignmentsServedAtOnceOrPosted) {
  struct Case {
    const char* member;
    const char* object;
    int code;
    const char* log;
  };
  const Case cases[] = {
      {"caption", "F", 0, "set F 28 posted\nflag F 28 posted\n"},
      {"width", "F", 0, "set F 300 posted\n"},  // beyond the flagged members
      {"∆x", "F", 0, "user property to F 10 at once\n"},
      {"∆x", "M", 12, ""},
      {"onClick", "F", 0, "handler to F 25 posted\n"},
      {"onClick", "M", 88, ""},
      {"nosuch", "F", 12, ""},
      {"nosuch", "M", 88, ""},
      {"caption", "M", 88, ""},
      {"nosuch", "B", 0, "set by name nosuch B -1 posted\n"},
      {"caption", "S", 0, "set S 28 at once\n"},
      {"nosuch", "S", 12, ""},
      {"set", "F", 0, "set pairs F 262 posted\n"},
      {"new", "N", 0, "create N\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Assign(c.member, c.object), c.code) << c.member << " of " << c.object;
    EXPECT_EQ(Log(), c.log) << c.member << " of " << c.object;
  }
}

TEST_F(WindowingRequests, CreateOverAnExistingNameReplacesIt) {
  // The old object is left to the making, which destroys it only once the
  // new one is whole.
  ASSERT_EQ(Assign("create", "S"), 0);
  EXPECT_EQ(Log(), "create over S\n");
  EXPECT_EQ(fake->objects.at("S")->cls, 0);
  ASSERT_EQ(Assign("create", "S"), 0);
  EXPECT_EQ(Log(), "create over S\n");
  EXPECT_EQ(fake->objects.count("S"), 1u);
  // The request forgets the object it destroyed.
  EXPECT_EQ(task.wiRequest.object, nullptr);
}

TEST_F(WindowingRequests, TheReadWithoutNamesCollectsALeftResult) {
  // Nothing left: the empty matrix.
  ASSERT_EQ(Read("", ""), 0);
  EXPECT_EQ(Word(1), xarray::kEmptyMatrixBytes);
  // A 5000-byte result: too big for 1000 bytes (kept, its size told), then
  // collected once with 6000.
  fake->largeResult.emplace(5000, uint8_t(0x5A));
  EXPECT_EQ(Read("", "", "", 1000), 4);
  EXPECT_TRUE(task.wiRequest.tooSmall);
  EXPECT_EQ(task.wiRequest.sizeNeeded, 5000u);
  EXPECT_EQ(buffer[1000], 0xEE);
  ASSERT_EQ(Read("", "", "", 6000), 0);
  EXPECT_FALSE(task.wiRequest.tooSmall);
  EXPECT_EQ(buffer[4999], 0x5A);
  EXPECT_EQ(buffer[5000], 0xEE);
  ASSERT_EQ(Read("", "", "", 6000), 0);
  EXPECT_EQ(Word(1), xarray::kEmptyMatrixBytes);
  // A request with a member name discards an uncollected result.
  fake->largeResult.emplace(5000, uint8_t(0x5A));
  ASSERT_EQ(Assign("caption", "F"), 0);
  EXPECT_FALSE(fake->largeResult.has_value());
}

TEST_F(WindowingRequests, QuitAsksTheSystemObjectsHandler) {
  EXPECT_FALSE(QuitMenuHandled(task));
  EXPECT_EQ(RaiseQuitMenuOn(task), wi_event::kNoHandler);
  fake->quitHandler = wi_event::kOnQuitMenu;
  EXPECT_TRUE(QuitMenuHandled(task));
  EXPECT_EQ(RaiseQuitMenuOn(task), wi_event::kQueued);
  // Without a System object nothing can be raised: Quit decides itself.
  task.windowing.reset();
  EXPECT_EQ(RaiseQuitMenuOn(task), 0);
  EXPECT_FALSE(QuitMenuHandled(task));
  EXPECT_FALSE(frontEnd.raiseQuitMenuEvent(task));
  QwiRequest& r = task.wiRequest;
  r.memberName = "caption";
  r.firstName = "F";
  EXPECT_EQ(task.WIGet(), 24);
  EXPECT_EQ(task.WISet(), 24);
}

}  // namespace
}  // namespace zelk
