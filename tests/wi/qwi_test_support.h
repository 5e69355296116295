// What the interface-object tests share: exchange arrays built by hand, a
// task site that records what the objects ask of it, a small object class
// registered only here, and a System object whose factory makes it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/model/component.h"
#include "host/exchange/exchange_arrays.h"
#include "support/exchange_array_builders.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object.h"
#include "wi/tasks/qwi_factory.h"

namespace zelk::qwi_test {

using Bytes = std::vector<uint8_t>;

using test_arrays::Array;
using test_arrays::Data;

inline Bytes Text(const std::string& text) {
  return Array(xarray::kCharacter, {uint32_t(text.size())}, Bytes(text.begin(), text.end()));
}
inline Bytes Ints(const std::vector<int32_t>& values) {
  return Array(xarray::kInteger, {uint32_t(values.size())}, Data(values));
}
inline Bytes Int(int32_t value) { return Array(xarray::kInteger, {}, Data<int32_t>({value})); }
inline Bytes Floats(const std::vector<double>& values) {
  return Array(xarray::kFloat, {uint32_t(values.size())}, Data(values));
}
// A nested array of the shape, the items in order (as many as the shape
// holds).
inline Bytes NestedArray(const std::vector<uint32_t>& shape, const std::vector<Bytes>& items) {
  const uint32_t n = uint32_t(items.size());
  Bytes bytes = Array(xarray::kNested, shape, Bytes(4 * n, 0));
  const size_t offsets = 12 + 4 * shape.size();
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t offset = uint32_t(bytes.size());
    std::memcpy(bytes.data() + offsets + 4 * k, &offset, 4);
    bytes.insert(bytes.end(), items[k].begin(), items[k].end());
  }
  const uint32_t length = uint32_t(bytes.size());
  std::memcpy(bytes.data() + 4, &length, 4);
  return bytes;
}
inline Bytes Nested(const std::vector<Bytes>& items) { return NestedArray({uint32_t(items.size())}, items); }
inline QwiArg Arg(const Bytes& bytes) { return QwiArg{bytes.data(), bytes.size()}; }

inline uint32_t Word(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
inline int32_t Int32(const uint8_t* p) { return int32_t(Word(p)); }
// The characters of a character vector result.
inline std::string TextOf(const uint8_t* array) {
  return std::string(reinterpret_cast<const char*>(array + 16), Word(array + 12));
}
// The texts of a nested vector of character vectors (or of an empty one).
inline std::vector<std::string> TextsOf(const uint8_t* array) {
  std::vector<std::string> texts;
  if (uint8_t(Word(array + 8)) != xarray::kNested) return texts;
  const uint32_t n = Word(array + 12);
  for (uint32_t k = 0; k < n; ++k) texts.push_back(TextOf(array + Word(array + 16 + 4 * k)));
  return texts;
}
// Host text as the internal characters a result carries.
inline std::string Internal(const std::string& host) {
  std::string out = host;
  for (char& c : out) c = char(HostToInternalChar(uint8_t(c)));
  return out;
}

// A task site that records.
class FakeSite : public QwiTaskSite {
 public:
  QwiSystem* WISystem() override { return system; }
  void OpenPendingWIObject() override {
    ++pendingOpens;
    if (system) QwiOpenPendingWindow(system);
  }
  void PauseTask(uint32_t) override {
    ++pauses;
    if (onPause) onPause();
  }
  bool PollInterrupt() override { return interrupt; }
  bool TakeInterrupt() override {
    const bool was = interrupt;
    interrupt = false;
    return was;
  }
  void FlushTaskOutput() override { ++flushes; }
  void SetPendingResult(uint32_t bytes) override { pendingResult = bytes; }
  void ForgetWIObject(QwiObj* object) override { forgotten.push_back(object); }
  int32_t TimeOfDay() override { return 1234; }
  bool OnTaskThread() override { return onTaskThread; }
  void MousePosition(int32_t& v, int32_t& h) override {
    v = 5;
    h = 6;
  }
  void ReportFailure(const std::string& text) override { failures.push_back(text); }

  QwiSystem* system = nullptr;
  int pendingOpens = 0;
  int pauses = 0;
  int flushes = 0;
  bool interrupt = false;
  bool onTaskThread = true;
  uint32_t pendingResult = 0;
  std::vector<QwiObj*> forgotten;
  std::vector<std::string> failures;  // why requests failed, as the objects told the task
  std::function<void()> onPause;
};

// The object class of these tests: windows get a native control (so that
// their children find them as their top-level window); every object counts
// the showing and hiding of its control.
class TestObject : public QwiObj {
 public:
  TestObject(QwiTaskSite* task, QwiObj* parent, int32_t classId) : QwiObj(task, parent) {
    classNumber = IsWindowClass(classId) ? 0 : classId;
    visible = true;
    shownWithOpening = true;
    if (IsWindowClass(classId) || classId == 3) nativeControl = new TComponent(nullptr);
  }
  void ShowNativeControl(bool show) override { (show ? shows : hides) += 1; }
  int shows = 0;
  int hides = 0;
};

template <int C>
QwiObj* MakeTestObject(QwiTaskSite* task, std::string_view, QwiObj* parent) {
  return new TestObject(task, parent, C);
}
inline QwiObj* MakeFailingObject(QwiTaskSite*, std::string_view, QwiObj*) { throw 0; }

inline QwiMakerTable TestMakers() {
  QwiMakerTable table;
  table.makers[0] = MakeTestObject<0>;
  table.makers[1] = MakeTestObject<1>;
  table.makers[2] = MakeTestObject<2>;
  table.makers[3] = MakeTestObject<3>;
  table.makers[4] = MakeTestObject<4>;
  table.makers[9] = MakeTestObject<9>;
  table.makers[15] = MakeTestObject<15>;
  table.makers[22] = MakeTestObject<22>;
  table.makers[26] = MakeTestObject<26>;
  table.makers[27] = MakeTestObject<27>;
  table.makers[39] = MakeFailingObject;
  return table;
}

// A task's System object whose factory makes test objects.
class QwiTreeTest : public ::testing::Test {
 protected:
  QwiTreeTest() : makers(TestMakers()), system(&site) {
    site.system = &system;
    system.makers = &makers;
  }
  ~QwiTreeTest() override { system.Destroy(); }

  // "new" with a class name, and pairs when given.
  int New(std::string_view first, std::string_view rest, const std::string& className,
          const std::vector<Bytes>& pairs = {}) {
    if (pairs.empty()) return QwiCreateObject(&system, first, rest, Arg(Text(className)));
    std::vector<Bytes> items{Text(className)};
    items.insert(items.end(), pairs.begin(), pairs.end());
    return QwiCreateObject(&system, first, rest, Arg(Nested(items)));
  }
  QwiObj* Find(std::string_view first, std::string_view rest = {}) {
    return QwiFindObject(&site, first, rest);
  }
  int Handler(QwiObj* object, int code, const std::string& text) {
    return QwiSetEventHandler(object, code, Arg(Text(text)));
  }
  // The queued events' (tie, code) pairs, oldest first, left in the ring.
  std::vector<std::pair<int32_t, int32_t>> Queued() {
    std::vector<std::pair<int32_t, int32_t>> events;
    for (int k = 0; k < system.count; ++k) {
      const QwiEventRecord& r = system.ring[(system.head + k) % kQwiRingSize];
      events.emplace_back(r.tie, r.eventCode);
    }
    return events;
  }

  FakeSite site;
  QwiMakerTable makers;
  QwiSystem system;
  uint8_t result[4096] = {};
};

}  // namespace zelk::qwi_test
