// The Edit menu's launches from the selected name, end to end in the
// window application: a selected function opens in an editor (once: the
// same editor comes forward again), a character matrix opens as a
// variable, a numeric variable opens a display window while editing it
// runs the edit dialog, no name runs the display dialog; the items'
// captions name the selection, and nothing is offered while the task is
// busy.  The editors serve the same commands.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "components/application/application.h"
#include "components/application/menus.h"
#include "components/lists/list_box.h"
#include "components/window_test_support.h"
#include "environment/menus/text_window_menus.h"
#include "environment/session/session_window.h"
#include "environment/session_test_support.h"
#include "environment/windows/chart_dialog.h"
#include "environment/windows/chart_window.h"
#include "environment/windows/display_dialog.h"
#include "environment/windows/display_window.h"
#include "environment/windows/edit_window.h"
#include "environment/dialogs/std_dialog.h"
#include "environment/windows/small_dialogs.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

class NameLaunchesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.frontEnd.settingLines = {"*safety: False"};
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Ready());
  }

  APLShell& Shell() const { return *h.frontEnd.FirstShell(); }
  size_t WindowCount() const { return Shell().Windows().size(); }
  int CountOfKind(int kind) const {
    int n = 0;
    for (TAPLShellWindow* window : Shell().Windows()) n += window->WindowKind() == kind;
    return n;
  }
  TAPLEditWin* Editor(const std::string& name) const {
    return dynamic_cast<TAPLEditWin*>(Shell().FindWindowByName(name));
  }
  void Settle() {
    for (int i = 0; i < 5; ++i) h.app->RunOneRound();
  }
  // Selects the last occurrence of `text` (plain ASCII) in a window's text.
  void SelectLast(TAPLShellText& window, const std::string& text) {
    const std::string all = window.TextPane()->CopyText();
    const size_t at = all.rfind(text);
    ASSERT_NE(at, std::string::npos) << text;
    window.TextPane()->SelectRange(int32_t(at), int32_t(at + text.size()));
  }
  CommandStatus Status(TAPLShellText& window, CommandT command) {
    CommandStatus status;
    status.enabled = true;
    window.FindCommandStatus(command, status);
    return status;
  }
  // Obeys a command that runs a modal dialog; `act` answers the dialog
  // (it sees nullptr when the dialog running is not a `Dialog`).
  template <typename Dialog>
  bool ObeyWithDialog(TAPLShellText& window, CommandT command, const std::function<void(Dialog*)>& act) {
    bool ran = false;
    const uint64_t timer = os::AddTimer(100, 0, [&] {
      ran = true;
      act(dynamic_cast<Dialog*>(ActiveForm()));
    });
    const uint64_t guard = os::AddTimer(60000, 0, [] {
      if (auto* form = ActiveForm(); form && form->Modal) form->ModalResult = -99;
    });
    window.ObeyCommand(command, nullptr);
    os::CancelTimer(timer);
    os::CancelTimer(guard);
    Settle();
    return ran;
  }

  SessionHarness h;
};

