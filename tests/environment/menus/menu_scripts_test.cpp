// The event scripts of the environment's menus: the standard menu bar of a
// window kind on a test form, its items' commands recorded as they are
// chosen.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "components/application/menus.h"
#include "components/controls/menu_track.h"
#include "environment/menu_dialog_test_support.h"
#include "environment/menus/menu_bar_sets.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

// Records the command of every item chosen.
class CommandLog : public TObject {
 public:
  void Chosen(TObject* sender) {
    if (auto* item = dynamic_cast<TMenuItem*>(sender)) commands.push_back(std::to_string(item->Command));
  }
  std::string Take() {
    std::string text;
    for (const std::string& command : commands) text += (text.empty() ? "" : " ") + command;
    commands.clear();
    return text;
  }
  std::vector<std::string> commands;
};

void AttachLog(TMenuItem* item, CommandLog& log) {
  for (TMenuItem* child : item->MenuItems()) {
    child->OnClick.Set(&log, &CommandLog::Chosen);
    AttachLog(child, log);
  }
}

// What the scripts' commands keep: the bar and the log (the commands stay
// registered for the rest of the run, so they hold nothing of a fixture).
struct MenuScriptState {
  CommandLog log;
  std::unique_ptr<TMainMenu> bar;
};
MenuScriptState& State() {
  static MenuScriptState state;
  return state;
}

class MenuScripts : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    StartMenuDialogTestWindows();
    ResetMenuIDs();
    RegisterScriptCommand("menubar", [](TForm* form, const std::vector<std::string>& w) {
      State().bar.reset(MakeStandardMenuBar(form, std::stoi(w[1]), 0, false));
      for (TMenuItem* menu : State().bar->TopItems(false)) AttachLog(menu, State().log);
      form->Menu.Set(State().bar.get());
    });
    // menu TITLE LINE: press on the title (0 the first), release on the
    // line (1 the first) of its menu.
    RegisterScriptCommand("menu", [](TForm* form, const std::vector<std::string>& w) {
      TMenuBarView* view = form->GetMenu()->GetBarView();
      int32_t h = -1;
      for (int32_t x = 0; x < 2000 && h < 0; ++x) {
        if (view->TitleAt(x) == std::stoi(w[1])) h = x + 4;
      }
      const os::Point title{h, TMenuBarView::kHeight / 2};
      const os::Point line{h, TMenuBarView::kHeight + 1 + kMenuLineHeight * (std::stoi(w[2]) - 1) +
                                  kMenuLineHeight / 2 + 1};
      os::Window* window = form->GetSystemWindow();
      os::InjectSystemMouse(window, os::EventKind::MouseMoved, title);
      os::InjectSystemMouse(window, os::EventKind::MouseDown, title);
      os::InjectSystemMouse(window, os::EventKind::MouseMoved, line);
      os::InjectSystemMouse(window, os::EventKind::MouseUp, line);
    });
    // menukeys KEY...: the keys queued together, for an open menu to take.
    RegisterScriptCommand("menukeys", [](TForm* form, const std::vector<std::string>& w) {
      static const std::map<std::string, uint8_t> kCodes = {
          {"F10", os::keycode::kF10},          {"Right", os::keycode::kRightArrow},
          {"Left", os::keycode::kLeftArrow},   {"Down", os::keycode::kDownArrow},
          {"Up", os::keycode::kUpArrow},       {"Return", os::keycode::kReturn},
          {"Escape", os::keycode::kEscape}};
      for (size_t i = 1; i < w.size(); ++i) {
        auto code = kCodes.find(w[i]);
        ASSERT_NE(code, kCodes.end()) << w[i];
        PressKey(*form, code->second);
      }
    });
    RegisterScriptCommand("expect commands", [](TForm*, const std::vector<std::string>& w) {
      EXPECT_EQ(State().log.Take(), w.size() > 2 ? w[2] : "");
    });
  }
  // The script's form is gone by now; the bar goes after it.
  void TearDown() override { State().bar.reset(); }
};

TEST_P(MenuScripts, Run) {
  RunEventScript(std::string(ZELK_TESTS_DIR) + "/environment/scripts/" + GetParam() + ".events");
}

INSTANTIATE_TEST_SUITE_P(Environment, MenuScripts, ::testing::Values("session_menus"));

}  // namespace
}  // namespace zelk::testing
