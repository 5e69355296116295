// Menu items, menu bars and pop-up menus: command numbers, captions, marks,
// radio groups, submenus, menu ids; the bar drawn in the window, chosen by
// the mouse, by F10 and the arrows, and by Ctrl keys.
#include <gtest/gtest.h>

#include <memory>

#include "components/application/menus.h"
#include "components/controls/menu_track.h"
#include "components/window_test_support.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

class Clicks : public TObject {
 public:
  void Click(TObject* sender) { clicked.push_back(dynamic_cast<TComponent*>(sender)->GetCaption().ToStdString()); }
  std::vector<std::string> clicked;
};

TEST(MenuItems, AutomaticCommandsAndCaptions) {
  TMenuItem::ResetAutomaticCommands();
  TMenuItem first(nullptr), second(nullptr), fixed(nullptr, 77);
  EXPECT_EQ(first.Command, 10000);
  EXPECT_EQ(second.Command, 10001);
  EXPECT_EQ(fixed.Command, 77);
  struct Case {
    const char* caption;
    const char* shown;
  };
  for (const Case& c : {Case{"&Open", "Open"}, Case{"Save &As", "Save As"}, Case{"Fish && Chips", "Fish & Chips"},
                        Case{"&&&x", "&x"}, Case{"", ""}, Case{"trailing&", "trailing"}}) {
    first.Caption.Set(AnsiString(c.caption));
    EXPECT_EQ(first.GetCaption().ToStdString(), c.shown) << c.caption;
  }
}

TEST(MenuItems, TheMarkIsClearedOnceAfterUnchecking) {
  TMenuItem item(nullptr);
  bool enabled = false, uses_mark = false;
  uint8_t mark = 0;
  std::string text;
  item.Checked = true;
  // A radio item's mark is the bullet, any other item's the check mark.
  item.RadioItem = true;
  item.GetCommandStatus(enabled, uses_mark, mark, text);
  EXPECT_TRUE(uses_mark);
  EXPECT_EQ(mark, TMenuItem::kBulletMark);
  item.RadioItem = false;
  item.GetCommandStatus(enabled, uses_mark, mark, text);
  EXPECT_EQ(mark, TMenuItem::kCheckMark);
  item.SetChecked(false);
  item.GetCommandStatus(enabled, uses_mark, mark, text);
  EXPECT_TRUE(uses_mark) << "the shown mark is cleared";
  EXPECT_EQ(mark, 0);
  item.Caption.Set(AnsiString("New"));
  text.clear();
  item.GetCommandStatus(enabled, uses_mark, mark, text);
  EXPECT_EQ(text, "New");
  text.clear();
  item.GetCommandStatus(enabled, uses_mark, mark, text);
  EXPECT_EQ(text, "") << "the changed caption is reported once";
}

class MenuTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMenuIDs();
    menu_.Add(&file_);
    menu_.Add(&view_);
    menu_.Add(&help_);
    file_.Add(&open_);
    file_.Add(&more_);
    more_.Add(&deep_);
    view_.Add(&small_);
    view_.Add(&large_);
    for (TMenuItem* radio : {&small_, &large_, &deep_, &plain_}) radio->GroupIndex = 2;
    for (TMenuItem* radio : {&small_, &large_, &deep_}) radio->RadioItem = true;
    view_.Add(&plain_);
  }

  TMainMenu menu_{nullptr};
  TMenuItem file_{nullptr}, view_{nullptr}, help_{nullptr};
  TMenuItem open_{nullptr, 101}, more_{nullptr}, deep_{nullptr, 102};
  TMenuItem small_{nullptr, 103}, large_{nullptr, 104}, plain_{nullptr, 105};
};

TEST_F(MenuTree, RadioItemsOfAGroupAcrossTheWholeBar) {
  plain_.Checked = true;
  EXPECT_TRUE(menu_.HandleCommand(102, nullptr));
  EXPECT_TRUE(deep_.Checked);
  EXPECT_TRUE(menu_.HandleCommand(103, nullptr));
  EXPECT_TRUE(small_.Checked);
  EXPECT_FALSE(deep_.Checked) << "unchecked in the other menu's submenu";
  EXPECT_TRUE(plain_.Checked) << "not a radio item: never unchecked this way";
  EXPECT_FALSE(menu_.HandleCommand(999, nullptr));
  CommandStatus status;
  EXPECT_TRUE(menu_.GetCommandStatus(103, status));
  EXPECT_TRUE(status.uses_mark);
}