TEST_F(NameLaunchesTest, ASelectedFunctionOpensInAnEditorOnceAndComesToTheFront) {
  ASSERT_TRUE(h.Enter("⎕FX 'R←DOUBLE X' 'R←2×X'"));
  TAPLSessionWin& session = *h.Window();
  SelectLast(session, "DOUBLE");
  CommandStatus status = Status(session, menu_command::kEditName);
  EXPECT_TRUE(status.enabled);
  EXPECT_EQ(status.name, "Edit Function: DOUBLE");
  // Display and chart take variables only.
  EXPECT_EQ(Status(session, menu_command::kDisplayVariable).name, "Display Variable...");

  const size_t before = WindowCount();
  EXPECT_TRUE(session.ObeyCommand(menu_command::kEditName, nullptr));
  Settle();
  TAPLEditWin* editor = Editor("DOUBLE");
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->IsVariable());
  EXPECT_EQ(Utf8OfHost(editor->TextPane()->CopyText()), "R←DOUBLE X\nR←2×X");
  EXPECT_EQ(WindowCount(), before + 1);

  // Again from the session: the same editor comes to the front.
  session.Select();
  Settle();
  SelectLast(session, "DOUBLE");
  EXPECT_TRUE(session.ObeyCommand(menu_command::kEditName, nullptr));
  Settle();
  EXPECT_EQ(WindowCount(), before + 1);
  EXPECT_EQ(ActiveForm(), editor);

  // Display takes variables only: on a function the display dialog runs.
  session.Select();
  Settle();
  SelectLast(session, "DOUBLE");
  bool wasDisplayDialog = false;
  EXPECT_TRUE(ObeyWithDialog<TAPLDisplayDlg>(session, menu_command::kDisplayVariable, [&](TAPLDisplayDlg* dialog) {
    wasDisplayDialog = dialog != nullptr;
    if (dialog) dialog->ModalResult = 2;
  }));
  EXPECT_TRUE(wasDisplayDialog);
  EXPECT_EQ(WindowCount(), before + 1);

  // The editor serves the command too: its own function's name there.
  SelectLast(*editor, "DOUBLE");
  EXPECT_EQ(Status(*editor, menu_command::kEditName).name, "Edit Function: DOUBLE");
  EXPECT_TRUE(editor->ObeyCommand(menu_command::kEditName, nullptr));
  Settle();
  EXPECT_EQ(WindowCount(), before + 1);
  EXPECT_TRUE(h.boxes.empty());
}

TEST_F(NameLaunchesTest, CaptionsNameTheSelectionByWhatItIs) {
  ASSERT_TRUE(h.Enter("⎕FX 'R←(F EACH) X' 'R←F¨X'"));
  ASSERT_TRUE(h.Enter("NOTE←2 5⍴'HELLOWORLD'"));
  ASSERT_TRUE(h.Enter("V←1 2 3"));
  ASSERT_TRUE(h.Enter("⍝  NEWONE  here"));
  TAPLSessionWin& session = *h.Window();
  struct Case {
    const char* selection;
    const char* edit;
    const char* display;
    const char* chart;
  };
  const Case cases[] = {
      {"EACH", "Edit Operator: EACH", "Display Variable...", "Chart Variable..."},
      {"NOTE", "Edit Text Variable: NOTE", "Display Variable: NOTE", "Chart Variable..."},
      {"V", "Edit Function/Operator/Variable...", "Display Variable: V", "Chart Variable: V"},
      // Leading blanks are skipped and the name ends at a blank.
      {"  NEWONE  ", "Edit Function: NEWONE", "Display Variable...", "Chart Variable..."},
      // A name begins with a letter.
      {" 2 3", "Edit Function/Operator/Variable...", "Display Variable...", "Chart Variable..."},
  };
  for (const Case& c : cases) {
    SelectLast(session, c.selection);
    EXPECT_EQ(Status(session, menu_command::kEditName).name, c.edit) << c.selection;
    EXPECT_EQ(Status(session, menu_command::kDisplayVariable).name, c.display) << c.selection;
    // Only a chartable variable is named; the dialog offers the others.
    const CommandStatus chart = Status(session, menu_command::kChartVariable);
    EXPECT_TRUE(chart.enabled);
    EXPECT_EQ(chart.name, c.chart) << c.selection;
  }
  // The menu bar shows the captions when its menus are brought up to date.
  SelectLast(session, "NOTE");
  h.app->UpdateMenus();
  TMenuItem* edit = session.MenuBar()->FindItem(menu_command::kEditName);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetCaption().ToStdString(), "Edit Text Variable: NOTE");
  EXPECT_TRUE(edit->Enabled);
}

TEST_F(NameLaunchesTest, ACharacterMatrixOpensAsAVariable) {
  ASSERT_TRUE(h.Enter("NOTE←2 5⍴'HELLOWORLD'"));
  TAPLSessionWin& session = *h.Window();
  SelectLast(session, "NOTE");
  EXPECT_TRUE(session.ObeyCommand(menu_command::kEditName, nullptr));
  Settle();
  TAPLEditWin* note = Editor("NOTE");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->IsVariable());
  EXPECT_EQ(Utf8OfHost(note->TextPane()->CopyText()), "NOTE\nHELLO\nWORLD");
}

