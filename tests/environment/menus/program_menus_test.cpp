// A program's menus (library 1000's menu family) in the bars of the
// environment's windows, end to end in the window application: a menu the
// program defines shows in the session window's bar behind the standard
// menus and before Help, and in an editor's bar; its item chosen with the
// mouse or by its Ctrl key reaches the program as "onMenu" (or, without a
// handler, as the choice the family answers); standard menus the program
// hides go, and removing the program's menus brings the bar back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "components/application/menus.h"
#include "components/controls/menu_track.h"
#include "components/graphics/color_icon.h"
#include "components/window_test_support.h"
#include "environment/session/session_window.h"
#include "environment/session_test_support.h"
#include "environment/windows/edit_window.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "wi/hostcalls/host_call_services.h"

namespace zelk::testing {
namespace {

TMenuItem* TitleNamed(TMainMenu* bar, const std::string& title) {
  for (TMenuItem* item : bar->TopItems(true))
    if (item->GetCaption().ToStdString() == title) return item;
  return nullptr;
}

using Names = std::vector<std::string>;
const Names kSessionBar{"File", "Edit", "Debug", "Options", "Window", "Help"};

class ProgramMenusInBars : public ::testing::Test {
 protected:
  ProgramMenusInBars() { InstallWindowingObjects(h.frontEnd); }
  void SetUp() override { ASSERT_TRUE(h.Start() && h.Ready()); }

  TMainMenu* Bar() { return h.Window()->GetMenu(); }
  // The session's answer to a line: its last line.
  std::string Answer(const std::string& line) {
    EXPECT_TRUE(h.Enter(line)) << line;
    // The line before the new prompt.
    std::string text = h.Text();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t prompt = text.rfind('\n');
    if (prompt == std::string::npos) return {};
    text.resize(prompt);
    return text.substr(text.rfind('\n') + 1);
  }
  // Ctrl+J pressed in the session window.
  void CtrlJ() {
    os::Event event;
    event.kind = os::EventKind::KeyDown;
    event.window = h.Window()->GetSystemWindow();
    event.key_code = os::keycode::kJ;
    event.char_code = 'j';
    event.modifiers = os::modifier::kCommand;
    os::PostEvent(event);
    h.Settle();
  }
  // Presses on the title with the mouse, then clicks the item's line in
  // the menu that opens.
  void ClickItem(const std::string& title, int32_t line) {
    TMenuBarView* view = Bar()->GetBarView();
    ASSERT_NE(view, nullptr);
    int32_t index = -1;
    for (int32_t k = 0; k < view->TitleCount(); ++k)
      if (view->TitleText(k) == title) index = k;
    ASSERT_GE(index, 0) << title;
    os::Window* window = h.Window()->GetSystemWindow();
    const os::Rect r = view->TitleRect(index);
    const os::Point press{r.left + r.Width() / 2, r.top + r.Height() / 2};
    bool clicked = false;
    const uint64_t timer = os::AddTimer(100, 100, [&] {
      const std::vector<OpenMenuList> open = OpenMenuLists();
      if (open.empty() || clicked) return;
      clicked = true;
      const os::Rect content = window->ContentBounds();
      int32_t top = open[0].bounds.top + 1;
      for (int32_t i = 0; i < line; ++i)
        top += open[0].lines[size_t(i)].IsSeparator() ? kMenuSeparatorHeight : kMenuLineHeight;
      const os::Point at{open[0].bounds.left + 30 - content.left, top + kMenuLineHeight / 2 - content.top};
      os::InjectSystemMouse(window, os::EventKind::MouseMoved, at);
      os::InjectSystemMouse(window, os::EventKind::MouseDown, at);
      os::InjectSystemMouse(window, os::EventKind::MouseUp, at);
    });
    os::InjectSystemMouse(window, os::EventKind::MouseMoved, press);
    os::InjectSystemMouse(window, os::EventKind::MouseDown, press);
    h.Settle();
    os::CancelTimer(timer);
    EXPECT_TRUE(clicked) << "no menu opened under " << title;
  }

