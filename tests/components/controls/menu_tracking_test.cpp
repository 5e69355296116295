// Menus as they follow the user: submenus that cascade beside their line
// when the mouse rests on it, the mouse moving across the bar's titles, the
// keys moving through menus and submenus, lists kept on the screen, the
// columns of a list, texts shortened in their middle, and the overflow title
// of a bar too narrow for its menus.  The input goes through the system's
// queue; steps run from a timer while the menus track, under the fake clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/application/menus.h"
#include "components/controls/menu_track.h"
#include "components/window_test_support.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

class Clicks : public TObject {
 public:
  void Click(TObject* sender) { clicked.push_back(dynamic_cast<TComponent*>(sender)->GetCaption().ToStdString()); }
  std::string Take() {
    std::string text;
    for (const std::string& c : clicked) text += (text.empty() ? "" : " ") + c;
    clicked.clear();
    return text;
  }
  std::vector<std::string> clicked;
};

// Steps run one by one from a timer, each a while after the one before
// (longer than a submenu takes to open), while the menus track the input.
class Steps {
 public:
  explicit Steps(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {
    timer_ = os::AddTimer(kEvery, kEvery, [this] {
      if (next_ < steps_.size()) steps_[next_++]();
    });
  }
  ~Steps() { os::CancelTimer(timer_); }
  bool AllRan() const { return next_ == steps_.size(); }
  static constexpr uint32_t kEvery = kSubmenuDelayMs + 100;

 private:
  std::vector<std::function<void()>> steps_;
  size_t next_ = 0;
  uint64_t timer_ = 0;
};

// The centre of a line of an open list, global.
os::Point LineCentre(const OpenMenuList& list, int32_t index) {
  int32_t top = list.bounds.top + 1;
  for (int32_t i = 0; i < index; ++i)
    top += list.lines[static_cast<size_t>(i)].IsSeparator() ? kMenuSeparatorHeight : kMenuLineHeight;
  return {list.bounds.left + 30, top + kMenuLineHeight / 2};
}

int32_t LineTopOf(const OpenMenuList& list, int32_t index) { return LineCentre(list, index).v - kMenuLineHeight / 2; }

// A form with a bar: File (Open, Recent ▸ {First, Second, More ▸ {Deep}},
// -, Quit), View (Zoom, a grey line), Help (About).
class MenuTracking : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessWindows();
    ResetMenuIDs();
    form_ = new TForm(nullptr, 2000);
    menu_ = new TMainMenu(form_);
    file_ = Title("File");
    view_ = Title("View");
    help_ = Title("Help");
    Item(file_, "Open")->SetShortCut('o');
    TMenuItem* recent = Item(file_, "Recent");
    Item(file_, "-");
    Item(file_, "Quit");
    Item(recent, "First");
    Item(recent, "Second");
    TMenuItem* more = Item(recent, "More");
    Item(more, "Deep");
    Item(view_, "Zoom");
    Item(view_, "Grey")->Enabled = false;
    Item(help_, "About");
    form_->Menu.Set(menu_);
    form_->Show();
    Drain(app_);
  }
  void TearDown() override {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) delete *it;
    delete menu_;
    delete form_;
  }
  TMenuItem* Title(const char* caption) {
    auto* item = new TMenuItem(menu_);
    item->Caption.Set(AnsiString(caption));
    menu_->Add(item);
    items_.push_back(item);
    return item;
  }
  TMenuItem* Item(TMenuItem* parent, const char* caption) {
    auto* item = new TMenuItem(menu_);
    item->Caption.Set(AnsiString(caption));
    item->OnClick.Set(&clicks_, &Clicks::Click);
    parent->Add(item);
    items_.push_back(item);
    return item;
  }
  TMenuBarView* Bar() const { return menu_->GetBarView(); }
  // A title's centre in the window.
  os::Point TitleLocal(int32_t index) const {
    os::Rect r = Bar()->TitleRect(index);
    return {r.left + r.Width() / 2, r.top + r.Height() / 2};
  }
  os::Point Local(os::Point global) const {
    os::Rect content = form_->GetSystemWindow()->ContentBounds();
    return {global.h - content.left, global.v - content.top};
  }
  void Mouse(os::EventKind kind, os::Point local) { os::InjectSystemMouse(form_->GetSystemWindow(), kind, local); }
  void MoveTo(os::Point global) { Mouse(os::EventKind::MouseMoved, Local(global)); }
  void Key(uint8_t code) {
    os::InjectSystemKey(form_->GetSystemWindow(), code, true, 0);
    os::InjectSystemKey(form_->GetSystemWindow(), code, false, 0);
  }
  // Presses on a title; the menus track while `steps` run.
  void PressTitleAndRun(int32_t title, Steps& steps) {
    Mouse(os::EventKind::MouseMoved, TitleLocal(title));
    Mouse(os::EventKind::MouseDown, TitleLocal(title));
    Drain(app_);
    EXPECT_TRUE(steps.AllRan());
  }

  TestApplication app_;
  TForm* form_ = nullptr;
  TMainMenu* menu_ = nullptr;
  TMenuItem *file_ = nullptr, *view_ = nullptr, *help_ = nullptr;
  std::vector<TMenuItem*> items_;
  Clicks clicks_;
};