TEST_F(NameLaunchesTest, ANumericVariableDisplaysAndItsEditRunsTheEditDialog) {
  ASSERT_TRUE(h.Enter("V←1 2 3"));
  TAPLSessionWin& session = *h.Window();
  SelectLast(session, "V");
  EXPECT_TRUE(session.ObeyCommand(menu_command::kDisplayVariable, nullptr));
  Settle();
  ASSERT_EQ(CountOfKind(window_kind::kDisplay), 1);

  // The display window serves the launches too: with no name selected in
  // its text the display dialog runs.
  TAPLDisplay* display = nullptr;
  for (TAPLShellWindow* window : Shell().Windows())
    if (auto* shown = dynamic_cast<TAPLDisplay*>(window)) display = shown;
  ASSERT_NE(display, nullptr);
  display->TextPane()->SelectRange(0, 0);
  EXPECT_TRUE(Status(*display, menu_command::kDisplayVariable).enabled);
  bool wasDisplayDialog = false;
  EXPECT_TRUE(ObeyWithDialog<TAPLDisplayDlg>(*display, menu_command::kDisplayVariable, [&](TAPLDisplayDlg* dialog) {
    wasDisplayDialog = dialog != nullptr;
    if (dialog) dialog->ModalResult = 2;
  }));
  EXPECT_TRUE(wasDisplayDialog);
  EXPECT_EQ(CountOfKind(window_kind::kDisplay), 1);

  // A numeric variable is not edited as text: the edit dialog runs, with
  // the functions listed, and is cancelled.
  session.Select();
  Settle();
  SelectLast(session, "V");
  const size_t before = WindowCount();
  bool wasEditDialog = false;
  EXPECT_TRUE(ObeyWithDialog<TAPLEditDialog>(session, menu_command::kEditName, [&](TAPLEditDialog* dialog) {
    wasEditDialog = dialog != nullptr;
    if (dialog) dialog->ModalResult = 2;
  }));
  EXPECT_TRUE(wasEditDialog);
  EXPECT_EQ(WindowCount(), before);
  EXPECT_TRUE(h.boxes.empty());
}

TEST_F(NameLaunchesTest, WithoutANameTheDisplayDialogOpensTheVariablesChosen) {
  ASSERT_TRUE(h.Enter("⎕FX 'R←F X' 'R←X'"));
  ASSERT_TRUE(h.Enter("A←⍳4 ⋄ B←'text' ⋄ C←2 2⍴⍳4"));
  TAPLSessionWin& session = *h.Window();
  session.TextPane()->CaretToEnd();
  h.frontEnd.settings.block.watch_win_default_w = 300;
  h.frontEnd.settings.block.watch_win_default_h = 200;
  h.frontEnd.settings.block.watch_win_default_x = 100;
  h.frontEnd.settings.block.watch_win_default_y = 120;
  std::vector<std::string> listed;
  bool okAtFirst = true;
  const bool ran = ObeyWithDialog<TAPLDisplayDlg>(session, menu_command::kDisplayVariable, [&](TAPLDisplayDlg* dialog) {
    ASSERT_NE(dialog, nullptr);
    TListBox* list = dialog->List();
    for (int32_t i = 0; i < list->GetItems()->GetCount(); ++i) listed.push_back(list->GetItems()->Get(i).ToStdString());
    okAtFirst = dialog->DefaultButton->GetEnabled();
    list->SetSelected(0, true);
    list->SetSelected(2, true);
    dialog->UpdateOKButton();
    EXPECT_TRUE(WindowMatchesGolden(*dialog, "display_dialog_two_chosen"));
    dialog->ClickOK();
  });
  EXPECT_TRUE(ran);
  // Variables only, in the workspace's order; OK waits for a selection.
  EXPECT_EQ(listed, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_FALSE(okAtFirst);
  // A and C opened, cascading from the default place, which is kept.
  std::vector<std::string> titles;
  std::vector<int32_t> lefts;
  for (TAPLShellWindow* window : Shell().Windows()) {
    if (auto* display = dynamic_cast<TAPLDisplay*>(window)) {
      titles.push_back(display->VariableName());
      lefts.push_back(display->GetLeft());
    }
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"A", "C"}));
  ASSERT_EQ(lefts.size(), 2u);
  EXPECT_EQ(lefts[1] - lefts[0], 16);
  EXPECT_EQ(h.frontEnd.settings.block.watch_win_default_x, 100);
  EXPECT_EQ(h.frontEnd.settings.block.watch_win_default_y, 120);
  EXPECT_TRUE(h.boxes.empty());
}

