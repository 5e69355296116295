// Each shell window shows the menu bar of its kind when it becomes active,
// end to end in the window application: an editor opened from the session
// with )EDIT or ⎕EDIT shows the editors' menus, their items follow the
// editor's command status, and an item chosen in the bar runs the editor's
// command; a watch window shows its own bar and closes from it; bringing
// the session back shows the session's bar; runtime mode installs none.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/apl_keyboard.h"
#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "components/application/menus.h"
#include "components/base/text_clipboard.h"
#include "components/controls/label.h"
#include "components/controls/menu_track.h"
#include "components/window_test_support.h"
#include "environment/help/help_topics.h"
#include "environment/menus/text_window_menus.h"
#include "environment/session/session_menu_commands.h"
#include "environment/session/session_window.h"
#include "environment/session_test_support.h"
#include "environment/windows/cursor_context.h"
#include "environment/windows/display_window.h"
#include "environment/windows/edit_window.h"
#include "environment/windows/watch_window.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

bool ItemEnabled(TMainMenu* bar, CommandT command) {
  TMenuItem* item = bar ? bar->FindItem(command) : nullptr;
  return item && item->Enabled;
}

class WindowMenuBars : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(h.Start() && h.Ready()); }

  TAPLShellWindow* Find(const std::string& name) {
    APLShell* shell = h.frontEnd.FirstShell();
    return shell ? shell->FindWindowByName(name) : nullptr;
  }
  bool Active(TAPLShellWindow* window) {
    return h.RunUntil([&] { return window->IsWindowActive(); }, 10);
  }
  // Defines a function, opens it with the request typed in the session and
  // waits until its editor is active; null when that fails.
  TAPLEditWin* OpenEditor(const std::string& definition, const std::string& request, const std::string& name) {
    if (!h.Enter(definition) || !h.Enter(request)) return nullptr;
    auto* editor = dynamic_cast<TAPLEditWin*>(Find(name));
    return editor && Active(editor) ? editor : nullptr;
  }
  // Types at the end of the editor's text, which it then holds modified.
  void TypeAtEnd(TAPLEditWin* editor, const std::string& utf8) {
    TAPLTextPane* pane = editor->TextPane();
    pane->SetSelection(pane->GetTextLength(), pane->GetTextLength());
    LCommander::SwitchTarget(pane);
    PostTextTo(editor->GetSystemWindow(), utf8);
    h.Settle();
  }
  // A watch window of the session's shell, not yet shown.
  TAPLWatchWindow* NewWatch() {
    auto* watch = new TAPLWatchWindow(h.Window());
    watch->shell = h.frontEnd.FirstShell();
    return watch;
  }
  // Shows the watch window on an expression and waits until it is active.
  bool ShowWatch(TAPLWatchWindow* watch, const std::string& expression) {
    if (watch->SetExpression(expression) != 0) return false;
    watch->Select();
    return Active(watch);
  }
  // The session comes to the front to take typed lines again.
  bool SessionLine(const std::string& utf8) {
    h.Window()->Select();
    h.Settle();
    return h.Enter(utf8);
  }
  // Chooses the item of `command` in the bar from the keyboard, as a user
  // does: its menu opened (the items brought up to date first), the arrow
  // moved down over the enabled lines before it (into a submenu by the
  // right arrow and down again there), then Return.
  void ChooseFromBar(TMainMenu* bar, CommandT command) {
    ASSERT_NE(bar->GetBarView(), nullptr);
    TForm* form = dynamic_cast<TForm*>(bar->GetBarView()->GetWindow());
    ASSERT_NE(form, nullptr);
    form->NotifyMenu();
    h.app->UpdateMenus();
    // The enabled lines before an item of a menu, and whether it is there.
    auto downsTo = [](TMenuItem* menu, const std::function<bool(TMenuItem*)>& wanted, int& downs) {
      downs = 0;
      for (TMenuItem* item : menu->MenuItems()) {
        if (wanted(item)) return item;
        if (item->Visible && item->Enabled && item->GetCaption().ToStdString() != "-") ++downs;
      }
      return static_cast<TMenuItem*>(nullptr);
    };
    auto holds = [](TMenuItem* item, CommandT wanted) {
      if (item->Command == wanted) return true;
      for (TMenuItem* child : item->MenuItems())
        if (child->Command == wanted) return true;
      return false;
    };
    const std::vector<TMenuItem*> titles = bar->TopItems(true);
    int32_t index = -1;
    std::vector<int> downs;
    for (size_t i = 0; i < titles.size() && index < 0; ++i) {
      int first = 0;
      TMenuItem* line = downsTo(titles[i], [&](TMenuItem* item) { return holds(item, command); }, first);
      if (!line) continue;
      index = int32_t(i);
      ASSERT_TRUE(line->Enabled) << command;
      downs = {first};
      if (line->Command != command) {
        int second = 0;
        TMenuItem* inner = downsTo(line, [&](TMenuItem* item) { return item->Command == command; }, second);
        ASSERT_TRUE(inner && inner->Enabled) << command;
        downs.push_back(second);
      }
    }
    ASSERT_GE(index, 0) << command;
    auto post = [&](uint8_t key) {
      os::Event event;
      event.kind = os::EventKind::KeyDown;
      event.window = form->GetSystemWindow();
      event.key_code = key;
      event.char_code = os::ControlCharacterOfKey(key);
      os::PostEvent(event);
    };
    for (size_t level = 0; level < downs.size(); ++level) {
      if (level > 0) post(os::keycode::kRightArrow);
      for (int i = 0; i < downs[level]; ++i) post(os::keycode::kDownArrow);
    }
    post(os::keycode::kReturn);
    bar->GetBarView()->OpenMenu(index, true);
    h.Settle();
  }

  SessionHarness h;
};

