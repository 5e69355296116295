// The standard menus of each window kind: the lists, the suppression word's
// filter, where they go among an APL program's menus, the bar built from
// the resources, and commands chosen from it by mouse and by Ctrl keys
// reaching the window by number.
#include <gtest/gtest.h>

#include <memory>

#include "components/application/menus.h"
#include "components/controls/menu_track.h"
#include "environment/menu_dialog_test_support.h"
#include "environment/menus/menu_bar_sets.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

using Ids = std::vector<int16_t>;

TEST(StandardMenus, ListsAndTheSuppressionFilter) {
  struct Case {
    const char* name;
    int kind;
    uint32_t word;
    Ids kept;
  };
  const Case cases[] = {
      {"session", window_kind::kSession, 0, {142, 133, 141, 147, 146}},
      {"unknown kind as session", window_kind::kAny, 0, {142, 133, 141, 147, 146}},
      {"editor", window_kind::kFunctionEditor, 0, {143, 133, 147, 146}},
      {"debugger", window_kind::kDebugger, 0, {143, 133, 148, 147, 146}},
      {"watch", window_kind::kWatch, 0, {144, 133, 147, 146}},
      {"display", window_kind::kDisplay, 0, {144, 133, 147, 146}},
      {"chart", window_kind::kChart, 0, {157, 158, 159, 146}},
      {"session without Edit", window_kind::kSession, 0x08, {142, 146}},
      {"debugger without File and Window", window_kind::kDebugger, 0x84, {133, 148, 147}},
      {"variable editor, any low bit", window_kind::kVariableEditor, 0x01, {143, 133, 146}},
      {"high bits alone keep all", window_kind::kSession, 0x100, {142, 133, 141, 147, 146}},
  };
  for (const Case& c : cases) EXPECT_EQ(KeptStandardMenus(c.kind, c.word), c.kept) << c.name;
}

TEST(StandardMenus, InFrontOfTheFirstAPLMenuByOrder) {
  struct Case {
    const char* name;
    std::vector<APLMenuPlace> menus;
    std::optional<int16_t> before;
  };
  const Case cases[] = {
      {"none", {}, std::nullopt},
      {"smallest order", {{10, 5}, {12, 2}}, 12},
      {"a tie keeps the lower id", {{14, 3}, {11, 3}}, 11},
      {"menu 10 at the end does not count", {{10, 999999999}}, std::nullopt},
      {"menu 10 below that counts", {{10, 999999998}, {13, 999999999}}, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(StandardMenusInsertBefore(c.menus), c.before) << c.name;
}

// A form that records the commands it is given.
class CommandForm : public TForm {
 public:
  CommandForm() : TForm(nullptr, 2000) {}
  bool ObeyCommand(CommandT command, void* parameter) override {
    if (command >= 10) {
      commands.push_back(command);
      return true;
    }
    return TForm::ObeyCommand(command, parameter);
  }
  std::vector<CommandT> commands;
};

class StandardMenuBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartMenuDialogTestWindows();
    ResetMenuIDs();
  }
  void Key(TForm& form, uint8_t code, uint16_t modifiers = 0, const std::string& text = {}) {
    PressKey(form, code, modifiers, text);
    Drain(app_);
  }
  TestApplication app_;
};

TEST_F(StandardMenuBarTest, TheSessionBarFromTheResources) {
  std::unique_ptr<TMainMenu> bar(MakeStandardMenuBar(nullptr, window_kind::kSession, 0, false));
  std::vector<std::string> titles;
  for (TMenuItem* item : bar->TopItems(true)) titles.push_back(item->GetCaption().ToStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "Debug", "Options", "Window", "Help"}));
  // Items carry their commands, submenus theirs.
  for (int32_t command : {14001, 14002, 14501, 13802, 13900, 13301, 14100, 13408, 13501, 13115, 13204}) {
    EXPECT_NE(bar->FindItem(command), nullptr) << command;
  }
  EXPECT_EQ(bar->FindItem(14300), nullptr) << "the editors' File menu is not the session's";
  EXPECT_EQ(bar->FindShortCut('o'), 14001);
  EXPECT_EQ(bar->FindShortCut('q'), 10);
  EXPECT_EQ(bar->FindItem(13204)->GetCaption().ToStdString(), "ZELK Home Page...");

  std::unique_ptr<TMainMenu> runtime(MakeStandardMenuBar(nullptr, window_kind::kSession, 0, true));
  EXPECT_EQ(runtime->TopItems(true).size(), 3u);
  EXPECT_NE(runtime->FindItem(14011), nullptr);
  EXPECT_EQ(runtime->FindItem(14001), nullptr) << "no workspace commands in runtime mode";
}

TEST_F(StandardMenuBarTest, MouseAndCtrlKeysReachTheWindowByNumber) {
  CommandForm form;
  std::unique_ptr<TMainMenu> bar(MakeStandardMenuBar(&form, window_kind::kSession, 0, false));
  form.Menu.Set(bar.get());
  form.Show();
  Drain(app_);
  // Ctrl-O is Open, Ctrl-S Save, Ctrl-Q Quit.
  Key(form, os::keycode::kO, os::modifier::kCommand, "o");
  Key(form, os::keycode::kS, os::modifier::kCommand, "s");
  Key(form, os::keycode::kQ, os::modifier::kCommand, "q");
  // The mouse on File, then its first line: New Session.
  os::Point title{14, 10};
  os::Window* window = form.GetSystemWindow();
  os::InjectSystemMouse(window, os::EventKind::MouseMoved, title);
  os::InjectSystemMouse(window, os::EventKind::MouseDown, title);
  os::Point first{title.h, TMenuBarView::kHeight + 1 + kMenuLineHeight / 2 + 1};
  os::InjectSystemMouse(window, os::EventKind::MouseMoved, first);
  os::InjectSystemMouse(window, os::EventKind::MouseUp, first);
  Drain(app_);
  // F10 opens File; Right moves to Edit, whose first line is Undo (the
  // keys are queued first: the open menu takes them).
  PressKey(form, os::keycode::kF10);
  PressKey(form, os::keycode::kRightArrow);
  PressKey(form, os::keycode::kReturn);
  Drain(app_);
  EXPECT_EQ(form.commands, (std::vector<CommandT>{14001, 14002, 10, 14020, 13301}));
  form.Menu.Set(nullptr);
}

TEST_F(StandardMenuBarTest, TheSessionsFileMenuAsShown) {
  TForm form(nullptr, 2000);
  std::unique_ptr<TMainMenu> bar(MakeStandardMenuBar(&form, window_kind::kSession, 0, false));
  form.Menu.Set(bar.get());
  form.Show();
  Drain(app_);
  EXPECT_TRUE(WindowMatchesGolden(form, "session_menu_bar", 8));
  bool seen = false;
  uint64_t timer = os::AddTimer(200, 0, [&] {
    LWindow* list = nullptr;
    for (LWindow* w : LWindow::AllWindows()) {
      if (w != &form && w->IsVisible()) list = w;
    }
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(WindowMatchesGolden(*list, "session_file_menu", 8));
    seen = true;
    PressKey(form, os::keycode::kEscape);
  });
  Key(form, os::keycode::kF10);
  os::CancelTimer(timer);
  EXPECT_TRUE(seen);
  form.Menu.Set(nullptr);
}

}  // namespace
}  // namespace zelk::testing