// The chart dialog lists only what can be charted and opens a chart
// window for each name chosen, cascading like the display dialog.
TEST_F(NameLaunchesTest, WithoutANameTheChartDialogOffersTheChartableVariables) {
  ASSERT_TRUE(h.Enter("A←⍳4 ⋄ B←'text' ⋄ C←2 3⍴⍳6 ⋄ D←(1 2)(3 4) ⋄ E←5"));
  TAPLSessionWin& session = *h.Window();
  session.TextPane()->CaretToEnd();
  h.frontEnd.settings.block.watch_win_default_x = 100;
  h.frontEnd.settings.block.watch_win_default_y = 120;
  std::vector<std::string> listed;
  bool okAtFirst = true;
  const bool ran = ObeyWithDialog<TAPLChartDlg>(session, menu_command::kChartVariable, [&](TAPLChartDlg* dialog) {
    ASSERT_NE(dialog, nullptr);
    TListBox* list = dialog->List();
    for (int32_t i = 0; i < list->GetItems()->GetCount(); ++i) listed.push_back(list->GetItems()->Get(i).ToStdString());
    okAtFirst = dialog->DefaultButton->GetEnabled();
    for (int32_t i = 0; i < list->GetItems()->GetCount(); ++i) list->SetSelected(i, true);
    dialog->UpdateOKButton();
    dialog->ClickOK();
  });
  EXPECT_TRUE(ran);
  // Text, a nested vector and a scalar are not offered.
  EXPECT_EQ(listed, (std::vector<std::string>{"A", "C"}));
  EXPECT_FALSE(okAtFirst);
  std::vector<int32_t> lefts;
  for (TAPLShellWindow* window : Shell().Windows())
    if (auto* chart = dynamic_cast<TAPLChart*>(window)) lefts.push_back(chart->GetLeft());
  ASSERT_EQ(lefts.size(), 2u);
  EXPECT_EQ(lefts[1] - lefts[0], 16);
  EXPECT_EQ(h.frontEnd.settings.block.watch_win_default_x, 100);
  EXPECT_TRUE(h.boxes.empty());
}

// The names of the display windows open, in the order they were made.
std::vector<std::string> DisplayedNames(APLShell& shell) {
  std::vector<std::string> names;
  for (TAPLShellWindow* window : shell.Windows())
    if (auto* display = dynamic_cast<TAPLDisplay*>(window)) names.push_back(display->VariableName());
  return names;
}