// F10 opens the menu bar of the window in front, its first menu lit for
// the keys, unless the APL program has given the key a text to type.
TEST_F(WindowMenuBars, F10OpensTheBarUnlessTheKeyHasAText) {
  std::vector<std::string> lines;
  const uint64_t timer = os::AddTimer(100, 100, [&] {
    const std::vector<OpenMenuList> open = OpenMenuLists();
    if (open.empty()) return;
    for (const MenuLine& line : open[0].lines) lines.push_back(line.text);
    PostKeyTo(h.Window()->GetSystemWindow(), os::keycode::kEscape);
  });
  h.PostKey(os::keycode::kF10);
  h.Settle();
  os::CancelTimer(timer);
  ASSERT_FALSE(lines.empty()) << "no menu opened";
  EXPECT_EQ(lines.front(), "New Session");
  EXPECT_EQ(h.Window()->MenuBar()->GetBarView()->OpenIndex(), -1);

  h.frontEnd.functionKeys[9] = "10";
  h.PostKey(os::keycode::kF10);
  h.Settle();
  EXPECT_EQ(h.LastLine(), "      10");
}

// A window opens at least wide enough to show every title of its bar and
// its own title, however narrow its text.
TEST_F(WindowMenuBars, AWindowOpensWideEnoughForItsBarAndTitle) {
  ASSERT_TRUE(h.Enter("SMALLNAME←1"));
  ASSERT_EQ(OpenDisplayWindow(*h.frontEnd.FirstShell(), "SMALLNAME", "no window"), DisplayLaunch::kShown);
  auto* display = dynamic_cast<TAPLDisplay*>(h.frontEnd.FirstShell()->Windows().back());
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(Active(display));
  h.Settle();
  TMainMenu* bar = display->KindMenuBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->GetBarView(), nullptr);
  EXPECT_FALSE(bar->GetBarView()->Overflows());
  EXPECT_GE(display->GetClientWidth(), bar->GetBarView()->NaturalWidth());
  EXPECT_GE(display->GetWidth(), display->UsableWidth());
  EXPECT_GT(display->UsableWidth(), int32_t(display->GetTitle().size()) * 6) << "room for the title";
  EXPECT_TRUE(os::WorkArea().Contains({display->GetLeft() + display->GetWidth() - 1, display->GetTop()}));
  display->Close();
}