TEST_F(MenuTracking, ASubmenuCascadesBesideItsLineWhileTheMouseRestsThere) {
  std::vector<OpenMenuList> seen;
  Steps steps({
      [&] { MoveTo(LineCentre(OpenMenuLists()[0], 1)); },  // onto Recent
      [&] {
        seen = OpenMenuLists();
        MoveTo(LineCentre(seen[0], 3));  // onto Quit: Recent's submenu goes
      },
      [&] {
        EXPECT_EQ(OpenMenuLists().size(), 1u) << "resting on another line closes the submenu";
        MoveTo(LineCentre(OpenMenuLists()[0], 1));
      },
      [&] {
        ASSERT_EQ(OpenMenuLists().size(), 2u);
        const os::Point second = LineCentre(OpenMenuLists()[1], 1);
        MoveTo(second);
        Mouse(os::EventKind::MouseUp, Local(second));
      },
  });
  PressTitleAndRun(0, steps);
  ASSERT_EQ(seen.size(), 2u) << "the parent stays open under its submenu";
  EXPECT_EQ(seen[0].highlight, 1) << "the parent line stays lit";
  EXPECT_EQ(seen[1].lines[0].text, "First");
  EXPECT_EQ(seen[1].bounds.left, seen[0].bounds.right - 3) << "beside the parent, overlapping it a little";
  EXPECT_EQ(seen[1].bounds.top, LineTopOf(seen[0], 1) - 1) << "level with its line";
  EXPECT_EQ(clicks_.Take(), "Second");
  EXPECT_TRUE(OpenMenuLists().empty());
  EXPECT_EQ(Bar()->OpenIndex(), -1);
}

TEST_F(MenuTracking, CrossingOtherLinesOnTheWayIntoASubmenuKeepsIt) {
  size_t lists = 0;
  int32_t lit = -2;
  Steps steps({
      [&] { MoveTo(LineCentre(OpenMenuLists()[0], 1)); },
      [&] {
        // Over Quit and on into the submenu before it could close.
        MoveTo(LineCentre(OpenMenuLists()[0], 3));
        MoveTo(LineCentre(OpenMenuLists()[1], 0));
      },
      [&] {
        lists = OpenMenuLists().size();
        lit = OpenMenuLists().back().highlight;
        Key(os::keycode::kEscape);
        Key(os::keycode::kEscape);
      },
  });
  PressTitleAndRun(0, steps);
  EXPECT_EQ(lists, 2u);
  EXPECT_EQ(lit, 0);
  EXPECT_EQ(clicks_.Take(), "");
}

TEST_F(MenuTracking, TheMouseSwitchesMenusAcrossTheTitles) {
  std::string afterClick, afterDrag;
  int32_t open = -1;
  Steps steps({
      // A quick click leaves File open; the mouse moves onto View.
      [&] {
        Mouse(os::EventKind::MouseUp, TitleLocal(0));
        Mouse(os::EventKind::MouseMoved, TitleLocal(1));
      },
      [&] {
        afterClick = OpenMenuLists()[0].lines[0].text;
        open = Bar()->OpenIndex();
        // With the button down again: over to Help, then File, then down
        // its list onto Open.
        Mouse(os::EventKind::MouseMoved, TitleLocal(2));
      },
      [&] {
        afterDrag = OpenMenuLists()[0].lines[0].text;
        Mouse(os::EventKind::MouseMoved, TitleLocal(0));
      },
      [&] {
        const os::Point openLine = LineCentre(OpenMenuLists()[0], 0);
        MoveTo(openLine);
        Mouse(os::EventKind::MouseDown, Local(openLine));
        Mouse(os::EventKind::MouseUp, Local(openLine));
      },
  });
  PressTitleAndRun(0, steps);
  EXPECT_EQ(afterClick, "Zoom");
  EXPECT_EQ(open, 1);
  EXPECT_EQ(afterDrag, "About");
  EXPECT_EQ(clicks_.Take(), "Open");
}