// The list of either dialog has the keys when it opens: the first arrow
// chooses the first name, the arrows move on, and Return opens the name
// chosen as OK does.
TEST_F(NameLaunchesTest, TheDialogsListTakesTheKeysWhenItOpens) {
  ASSERT_TRUE(h.Enter("A←⍳4 ⋄ B←'text' ⋄ C←2 3⍴⍳6"));
  TAPLSessionWin& session = *h.Window();
  session.TextPane()->CaretToEnd();
  struct Case {
    CommandT command;
    std::vector<uint8_t> keys;
    int display, chart;  // the windows of each kind open afterwards
    std::string displayed;
  };
  const Case cases[] = {
      {menu_command::kDisplayVariable, {os::keycode::kDownArrow, os::keycode::kDownArrow}, 1, 0, "B"},
      {menu_command::kDisplayVariable, {os::keycode::kUpArrow, os::keycode::kDownArrow, os::keycode::kDownArrow,
                                        os::keycode::kDownArrow, os::keycode::kUpArrow}, 2, 0, "B"},
      // The chart dialog lists A and C.
      {menu_command::kChartVariable, {os::keycode::kDownArrow, os::keycode::kDownArrow}, 2, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size());
    bool listHadTheKeys = false;
    EXPECT_TRUE(ObeyWithDialog<TAPLNameListDlg>(session, c.command, [&](TAPLNameListDlg* dialog) {
      ASSERT_NE(dialog, nullptr);
      listHadTheKeys = LCommander::GetTarget() == static_cast<LCommander*>(dialog->List());
      for (const uint8_t key : c.keys) PostKeyTo(dialog->GetSystemWindow(), key);
      PostKeyTo(dialog->GetSystemWindow(), os::keycode::kReturn);
    }));
    EXPECT_TRUE(listHadTheKeys);
    EXPECT_EQ(CountOfKind(window_kind::kDisplay), c.display);
    EXPECT_EQ(CountOfKind(window_kind::kChart), c.chart);
    const std::vector<std::string> displayed = DisplayedNames(Shell());
    if (!c.displayed.empty()) EXPECT_TRUE(!displayed.empty() && displayed.back() == c.displayed);
    session.Select();
    Settle();
  }
  EXPECT_TRUE(h.boxes.empty());
}

// A window opened from a modal dialog (an editor from the edit dialog, a
// display window from the display dialog) takes the keys in its text once
// the dialog has gone: what the user types next goes into the editor's
// text, not to the window around it.
TEST_F(NameLaunchesTest, AWindowOpenedFromADialogTakesTheKeysInItsText) {
  ASSERT_TRUE(h.Enter("B←'text'"));
  TAPLSessionWin& session = *h.Window();
  session.TextPane()->CaretToEnd();
  struct Case {
    const char* name;
    CommandT command;
    const char* typedName;  // typed into the dialog's field, else the first row chosen
    int kind;               // the kind of the window opened
  };
  const Case cases[] = {
      {"an editor from the edit dialog", menu_command::kEditName, "LOOP2", window_kind::kFunctionEditor},
      {"a display window from the display dialog", menu_command::kDisplayVariable, nullptr, window_kind::kDisplay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(ObeyWithDialog<TAPLStdDialog>(session, c.command, [&](TAPLStdDialog* dialog) {
      ASSERT_NE(dialog, nullptr);
      if (c.typedName) {
        PostTextTo(dialog->GetSystemWindow(), c.typedName);
      } else {
        PostKeyTo(dialog->GetSystemWindow(), os::keycode::kDownArrow);
      }
      PostKeyTo(dialog->GetSystemWindow(), os::keycode::kReturn);
    }));
    TAPLShellText* opened = nullptr;
    for (TAPLShellWindow* window : Shell().Windows())
      if (window->WindowKind() == c.kind) opened = dynamic_cast<TAPLShellText*>(window);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->IsWindowActive());
    EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(opened->TextPane()));
    if (c.kind == window_kind::kFunctionEditor) {
      PostTextTo(opened->GetSystemWindow(), "abc");
      PostKeyTo(opened->GetSystemWindow(), os::keycode::kReturn);
      PostTextTo(opened->GetSystemWindow(), "def");
      Settle();
      EXPECT_NE(opened->TextPane()->CopyText().find("abc\rdef"), std::string::npos) << opened->TextPane()->CopyText();
    }
    session.Select();
    Settle();
  }
  EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
}