// An editor shows the editors' menus; their items take the editor's status
// (Clean Up Indentation only for a function), the Window list names the
// open windows and checks the modified one, the Quit item is the
// session's, and Save (fix) chosen in the bar fixes the function.
TEST_F(WindowMenuBars, TheEditorShowsItsMenusAndRunsTheirItems) {
  TAPLEditWin* editor = OpenEditor("⎕FX 'R←F X' 'R←X'", "⎕EDIT 'F'", "F");
  ASSERT_NE(editor, nullptr);
  TMainMenu* bar = editor->KindMenuBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(editor->GetMenu(), bar);
  EXPECT_EQ(editor->KindMenuSet(), 1);
  EXPECT_EQ(MenuTitles(bar), (std::vector<std::string>{"File", "Edit", "Options", "Window", "Help"}));
  EXPECT_EQ(bar->FindItem(session_menu::kOpenWorkspace), nullptr);

  // The text changed: the editor is modified, which the Window list shows.
  TypeAtEnd(editor, "+1");
  ASSERT_TRUE(editor->IsModified());
  h.app->UpdateMenus();
  for (CommandT command : {editor_command::kSaveFix, editor_command::kCleanUpIndentation, window_command::kCloseEditDebug,
                           CommandT(command::kQuit)})
    EXPECT_TRUE(ItemEnabled(bar, command)) << command;
  EXPECT_FALSE(ItemEnabled(bar, window_command::kWindow0 + 2)) << "two windows are open";
  TMenuItem* listed = bar->FindItem(window_command::kWindow0 + 1);
  ASSERT_NE(listed, nullptr);
  EXPECT_NE(listed->GetCaption().ToStdString().find('F'), std::string::npos) << listed->GetCaption().ToStdString();
  EXPECT_TRUE(listed->Checked);

  h.app->UpdateWindows();
  EXPECT_TRUE(WindowMatchesGolden(*editor, "env_editor_menu_bar", 64));

  ChooseFromBar(bar, editor_command::kSaveFix);
  EXPECT_FALSE(editor->IsModified());
  ASSERT_TRUE(SessionLine("⎕CR 'F'"));
  EXPECT_NE(h.Text().find("R←X+1"), std::string::npos) << h.Text();

  // The session in front again shows its own bar; the editor keeps its.
  EXPECT_EQ(h.Window()->GetMenu(), h.Window()->MenuBar());
  EXPECT_EQ(h.Window()->MenuBar()->GetBarView()->GetMenu(), h.Window()->MenuBar());
  EXPECT_NE(h.Window()->MenuBar()->FindItem(session_menu::kResumeExecution), nullptr);
  EXPECT_EQ(editor->GetMenu(), bar);
  EXPECT_EQ(bar->GetBarView()->GetMenu(), bar);
}

// An editor's items that follow the session's task: Save (fix), the
// launches from a name and the explorer only while the task waits for an
// ordinary line; Select All and Find whatever the task does.
TEST_F(WindowMenuBars, TheEditorsItemsFollowTheTask) {
  ASSERT_TRUE(h.Enter("⎕FX 'R←SPIN' 'R←0' 'L:R←R+1' '→L'"));
  ASSERT_TRUE(h.Enter("⎕FX 'Q' 'V←⎕'"));
  TAPLEditWin* editor = OpenEditor("⎕FX 'R←F X' 'R←X'", ")EDIT F", "F");
  ASSERT_NE(editor, nullptr);
  TMainMenu* bar = editor->KindMenuBar();
  ASSERT_NE(bar, nullptr);
  // Save (fix), Edit Function, Edit Recent, Display, Chart, Explorer;
  // Select All, Find.
  const auto shown = [&] {
    editor->Select();
    EXPECT_TRUE(Active(editor));
    editor->NotifyMenu();
    h.app->UpdateMenus();
    std::string out;
    for (CommandT command : {editor_command::kSaveFix, menu_command::kEditName, menu_command::kEditRecent,
                             menu_command::kDisplayVariable,
                             menu_command::kChartVariable, menu_command::kExplorer, CommandT(16),
                             menu_command::kFindReplace})
      out += ItemEnabled(bar, command) ? '1' : '0';
    return out;
  };
  EXPECT_EQ(shown(), "11111111") << "idle";
  ASSERT_TRUE(SessionLine("Q"));
  EXPECT_EQ(shown(), "00000011") << "reading ⎕ input";
  ASSERT_TRUE(SessionLine("7"));
  h.Window()->Select();
  h.Settle();
  const int waits = h.Waits();
  h.Text("SPIN");
  h.Key(os::keycode::kReturn);
  ASSERT_TRUE(h.RunUntil([&] { return !h.AwaitingInput(); }));
  EXPECT_EQ(shown(), "00000011") << "running";
  h.Window()->Select();
  h.Settle();
  h.Key(os::keycode::kPeriod, os::modifier::kCommand);
  ASSERT_TRUE(h.WaitPast(waits, 30));
  EXPECT_EQ(shown(), "11111111") << "interrupted";
}

