// The text windows' shared items on the session's menu bar: font sizes and
// the keyboard items, Edit Recent from the desktop INI file, and the texts
// that name the selected name.
#include <gtest/gtest.h>

#include <memory>

#include "components/application/menus.h"
#include "components/base/mem_ini_file.h"
#include "environment/menu_dialog_test_support.h"
#include "environment/menus/menu_bar_sets.h"
#include "environment/menus/text_window_menus.h"

namespace zelk::testing {
namespace {

using namespace menu_command;

class TextWindowMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    StartMenuDialogTestWindows();
    ResetMenuIDs();
    bar_.reset(MakeStandardMenuBar(nullptr, window_kind::kSession, 0, false));
  }
  std::vector<int32_t> Checked(int32_t first, int32_t last) {
    std::vector<int32_t> checked;
    for (int32_t command = first; command <= last; ++command) {
      if (bar_->FindItem(command)->Checked) checked.push_back(command);
    }
    return checked;
  }
  std::unique_ptr<TMainMenu> bar_;
};

TEST_F(TextWindowMenus, FontSizesAndTheKeyboard) {
  EXPECT_EQ(FontSizeOfCommand(13408), 20);
  EXPECT_EQ(FontSizeOfCommand(13409), 28);
  EXPECT_EQ(FontSizeOfCommand(13400), 8);
  EXPECT_EQ(FontSizeOfCommand(13410), 0);
  struct Case {
    OptionsMenuState state;
    std::vector<int32_t> sizes, layouts;
    const char* keyboardItem;
    bool layoutMenu, explorer;
  };
  const Case cases[] = {
      {{true, true, false, 12}, {13404}, {13500}, "Switch to Non-APL Keyboard", true, true},
      {{false, true, true, 24}, {13408}, {13501}, "Switch to Non-APL Keyboard", true, false},
      {{true, true, false, 20}, {13408}, {13500}, "Switch to Non-APL Keyboard", true, true},
      {{true, false, true, 13}, {}, {}, "Switch to APL Keyboard", false, true},
  };
  for (const Case& c : cases) {
    UpdateOptionsMenu(*bar_, c.state);
    EXPECT_EQ(Checked(kFirstFontSize, kLastFontSize), c.sizes) << c.state.fontSize;
    EXPECT_EQ(Checked(kStandardLayout, kUnifiedLayout), c.layouts);
    EXPECT_EQ(bar_->FindItem(kSwitchKeyboard)->GetCaption().ToStdString(), c.keyboardItem);
    EXPECT_EQ(bar_->FindItem(kLayoutMenu)->Enabled, c.layoutMenu);
    EXPECT_EQ(bar_->FindItem(kExplorer)->Enabled, c.explorer);
  }
}

TEST_F(TextWindowMenus, EditRecentListsTheLastEditedFunctionsThatStillExist) {
  TMemIniFile desktop(AnsiString("/nonexistent/zelk-desktop.ini"));
  auto has = [](const std::string& name) { return name != "GONE"; };
  UpdateRecentFunctionItems(*bar_, desktop, "WS", has);
  EXPECT_TRUE(RecentFunctionNames(*bar_).empty());
  EXPECT_EQ(bar_->FindItem(kFirstRecentFunction)->GetCaption().ToStdString(), "(empty)");
  EXPECT_TRUE(bar_->FindItem(kFirstRecentFunction)->Visible);
  EXPECT_FALSE(bar_->FindItem(kFirstRecentFunction + 1)->Visible);

  for (int i = 0; i < 12; ++i) {
    desktop.WriteString(AnsiString(("WS:F" + std::to_string(i)).c_str()), AnsiString("Left"), AnsiString("1"));
  }
  desktop.WriteString(AnsiString("WS:GONE"), AnsiString("Left"), AnsiString("1"));
  desktop.WriteString(AnsiString("OTHER:G"), AnsiString("Left"), AnsiString("1"));
  UpdateRecentFunctionItems(*bar_, desktop, "WS", has);
  EXPECT_EQ(RecentFunctionNames(*bar_), (std::vector<std::string>{"F11", "F10", "F9", "F8", "F7", "F6", "F5",
                                                                 "F4", "F3", "F2"}));
}

TEST(TextWindowCaptions, NamesOfTheSelection) {
  EXPECT_EQ(EditItemCaption(SelectedNameKind::kOperator, "EACH"), "&Edit Operator: EACH");
  EXPECT_EQ(EditItemCaption(SelectedNameKind::kTextVariable, "T"), "&Edit Text Variable: T");
  EXPECT_EQ(EditItemCaption(SelectedNameKind::kFunction, "F"), "&Edit Function: F");
  EXPECT_EQ(EditItemCaption(SelectedNameKind::kNone, ""), "&Edit Function/Operator/Variable...");
  EXPECT_EQ(DisplayItemCaption("V"), "Display &Variable: V");
  EXPECT_EQ(DisplayItemCaption(""), "Display &Variable...");
  EXPECT_EQ(ChartItemCaption(""), "C&hart Variable...");
}

}  // namespace
}  // namespace zelk::testing
