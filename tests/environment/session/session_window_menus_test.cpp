// The session window's menus end to end in the window application: the
// standard menu bar on the window, the workspace commands by number through
// the window's ObeyCommand and the file dialog over a temporary library, the
// Open Recent list they fill, the Debug items following a suspended
// function, and the home page handed to the browser.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "components/application/application.h"
#include "components/application/menus.h"
#include "components/controls/edit.h"
#include "components/dialogs/file_dialog_form.h"
#include "components/dialogs/file_dialogs.h"
#include "components/dialogs/printer.h"
#include "components/lists/tree_view.h"
#include "components/text/text_edit.h"
#include "components/window_test_support.h"
#include "environment/dialogs/find_dialog.h"
#include "environment/help/help_search.h"
#include "environment/help/help_viewer.h"
#include "environment/inspection/breakpoints_dialog.h"
#include "environment/pdf_reading.h"
#include "environment/printing/printing.h"
#include "environment/session/session_menu_commands.h"
#include "environment/session/session_window.h"
#include "environment/session_test_support.h"
#include "environment/windows/edit_window.h"
#include "environment/windows/explorer_window.h"
#include "environment/windows/inspection_commands.h"
#include "platform/os/clipboard.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "support/temporary_folder.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool ItemEnabled(TAPLSessionWin& w, int32_t command) {
  TMenuItem* item = w.MenuBar()->FindItem(command);
  return item && item->Enabled;
}

// Runs a session menu command through the window, the file dialog answered
// with `name` in `folder`; then waits for the task's next input wait.
void MenuCommandWithDialog(SessionHarness& h, int32_t command, const std::string& folder, const std::string& name) {
  const int waits = h.Waits();
  uint64_t timer = os::AddTimer(100, 0, [&] {
    TFileDialogForm* form = RunningFileDialog();
    ASSERT_NE(form, nullptr);
    form->GoTo(folder);
    form->SetName(name);
    form->Confirm();
  });
  uint64_t guard = os::AddTimer(60000, 0, [] {
    if (TFileDialogForm* form = RunningFileDialog()) form->ModalResult = -99;
  });
  EXPECT_TRUE(h.Window()->ObeyCommand(command, nullptr));
  os::CancelTimer(timer);
  os::CancelTimer(guard);
  EXPECT_TRUE(h.WaitPast(waits));
  h.Window()->Select();
}

// Types small letters into a window, a key press each, as the keyboard
// does.
void TypeKeys(os::Window* window, const std::string& letters) {
  for (char c : letters) {
    for (int key = 0; key < 0x80; ++key) {
      if (os::UsCharacterOfKey(uint8_t(key), false) != uint8_t(c)) continue;
      os::InjectSystemKey(window, uint8_t(key), true, 0, std::string(1, c));
      os::InjectSystemKey(window, uint8_t(key), false, 0);
      break;
    }
  }
}

// Runs a session menu command whose save dialog the user answers by typing
// a name (small letters) and Return, wherever the keys go; then waits for
// the task's next input wait.  Answers the folder the dialog opened in.
std::string MenuCommandTypedIntoDialog(SessionHarness& h, int32_t command, const std::string& name) {
  const int waits = h.Waits();
  std::string opened;
  uint64_t timer = os::AddTimer(100, 0, [&] {
    TFileDialogForm* form = RunningFileDialog();
    if (!form) return;
    opened = form->Folder();
    TypeKeys(form->GetSystemWindow(), name);
    os::InjectSystemKey(form->GetSystemWindow(), os::keycode::kReturn, true, 0);
    os::InjectSystemKey(form->GetSystemWindow(), os::keycode::kReturn, false, 0);
  });
  uint64_t guard = os::AddTimer(10000, 0, [] {
    if (TFileDialogForm* form = RunningFileDialog()) form->ModalResult = -99;
  });
  EXPECT_TRUE(h.Window()->ObeyCommand(command, nullptr));
  os::CancelTimer(timer);
  os::CancelTimer(guard);
  EXPECT_TRUE(h.WaitPast(waits));
  h.Window()->Select();
  return opened;
}

// The folder of the file of that name (without its extension) below a
// folder, empty when there is none.
std::string FolderOfFileNamed(const std::string& root, const std::string& stem) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().stem() == stem) return entry.path().parent_path().string();
  return {};
}

