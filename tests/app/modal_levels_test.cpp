// A window a program makes modal ("wait") belongs to the level of the
// program that made it: when that level goes without completing (the state
// indicator cleared or cut back by any road), the window leaves the modal
// state and the session is the user's again; while the level lives, or
// once it has completed and handed the window to its caller, the window
// stays modal.  Every class whose objects wait is taken from the class
// table, and met with every road that clears or cuts back the state
// indicator, in the window application run headless, in a session of this
// machine and in one on an interpreter server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/apl_task_local.h"
#include "app/app_test_support.h"
#include "app/front_end.h"
#include "app/remote_session_test_support.h"
#include "components/model/form.h"
#include "interpreter/engine/image.h"
#include "terminal/utf8_text.h"
#include "wi/forms/qwi_windows.h"
#include "wi/hostcalls/host_call_services.h"
#include "wi/model/qwi_tables.h"
#include "wi/tasks/qwi_task_port.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The classes whose objects take "wait", from the class table: an object
// of each is made and asked for its methods, in the session the lines go
// to.
std::vector<std::string> WaitingClassesOf(const std::function<bool(const std::string&)>& line,
                                          const std::function<std::string()>& text) {
  std::vector<std::string> classes;
  for (const QwiNameRow& row : QwiClassTable()) {
    const std::string name(row.name);
    const std::string ask = "'X' ⎕WI 'Delete' ⋄ Q←'0' ⎕EA '''X'' ⎕WI ''New'' ''" + name + "''' ⋄ ⎕←'" + name +
                            "=',⍕(⊂'Wait')∊'0' ⎕EA '''X'' ⎕WI ''methods'''";
    if (!line(ask)) return {};
    const std::string shown = text();
    if (Contains(shown, "\n" + name + "=1\n") || Contains(shown, " " + name + "=1\n")) classes.push_back(name);
  }
  line("'X' ⎕WI 'Delete'");
  return classes;
}

class ModalLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallWindowingObjects(h.frontEnd);
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.SessionReady());
    task = h.frontEnd.FirstShell()->task;
    port = dynamic_cast<QwiTaskPort*>(task->windowing.get());
    ASSERT_NE(port, nullptr);
  }

  // Gives the task a line and waits until it asks for the next one.  The
  // line is handed to the task as typed, whatever window has the keys (a
  // program's modal window may have them).
  bool Line(const std::string& utf8) {
    const int waits = task->inputWaits;
    if (task->SubmitLine(Utf8LineToInternal(utf8)) != 0) return false;
    return h.RunUntil([&] { return task->inputWaits > waits && h.AwaitingInput(); });
  }

  std::vector<std::string> WaitingClasses() {
    return WaitingClassesOf([&](const std::string& l) { return Line(l); }, [&] { return h.SessionText(); });
  }

  QwiObj* Modal() { return port->System().currentModalWindow; }
  QwiObj* Object(const std::string& name) { return port->FindObject(Utf8LineToInternal(name), ""); }
  TForm* FormOf(const std::string& name) {
    auto* window = dynamic_cast<QwiWindow*>(Object(name));
    return window ? window->Form() : nullptr;
  }

  AppHarness h;
  APLTask* task = nullptr;
  QwiTaskPort* port = nullptr;
};

// Functions the roads use: MAKE makes M of class C and waits on it at its
// own level; FAIL does so and then fails; the others call them.
const std::vector<std::string> kFunctions = {
    "⎕FX 'MAKE C' '''M'' ⎕WI ''New'' C' '''M'' ⎕WI ''wait'''",
    "⎕FX 'FAIL C' '''M'' ⎕WI ''New'' C' '''M'' ⎕WI ''wait''' 'X←1÷0'",
    "⎕FX 'BAD' 'X←1÷0'",
    "⎕FX 'TRAPS C' 'X←⎕ERX 3' 'FAIL C' '→0'",
    "⎕FX 'SIGNALS C' '''M'' ⎕WI ''New'' C' '''M'' ⎕WI ''wait''' '⎕ES ''OWN'''",
    "⎕FX 'EXEC C' 'X←⍎''MAKE C ⋄ 1'''",
    "⎕FX 'Z←MADE C' 'MAKE C' 'Z←1'",
    "⎕FX 'ASK' 'X←⎕'",
    "⎕FX 'SIBLING C' 'X←⎕ERX 4' 'MAKE C' 'BAD' '→0'",
};