// The first bar makes a window taller by its height, so that what the
// window shows keeps its size; a window given a size saved with the bar
// in it keeps that size.
TEST_F(WindowMenuBars, TheBarAddsToTheWindowUnlessItsSizeWasSaved) {
  TAPLWatchWindow* watch = NewWatch();
  const int32_t unshown = watch->GetClientHeight();
  ASSERT_TRUE(ShowWatch(watch, "3"));
  ASSERT_NE(watch->KindMenuBar(), nullptr);
  EXPECT_EQ(watch->GetClientHeight(), unshown + TMenuBarView::kHeight);
  watch->Close();
  h.Settle();

  h.frontEnd.settings.block.save_window_positions = true;
  ASSERT_TRUE(SessionLine("⎕FX 'R←P X' 'R←X'"));
  ASSERT_TRUE(SessionLine(")EDIT P"));
  TAPLShellWindow* editor = Find("P");
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(Active(editor));
  editor->SetHeight(360);
  editor->Close();
  h.Settle();
  for (int opening = 0; opening < 2; ++opening) {
    ASSERT_TRUE(SessionLine(")EDIT P"));
    editor = Find("P");
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(Active(editor));
    ASSERT_NE(editor->KindMenuBar(), nullptr);
    EXPECT_EQ(editor->GetHeight(), 360) << "opening " << opening;
    editor->Close();
    h.Settle();
  }
}

// A Command key runs the item of the bar that holds it, as the item's
// state stands when the key is pressed (the editor became active while
// the task was still busy with )EDIT, when Save (fix) was not yet enabled).
TEST_F(WindowMenuBars, ACommandKeyRunsTheItemAsItStandsNow) {
  TAPLEditWin* editor = OpenEditor("⎕FX 'R←G X' 'R←X'", ")EDIT G", "G");
  ASSERT_NE(editor, nullptr);
  TypeAtEnd(editor, "+2");
  ASSERT_TRUE(editor->IsModified());
  os::InjectSystemKey(editor->GetSystemWindow(), os::keycode::kS, true, os::modifier::kCommand, "");
  os::InjectSystemKey(editor->GetSystemWindow(), os::keycode::kS, false, os::modifier::kCommand, "");
  h.Settle();
  EXPECT_FALSE(editor->IsModified());
  ASSERT_TRUE(SessionLine("⎕CR 'G'"));
  EXPECT_NE(h.Text().find("R←X+2"), std::string::npos) << h.Text();
}

// A watch window shows the watch and display windows' set; Close chosen
// in its File menu closes it, and the session's bar is back.
TEST_F(WindowMenuBars, AWatchWindowShowsItsSetAndClosesFromIt) {
  TAPLWatchWindow* watch = NewWatch();
  ASSERT_TRUE(ShowWatch(watch, "1+1"));
  TMainMenu* bar = watch->KindMenuBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(watch->KindMenuSet(), 2);
  EXPECT_EQ(MenuTitles(bar), (std::vector<std::string>{"File", "Edit", "Options", "Window", "Help"}));
  EXPECT_NE(bar->FindItem(inspection_command::kSaveAsText), nullptr);
  EXPECT_EQ(bar->FindItem(editor_command::kSaveFix), nullptr);

  const size_t windows = h.frontEnd.FirstShell()->Windows().size();
  h.app->UpdateMenus();
  ASSERT_TRUE(ItemEnabled(bar, inspection_command::kCloseWindow));
  ChooseFromBar(bar, inspection_command::kCloseWindow);
  ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.FirstShell()->Windows().size() == windows - 1; }, 10));
  h.Window()->Select();
  ASSERT_TRUE(Active(h.Window()));
  EXPECT_EQ(h.Window()->GetMenu(), h.Window()->MenuBar());
  EXPECT_EQ(h.Window()->MenuBar()->GetBarView()->GetMenu(), h.Window()->MenuBar());
}