TEST(SessionWindowMenus, TheWindowShowsTheStandardMenuBar) {
  SessionHarness h;
  h.frontEnd.settingLines = {"*session_win_default_x: 40", "*session_win_default_y: 40",
                             "*session_win_default_w: 520", "*session_win_default_h: 200"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Enter("⍳5"));
  TAPLSessionWin& w = *h.Window();
  ASSERT_NE(w.MenuBar(), nullptr);
  EXPECT_EQ(w.GetMenu(), w.MenuBar());
  std::vector<std::string> titles;
  for (TMenuItem* item : w.MenuBar()->TopItems(true)) titles.push_back(item->GetCaption().ToStdString());
  ASSERT_GE(titles.size(), 4u);
  EXPECT_EQ(titles.front(), "File");
  EXPECT_EQ(titles[1], "Edit");
  EXPECT_EQ(titles.back(), "Help");
  for (int32_t command : {session_menu::kOpenWorkspace, session_menu::kSaveWorkspaceAs,
                          session_menu::kResumeExecution, 13204})
    EXPECT_NE(w.MenuBar()->FindItem(command), nullptr) << command;
  h.app->UpdateWindows();
  EXPECT_TRUE(WindowMatchesGolden(w, "env_session_menu_bar", 64));
}

TEST(SessionWindowMenus, SaveAsNewAndOpenRecentThroughTheWindow) {
  SessionHarness h;
  h.frontEnd.settingLines = {"*safety: False"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  const std::string library = h.home.path() + "/library";
  std::filesystem::create_directories(library);
  TAPLSessionWin& w = *h.Window();

  // Nothing recent yet: the first Open Recent line reads "(empty)", disabled.
  w.NotifyMenu();
  EXPECT_EQ(w.MenuBar()->FindItem(session_menu::kFirstRecent)->GetCaption().ToStdString(), "(empty)");
  EXPECT_FALSE(ItemEnabled(w, session_menu::kFirstRecent));
  EXPECT_TRUE(ItemEnabled(w, session_menu::kSaveWorkspaceAs));

  ASSERT_TRUE(h.Enter("X←⍳5"));
  MenuCommandWithDialog(h, session_menu::kSaveWorkspaceAs, library, "First.aws");
  EXPECT_TRUE(std::filesystem::exists(library + "/First.aws"));
  EXPECT_EQ(h.frontEnd.FirstShell()->task->GetWorkspaceName(), "First");
  w.NotifyMenu();
  EXPECT_TRUE(Contains(w.MenuBar()->FindItem(session_menu::kFirstRecent)->GetCaption().ToStdString(), "First"));
  EXPECT_TRUE(ItemEnabled(w, session_menu::kFirstRecent));

  // New clears the workspace; the recent line brings it back.
  int waits = h.Waits();
  EXPECT_TRUE(w.ObeyCommand(session_menu::kNewWorkspace, nullptr));
  ASSERT_TRUE(h.WaitPast(waits));
  ASSERT_TRUE(h.Enter("⎕NC'X'"));
  EXPECT_TRUE(Contains(h.Text(), "⎕NC'X'\n0\n")) << h.Text();
  waits = h.Waits();
  EXPECT_TRUE(w.ObeyCommand(session_menu::kFirstRecent, nullptr));
  ASSERT_TRUE(h.WaitPast(waits));
  ASSERT_TRUE(h.Enter("X"));
  EXPECT_TRUE(Contains(h.Text(), "X\n1 2 3 4 5\n")) << h.Text();
  EXPECT_TRUE(h.boxes.empty());
}

// A command chosen from a menu is not shown, as the debugger's Resume and
// Clear Stack are not: its answer stands where the prompt stood (on a new
// line after text typed and not entered), then the six-blank prompt.
TEST(SessionWindowMenus, MenuCommandsShowTheirAnswerWithoutTheCommand) {
  SessionHarness h;
  h.frontEnd.settingLines = {"*safety: False"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  const std::string library = h.home.path() + "/library";
  std::filesystem::create_directories(library);
  TAPLSessionWin& w = *h.Window();
  ASSERT_TRUE(h.Enter("X←⍳5"));

  // Where the input line starts (the prompt shown before the command).
  auto inputLineStart = [&] { return h.Text().size() - h.LastLine().size(); };
  // What the session shows after `from`: the answer's lines, then a last
  // line that is the prompt alone.  Answers the answer (empty for none).
  auto answerAfter = [&](size_t from) {
    const std::string text = h.Text().substr(from);
    const size_t prompt = text.rfind('\n');
    EXPECT_EQ(text.substr(prompt == std::string::npos ? 0 : prompt + 1), "      ") << text;
    return prompt == std::string::npos ? std::string() : text.substr(0, prompt);
  };
  auto runMenu = [&](int32_t command) {
    const int waits = h.Waits();
    EXPECT_TRUE(w.ObeyCommand(command, nullptr));
    ASSERT_TRUE(h.WaitPast(waits));
  };

  const std::string path = library + "/Über.aws";
  size_t mark = inputLineStart();
  MenuCommandWithDialog(h, session_menu::kSaveWorkspaceAs, library, "Über.aws");
  const std::string stamp = answerAfter(mark);
  EXPECT_EQ(stamp.find("SAVE"), std::string::npos) << stamp;
  EXPECT_EQ(stamp.find("Über"), std::string::npos) << stamp;
  EXPECT_FALSE(stamp.empty());

  mark = inputLineStart();
  runMenu(session_menu::kNewWorkspace);
  EXPECT_EQ(answerAfter(mark), "CLEAR WS");

  mark = inputLineStart();
  runMenu(session_menu::kFirstRecent);
  EXPECT_EQ(answerAfter(mark), "SAVED  " + stamp);

  // A suspended function: Clear Execution Stack answers nothing, and the
  // session shows nothing of it but the next prompt.
  ASSERT_TRUE(h.Enter("⎕FX 'F' '1÷0'"));
  ASSERT_TRUE(h.Enter("F"));
  mark = inputLineStart();
  runMenu(session_menu::kClearExecutionStack);
  EXPECT_EQ(h.Text().substr(mark), "      ") << h.Text();

  // Text typed and not entered keeps its line; the answer takes a new one.
  std::filesystem::remove(path);
  h.Text("1+");
  h.Settle();
  mark = h.Text().size() + 1;
  runMenu(session_menu::kFirstRecent);
  EXPECT_EQ(answerAfter(mark), "WS NOT FOUND");
  EXPECT_TRUE(Contains(h.Text(), "      1+\nWS NOT FOUND\n      ")) << h.Text();
  for (const char* command : {")SAVE", ")CLEAR", ")LOAD", ")SICL"}) EXPECT_FALSE(Contains(h.Text(), command)) << command;

  // The next typed line answers as usual.
  ASSERT_TRUE(h.Enter("2+2"));
  EXPECT_TRUE(Contains(h.Text(), "      2+2\n4\n      ")) << h.Text();
}

// While the session is printed, a menu command goes to the paper as it
// goes to the screen: its answer, without the command.
TEST(SessionWindowMenus, AMenuCommandIsPrintedAsItIsShown) {
  const TPrintSpecification saved = AppPrintSpec();
  SessionHarness h;
  h.frontEnd.settingLines = {"*safety: False"};
  AppPrintSpec() = TPrintSpecification{};
  AppPrintSpec().settings.pdfPath = h.home.path() + "/session.pdf";
  ReleasePrinter();
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  ASSERT_TRUE(h.Enter("⎕HC 1"));
  const int waits = h.Waits();
  EXPECT_TRUE(h.Window()->ObeyCommand(session_menu::kNewWorkspace, nullptr));
  ASSERT_TRUE(h.WaitPast(waits));
  ASSERT_TRUE(h.Enter("⎕HC 0"));
  const std::string paper = test::PdfText(AppPrintSpec().settings.pdfPath);
  EXPECT_EQ(paper.find(")CLEAR"), std::string::npos) << paper;
  EXPECT_NE(paper.find("CLEAR WS"), std::string::npos) << paper;
  AppPrintSpec() = saved;
  ReleasePrinter();
}

TEST(SessionWindowMenus, DebugItemsFollowTheStateIndicator) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  TAPLSessionWin& w = *h.Window();
  w.NotifyMenu();
  EXPECT_FALSE(ItemEnabled(w, session_menu::kResumeExecution));
  EXPECT_FALSE(ItemEnabled(w, session_menu::kClearExecutionStack));
  ASSERT_TRUE(h.Enter("⎕FX 'F' '1÷0'"));
  ASSERT_TRUE(h.Enter("F"));
  w.NotifyMenu();
  EXPECT_TRUE(ItemEnabled(w, session_menu::kResumeExecution));
  EXPECT_TRUE(ItemEnabled(w, session_menu::kClearExecutionStack));
  // Clear Execution Stack empties the state indicator.
  const int waits = h.Waits();
  EXPECT_TRUE(w.ObeyCommand(session_menu::kClearExecutionStack, nullptr));
  ASSERT_TRUE(h.WaitPast(waits));
  w.NotifyMenu();
  EXPECT_FALSE(ItemEnabled(w, session_menu::kResumeExecution));
  ASSERT_TRUE(h.Enter("⍴⎕LC"));
  EXPECT_TRUE(Contains(h.Text(), "⍴⎕LC\n0\n")) << h.Text();
}

// Options > Workspace Explorer and the Debug menu's Watch and Breakpoints
// open their windows, shown, from the session and from an editor alike.
TEST(SessionWindowMenus, TheInspectionItemsOpenTheirWindowsShown) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  TAPLSessionWin& w = *h.Window();
  APLShell& shell = *h.frontEnd.FirstShell();
  ASSERT_TRUE(h.Enter("A←5"));
  auto shown = [&](int kind) -> TAPLShellWindow* {
    for (TAPLShellWindow* window : shell.Windows())
      if (window->WindowKind() == kind && window != &w) return window;
    return nullptr;
  };

  w.NotifyMenu();
  EXPECT_TRUE(ItemEnabled(w, inspection_command::kWorkspaceExplorer));
  EXPECT_TRUE(w.ObeyCommand(inspection_command::kWorkspaceExplorer, nullptr));
  TAPLExplorer* explorer = nullptr;
  for (TAPLShellWindow* window : shell.Windows())
    if (auto* found = dynamic_cast<TAPLExplorer*>(window)) explorer = found;
  ASSERT_NE(explorer, nullptr);
  EXPECT_TRUE(explorer->IsVisible());
  // The same item in the explorer's own menus brings the one explorer back.
  EXPECT_TRUE(explorer->ObeyCommand(inspection_command::kWorkspaceExplorer, nullptr));
  int explorers = 0;
  for (TAPLShellWindow* window : shell.Windows()) explorers += dynamic_cast<TAPLExplorer*>(window) != nullptr;
  EXPECT_EQ(explorers, 1);

  w.Select();
  EXPECT_TRUE(w.ObeyCommand(session_menu::kWatch, nullptr));
  ASSERT_NE(shown(window_kind::kWatch), nullptr);
  EXPECT_TRUE(shown(window_kind::kWatch)->IsVisible());

  // The dialog opens centred over the session it was asked from.
  bool dialogRan = false;
  os::Rect placed;
  w.SetLeft(60);
  w.SetTop(40);
  const os::Rect over = w.GetStructureBounds();
  const uint64_t timer = os::AddTimer(100, 0, [&] {
    if (auto* dialog = dynamic_cast<TAPLBreakpointsDlg*>(ActiveForm())) {
      dialogRan = dialog->IsVisible();
      placed = dialog->GetStructureBounds();
      dialog->ModalResult = 2;
    }
  });
  const uint64_t guard = os::AddTimer(60000, 0, [] {
    if (auto* form = ActiveForm(); form && form->Modal) form->ModalResult = -99;
  });
  w.Select();
  EXPECT_TRUE(w.ObeyCommand(session_menu::kBreakpoints, nullptr));
  os::CancelTimer(timer);
  os::CancelTimer(guard);
  EXPECT_TRUE(dialogRan);
  EXPECT_NEAR(placed.left + placed.right, over.left + over.right, 2);
  EXPECT_NEAR(placed.top + placed.bottom, over.top + over.bottom, 2);
  EXPECT_TRUE(h.boxes.empty());
}

