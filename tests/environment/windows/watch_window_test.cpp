// Watch windows in the running window application: an expression evaluated
// at every input wait with its output shown in the window (and not in the
// session), the changed marker, expressions refused, emptied and replaced,
// several windows, and closing.
#include "environment/windows/watch_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "components/controls/edit.h"
#include "components/controls/menu_track.h"
#include "components/window_test_support.h"
#include "environment/windows/shell_text.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

class WatchWindows : public ::testing::Test {
 public:
  void SetUp() override {
    RegisterEnvironmentClasses();
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  }
  TAPLWatchWindow* Open(const std::optional<std::string>& expression) {
    auto* window = new TAPLWatchWindow(h.Session());
    window->shell = h.frontEnd.FirstShell();
    EXPECT_EQ(window->SetExpression(expression), 0);
    return window;
  }
  // Types a line in the session window, brought to the front first (a
  // watch window shown takes the keys).
  bool Type(const std::string& line) {
    h.Session()->BringToFront();
    return h.TypeLine(line);
  }
  // Waits until the task waits for a line again after the watch cycle.
  bool Settled(TAPLWatchWindow* window, const std::string& output) {
    return h.RunUntil([&] { return h.AwaitingInput() && window->ShownOutput() == output; }, 10);
  }
  AppHarness h;
};

TEST_F(WatchWindows, FollowAVariableAsItChanges) {
  ASSERT_TRUE(Type("X←1 2 3"));
  TAPLWatchWindow* watch = Open(std::string("  X "));
  ASSERT_TRUE(Settled(watch, "1 2 3")) << watch->ShownOutput();
  EXPECT_TRUE(watch->IsVisible());
  EXPECT_EQ(watch->GetTitle(), "Watch Window: X");
  EXPECT_FALSE(watch->ChangedMarkerShown());

  ASSERT_TRUE(Type("X←X×10"));
  ASSERT_TRUE(Settled(watch, "10 20 30")) << watch->ShownOutput();
  EXPECT_TRUE(watch->ChangedMarkerShown());
  h.app->UpdateWindows();
  EXPECT_TRUE(WindowMatchesGolden(*watch, "watch_window_changed", 64));

  ASSERT_TRUE(Type("Y←1"));
  ASSERT_TRUE(Settled(watch, "10 20 30"));
  ASSERT_TRUE(h.RunUntil([&] { return !watch->ChangedMarkerShown(); }, 5));

  // The watch output never reaches the session.
  EXPECT_EQ(h.SessionText().find("10 20 30"), std::string::npos) << h.SessionText();
  EXPECT_TRUE(h.boxes.empty());
}

// While a function runs, each of its pauses lets a watch on a name show
// the value as it is then; an expression waits for the input wait.
TEST_F(WatchWindows, ANameIsFollowedWhileItsFunctionPauses) {
  ASSERT_TRUE(Type("V←0"));
  ASSERT_TRUE(Type("M←2 3⍴0"));
  ASSERT_TRUE(Type("⎕FX 'F' ':For I :In ⍳6' 'V←I' 'M←2 3⍴I' '⎕DL 0.3' ':EndFor'"));
  TAPLWatchWindow* watch = Open(std::string("V"));
  TAPLWatchWindow* matrix = Open(std::string("M"));
  TAPLWatchWindow* expression = Open(std::string("V+100"));
  ASSERT_TRUE(Settled(watch, "0"));
  ASSERT_TRUE(Settled(expression, "100"));
  h.Session()->BringToFront();
  ASSERT_TRUE(h.PostLine("F"));
  ASSERT_TRUE(h.RunUntil([&] { return !h.AwaitingInput(); }));
  // What the windows show while the function still runs.
  std::set<std::string> seen, seenMatrix, seenExpression;
  ASSERT_TRUE(h.RunUntil([&] {
    if (h.AwaitingInput()) return true;
    seen.insert(watch->ShownOutput());
    seenMatrix.insert(matrix->ShownOutput());
    seenExpression.insert(expression->ShownOutput());
    return false;
  }, 20));
  bool between = false;
  for (const std::string& shown : seen) between = between || (shown >= "1" && shown <= "5");
  EXPECT_TRUE(between) << seen.size();
  EXPECT_TRUE(seenMatrix.count("2 2 2\r2 2 2") || seenMatrix.count("3 3 3\r3 3 3")) << seenMatrix.size();
  EXPECT_EQ(seenExpression, (std::set<std::string>{"100"}));
  // At the input wait the evaluation cycle has the last word.
  ASSERT_TRUE(Settled(watch, "6"));
  ASSERT_TRUE(Settled(expression, "106"));
  EXPECT_EQ(matrix->ShownOutput(), "6 6 6\r6 6 6");

  // A program waiting for ⎕ input shows its value too.
  ASSERT_TRUE(Type("⎕FX 'G' 'V←42' 'V←⎕'"));
  h.Session()->BringToFront();
  ASSERT_TRUE(h.PostLine("G"));
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput() && watch->ShownOutput() == "42"; }, 10))
      << watch->ShownOutput();
  h.Session()->BringToFront();
  ASSERT_TRUE(h.PostLine("7"));
  ASSERT_TRUE(Settled(watch, "7"));
}