// A window whose kind changes (the workspace explorer's does with what it
// shows) gets the set of its new kind when it next becomes active; in
// runtime mode the bar it has stays.
TEST_F(WindowMenuBars, AKindChangeSwitchesTheSetExceptInRuntimeMode) {
  TAPLWatchWindow* watch = NewWatch();
  ASSERT_TRUE(ShowWatch(watch, "2"));
  TMainMenu* bar = watch->KindMenuBar();
  ASSERT_NE(bar, nullptr);
  const int32_t height = watch->GetHeight();
  const auto reactivate = [&] {
    h.Window()->Select();
    h.Settle();
    watch->Select();
    return Active(watch);
  };

  watch->SetWindowKind(2);
  h.frontEnd.runtimeMode = true;
  ASSERT_TRUE(reactivate());
  EXPECT_EQ(watch->KindMenuBar(), bar);
  EXPECT_EQ(watch->KindMenuSet(), 2);

  h.frontEnd.runtimeMode = false;
  ASSERT_TRUE(reactivate());
  EXPECT_EQ(watch->KindMenuSet(), 1);
  ASSERT_NE(watch->KindMenuBar(), nullptr);
  EXPECT_EQ(watch->GetMenu(), watch->KindMenuBar());
  EXPECT_EQ(watch->KindMenuBar()->GetBarView()->GetMenu(), watch->KindMenuBar());
  EXPECT_NE(watch->KindMenuBar()->FindItem(editor_command::kSaveFix), nullptr);
  EXPECT_EQ(watch->GetHeight(), height);
  watch->SetWindowKind(8);
  watch->Close();
  h.Settle();
}

// File > Close Session, chosen with the keys, closes the session as its
// close box does: an editor holding changes is asked about first (Cancel
// keeps everything; Yes fixes it and the workspace question follows), and
// OK to the workspace question ends the session.
TEST_F(WindowMenuBars, CloseSessionAsksAsTheCloseBoxDoes) {
  h.frontEnd.settings.block.safety = true;
  TAPLEditWin* editor = OpenEditor("⎕FX 'R←G X' 'R←X'", ")EDIT G", "G");
  ASSERT_NE(editor, nullptr);
  TypeAtEnd(editor, "+2");
  ASSERT_TRUE(editor->IsModified());
  struct Step {
    int answer;
    std::vector<std::string> boxes;  // the beginnings of the boxes shown
  };
  const std::string editorBox = "ZELK Warning: G not saved", workspaceBox = "ZELK Warning: Any unsaved changes";
  const std::vector<Step> steps = {{msgbox::kAnswerCancel, {editorBox}},
                                   {msgbox::kAnswerYes, {editorBox, workspaceBox}},
                                   {msgbox::kAnswerOk, {workspaceBox}}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.answer);
    h.boxes.clear();
    h.boxAnswer = step.answer;
    h.Window()->Select();
    ASSERT_TRUE(Active(h.Window()));
    ChooseFromBar(h.Window()->MenuBar(), session_command::kCloseSession);
    ASSERT_EQ(h.boxes.size(), step.boxes.size());
    for (size_t i = 0; i < step.boxes.size(); ++i) EXPECT_EQ(h.boxes[i].rfind(step.boxes[i], 0), 0u) << h.boxes[i];
    if (step.answer == msgbox::kAnswerOk) break;
    EXPECT_EQ(editor->IsModified(), step.answer == msgbox::kAnswerCancel);
    EXPECT_TRUE(h.app->Running());
  }
  EXPECT_TRUE(h.RunUntil([&] { return !h.app->Running(); }));
}

