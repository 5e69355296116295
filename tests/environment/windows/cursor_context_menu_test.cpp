// The context menu end to end in the window application: a right click on
// a name in the session pops the menu up, and the item chosen with the keys
// opens the name's editor, display window, watch window or properties.
#include <gtest/gtest.h>

#include <string>

#include "app/apl_shell.h"
#include "environment/inspection/properties_window.h"
#include "environment/session/session_window.h"
#include "environment/session_test_support.h"
#include "environment/windows/chart_window.h"
#include "environment/windows/display_window.h"
#include "environment/windows/edit_window.h"
#include "environment/windows/watch_window.h"
#include "host/exchange/char_translation.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

// A point of the window over the text's offset, found by asking the pane.
bool PointOfOffset(TAPLShellText& w, int32_t offset, os::Point& point) {
  TAPLTextPane& pane = *w.TextPane();
  for (int32_t v = 0; v < pane.GetFrameHeight(); v += 2) {
    for (int32_t h = 0; h < pane.GetFrameWidth(); h += 2) {
      os::Point port{h, v};
      pane.LocalToPortPoint(port);
      if (pane.OffsetFromPoint(port.h, port.v) == offset) {
        point = port;
        return true;
      }
    }
  }
  return false;
}

int CountOfKind(SessionHarness& h, int kind) {
  int n = 0;
  for (TAPLShellWindow* window : h.frontEnd.FirstShell()->Windows()) n += window->WindowKind() == kind;
  return n;
}

// Right-clicks at the point, then picks the menu's `downs`-th enabled line.
void RightClickAndChoose(SessionHarness& h, os::Point point, int downs) {
  os::Window* system = h.Window()->GetSystemWindow();
  for (os::EventKind kind : {os::EventKind::MouseDown, os::EventKind::MouseUp}) {
    os::Event event;
    event.kind = kind;
    event.window = system;
    event.local = point;
    event.button = 3;
    event.click_count = 1;
    os::PostEvent(event);
  }
  auto key = [&](uint8_t code) {
    os::Event event;
    event.kind = os::EventKind::KeyDown;
    event.window = system;
    event.key_code = code;
    event.char_code = os::ControlCharacterOfKey(code);
    os::PostEvent(event);
  };
  for (int i = 0; i < downs; ++i) key(os::keycode::kDownArrow);
  key(os::keycode::kReturn);
}

// The point over the middle of the last `name` in the session text.
os::Point PointOfLastName(TAPLSessionWin& w, const std::string& name) {
  const std::string text = w.TextPane()->CopyText();
  const size_t at = text.rfind(name);
  os::Point point;
  EXPECT_NE(at, std::string::npos) << name;
  EXPECT_TRUE(at != std::string::npos && PointOfOffset(w, int32_t(at + name.size() / 2), point)) << name;
  return point;
}

TEST(CursorContextMenu, RightClickOnANameOpensItsEditorDisplayAndWatchWindows) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  APLShell& shell = *h.frontEnd.FirstShell();
  TAPLSessionWin& w = *h.Window();

  ASSERT_TRUE(h.Enter("NUMS←2 3⍴⍳6"));
  ASSERT_TRUE(h.Enter("⎕FX 'R←PLUS X' 'R←X+1'"));

  // A function offers Edit first.
  RightClickAndChoose(h, PointOfLastName(w, "PLUS"), 1);
  ASSERT_TRUE(h.RunUntil([&] { return shell.FindWindowByName("PLUS") != nullptr; }));
  auto* editor = dynamic_cast<TAPLEditWin*>(shell.FindWindowByName("PLUS"));
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->IsVariable());
  EXPECT_EQ(w.Context().token, "PLUS");
  EXPECT_TRUE(w.Context().canEdit && !w.Context().canWatch);
  // Editing it again selects the open editor.
  RightClickAndChoose(h, PointOfLastName(w, "PLUS"), 1);
  h.RunUntil([] { return false; }, 1);
  EXPECT_EQ(CountOfKind(h, window_kind::kFunctionEditor), 1);

  // A numeric variable offers Display, Chart, Watch and Properties, in
  // that order of the enabled lines.
  const os::Point nums = PointOfLastName(w, "NUMS");
  RightClickAndChoose(h, nums, 1);
  ASSERT_TRUE(h.RunUntil([&] { return CountOfKind(h, window_kind::kDisplay) == 1; }));
  EXPECT_EQ(w.Context().nameClass, 3);
  EXPECT_FALSE(w.Context().canEdit);
  for (TAPLShellWindow* window : shell.Windows()) {
    if (auto* display = dynamic_cast<TAPLDisplay*>(window)) {
      EXPECT_EQ(display->VariableName(), "NUMS");
    }
  }

  EXPECT_TRUE(w.Context().canChart);
  RightClickAndChoose(h, nums, 2);
  ASSERT_TRUE(h.RunUntil([&] { return CountOfKind(h, window_kind::kChart) == 1; }));
  for (TAPLShellWindow* window : shell.Windows()) {
    if (auto* chart = dynamic_cast<TAPLChart*>(window)) {
      EXPECT_TRUE(chart->IsVisible());
      EXPECT_EQ(chart->GetTitle(), "Chart CLEAR WS:NUMS");
    }
  }

  RightClickAndChoose(h, nums, 3);
  ASSERT_TRUE(h.RunUntil([&] { return CountOfKind(h, window_kind::kWatch) == 1; }));
  // Watching the same name again brings that window forward: no second one.
  RightClickAndChoose(h, nums, 3);
  h.RunUntil([] { return false; }, 1);
  EXPECT_EQ(CountOfKind(h, window_kind::kWatch), 1);

  // Properties, the fourth enabled line, shows its window (not only makes it).
  RightClickAndChoose(h, nums, 4);
  TAPLPropertiesWindow* properties = nullptr;
  ASSERT_TRUE(h.RunUntil([&] {
    for (TForm* form : TForm::AllForms())
      if (auto* shown = dynamic_cast<TAPLPropertiesWindow*>(form)) properties = shown;
    return properties != nullptr;
  }));
  EXPECT_TRUE(properties->IsVisible());
  EXPECT_NE(properties->TextPane().CopyText().find("NUMS"), std::string::npos);
  EXPECT_TRUE(h.boxes.empty());
}

}  // namespace
}  // namespace zelk::testing