// A road: the lines typed (a C alone stands for the class's name, quoted;
// CC for it quoted inside a quoted text), and whether the window made on
// it stays modal after it.
struct Road {
  const char* name;
  std::vector<std::string> lines;
  bool staysModal;
};

const std::vector<Road> kRoads = {
    // The level that made it modal goes without completing.
    {")RESET", {"FAIL C", ")RESET"}, false},
    {")SIC", {"FAIL C", ")SIC"}, false},
    {"the debugger's Clear Stack", {"FAIL C", ")SICL"}, false},
    {"a branch with nothing", {"FAIL C", "→"}, false},
    {"a trap in the caller", {"TRAPS C"}, false},
    {"execute-alternate", {"'0' ⎕EA 'FAIL CC'"}, false},
    {"execute-controlled", {"Z←⎕EC 'FAIL CC'"}, false},
    {"a signalled error", {"SIGNALS C"}, false},
    {")CLEAR", {"FAIL C", ")CLEAR"}, false},
    {")LOAD", {"FAIL C", ")LOAD LEVELS"}, false},
    // The level completed: the window is its caller's, here the session's,
    // and clearing another level later leaves it modal.
    {"a function that returned", {"MAKE C", "BAD", ")RESET"}, true},
    {"a line typed", {"'M' ⎕WI 'New' C ⋄ 'M' ⎕WI 'wait'", "BAD", ")RESET"}, true},
    {"an execute that answered", {"EXEC C", "BAD", "→"}, true},
    {"execute-alternate that answered", {"'0' ⎕EA 'MAKE CC'", "BAD", ")SIC"}, true},
    {"execute-controlled that answered", {"Z←⎕EC 'MAKE CC'", "BAD", ")RESET"}, true},
    {"an evaluated input that answered", {"ASK", "MADE C", "BAD", ")RESET"}, true},
    {"a sibling level cut back by a trap", {"SIBLING C"}, true},
};

// The line with each C or CC that stands alone replaced by the quoted name.
std::string WithClass(const std::string& line, const std::string& name) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    const size_t length = line.compare(i, 2, "CC") == 0 ? 2 : 1;
    const bool alone = line[i] == 'C' && (i == 0 || line[i - 1] == ' ') &&
                       (i + length == line.size() || !std::isalnum(uint8_t(line[i + length])));
    if (!alone) {
      out += line[i];
      continue;
    }
    const std::string quote = length == 2 ? "''" : "'";
    out += quote + name + quote;
    i += length - 1;
  }
  return out;
}

TEST_F(ModalLevels, ClearingALevelEndsTheModalStateOfTheWindowsItMadeModal) {
  const auto text = [&] { return h.SessionText(); };
  const std::vector<std::string> classes = WaitingClasses();
  // The window classes at least; a class the table adds that waits is met
  // as they are.
  for (const char* expected : {"Form", "Window", "Dialog", "Document"})
    EXPECT_NE(std::find(classes.begin(), classes.end(), expected), classes.end()) << expected << "\n" << text();
  for (const std::string& f : kFunctions) ASSERT_TRUE(Line(f)) << f;
  ASSERT_TRUE(Line(")WSID LEVELS"));
  ASSERT_TRUE(Line(")SAVE")) << text();
  for (const std::string& name : classes) {
    for (const Road& road : kRoads) {
      SCOPED_TRACE(name + " by " + road.name);
      for (const std::string& l : road.lines) ASSERT_TRUE(Line(WithClass(l, name))) << l << "\n" << text();
      // What the road left, at the prompt it came back to: the window
      // where it was, modal or not as the road says, and when not, it and
      // the session both take the user's clicks.
      QwiObj* window = Object("M");
      ASSERT_NE(window, nullptr) << text();
      EXPECT_EQ(Modal() == window, road.staysModal) << text();
      if (!road.staysModal) {
        EXPECT_EQ(Modal(), nullptr);
        EXPECT_TRUE(FormOf("M")->IsVisible());
        EXPECT_TRUE(FormOf("M")->IsEnabled());
      }
      EXPECT_TRUE(h.SessionWindow()->IsEnabled());
      ASSERT_TRUE(Line("'M' ⎕WI 'Delete'")) << text();
      ASSERT_TRUE(Line(")LOAD LEVELS")) << text();
      EXPECT_EQ(Modal(), nullptr);
    }
  }
}