// Ctrl+K switches the APL keyboard off and on for every window: each strip
// says so, the item names the way back, and Alt+I types ⍳ only while it is
// on.  A Font Size item sizes the text of its own window and is marked.
TEST_F(WindowMenuBars, TheOptionsItemsSwitchTheKeyboardAndSizeTheText) {
  TAPLEditWin* editor = OpenEditor("⎕FX 'R←G X' 'R←X'", ")EDIT G", "G");
  ASSERT_NE(editor, nullptr);
  TAPLSessionWin& session = *h.Window();
  const uint8_t iota = HostCharacterOfUnicode(0x2373);
  int iotaKey = -1;
  for (int k = 0; k < keymap::kRecords && iotaKey < 0; ++k)
    if (TranslateKey(h.frontEnd, 0, uint8_t(k), os::modifier::kOption) == iota) iotaKey = k;
  ASSERT_GE(iotaKey, 0);
  auto pressIn = [&](TAPLShellWindow& window, uint8_t key, uint16_t modifiers) {
    os::InjectSystemKey(window.GetSystemWindow(), key, true, modifiers, "");
    os::InjectSystemKey(window.GetSystemWindow(), key, false, modifiers, "");
    h.Settle();
  };
  struct Step {
    TAPLShellText* window;  // where Ctrl+K is pressed
    const char* strip;
    const char* item;
    bool layouts;
  };
  const Step steps[] = {{editor, "KB: Non-APL", "Switch to APL Keyboard", false},
                        {&session, "KB: Std APL", "Switch to Non-APL Keyboard", true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.strip);
    step.window->Select();
    ASSERT_TRUE(Active(step.window));
    pressIn(*step.window, os::keycode::kK, os::modifier::kCommand);
    EXPECT_EQ(session.KeyboardLabel()->GetCaption().ToStdString(), step.strip);
    EXPECT_EQ(editor->KeyboardLabel()->GetCaption().ToStdString(), step.strip);
    step.window->NotifyMenu();
    h.app->UpdateMenus();
    TMainMenu* bar = step.window->GetMenu();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->FindItem(menu_command::kSwitchKeyboard)->GetCaption().ToStdString(), step.item);
    EXPECT_EQ(ItemEnabled(bar, menu_command::kStandardLayout), step.layouts);
    // Alt+I in the session.
    session.Select();
    ASSERT_TRUE(Active(&session));
    pressIn(session, uint8_t(iotaKey), os::modifier::kOption);
    EXPECT_EQ(h.LastLine().find("⍳") != std::string::npos, step.layouts) << h.LastLine();
    for (int i = 0; i < 20 && h.LastLine().size() > 6; ++i) pressIn(session, os::keycode::kDelete, 0);
  }

  // 16 point for the session's text alone.
  ChooseFromBar(session.MenuBar(), menu_command::kFirstFontSize + 6);
  EXPECT_EQ(session.TextPane()->GetFont()->GetHeight(), 16);
  EXPECT_EQ(editor->TextPane()->GetFont()->GetHeight(), 12);
  session.NotifyMenu();
  h.app->UpdateMenus();
  EXPECT_TRUE(session.MenuBar()->FindItem(menu_command::kFirstFontSize + 6)->Checked);
  EXPECT_FALSE(session.MenuBar()->FindItem(menu_command::kFirstFontSize + 4)->Checked);
}