  // Opens the title's menu with the mouse, rests the mouse on line `lit`
  // (so that it is drawn lit) and compares the list with a golden, then
  // closes it.
  void ExpectMenuListMatchesGolden(const std::string& title, int32_t lit, const std::string& golden) {
    TMenuBarView* view = Bar()->GetBarView();
    ASSERT_NE(view, nullptr);
    int32_t index = -1;
    for (int32_t k = 0; k < view->TitleCount(); ++k)
      if (view->TitleText(k) == title) index = k;
    ASSERT_GE(index, 0) << title;
    os::Window* window = h.Window()->GetSystemWindow();
    const os::Rect r = view->TitleRect(index);
    const os::Point press{r.left + r.Width() / 2, r.top + r.Height() / 2};
    bool moved = false, seen = false;
    const uint64_t timer = os::AddTimer(200, 100, [&] {
      const std::vector<OpenMenuList> open = OpenMenuLists();
      if (open.empty() || seen) return;
      if (!moved) {
        // The lines share the list's height evenly (it has no separators).
        const os::Rect content = window->ContentBounds();
        const os::Rect& b = open[0].bounds;
        const int32_t count = int32_t(open[0].lines.size());
        const os::Point on{b.left + 30 - content.left,
                           b.top + b.Height() * (2 * lit + 1) / (2 * count) - content.top};
        os::InjectSystemMouse(window, os::EventKind::MouseMoved, on);
        moved = true;
        return;
      }
      if (open[0].highlight != lit) return;
      seen = true;
      LWindow* list = nullptr;
      for (LWindow* w : LWindow::AllWindows())
        if (w->IsVisible() && w->GetSystemWindow()->ContentBounds() == open[0].bounds) list = w;
      ASSERT_NE(list, nullptr);
      list->UpdatePort();
      EXPECT_TRUE(WindowMatchesGolden(*list, golden, 8));
      os::InjectSystemMouse(window, os::EventKind::MouseDown, press);
      os::InjectSystemMouse(window, os::EventKind::MouseUp, press);
    });
    os::InjectSystemMouse(window, os::EventKind::MouseMoved, press);
    os::InjectSystemMouse(window, os::EventKind::MouseDown, press);
    os::InjectSystemMouse(window, os::EventKind::MouseUp, press);
    h.Settle();
    os::CancelTimer(timer);
    EXPECT_TRUE(seen) << "no menu opened under " << title << " with line " << lit << " lit";
  }

  SessionHarness h;
};

TEST_F(ProgramMenusInBars, AMenuShowsInTheSessionBarAndItsItemsReachTheProgram) {
  EXPECT_EQ(MenuTitles(Bar()), kSessionBar);
  ASSERT_TRUE(h.Enter("LOG←0⍴0 ⋄ '#' ⎕WI 'onMenu' 'LOG←LOG,⎕EV[6 7]'"));
  ASSERT_TRUE(h.Enter("'Tools<Run/J<(Grey<Mark!x' ⍈[1000] 2 12"));
  EXPECT_EQ(MenuTitles(Bar()), (Names{"File", "Edit", "Debug", "Options", "Window", "Tools", "Help"}));
  TMenuItem* tools = TitleNamed(Bar(), "Tools");
  ASSERT_NE(tools, nullptr);
  const std::vector<TMenuItem*> items = tools->MenuItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->GetCaption().ToStdString(), "Run");
  EXPECT_EQ(items[0]->GetShortCut(), 'J');
  EXPECT_FALSE(items[1]->Enabled);
  EXPECT_TRUE(items[2]->Checked);

  // Chosen with the mouse, then by its key: "onMenu" with menu and item.
  ClickItem("Tools", 0);
  EXPECT_EQ(Answer("X←⎕WE 0 ⋄ LOG"), "12 1") << h.Text();
  CtrlJ();
  EXPECT_EQ(Answer("X←⎕WE 0 ⋄ LOG"), "12 1 12 1");
  // Taken by the handler, the choice is not kept for the query.
  EXPECT_EQ(Answer("⍇[1000] 2 100"), "0 0");

  // Without a handler the choice waits for the query, which takes it.
  ASSERT_TRUE(h.Enter("'#' ⎕WI 'onMenu' ''"));
  ASSERT_TRUE(h.Enter("1 3 1 ⍈[1000] 2 105"));
  EXPECT_TRUE(TitleNamed(Bar(), "Tools")->MenuItems()[2]->Enabled);
  ClickItem("Tools", 2);
  EXPECT_EQ(Answer("⍇[1000] 2 100"), "12 3");
  EXPECT_EQ(Answer("⍇[1000] 2 100"), "0 0");