// A server session's program: its windows are the client's, its levels
// the server's, which tells the client the levels that went without
// completing when it next waits or asks for windowing.  Every road, for
// every class that waits.
TEST(ModalLevelsOnAServer, ClearingALevelEndsTheModalStateOfTheWindowsItMadeModal) {
  RemoteSessionHarness s;
  InstallWindowingObjects(s.h.frontEnd);
  ASSERT_TRUE(s.Open()) << s.Failure();
  auto* port = dynamic_cast<QwiTaskPort*>(s.task->windowing.get());
  ASSERT_NE(port, nullptr);
  const auto modal = [&] { return port->System().currentModalWindow; };
  const std::vector<std::string> classes =
      WaitingClassesOf([&](const std::string& l) { return s.Line(l); }, [&] { return s.Text(); });
  for (const char* expected : {"Form", "Window", "Dialog", "Document"})
    EXPECT_NE(std::find(classes.begin(), classes.end(), expected), classes.end()) << expected << "\n" << s.Text();
  for (const std::string& f : kFunctions) ASSERT_TRUE(s.Line(f)) << f << "\n" << s.Text();
  ASSERT_TRUE(s.Line(")WSID LEVELS"));
  ASSERT_TRUE(s.Line(")SAVE")) << s.Text();
  for (const std::string& name : classes) {
    for (const Road& road : kRoads) {
      SCOPED_TRACE(name + " by " + road.name);
      for (const std::string& l : road.lines) ASSERT_TRUE(s.Line(WithClass(l, name))) << l << "\n" << s.Text();
      QwiObj* window = port->FindObject(Utf8LineToInternal("M"), "");
      ASSERT_NE(window, nullptr) << s.Text();
      EXPECT_EQ(modal() == window, road.staysModal) << s.Text();
      if (!road.staysModal) EXPECT_EQ(modal(), nullptr);
      EXPECT_TRUE(s.window->IsEnabled());
      ASSERT_TRUE(s.Line("'M' ⎕WI 'Delete'")) << s.Text();
      ASSERT_TRUE(s.Line(")LOAD LEVELS")) << s.Text();
      EXPECT_EQ(modal(), nullptr);
    }
  }
}