// Help on Selected Item looks up the name, command, control word or symbol
// selected or at the caret, and opens its own topic; a word without one
// leaves the item grey.  Show Help in the context menu finds the same.
TEST_F(WindowMenuBars, HelpOnTheItemOpensItsOwnTopic) {
  TAPLSessionWin& session = *h.Window();
  std::vector<std::string> shown;
  h.frontEnd.showHelpTopic = [&](const std::string& topic) { shown.push_back(topic); };
  struct Case {
    const char* typed;
    int lefts;        // the caret moved left from the end
    int selected;     // then so many characters selected to its left
    const char* word;  // the topic's word, empty for none
    bool column0 = false;  // typed after the prompt's blanks were deleted
  };
  const Case cases[] = {
      {"⎕FX 'A'", 5, 0, "⎕FX"},       {")SAVE X", 4, 0, ")SAVE"},       {")SAVE X", 2, 5, ")SAVE"},
      {"2⍴3", 2, 0, "⍴"},             {"X ⍴ 3", 2, 0, "⍴"},             {"⎕CHART V", 4, 0, "⎕CHART"},
      {"⎕CHART V", 2, 6, "⎕CHART"},   {":If X", 3, 0, ":If"},           {"NOSUCH", 2, 0, ""},
      {":If X", 3, 0, ":If", true},   {":If", 0, 0, ":If", true},       {":If X", 4, 0, ":If", true},
  };
  auto press = [&](uint8_t key, uint16_t modifiers = 0) {
    os::InjectSystemKey(session.GetSystemWindow(), key, true, modifiers, "");
    os::InjectSystemKey(session.GetSystemWindow(), key, false, modifiers, "");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " " + std::to_string(c.lefts) + " " + std::to_string(c.selected) +
                 (c.column0 ? " at column 0" : ""));
    if (c.column0) {
      for (int i = 0; i < 6; ++i) press(os::keycode::kDelete);
      h.Settle();
      ASSERT_EQ(h.LastLine(), "");
    }
    PostTextTo(session.GetSystemWindow(), c.typed);
    for (int i = 0; i < c.lefts; ++i) press(os::keycode::kLeftArrow);
    for (int i = 0; i < c.selected; ++i) press(os::keycode::kLeftArrow, os::modifier::kShift);
    h.Settle();
    HelpTopic topic;
    const bool hasTopic = FindHelpTopic(c.word, &topic);
    ASSERT_EQ(hasTopic, *c.word != 0);
    session.NotifyMenu();
    h.app->UpdateMenus();
    TMenuItem* item = session.MenuBar()->FindItem(menu_command::kHelpOnItem);
    EXPECT_EQ(item->Enabled, hasTopic);
    EXPECT_EQ(item->GetCaption().ToStdString(),
              hasTopic && c.selected == 0 ? "Help on Item at Cursor" : "Help on Selected Item");
    if (hasTopic) {
      shown.clear();
      ChooseFromBar(session.MenuBar(), menu_command::kHelpOnItem);
      EXPECT_EQ(shown, std::vector<std::string>{std::string(topic.topic)});
    }
    if (c.selected == 0) {
      // The context menu at the caret.
      session.Context().Analyse({0, 0}, session.TextPane()->GetSelStart());
      EXPECT_EQ(session.Context().CommandEnabled(cursor_command::kHelp), hasTopic);
      shown.clear();
      session.Context().Help();
      EXPECT_EQ(shown, hasTopic ? std::vector<std::string>{std::string(topic.topic)} : std::vector<std::string>{});
    }
    // Back to the bare prompt.
    press(os::keycode::kEnd);
    h.Settle();
    for (int i = 0; i < 30 && !h.LastLine().empty(); ++i) {
      press(os::keycode::kDelete);
      h.Settle();
    }
    PostTextTo(session.GetSystemWindow(), "      ");
    h.Settle();
  }
}

// Shift+F10 opens the context menu of the word at the caret, below it.
TEST_F(WindowMenuBars, ShiftF10OpensTheContextMenuAtTheCaret) {
  ASSERT_TRUE(h.Enter("NAMED←1"));
  PostTextTo(h.Window()->GetSystemWindow(), "NAMED");
  h.Settle();
  std::vector<std::string> lines;
  os::Rect list;
  const uint64_t timer = os::AddTimer(100, 100, [&] {
    const std::vector<OpenMenuList> open = OpenMenuLists();
    if (open.empty()) return;
    list = open[0].bounds;
    for (const MenuLine& line : open[0].lines) lines.push_back(line.text);
    PostKeyTo(h.Window()->GetSystemWindow(), os::keycode::kEscape);
  });
  h.PostKey(os::keycode::kF10, os::modifier::kShift);
  h.Settle();
  os::CancelTimer(timer);
  ASSERT_FALSE(lines.empty()) << "no menu opened";
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Properties"), lines.end());
  // Below the input line, the last of the session's text.
  TAPLTextPane& pane = *h.Window()->TextPane();
  gfx::Rect caret;
  pane.GetOffsetRect(pane.GetSelStart(), caret);
  os::Point below{caret.left, caret.bottom};
  pane.LocalToPortPoint(below);
  pane.PortToGlobalPoint(below);
  EXPECT_NEAR(list.top, below.v, 2);
  EXPECT_NEAR(list.left, below.h, 2);
}

}  // namespace
}  // namespace zelk::testing