// A checked line shows the mark of its kind: a radio item of a group a
// bullet, any other item a check mark; a mark a command status gave keeps
// its own kind (the check mark, or another code, such as a choice's 1,
// shown as the bullet).
TEST_F(MenuTree, ACheckedLineShowsTheMarkOfItsKind) {
  small_.SetChecked(true);
  plain_.Checked = true;
  std::vector<MenuLine> lines = MenuLinesOf(view_.MenuItems());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].checked && lines[0].bullet) << "a radio item";
  EXPECT_FALSE(lines[1].checked);
  EXPECT_TRUE(lines[2].checked && !lines[2].bullet) << "a check item";
  small_.Mark = TMenuItem::kCheckMark;
  plain_.Mark = 1;
  lines = MenuLinesOf(view_.MenuItems());
  EXPECT_FALSE(lines[0].bullet);
  EXPECT_TRUE(lines[2].bullet);
}

TEST_F(MenuTree, PlacesSubmenusAndTheItemsWithoutAMenu) {
  EXPECT_EQ(open_.GetIndex(), 0);
  EXPECT_EQ(more_.GetIndex(), 1);
  EXPECT_NE(more_.SubMenu, 0);
  EXPECT_EQ(deep_.MenuID, more_.SubMenu);
  EXPECT_EQ(menu_.FindItem(102), &deep_);
  TMenuItem loose(nullptr), child(nullptr);
  loose.Add(&child);
  EXPECT_EQ(loose.FirstChild, nullptr) << "no parent, no menu: nothing is added";
  TMenuItem empty(nullptr);
  file_.Add(&empty);
  EXPECT_EQ(empty.GetCaption().ToStdString(), "Menu Item");
  menu_.Remove(&file_);
  EXPECT_EQ(view_.GetIndex(), 0);
  EXPECT_EQ(help_.GetIndex(), 1);
  menu_.Add(&view_);
  EXPECT_EQ(menu_.TopItems(false).size(), 2u) << "added twice: held once";
  EXPECT_EQ(view_.GetIndex(), 1);
  EXPECT_EQ(file_.FindOwnerMenu(), nullptr);
}

TEST_F(MenuTree, CtrlKeysFindShownEnabledItems) {
  open_.SetShortCut('o');
  EXPECT_EQ(menu_.FindShortCut('O'), 101);
  open_.Enabled = false;
  EXPECT_EQ(menu_.FindShortCut('o'), 0);
  open_.Enabled = true;
  file_.SetVisible(false);
  EXPECT_EQ(menu_.FindShortCut('o'), 0);
}

TEST(MenuIds, WrapAndRefuseWhenTheRangeIsUsedUp) {
  ResetMenuIDs();
  EXPECT_EQ(NextFreeMenuID(false), 257);
  EXPECT_EQ(NextFreeMenuID(true), 171);
  int16_t last = 0;
  for (int i = 171; i < 235; ++i) last = NextFreeMenuID(true);
  EXPECT_EQ(last, 235);
  EXPECT_EQ(NextFreeMenuID(true), 1) << "wraps from 235 to 1";
  ReleaseMenuID(200);
  for (int i = 2; i <= 170; ++i) NextFreeMenuID(true);
  EXPECT_EQ(NextFreeMenuID(true), 200) << "a released id is found again";
  EXPECT_EQ(NextFreeMenuID(true), 0) << "used up: no id rather than one in use";
  ResetMenuIDs();
}

// ----- the bar in a window

class MenuBar : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessWindows();
    ResetMenuIDs();
    form_ = new TForm(nullptr, 2000);
    menu_ = new TMainMenu(form_);
    file_ = new TMenuItem(menu_);
    file_->Caption.Set(AnsiString("&File"));
    options_ = new TMenuItem(menu_);
    options_->Caption.Set(AnsiString("&Options"));
    menu_->Add(file_);
    menu_->Add(options_);
    for (const char* caption : {"&Open", "-", "&Close", "E&xit"}) {
      auto* item = new TMenuItem(menu_);
      item->Caption.Set(AnsiString(caption));
      item->OnClick.Set(&clicks_, &Clicks::Click);
      file_->Add(item);
      items_.push_back(item);
    }
    items_[0]->SetShortCut('o');
    items_[2]->Enabled = false;
    for (const char* caption : {"Small", "Large"}) {
      auto* item = new TMenuItem(menu_);
      item->Caption.Set(AnsiString(caption));
      item->RadioItem = true;
      item->GroupIndex = 1;
      item->OnClick.Set(&clicks_, &Clicks::Click);
      options_->Add(item);
      items_.push_back(item);
    }
    items_[4]->Checked = true;
    form_->Menu.Set(menu_);
    form_->Show();
    Drain(app_);
  }
  void TearDown() override {
    // Components do not own their children: the test frees what it made.
    for (TMenuItem* item : items_) delete item;
    delete file_;
    delete options_;
    delete menu_;
    delete form_;
  }
  void Key(uint8_t code, uint16_t modifiers = 0, const std::string& text = {}) {
    os::InjectSystemKey(form_->GetSystemWindow(), code, true, modifiers, text);
    os::InjectSystemKey(form_->GetSystemWindow(), code, false, modifiers);
  }

  TestApplication app_;
  TForm* form_ = nullptr;
  TMainMenu* menu_ = nullptr;
  TMenuItem *file_ = nullptr, *options_ = nullptr;
  std::vector<TMenuItem*> items_;
  Clicks clicks_;
};