// With a watch window on its counter open, a function keeps its pace while
// the user holds a menu open: the step that shows the counter anew at each
// pause is made beside the menu as the output is, and no pause waits for
// the menu to close.  Nothing here is timed: the task measures its pauses
// itself (⎕DL answers the time it waited).
TEST_F(WatchWindows, AFollowedNameKeepsItsFunctionsPaceWhileAMenuIsHeldOpen) {
  ASSERT_TRUE(Type("C←0"));
  ASSERT_TRUE(Type("⎕FX 'COUNT' 'T←M←0' 'L:D←⎕DL 0.05' 'C←C+1 ⋄ T←T+D ⋄ M←M⌈D' '→(T<2)/L'"));
  TAPLWatchWindow* watch = Open(std::string("C"));
  ASSERT_TRUE(Settled(watch, "0"));
  h.Session()->BringToFront();
  ASSERT_TRUE(h.PostLine("COUNT"));
  ASSERT_TRUE(h.RunUntil([&] { return !h.AwaitingInput(); }));
  // The menu stays open for a second and a half of real time (the window
  // clock of these tests is a fake one, which the waits move).
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  bool over = false;
  std::set<std::string> shownWhileHeld;
  const uint64_t timer = os::AddTimer(10, 10, [&] {
    if (over) return;
    shownWhileHeld.insert(watch->ShownOutput());
    if (std::chrono::steady_clock::now() < until) {
      // The pointer stirs where it rests: a menu left alone for long closes.
      os::Event stir;
      stir.kind = os::EventKind::MouseMoved;
      stir.global = os::GlobalMouse();
      os::PostEvent(stir);
      return;
    }
    over = true;
    h.PostKey(os::keycode::kEscape);
  });
  std::vector<MenuLine> lines(2);
  lines[0].text = "First";
  lines[1].text = "Second";
  TrackMenuLines(lines, {100, 100}, -1, true);
  os::CancelTimer(timer);
  EXPECT_TRUE(over);
  // The window followed the counter while the menu was open.
  EXPECT_GE(shownWhileHeld.size(), 3u);
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }, 20)) << h.SessionText();
  ASSERT_TRUE(Type("C T M"));
  const std::string text = h.SessionText();
  const size_t at = text.rfind("      C T M\n");
  ASSERT_NE(at, std::string::npos) << text;
  std::istringstream answer(text.substr(at + 12));
  double count = 0, total = 0, longest = 0;
  ASSERT_TRUE(answer >> count >> total >> longest) << text;
  // At least half the pauses the two seconds hold, and none stretched over
  // the menu.
  EXPECT_GE(count, total / 0.05 / 2) << text;
  EXPECT_LT(longest, 1.0) << text;
}

TEST_F(WatchWindows, ExpressionsReplacedRefusedAndEmptied) {
  TAPLWatchWindow* watch = Open(std::nullopt);
  EXPECT_TRUE(watch->IsVisible());
  EXPECT_EQ(watch->GetTitle(), "Watch Window");

  watch->ExpressionField().SetText("2+3");
  watch->TakeExpression();
  ASSERT_TRUE(Settled(watch, "5"));
  EXPECT_EQ(watch->GetTitle(), "Watch window (Expression)");

  // A system command would run at every input wait: refused with a message.
  watch->ExpressionField().SetText(")SI");
  watch->TakeExpression();
  EXPECT_FALSE(watch->HasPendingExpression());
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_EQ(h.boxes[0], std::string("ZELK Error: ") + kWatchRefusedMessage);

  // Emptied: nothing shown and nothing evaluated.
  watch->ExpressionField().SetText("");
  watch->TakeExpression();
  EXPECT_FALSE(watch->HasPendingExpression());
  EXPECT_EQ(watch->ShownOutput(), "");
  ASSERT_TRUE(Type("1+1"));
  EXPECT_EQ(watch->ShownOutput(), "");
}

// Return typed by the user in the expression field takes the
// application's whole road (the event stream, the application's key
// handling, the field's key press handler) and sets the expression.
TEST_F(WatchWindows, ReturnTypedInTheFieldTakesTheExpression) {
  TAPLWatchWindow* watch = Open(std::nullopt);
  watch->Select();
  ASSERT_TRUE(h.Settle());
  watch->ExpressionField().SetText("2+3");
  os::Event key;
  key.kind = os::EventKind::KeyDown;
  key.window = watch->GetSystemWindow();
  key.key_code = os::keycode::kReturn;
  key.char_code = '\r';
  os::PostEvent(key);
  ASSERT_TRUE(Settled(watch, "5")) << watch->ShownOutput();
  EXPECT_EQ(watch->GetTitle(), "Watch window (Expression)");
}

TEST_F(WatchWindows, SeveralWindowsAndClosing) {
  ASSERT_TRUE(Type("A←'a'"));
  ASSERT_TRUE(Type("B←'b'"));
  TAPLWatchWindow* a = Open(std::string("A"));
  TAPLWatchWindow* b = Open(std::string("B"));
  ASSERT_TRUE(Settled(a, "a"));
  ASSERT_TRUE(Settled(b, "b"));
  APLShell& shell = *h.frontEnd.FirstShell();
  EXPECT_EQ(shell.firstWatchWindow, a);

  ASSERT_TRUE(Type("A←'c'"));
  ASSERT_TRUE(Type("B←'d'"));
  ASSERT_TRUE(Settled(a, "c"));
  ASSERT_TRUE(Settled(b, "d"));

  // The first window goes: the second starts the cycle, which goes on.
  a->Close();
  EXPECT_EQ(shell.firstWatchWindow, b);
  ASSERT_TRUE(Type("B←'e'"));
  ASSERT_TRUE(Settled(b, "e"));
  b->Close();
  EXPECT_EQ(shell.firstWatchWindow, nullptr);
  ASSERT_TRUE(Type("2×3"));
  EXPECT_NE(h.SessionText().find("      2×3\n6\n"), std::string::npos) << h.SessionText();
}

}  // namespace
}  // namespace zelk::testing