TEST_F(MenuTracking, PressesOnTheOpenTitleOrOffTheMenusCloseThem) {
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"a press on the open title", [this] { Mouse(os::EventKind::MouseDown, TitleLocal(0)); }},
      {"a press off the menus", [this] { Mouse(os::EventKind::MouseDown, {form_->GetClientWidth() - 5, 200}); }},
      {"Escape", [this] { Key(os::keycode::kEscape); }},
  };
  for (const Case& c : cases) {
    // The last step closes a menu still open, so that a fault fails the
    // test instead of leaving it waiting.
    Steps steps({
        [&] { Mouse(os::EventKind::MouseUp, TitleLocal(0)); },
        [&] { c.act(); },
        [&] { Key(os::keycode::kEscape); },
    });
    Mouse(os::EventKind::MouseMoved, TitleLocal(0));
    Mouse(os::EventKind::MouseDown, TitleLocal(0));
    Drain(app_);
    EXPECT_FALSE(steps.AllRan()) << c.name << " leaves the menu open";
    EXPECT_TRUE(OpenMenuLists().empty()) << c.name;
  }
  EXPECT_EQ(clicks_.Take(), "");
}

TEST_F(MenuTracking, ReleasedOffTheMenusAfterADragNothingIsChosen) {
  Steps steps({[&] {
    const os::Point off{form_->GetClientWidth() - 5, 200};
    Mouse(os::EventKind::MouseMoved, off);
    Mouse(os::EventKind::MouseUp, off);
  }});
  PressTitleAndRun(0, steps);
  EXPECT_TRUE(OpenMenuLists().empty());
  EXPECT_EQ(clicks_.Take(), "");
}

TEST_F(MenuTracking, KeysMoveThroughMenusAndSubmenus) {
  using namespace os::keycode;
  struct Case {
    std::vector<uint8_t> keys;  // after F10, which opens File with Open lit
    const char* chosen;
  };
  const Case cases[] = {
      {{kReturn}, "Open"},
      // Right on a line with a submenu opens it, its first line lit.
      {{kDownArrow, kRightArrow, kReturn}, "First"},
      // Left closes the submenu only; Right elsewhere goes to the next menu.
      {{kDownArrow, kRightArrow, kLeftArrow, kUpArrow, kRightArrow, kReturn}, "Zoom"},
      // Right on a line of a submenu that has none: the next menu.
      {{kDownArrow, kRightArrow, kRightArrow, kDownArrow, kReturn}, "Zoom"},
      // Return opens a submenu too; deeper submenus the same way.
      {{kDownArrow, kReturn, kDownArrow, kDownArrow, kRightArrow, kReturn}, "Deep"},
      // Escape closes the submenu only.
      {{kDownArrow, kRightArrow, kEscape, kUpArrow, kReturn}, "Open"},
      // Left and Right at the outermost level wrap across the titles.
      {{kLeftArrow, kReturn}, "About"},
      {{kRightArrow, kRightArrow, kRightArrow, kReturn}, "Open"},
      // Up and Down wrap and pass separators and grey lines.
      {{kUpArrow, kReturn}, "Quit"},
      {{kRightArrow, kDownArrow, kReturn}, "Zoom"},
      {{kEscape}, ""},
  };
  for (const Case& c : cases) {
    Key(kF10);
    for (uint8_t key : c.keys) Key(key);
    Drain(app_);
    EXPECT_EQ(clicks_.Take(), c.chosen) << "case " << (&c - cases);
    EXPECT_TRUE(OpenMenuLists().empty());
  }
}

TEST_F(MenuTracking, ANarrowBarGathersTheMenusItCannotShowUnderAnOverflowTitle) {
  TMenuItem* wide = Title("Arrangements of Windows");
  Item(wide, "Far");
  Drain(app_);
  EXPECT_FALSE(Bar()->Overflows());
  const int32_t natural = Bar()->NaturalWidth();
  form_->SetClientWidth(200);
  Drain(app_);
  ASSERT_LT(Bar()->GetFrameWidth(), natural);
  ASSERT_TRUE(Bar()->Overflows());
  ASSERT_EQ(Bar()->TitleCount(), 4);
  EXPECT_EQ(Bar()->TitleText(2), "Help");
  EXPECT_LE(Bar()->TitleRect(3).right, Bar()->GetFrameWidth()) << "the overflow title shows whole";
  EXPECT_EQ(Bar()->NaturalWidth(), natural);
  std::vector<std::string> lines;
  Steps steps({[&] {
    const std::vector<OpenMenuList> open = OpenMenuLists();
    for (const OpenMenuList& list : open)
      for (const MenuLine& line : list.lines) lines.push_back(line.text + (line.submenu ? ">" : ""));
    // Into the gathered menu and onto its first line.
    Key(os::keycode::kDownArrow);
    Key(os::keycode::kRightArrow);
    Key(os::keycode::kReturn);
  }});
  Mouse(os::EventKind::MouseDown, TitleLocal(3));
  Mouse(os::EventKind::MouseUp, TitleLocal(3));
  Drain(app_);
  EXPECT_EQ(lines, (std::vector<std::string>{"Arrangements of Windows>"}));
  EXPECT_EQ(clicks_.Take(), "Far");
  // Wide again: every title shows.
  form_->SetClientWidth(natural + 10);
  EXPECT_FALSE(Bar()->Overflows());
  EXPECT_EQ(Bar()->TitleCount(), 4);
  EXPECT_EQ(Bar()->TitleText(3), "Arrangements of Windows");
}