TEST_F(MenuBar, TheBarIsDrawnAboveTheContent) {
  ASSERT_NE(menu_->GetBarView(), nullptr);
  EXPECT_EQ(menu_->GetBarView()->GetFrameWidth(), form_->GetClientWidth());
  EXPECT_EQ(FindControl(form_, "OK")->GetPane()->CalcPortFrameRect().top, 210 + TMenuBarView::kHeight);
  EXPECT_TRUE(WindowMatchesGolden(*form_, "menu_bar", 8));
}

TEST_F(MenuBar, AMouseDragFromTheTitleChoosesAnItem) {
  TMenuBarView* bar = menu_->GetBarView();
  os::Point title{20, 10};
  os::InjectSystemMouse(form_->GetSystemWindow(), os::EventKind::MouseMoved, title);
  os::InjectSystemMouse(form_->GetSystemWindow(), os::EventKind::MouseDown, title);
  // Onto the first line of the list under the title.
  os::Point open{title.h, TMenuBarView::kHeight + 1 + kMenuLineHeight / 2 + 1};
  os::InjectSystemMouse(form_->GetSystemWindow(), os::EventKind::MouseMoved, open);
  os::InjectSystemMouse(form_->GetSystemWindow(), os::EventKind::MouseUp, open);
  Drain(app_);
  EXPECT_EQ(clicks_.clicked, std::vector<std::string>{"Open"});
  EXPECT_EQ(bar->OpenIndex(), -1);
}

TEST_F(MenuBar, F10OpensTheBarAndTheKeysChoose) {
  // F10, Down over the separator and the disabled item, Return: Exit.
  Key(os::keycode::kF10);
  Key(os::keycode::kDownArrow);
  Key(os::keycode::kReturn);
  Drain(app_);
  // F10, Right to Options, Down, Return: Large, which takes the radio mark.
  Key(os::keycode::kF10);
  Key(os::keycode::kRightArrow);
  Key(os::keycode::kDownArrow);
  Key(os::keycode::kReturn);
  Drain(app_);
  // F10, Escape: nothing.
  Key(os::keycode::kF10);
  Key(os::keycode::kEscape);
  Drain(app_);
  EXPECT_EQ(clicks_.clicked, (std::vector<std::string>{"Exit", "Large"}));
  EXPECT_TRUE(items_[5]->Checked);
  EXPECT_FALSE(items_[4]->Checked);
}

TEST_F(MenuBar, AnOpenMenuShowsMarksKeysAndDisabledItems) {
  bool seen = false;
  uint64_t timer = os::AddTimer(200, 0, [&] {
    LWindow* list = nullptr;
    for (LWindow* w : LWindow::AllWindows()) {
      if (w != form_ && w->IsVisible()) list = w;
    }
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(WindowMatchesGolden(*list, "menu_open_file", 8));
    EXPECT_EQ(menu_->GetBarView()->OpenIndex(), 0);
    seen = true;
    Key(os::keycode::kEscape);
  });
  Key(os::keycode::kF10);
  Drain(app_);
  os::CancelTimer(timer);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(clicks_.clicked.empty());
}

TEST_F(MenuBar, CtrlKeysRunTheirItems) {
  Key(os::keycode::kO, os::modifier::kCommand, "o");
  Drain(app_);
  EXPECT_EQ(clicks_.clicked, std::vector<std::string>{"Open"});
  items_[0]->Enabled = false;
  Key(os::keycode::kO, os::modifier::kCommand, "o");
  Drain(app_);
  EXPECT_EQ(clicks_.clicked.size(), 1u);
}

TEST_F(MenuBar, APopupMenuRunsTheChosenItemsClick) {
  TPopupMenu popup(nullptr, 150);
  TMenuItem cut(nullptr), paste(nullptr);
  cut.Caption.Set(AnsiString("Cut"));
  paste.Caption.Set(AnsiString("Paste"));
  popup.Add(&cut);
  popup.Add(&paste);
  cut.OnClick.Set(&clicks_, &Clicks::Click);
  paste.OnClick.Set(&clicks_, &Clicks::Click);
  struct Disabler : TObject {
    void Popup(TObject*) { item->Enabled = false; }
    TMenuItem* item = nullptr;
  } disabler;
  disabler.item = &cut;
  popup.OnPopup.Set(&disabler, &Disabler::Popup);
  Key(os::keycode::kDownArrow);
  Key(os::keycode::kReturn);
  popup.Popup(300, 300);
  Key(os::keycode::kEscape);
  popup.Popup(300, 300);
  EXPECT_EQ(clicks_.clicked, std::vector<std::string>{"Paste"}) << "the disabled line is skipped";
}

}  // namespace
}  // namespace zelk::testing