// Windows made modal one after another by nested levels: cutting back the
// inner level gives the modal state back to the outer level's window.  A
// line typed while a function is suspended runs in that function's
// context: a window it makes modal goes with the function's level, after
// the function's own window.
TEST_F(ModalLevels, NestedLevelsGiveTheStateBackInTurn) {
  for (const std::string& f :
       {"⎕FX 'INNER' '''B'' ⎕WI ''New'' ''Form''' '''B'' ⎕WI ''wait''' 'X←1÷0'",
        "⎕FX 'OUTER' '''A'' ⎕WI ''New'' ''Dialog''' '''A'' ⎕WI ''wait''' 'X←⎕ERX 5' 'INNER' 'X←⎕ERX 0' 'X←1÷0'",
        "⎕FX 'FIRST' '''A'' ⎕WI ''New'' ''Dialog''' '''A'' ⎕WI ''wait''' 'X←1÷0'",
        "⎕FX 'LATER' '''B'' ⎕WI ''New'' ''Form''' '''B'' ⎕WI ''wait'''"})
    ASSERT_TRUE(Line(f)) << h.SessionText();
  // INNER fails: the trap in OUTER cuts it back, B goes and A is modal
  // again; OUTER then fails itself and stays suspended.
  ASSERT_TRUE(Line("OUTER")) << h.SessionText();
  EXPECT_EQ(Modal(), Object("A")) << h.SessionText();
  EXPECT_TRUE(FormOf("A")->IsEnabled());
  ASSERT_TRUE(Line(")RESET"));
  EXPECT_EQ(Modal(), nullptr);
  EXPECT_TRUE(FormOf("B")->IsEnabled());
  // FIRST makes A modal and stays suspended; the line typed then makes B
  // modal after it.  Clearing FIRST ends both.
  ASSERT_TRUE(Line("'A' ⎕WI 'Delete' ⋄ 'B' ⎕WI 'Delete'"));
  ASSERT_TRUE(Line("FIRST"));
  ASSERT_TRUE(Line("LATER"));
  EXPECT_EQ(Modal(), Object("B"));
  ASSERT_TRUE(Line(")RESET"));
  EXPECT_EQ(Modal(), nullptr) << h.SessionText();
  EXPECT_TRUE(FormOf("A")->IsEnabled());
  EXPECT_TRUE(FormOf("B")->IsEnabled());
}

// A program that makes its windows modal again and again, at levels that
// complete, holds no more for them than it has windows: the task keeps one
// hold for each window, and none for a window that has gone.
TEST_F(ModalLevels, WaitingAgainAndAgainHoldsNoMoreThanTheWindows) {
  ASSERT_TRUE(Line("⎕FX 'AGAIN N;I' 'I←0' 'L:''A'' ⎕WI ''wait'' ⋄ ''B'' ⎕WI ''wait''' '→(N>I←I+1)/L'"));
  ASSERT_TRUE(Line("'A' ⎕WI 'New' 'Form' ⋄ 'B' ⎕WI 'New' 'Form' ⋄ AGAIN 500"));
  auto* local = dynamic_cast<APLTaskLocal*>(task);
  ASSERT_NE(local, nullptr);
  EXPECT_LE(local->GetWorkspace()->levelHolds.held.size(), 2u);
  EXPECT_EQ(Modal(), Object("B"));
  ASSERT_TRUE(Line("'A' ⎕WI 'Delete' ⋄ 'B' ⎕WI 'Delete'"));
  ASSERT_TRUE(Line("'C' ⎕WI 'New' 'Form' ⋄ 'C' ⎕WI 'wait'"));
  EXPECT_EQ(local->GetWorkspace()->levelHolds.held.size(), 1u);
  EXPECT_EQ(Modal(), Object("C"));
}

// A window made modal before another and then deleted (or closed by the
// program) leaves the chain: the later window's end never gives the modal
// state back to it.
TEST_F(ModalLevels, AWindowThatGoesLeavesTheChainOfModalWindows) {
  for (const char* closing : {"'A' ⎕WI 'Delete'", "'A' ⎕WI 'close'"}) {
    SCOPED_TRACE(closing);
    ASSERT_TRUE(Line("'A' ⎕WI 'New' 'Form' ⋄ 'A' ⎕WI 'wait' ⋄ 'B' ⎕WI 'New' 'Form' ⋄ 'B' ⎕WI 'wait'"));
    EXPECT_EQ(Modal(), Object("B"));
    ASSERT_TRUE(Line(closing)) << h.SessionText();
    EXPECT_EQ(Modal(), Object("B"));
    ASSERT_TRUE(Line("'B' ⎕WI 'Delete'")) << h.SessionText();
    EXPECT_EQ(Modal(), nullptr);
    ASSERT_TRUE(Line("⍴'#' ⎕WI 'children'")) << h.SessionText();
    ASSERT_TRUE(Line("'A' ⎕WI 'Delete'"));
    EXPECT_EQ(Modal(), nullptr);
  }
}

}  // namespace
}  // namespace zelk::testing