TEST_F(MenuTracking, ListsStayOnTheScreen) {
  TPopupMenu popup(nullptr, 150);
  TMenuItem plain(nullptr), sub(nullptr), inner(nullptr);
  plain.Caption.Set(AnsiString("Plain"));
  sub.Caption.Set(AnsiString("Sub"));
  inner.Caption.Set(AnsiString("Inner"));
  popup.Add(&plain);
  popup.Add(&sub);
  sub.Add(&inner);
  inner.OnClick.Set(&clicks_, &Clicks::Click);
  const os::Rect area = os::WorkArea();
  std::vector<OpenMenuList> seen;
  Steps steps({[&] {
                 Key(os::keycode::kDownArrow);
                 Key(os::keycode::kRightArrow);
               },
               [&] {
                 seen = OpenMenuLists();
                 Key(os::keycode::kReturn);
               }});
  // Opened by the keys at the work area's bottom right corner.
  popup.Popup(area.right - 2, area.bottom - 2);
  ASSERT_EQ(seen.size(), 2u);
  for (const OpenMenuList& list : seen) {
    EXPECT_GE(list.bounds.left, area.left);
    EXPECT_GE(list.bounds.top, area.top);
    EXPECT_LE(list.bounds.right, area.right);
    EXPECT_LE(list.bounds.bottom, area.bottom);
  }
  EXPECT_EQ(seen[0].bounds.bottom, area.bottom - 2) << "above the point where there is no room below";
  EXPECT_EQ(seen[1].bounds.right, seen[0].bounds.left + 3) << "a submenu with no room at the right opens at the left";
  EXPECT_EQ(clicks_.Take(), "Inner");
}

TEST(MenuColumns, CommandsAndKeysStandInColumnsOfTheirOwn) {
  MenuLine open{"Open...\t)LOAD...", true, false, 'O'};
  MenuLine save{"Save\t)SAVE", true, false, 'S'};
  MenuLine about{"About ZELK...", true};
  MenuLine quit{"Quit ZELK", true, false, 'Q'};
  const MenuColumns columns = LayOutMenuColumns({open, save, {"-"}, about, quit}, 0, 2000);
  EXPECT_GT(columns.command_left, columns.text_left + columns.text_width) << "commands after the widest text";
  EXPECT_GT(columns.key_left, columns.command_left) << "keys after the widest command";
  EXPECT_GT(columns.width, columns.key_left);
  // No commands: the keys follow the texts; no keys either: the list is
  // only as wide as its texts.
  const MenuColumns keysOnly = LayOutMenuColumns({about, quit}, 0, 2000);
  EXPECT_EQ(keysOnly.command_left, 0);
  EXPECT_LT(keysOnly.key_left, columns.key_left);
  const MenuColumns plain = LayOutMenuColumns({about}, 0, 2000);
  EXPECT_EQ(plain.key_left, 0);
  EXPECT_EQ(LayOutMenuColumns({about}, 500, 2000).width, 500) << "at least the width asked for";
  // A list that may not be that wide: the text column gives way.
  const MenuColumns narrow = LayOutMenuColumns({{std::string(300, 'w')}, quit}, 0, 400);
  EXPECT_LE(narrow.width, 400);
  EXPECT_GT(narrow.text_width, 0);
}

TEST(MenuColumns, LongTextsAreShortenedInTheirMiddle) {
  auto width = [](std::string_view text) { return static_cast<int32_t>(text.size()) * 7; };
  EXPECT_EQ(ShortenInMiddle("/short/path.ws", 700, width), "/short/path.ws");
  std::string path = "/home/user";
  while (path.size() < 5000) path += "/deeper";
  path += "/work.ws";
  const std::string shown = ShortenInMiddle(path, 420, width);
  EXPECT_LE(width(shown), 420);
  EXPECT_GE(width(shown), 420 - 2 * 7) << "as much as fits";
  EXPECT_EQ(shown.substr(0, 10), "/home/user") << "the head stays";
  EXPECT_EQ(shown.substr(shown.size() - 8), "/work.ws") << "the tail stays";
  EXPECT_NE(shown.find("..."), std::string::npos);
  EXPECT_EQ(ShortenInMiddle(path, 0, width), "...");
}

}  // namespace
}  // namespace zelk::testing
