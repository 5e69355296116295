// What the tests that drive a program's form from the session share: the
// window application started headless with the windowing objects, lines
// typed in the session as a user types them, the objects found by their
// path, and the classes of the class table that can be made.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "components/model/control.h"
#include "host/exchange/char_translation.h"
#include "platform/framework/pane.h"
#include "wi/hostcalls/host_call_services.h"
#include "wi/model/qwi_object_tree.h"
#include "wi/model/qwi_tables.h"
#include "wi/tasks/qwi_factory.h"
#include "wi/tasks/qwi_task_port.h"

namespace zelk::testing {

// A class the class table can make, and whether a form may hold it.
struct MadeClass {
  int number;
  std::string name;
  bool inForm;
};

// Every class with a maker and a name, in the order of their numbers.
inline std::vector<MadeClass> MadeClasses() {
  std::vector<MadeClass> classes;
  for (int number = 0; number < qwi::kClassNumbers; ++number) {
    if (QwiBuiltInMakers().makers[size_t(number)] == nullptr) continue;
    const std::string name(QwiClassName(number));
    if (name.empty()) continue;
    classes.push_back({number, name, QwiClassAllowedUnder(number, 0, true)});
  }
  return classes;
}

// What an object says it has: its members and its events, by number.
struct Described {
  std::vector<uint8_t> members = std::vector<uint8_t>(512);
  std::vector<uint8_t> events = std::vector<uint8_t>(64);
};
inline Described DescriptionOf(QwiObj& object) {
  Described described;
  object.Describe(described.members.data(), described.events.data());
  return described;
}

// The application started headless with the windowing objects, its session
// waiting for a line.  A test's own SetUp starts with
// ASSERT_NO_FATAL_FAILURE(FormSessionTest::SetUp()) and then types what
// it needs.
class FormSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallWindowingObjects(h.frontEnd);
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.SessionReady());
  }

  // A line typed in the session (PostLine: without waiting for its end):
  // the user comes back to it from the program's form first.
  bool Type(const std::string& line, bool wait = true) {
    if (!h.RunUntil([&] { return h.AwaitingInput(); })) return false;
    h.SessionWindow()->Select();
    return wait ? h.TypeLine(line) : h.PostLine(line);
  }

  QwiTaskPort* Port() { return dynamic_cast<QwiTaskPort*>(h.frontEnd.FirstShell()->task->windowing.get()); }

  // The object at a path ("F", "F.X", "F.P.X"); null when there is none.
  QwiObj* Find(const std::string& path) {
    QwiTaskPort* port = Port();
    if (port == nullptr) return nullptr;
    const size_t dot = path.find('.');
    return QwiFindObject(port, HostToInternalString(path.substr(0, dot)),
                         dot == std::string::npos ? std::string() : HostToInternalString(path.substr(dot + 1)));
  }

  // The pane of the object's control; null when it has no control or the
  // control no pane.
  LPane* PaneOf(const std::string& path) {
    QwiObj* object = Find(path);
    auto* control = object != nullptr ? dynamic_cast<TControl*>(object->nativeControl) : nullptr;
    return control != nullptr ? control->GetPane() : nullptr;
  }

  AppHarness h;
};

}  // namespace zelk::testing