TEST(SessionWindowMenus, TheHomePageGoesToTheBrowserEncodedOrIsRefused) {
  struct Case {
    std::string setting;
    std::vector<std::string> started;  // empty: refused with a message
  };
  const std::vector<Case> cases = {
      {"https://example.org/a b", {"xdg-open", "https://example.org/a%20b"}},
      {"-h", {}},
      {"javascript:alert(1)", {}},
  };
  for (const Case& c : cases) {
    SessionHarness h;
    h.frontEnd.settingLines = {"*home_page: " + c.setting};
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Ready());
    std::vector<std::string> started;
    h.Window()->startProgram = [&](const std::vector<std::string>& arguments) {
      started = arguments;
      return 0;
    };
    EXPECT_TRUE(h.Window()->ObeyCommand(13204, nullptr));
    EXPECT_EQ(started, c.started) << c.setting;
    EXPECT_EQ(h.boxes.empty(), !c.started.empty()) << c.setting;
  }
}

// Help > Contents, a help search and the home page, with an xdg-open that
// finds no browser (it ends with status 3): each failure comes up in an
// error box naming the page or the address.
TEST(SessionWindowMenus, APageNoBrowserShowsIsReportedNamingIt) {
  test::TemporaryFolder bin;
  const std::string opener = bin.path() + "/xdg-open";
  std::ofstream(opener) << "#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n";
  ASSERT_EQ(chmod(opener.c_str(), 0700), 0);
  const char* old = std::getenv("PATH");
  const std::string savedPath = old ? old : "";
  setenv("PATH", (bin.path() + ":" + savedPath).c_str(), 1);
  struct Restore {
    std::string path;
    ~Restore() { setenv("PATH", path.c_str(), 1); }
  } restore{savedPath};

  SessionHarness h;
  h.frontEnd.settingLines = {"*home_page: https://example.org/zelk"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  HelpViewer* help = TheHelpViewer(h.frontEnd);
  ASSERT_NE(help, nullptr);
  auto reported = [&](const std::string& part) {
    return h.RunUntil([&] {
      for (const std::string& box : h.boxes)
        if (Contains(box, part) && Contains(box, "status 3")) return true;
      return false;
    });
  };
  EXPECT_TRUE(h.Window()->ObeyCommand(window_command::kHelpContents, nullptr));
  EXPECT_TRUE(reported("ZELK Error: Could not open the help page " + help->HelpFolder() + "/ch.htm")) << h.boxes.size();
  h.boxes.clear();
  EXPECT_TRUE(h.Window()->ObeyCommand(13204, nullptr));
  EXPECT_TRUE(reported("ZELK Error: Could not open the home page https://example.org/zelk")) << h.boxes.size();
  h.boxes.clear();
  EXPECT_TRUE(SearchHelpIndex(*help, "workspace", true, "")) << (h.boxes.empty() ? std::string() : h.boxes[0]);
  ASSERT_EQ(help->ResultPages().size(), 1u);
  EXPECT_TRUE(reported("ZELK Error: Could not open the help page " + help->ResultPages()[0])) << h.boxes.size();
}

// Save As and Export open where the workspace's file goes: the library a
// bare name is saved in, or the workspace's own folder once it has one;
// the keys are in the name field, so a name typed and Return saves there.
TEST(SessionWindowMenus, SaveAsAndExportTakeATypedNameWhereTheWorkspaceGoes) {
  SessionHarness h;
  h.frontEnd.settingLines = {"*safety: False"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  ASSERT_TRUE(h.Enter("X←⍳5"));
  const std::string first = MenuCommandTypedIntoDialog(h, session_menu::kSaveWorkspaceAs, "firsttyped");
  const std::string library = FolderOfFileNamed(h.home.path(), "firsttyped");
  ASSERT_FALSE(library.empty()) << "nothing saved";
  EXPECT_EQ(first, library);
  // A bare name goes to the same library.
  ASSERT_TRUE(h.Enter(")SAVE BARENAME"));
  EXPECT_EQ(FolderOfFileNamed(h.home.path(), "BARENAME"), library);

  // Saved elsewhere: the dialogs open there, the offered name replaced by
  // the typed one.
  const std::string elsewhere = h.home.path() + "/elsewhere";
  std::filesystem::create_directories(elsewhere);
  ASSERT_TRUE(h.Enter(")SAVE " + elsewhere + "/ELSEWS"));
  EXPECT_EQ(MenuCommandTypedIntoDialog(h, session_menu::kExportWorkspace, "exported"), elsewhere);
  EXPECT_EQ(FolderOfFileNamed(h.home.path(), "exported"), elsewhere);
  EXPECT_EQ(MenuCommandTypedIntoDialog(h, session_menu::kSaveWorkspaceAs, "secondtyped"), elsewhere);
  EXPECT_EQ(FolderOfFileNamed(h.home.path(), "secondtyped"), elsewhere);
  EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
}

// Export after Save As offers the workspace's name with ".atf" in its
// folder: Return there (with Yes the answer to any question) writes the
// transfer file beside the workspace and leaves the workspace's file as it
// was saved.
TEST(SessionWindowMenus, ExportWritesBesideTheWorkspaceNeverOverIt) {
  SessionHarness h;
  h.frontEnd.settingLines = {"*safety: False"};
  h.boxAnswer = 6;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  ASSERT_TRUE(h.Enter("DATA←⍳1000"));
  MenuCommandTypedIntoDialog(h, session_menu::kSaveWorkspaceAs, "myws");
  const std::string folder = FolderOfFileNamed(h.home.path(), "myws");
  ASSERT_FALSE(folder.empty()) << "nothing saved";
  const std::string workspace = folder + "/myws";
  ASSERT_TRUE(std::filesystem::exists(workspace));
  const uintmax_t saved = std::filesystem::file_size(workspace);
  EXPECT_EQ(MenuCommandTypedIntoDialog(h, session_menu::kExportWorkspace, ""), folder);
  EXPECT_TRUE(std::filesystem::exists(folder + "/myws.atf"));
  EXPECT_EQ(std::filesystem::file_size(workspace), saved);
  EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
}

// Ctrl+F in the session shows the find dialog with the keys in its search
// field, as in an editor, and again after an editor has used it; typed
// text goes to the field, not to the session, and Find selects the match
// in the session.
TEST(SessionWindowMenus, FindAndReplaceTakesTheKeysInTheSession) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  ASSERT_TRUE(h.Enter("'HAY NEEDLE HAY'"));
  TAPLSessionWin& w = *h.Window();
  TAPLFindDialog* dialog = FindDialogOf(&h.frontEnd);
  ASSERT_NE(dialog, nullptr);
  const auto controlF = [&](TForm& window) {
    os::InjectSystemKey(window.GetSystemWindow(), os::keycode::kF, true, os::modifier::kCommand, "f");
    os::InjectSystemKey(window.GetSystemWindow(), os::keycode::kF, false, os::modifier::kCommand);
    h.Settle();
  };
  const auto findsInSession = [&](const std::string& word) {
    ASSERT_TRUE(dialog->IsVisible());
    EXPECT_EQ(ActiveForm(), dialog);
    EXPECT_EQ(LCommander::GetTarget(), dialog->SearchField());
    EXPECT_EQ(dialog->Target(), &w);
    const std::string before = h.Text();
    PostTextTo(dialog->GetSystemWindow(), word);
    h.Settle();
    EXPECT_EQ(dialog->SearchField()->GetText().ToStdString(), word);
    EXPECT_EQ(h.Text(), before);
    dialog->FindNext();
    TAPLTextPane& pane = *w.TextPane();
    EXPECT_EQ(Utf8OfHost(pane.TextRange(pane.GetSelStart(), pane.GetSelLength())), word);
    dialog->CancelClick(dialog);
    EXPECT_FALSE(dialog->IsVisible());
    w.Select();
    w.TextPane()->CaretToEnd();
  };
  controlF(w);
  findsInSession("NEEDLE");

  ASSERT_TRUE(h.PostLine(")EDIT SEARCHED"));
  APLShell& shell = *h.frontEnd.FirstShell();
  ASSERT_TRUE(h.RunUntil([&] { return shell.FindWindowByName("SEARCHED") != nullptr; })) << h.Text();
  auto* editor = dynamic_cast<TAPLEditWin*>(shell.FindWindowByName("SEARCHED"));
  ASSERT_NE(editor, nullptr);
  editor->Select();
  controlF(*editor);
  EXPECT_TRUE(dialog->IsVisible());
  EXPECT_EQ(dialog->Target(), editor);
  dialog->CancelClick(dialog);
  editor->Select();
  editor->Close();
  w.Select();
  controlF(w);
  findsInSession("HAY");
}

// Every item of the session's menus as the task's state allows it, shown
// as opening a menu shows them: the workspace commands only while the task
// waits for an ordinary line, the debugger's steps only with a function
// suspended, Interrupt while it computes or reads ⍞ input; Select All and
// the find commands while it waits for input of any kind; the launches
// from a name only while it waits for an ordinary line; the rest as the
// task's state does not touch them.
TEST(SessionWindowMenus, ItemsFollowEveryStateOfTheTask) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  ASSERT_TRUE(h.Enter("⎕FX 'R←SPIN' 'R←0' 'L:R←R+1' '→L'"));
  ASSERT_TRUE(h.Enter("⎕FX 'F' '1÷0'"));
  ASSERT_TRUE(h.Enter("⎕FX 'Q' 'V←⎕'"));
  ASSERT_TRUE(h.Enter("⎕FX 'QQ' 'V←⍞'"));
  ASSERT_TRUE(h.Enter("V←2 3⍴⍳6"));
  TAPLSessionWin& w = *h.Window();
  // Text on the clipboard, and a word to find: Paste and Find Next have
  // what they need, and follow the task alone.
  os::ClearClipboard();
  os::PutClipboardFlavor(os::kFlavorUnicode, os::Utf16FromUtf8("V"));
  TAPLFindDialog* dialog = FindDialogOf(&h.frontEnd);
  ASSERT_NE(dialog, nullptr);
  dialog->SearchField()->SetText(AnsiString("V"));
  using namespace session_menu;
  // The items shown, as a string of 1 and 0 for each menu.
  const auto shown = [&] {
    w.NotifyMenu();
    h.app->UpdateMenus();
    const auto group = [&](std::initializer_list<int32_t> commands) {
      std::string out;
      for (int32_t command : commands) out += ItemEnabled(w, command) ? '1' : '0';
      return out;
    };
    using namespace menu_command;
    constexpr int32_t kPreferences = 27;
    return group({session_command::kNewSession, session_command::kClearSession, session_command::kReopenSession,
                  session_command::kSaveSession, kCloseSession, kNewWorkspace, kOpenWorkspace, kSaveWorkspace, kSaveWorkspaceAs, kCopyWorkspace, kImportWorkspace,
                  kExportWorkspace, kPrintWindow, kWorkspaceListing, kPageSetup, kQuit}) +
           " " +
           group({kUndo, text_command::kCut, text_command::kCopy, text_command::kPaste, text_command::kClear,
                  text_command::kSelectAll, kCopyUnicode, kPasteUnicode, kFindReplace, kFindNext, kFindSelection,
                  kReplaceFindNext, kEditName, kEditRecent, kDisplayVariable, kChartVariable}) +
           " " +
           group({kInterrupt, kResumeExecution, kClearExecutionStack, kStepOver, kStepIn, kRunToEnd, kBreakpoints,
                  kShowDebugWindow, kWatch}) +
           " " +
           group({kExplorer, kFontSizeMenu, kFirstFontSize + 4, kSwitchKeyboard, kLayoutMenu, kStandardLayout,
                  kUnifiedLayout, kPreferences}) +
           " " + group({window_command::kCloseWindow, window_command::kTile, window_command::kCascade}) + " " +
           group({kHelpContents, kHelpSearch, kKeyboardLayout, kHomePage, command::kAbout});
  };
  // File: NewSession, the three of Session History, CloseSession, the
  //   seven workspace commands, Window Contents, Workspace Listing,
  //   Page Setup, Quit
  // Edit: Undo Cut Copy Paste Clear SelectAll CopyUnicode PasteUnicode Find
  //   FindNext FindSelection ReplaceFindNext EditName EditRecent Display
  //   Chart (nothing selected, text on the clipboard, a word to find)
  // Debug: Interrupt Resume SICL StepOver StepIn RunToEnd Breakpoints
  //   ShowDebug Watch
  // Options: Explorer FontSize 12point SwitchKeyboard Layout Standard
  //   Unified Preferences
  // Window: Close Tile Cascade; Help: Contents Search KeyboardLayout
  //   HomePage About
  const std::string steady = " 11111111 111 11111";
  const std::string waitingForALine = "1111111111111111 0001010111011111 ";
  EXPECT_EQ(shown(), waitingForALine + "000000101" + steady) << "idle";
  ASSERT_TRUE(h.Enter("F"));
  EXPECT_EQ(shown(), waitingForALine + "011111111" + steady) << "suspended";
  ASSERT_TRUE(h.Enter(")SICL"));
  EXPECT_EQ(shown(), waitingForALine + "000000101" + steady) << "cleared";

  // Reading ⎕ input; reading ⍞ input, which Interrupt may end.
  const std::string readingInput = "1111100000001011 0001010111010000 ";
  const std::string busyOptions = " 01111111 111 11111";
  ASSERT_TRUE(h.Enter("Q"));
  EXPECT_EQ(shown(), readingInput + "000000000" + busyOptions) << "reading ⎕ input";
  ASSERT_TRUE(h.Enter("7"));
  ASSERT_TRUE(h.Enter("QQ"));
  EXPECT_EQ(shown(), readingInput + "100000000" + busyOptions) << "reading ⍞ input";
  ASSERT_TRUE(h.Enter("7"));

  const int waits = h.Waits();
  h.Text("SPIN");
  h.Key(os::keycode::kReturn);
  ASSERT_TRUE(h.RunUntil([&] { return !h.AwaitingInput(); }));
  EXPECT_EQ(shown(), "1111000000001010 0001000100000000 100000000" + busyOptions) << "running";
  h.Key(os::keycode::kPeriod, os::modifier::kCommand);
  ASSERT_TRUE(h.WaitPast(waits, 30));
  EXPECT_EQ(shown(), waitingForALine + "011111111" + steady) << "interrupted";
}