// A double click on a row opens that name; one on the empty part of the
// list below the rows opens nothing and leaves the dialog open.
TEST_F(NameLaunchesTest, ADoubleClickOpensTheRowUnderIt) {
  ASSERT_TRUE(h.Enter("A←⍳4 ⋄ B←'text' ⋄ C←2 3⍴⍳6"));
  TAPLSessionWin& session = *h.Window();
  session.TextPane()->CaretToEnd();
  struct Case {
    const char* name;
    int row;           // the row double-clicked (0 the first), -1 below the rows
    bool stays;        // the dialog is still open afterwards
    const char* opened;  // the name opened, or none
  };
  const Case cases[] = {
      {"the third row", 2, false, "C"},
      {"the empty part", -1, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> before = DisplayedNames(Shell());
    bool stayed = false;
    uint64_t watch = 0;
    EXPECT_TRUE(ObeyWithDialog<TAPLDisplayDlg>(session, menu_command::kDisplayVariable, [&](TAPLDisplayDlg* dialog) {
      ASSERT_NE(dialog, nullptr);
      TListBox* list = dialog->List();
      const os::Rect frame = list->CalcPortFrameRect();
      const int32_t rowHeight = list->GetItemHeight();
      ASSERT_GT(frame.bottom - frame.top, 4 * rowHeight);
      os::Window* window = dialog->GetSystemWindow();
      const os::Point at{frame.left + 20, c.row >= 0 ? frame.top + rowHeight * c.row + rowHeight / 2 : frame.bottom - 6};
      for (int click = 0; click < 2; ++click) {
        os::InjectSystemMouse(window, os::EventKind::MouseDown, at);
        os::InjectSystemMouse(window, os::EventKind::MouseUp, at);
      }
      // Below the rows: then an arrow (in the same queue as the clicks),
      // which chooses the first name; once it has, the clicks before it
      // have all been handled.  (A
      // double click on a row has closed the dialog by then.)
      if (c.row >= 0) return;
      os::InjectSystemKey(window, os::keycode::kDownArrow, true, 0);
      os::InjectSystemKey(window, os::keycode::kDownArrow, false, 0);
      watch = os::AddTimer(50, 50, [&stayed] {
        auto* open = dynamic_cast<TAPLDisplayDlg*>(ActiveForm());
        if (!open || open->List()->GetSelCount() == 0) return;
        stayed = open->ModalResult == 0;
        open->ModalResult = 2;
      });
    }));
    os::CancelTimer(watch);
    EXPECT_EQ(stayed, c.stays);
    std::vector<std::string> expected = before;
    if (c.opened) expected.push_back(c.opened);
    EXPECT_EQ(DisplayedNames(Shell()), expected);
    session.Select();
    Settle();
  }
  EXPECT_TRUE(h.boxes.empty());
}

// While the task reads a quote-quad line nothing is offered or opened.
TEST_F(NameLaunchesTest, NothingIsOfferedWhileTheTaskIsBusy) {
  ASSERT_TRUE(h.Enter("⎕FX 'R←LATER X' 'R←X'"));
  TAPLSessionWin& session = *h.Window();
  SelectLast(session, "LATER");
  const int waits = h.Waits();
  h.Text("T←⍞");
  h.Key(os::keycode::kReturn);
  APLTask& task = *Shell().task;
  ASSERT_TRUE(h.RunUntil([&] { return h.Waits() > waits && task.IsWaitingForInput() && task.IsBusy(); }));
  SelectLast(session, "LATER");
  for (const CommandT command : {menu_command::kEditName, menu_command::kDisplayVariable}) {
    const CommandStatus status = Status(session, command);
    EXPECT_FALSE(status.enabled) << command;
  }
  EXPECT_EQ(Status(session, menu_command::kEditName).name, "Edit Function/Operator/Variable...");
  const size_t windows = WindowCount();
  EXPECT_TRUE(session.ObeyCommand(menu_command::kEditName, nullptr));
  EXPECT_TRUE(session.ObeyCommand(menu_command::kDisplayVariable, nullptr));
  Settle();
  EXPECT_EQ(WindowCount(), windows);
  ASSERT_TRUE(h.Enter("text"));
}

}  // namespace
}  // namespace zelk::testing