  // A grey item does not run; removing the menu takes it out of the bar.
  ASSERT_TRUE(h.Enter("12 1 0 ⍈[1000] 2 105"));
  CtrlJ();
  EXPECT_EQ(Answer("⍇[1000] 2 100"), "0 0");
  ASSERT_TRUE(h.Enter("12 ⍈[1000] 2 104"));
  EXPECT_EQ(MenuTitles(Bar()), kSessionBar);
}

// The standard menus stand in front of the program's first kept menu, a
// menu added in front of another stays there, Help stays last; the menus
// show in an editor's bar too; hidden standard menus go and come back.
TEST_F(ProgramMenusInBars, TheOrderOfTheBarAndHiddenStandardMenus) {
  ASSERT_TRUE(h.Enter("'B<b1' ⍈[1000] 2 13 ⋄ 'A<a1' ⍈[1000] 2 11 ⋄ 'B<b2' ⍈[1000] 2 13"));
  EXPECT_EQ(MenuTitles(Bar()), (Names{"File", "Edit", "Debug", "Options", "Window", "A", "B", "Help"}));
  ASSERT_TRUE(h.Enter("'Z<z1' ⍈[1000] 2 107 25 11"));
  EXPECT_EQ(MenuTitles(Bar()), (Names{"Z", "File", "Edit", "Debug", "Options", "Window", "A", "B", "Help"}));

  ASSERT_TRUE(h.Enter("⎕FX 'R←F X' 'R←X'"));
  ASSERT_TRUE(h.Enter("⎕EDIT 'F'"));
  auto* editor = dynamic_cast<TAPLEditWin*>(h.frontEnd.FirstShell()->FindWindowByName("F"));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(h.RunUntil([&] { return editor->IsWindowActive(); }, 10));
  EXPECT_EQ(MenuTitles(editor->GetMenu()), (Names{"Z", "File", "Edit", "Options", "Window", "A", "B", "Help"}));
  editor->Close();
  h.Window()->Select();
  h.Settle();

  // Bit 3 hides Edit; with any bit set the session keeps only its first
  // and last standard menus besides.
  ASSERT_TRUE(h.Enter("3 ⍈[1000] 2 104"));
  EXPECT_EQ(MenuTitles(Bar()), (Names{"Z", "File", "Window", "A", "B", "Help"}));
  ASSERT_TRUE(h.Enter("0 ⍈[1000] 2 101"));
  EXPECT_EQ(MenuTitles(Bar()), kSessionBar);
  // The sequence starts again: the first menu defined now leads.
  ASSERT_TRUE(h.Enter("'Q<q' ⍈[1000] 2 19 ⋄ 'P<p' ⍈[1000] 2 18"));
  EXPECT_EQ(MenuTitles(Bar()), (Names{"File", "Edit", "Debug", "Options", "Window", "Q", "P", "Help"}));
  ASSERT_TRUE(h.Enter("0 ⍈[1000] 2 103"));
  EXPECT_EQ(MenuTitles(Bar()), kSessionBar);
}

// An item's style marks (an ESC before each, so that its "<" ends
// nothing) and its icon number ("^" and a digit: the icon of resource id
// 256 + the digit, here a one-bit 'ICON' the program put in its resource
// file) are drawn: bold, italic and underlined, outlined, shadowed, framed
// (in its own colours on the lit line, dimmed on a disabled one); an icon
// the resources do not have leaves its item plain.  Shrunk to the line's
// 16 pixels, an icon keeps its lines one pixel wide: the cross on the last
// line keeps both its strokes.
TEST_F(ProgramMenusInBars, StyledItemsAndIconsDrawnAsTheirGolden) {
  // 'ICON' 257: a frame around a square, 32 by 32 one-bit pixels; 'ICON'
  // 259: a cross of one-pixel strokes.
  ASSERT_TRUE(h.Enter("R←(8⍴255),(24⍴192 0 0 3),(64⍴192 255 255 3),(24⍴192 0 0 3),8⍴255"));
  ASSERT_TRUE(h.Enter("⎕AV[⎕IO+R] ⍈[1000] 18 1 1229147982 257"));
  ASSERT_TRUE(h.Enter("X←2⊥⍉128 8⍴,M∨⌽M←(⍳32)∘.=⍳32"));
  ASSERT_TRUE(h.Enter("⎕AV[⎕IO+X] ⍈[1000] 18 1 1229147982 259"));
  ASSERT_TRUE(h.Enter("E←⎕AV[⎕IO+155]"));
  ASSERT_TRUE(h.Enter("T←'Styles<Plain<Bold',E,'<B<Both',E,'<I',E,'<U<Outline',E,'<O<Shadow',E,'<S'"));
  ASSERT_TRUE(h.Enter("(T,'<Framed^1<(Grey framed^1<Missing icon^2<Cross^3') ⍈[1000] 2 12"));
  TMenuItem* styles = TitleNamed(Bar(), "Styles");
  ASSERT_NE(styles, nullptr) << h.Text();
  const std::vector<TMenuItem*> items = styles->MenuItems();
  ASSERT_EQ(items.size(), 9u);
  const std::vector<uint16_t> faces{0, gfx::kBold, gfx::kItalic | gfx::kUnderline, gfx::kOutline, gfx::kShadow, 0, 0, 0, 0};
  for (size_t k = 0; k < items.size(); ++k) {
    EXPECT_EQ(items[k]->Face, faces[k]) << k;
    EXPECT_EQ(items[k]->Icon != nullptr, k == 5 || k == 6 || k == 8) << k;
  }
  EXPECT_EQ(items[1]->GetCaption().ToStdString(), "Bold");
  EXPECT_EQ(items[6]->GetCaption().ToStdString(), "Grey framed");
  ExpectMenuListMatchesGolden("Styles", 5, "program_menu_styles_and_icons");
}

}  // namespace
}  // namespace zelk::testing