// Copy as Unicode puts the selection on the clipboard as Unicode text;
// Paste from Unicode types the clipboard's Unicode text at the caret, APL
// characters and all.
TEST(SessionWindowMenus, CopyAndPasteAsUnicode) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  ASSERT_TRUE(h.Enter("'⍳⍴'"));
  TAPLSessionWin& w = *h.Window();
  TAPLTextPane& pane = *w.TextPane();
  os::ClearClipboard();
  // The answer's line, above the prompt: the two symbols.
  const int32_t line = pane.LastLine() - 1;
  pane.SelectRange(pane.StartOfLine(line), pane.EndOfLine(line));
  EXPECT_EQ(Utf8OfHost(pane.TextRange(pane.GetSelStart(), pane.GetSelLength())), "⍳⍴");
  w.NotifyMenu();
  h.app->UpdateMenus();
  ASSERT_TRUE(ItemEnabled(w, menu_command::kCopyUnicode));
  pane.ProcessCommand(menu_command::kCopyUnicode);
  const std::optional<std::vector<uint8_t>> copied = os::GetClipboardFlavor(os::kFlavorUnicode);
  ASSERT_TRUE(copied.has_value());
  EXPECT_EQ(os::Utf8FromUtf16(*copied), "⍳⍴");

  os::ClearClipboard();
  os::PutClipboardFlavor(os::kFlavorUnicode, os::Utf16FromUtf8("⍴⍳4"));
  pane.CaretToEnd();
  w.NotifyMenu();
  h.app->UpdateMenus();
  ASSERT_TRUE(ItemEnabled(w, menu_command::kPasteUnicode));
  pane.ProcessCommand(menu_command::kPasteUnicode);
  const int waits = h.Waits();
  h.Key(os::keycode::kReturn);
  ASSERT_TRUE(h.WaitPast(waits));
  EXPECT_TRUE(Contains(h.Text(), "      ⍴⍳4\n4\n")) << h.Text();
}

// Ctrl+S while a function runs saves nothing: its item is grey, and no
// )SAVE waits to run once the function is stopped.
TEST(SessionWindowMenus, ControlSWhileAFunctionRunsQueuesNothing) {
  SessionHarness h;
  h.frontEnd.settingLines = {"*safety: False"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  ASSERT_TRUE(h.Enter(")SAVE RUNNING"));
  const std::string folder = FolderOfFileNamed(h.home.path(), "RUNNING");
  ASSERT_FALSE(folder.empty()) << h.Text();
  const auto saved = std::filesystem::last_write_time(folder + "/RUNNING");
  ASSERT_TRUE(h.Enter("⎕FX 'R←SPIN' 'R←0' 'L:R←R+1' '→L'"));
  TAPLSessionWin& w = *h.Window();
  const int waits = h.Waits();
  h.Text("SPIN");
  h.Key(os::keycode::kReturn);
  ASSERT_TRUE(h.RunUntil([&] { return !h.AwaitingInput(); }));
  os::InjectSystemKey(w.GetSystemWindow(), os::keycode::kS, true, os::modifier::kCommand, "s");
  os::InjectSystemKey(w.GetSystemWindow(), os::keycode::kS, false, os::modifier::kCommand);
  h.Settle();
  h.Key(os::keycode::kPeriod, os::modifier::kCommand);
  ASSERT_TRUE(h.WaitPast(waits, 30));
  ASSERT_TRUE(h.Enter("1+1"));
  const std::string text = h.Text();
  EXPECT_TRUE(Contains(text, "INTERRUPT\nSPIN[")) << text;
  // The one save typed before the function ran, and no other.
  EXPECT_EQ(text.find(")SAVE"), text.rfind(")SAVE")) << text;
  EXPECT_EQ(std::filesystem::last_write_time(folder + "/RUNNING"), saved);
  EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
}

// The explorer's tree gets a vertical bar when the workspace's names
// outgrow it.
TEST(SessionWindowMenus, TheExplorerScrollsALongListOfNames) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  ASSERT_TRUE(h.Enter("⍎¨'V',¨(⍕¨⍳45),¨⊂'←0'"));
  TAPLSessionWin& w = *h.Window();
  EXPECT_TRUE(w.ObeyCommand(inspection_command::kWorkspaceExplorer, nullptr));
  TAPLExplorer* explorer = nullptr;
  for (TAPLShellWindow* window : h.frontEnd.FirstShell()->Windows())
    if (auto* found = dynamic_cast<TAPLExplorer*>(window)) explorer = found;
  ASSERT_NE(explorer, nullptr);
  h.Settle();
  TTreeView& tree = explorer->Tree();
  ASSERT_GT(tree.GetImageHeight(), tree.GetFrameHeight());
  EXPECT_TRUE(tree.VerticalShown());
}

}  // namespace
}  // namespace zelk::testing
