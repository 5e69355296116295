// The commands every environment window obeys alike, chosen in the session
// window: sent to the window's text pane, they travel up the commander
// chain to the window as a menu item's command does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/application.h"
#include "app/front_end.h"
#include "components/base/mem_ini_file.h"
#include "components/dialogs/printer.h"
#include "environment/dialogs/about_box.h"
#include "environment/menus/environment_commands.h"
#include "environment/menus/workspace_menu_commands.h"
#include "environment/pdf_reading.h"
#include "environment/preferences/preferences_dialog.h"
#include "environment/printing/printing.h"
#include "environment/session_test_support.h"
#include "host/settings/settings.h"
#include "platform/framework/application.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "wi/hostcalls/host_call_services.h"
#include "wi/tasks/qwi_task_port.h"

namespace zelk::testing {
namespace {

// The Help and File menus' command numbers.
constexpr CommandT kHelpContents = 13200, kHelpSearch = 13201, kHelpOnItem = 13202, kPrintWindow = 13900,
                   kWorkspaceListing = 13901, kPageSetup = 14009;

TEST(EnvironmentWords, TheWordAtAnOffset) {
  struct Case {
    const char* text;
    int32_t offset;
    const char* word;
  } cases[] = {
      {"      ABC+DEF", 7, "ABC"},
      {"      ABC+DEF", 9, "ABC"},   // just after the name
      {"      ABC+DEF", 11, "DEF"},
      {"      ABC+DEF", 2, ""},      // among the blanks
      {"FIRST\rSECOND", 8, "SECOND"},
      {"FIRST\rSECOND", 5, "FIRST"},  // at the line end: the word before it
      {"      )SAVE X", 8, ")SAVE"},
      {"A )SAVE", 4, "SAVE"},         // a parenthesis after other text is no command
      {"X 'WORD'", 4, "'WORD'"},
      {"", 0, ""},
      {"ABC", 99, "ABC"},             // past the end
  };
  for (const Case& c : cases) EXPECT_EQ(AplWordOfText(c.text, c.offset), c.word) << c.text << " @" << c.offset;
}

class EnvironmentCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Ready());
    h.frontEnd.showHelpTopic = [this](const std::string& topic) { shown.push_back(topic); };
    h.frontEnd.findHelpTopic = [](const std::string& word, std::string* description, std::string* topic) {
      if (word != "DEF") return false;
      *description = "a name";
      *topic = "DEF_TOPIC";
      return true;
    };
    saved_ = AppPrintSpec();
    AppPrintSpec().settings.pdfPath = h.home.path() + "/out.pdf";
    oldRunner_ = SetPrintDialogRunner([this](TPrintSpecification&, bool pageSetup) {
      dialogs.push_back(pageSetup);
      return true;
    });
    ReleasePrinter();
  }
  void TearDown() override {
    SetPrintDialogRunner(oldRunner_);
    AppPrintSpec() = saved_;
    ReleasePrinter();
  }
  // As a menu item sends it: to the target, which hands it up its chain.
  bool Choose(CommandT command) {
    TAPLTextPane* pane = h.Window()->TextPane();
    const bool obeyed = pane->ProcessCommand(command);
    h.RunUntil([] { return false; }, 0.05);
    return obeyed;
  }
  std::string Printed() { return test::PdfText(AppPrintSpec().settings.pdfPath); }

  SessionHarness h;
  std::vector<std::string> shown;
  std::vector<bool> dialogs;

 private:
  TPrintSpecification saved_;
  PrintDialogRunner oldRunner_;
};

TEST_F(EnvironmentCommands, HelpItemsShowTheirTopics) {
  ASSERT_TRUE(Choose(kHelpContents));
  ASSERT_TRUE(Choose(kHelpSearch));
  h.Text("ABC+DEF");
  h.RunUntil([&] { return h.LastLine() == "      ABC+DEF"; });
  ASSERT_TRUE(Choose(kHelpOnItem));  // the caret stands after DEF
  h.Window()->TextPane()->SelectRange(h.Window()->TextPane()->GetTextLength() - 5,
                                      h.Window()->TextPane()->GetTextLength() - 5);
  ASSERT_TRUE(Choose(kHelpOnItem));  // ABC has no topic: the contents
  EXPECT_EQ(shown, (std::vector<std::string>{"", "SEARCH", "DEF_TOPIC", ""}));
  // The item is offered where the word has a topic, grey where it has none.
  CommandStatus status;
  h.Window()->TextPane()->ProcessCommandStatus(kHelpOnItem, status);
  EXPECT_FALSE(status.enabled);
  h.Window()->TextPane()->CaretToEnd();
  status = CommandStatus{};
  h.Window()->TextPane()->ProcessCommandStatus(kHelpOnItem, status);
  EXPECT_TRUE(status.enabled);
}

TEST_F(EnvironmentCommands, PrintingTheWindowTheListingAndThePageSetup) {
  ASSERT_TRUE(h.Enter("'ON THE PAGE'"));
  ASSERT_TRUE(Choose(kPrintWindow));
  EXPECT_NE(Printed().find("ON THE PAGE"), std::string::npos) << Printed();
  ASSERT_TRUE(h.Enter("⎕FX 'R←LISTED' 'R←42'"));
  ASSERT_TRUE(Choose(kWorkspaceListing));
  const std::string listing = Printed();
  EXPECT_NE(listing.find("LISTED"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("ON THE PAGE"), std::string::npos) << listing;
  ASSERT_TRUE(Choose(kPageSetup));
  EXPECT_EQ(dialogs, (std::vector<bool>{false, false, true}));
  EXPECT_FALSE(IsPrinterInUse());
  EXPECT_TRUE(h.boxes.empty());
}

// The session prints in the print font at the size its print width fits,
// whatever size the screen shows (16 here): each row of 80 columns stays
// one line of the page, in order.  A row too long for the page continues
// under itself, indented, broken at a blank, before the next row begins.
TEST_F(EnvironmentCommands, TheSessionPrintsItsRowsWholeAtThePrintSize) {
  h.frontEnd.settings.block.text_font_size = 16;
  h.Window()->HandleSessionMessage(session_message::kTextFont, 0, 0);
  ASSERT_TRUE(h.Enter("⎕PW←80"));
  ASSERT_TRUE(h.Enter("5 20⍴100+⍳100"));
  ASSERT_TRUE(Choose(kPrintWindow));
  std::string printed = Printed();
  std::string rows;
  for (int r = 0; r < 5; ++r) {
    std::string row;
    for (int c = 1; c <= 20; ++c) row += (c > 1 ? " " : "") + std::to_string(100 + 20 * r + c);
    rows += row + "\n";
  }
  std::string squeezed;  // the printed text with runs of blanks made one
  for (char c : printed)
    if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
  EXPECT_NE(squeezed.find(rows), std::string::npos) << printed;

  // Rows of 200 columns: each goes on under itself, six columns in, and no
  // number is cut in two.
  ASSERT_TRUE(h.Enter("⎕PW←200"));
  ASSERT_TRUE(h.Enter("2 40⍴10000+⍳80"));
  ASSERT_TRUE(Choose(kPrintWindow));
  printed = Printed();
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < printed.size(); at = end + 1) {
    end = printed.find('\n', at);
    if (end == std::string::npos) end = printed.size();
    lines.push_back(printed.substr(at, end - at));
  }
  const auto first = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& l) { return l.find("10001 10002") != std::string::npos; });
  ASSERT_NE(first, lines.end()) << printed;
  const size_t left = first->find("10001");
  std::vector<std::string> numbers;
  bool secondRowSeen = false;
  for (auto line = first; line != lines.end() && numbers.size() < 80; ++line) {
    if (line->find_first_not_of(' ') == std::string::npos) continue;
    const size_t start = line->find_first_not_of(' ');
    const bool rowStart = line->find("10041") == start || line == first;
    if (line->find("10041") == start) secondRowSeen = true;
    // Continuations stand further in than the row's start.
    if (!rowStart) EXPECT_GT(start, left) << *line;
    for (size_t at = start; at < line->size();) {
      const size_t end = std::min(line->find(' ', at), line->size());
      numbers.push_back(line->substr(at, end - at));
      at = line->find_first_not_of(' ', end);
      if (at == std::string::npos) break;
    }
  }
  EXPECT_TRUE(secondRowSeen) << printed;
  ASSERT_EQ(numbers.size(), 80u) << printed;
  for (int i = 0; i < 80; ++i) EXPECT_EQ(numbers[size_t(i)], std::to_string(10001 + i)) << printed;
  EXPECT_TRUE(h.boxes.empty());
}

// The listing prints each function in the syntax colours when the print
// settings ask for them: here only results are red and comments green.
TEST_F(EnvironmentCommands, TheListingPrintsFunctionsInTheirSyntaxColours) {
  ASSERT_TRUE(h.Enter("⎕FX 'R←LISTED' '⍝ NOTE' 'R←42'"));
  SettingsBlock& s = h.frontEnd.settings.block;
  for (int32_t* colour : {&s.syntax_unknown_color, &s.syntax_primitive_color, &s.syntax_flow_color,
                          &s.syntax_quadname_color, &s.syntax_function_color, &s.syntax_globalvar_color,
                          &s.syntax_localvar_color, &s.syntax_label_color, &s.syntax_argument_color,
                          &s.syntax_undefined_color, &s.syntax_numeric_color, &s.syntax_diamond_color,
                          &s.syntax_string_color})
    *colour = 0;
  s.syntax_result_color = 0x0000FF;   // red
  s.syntax_comment_color = 0x00FF00;  // green
  for (bool colouring : {true, false}) {
    SCOPED_TRACE(colouring);
    s.print_syntax_color = colouring;
    ASSERT_TRUE(Choose(kWorkspaceListing));
    EXPECT_TRUE(test::HasText(Printed(), "[1]")) << Printed();
    std::map<char, std::vector<int>> ink = test::PdfInkRows(AppPrintSpec().settings.pdfPath);
    EXPECT_EQ(!ink['r'].empty(), colouring);
    EXPECT_EQ(!ink['g'].empty(), colouring);
    EXPECT_FALSE(ink['k'].empty());
    // The result on the header line, the comment below it.
    if (colouring && !ink['r'].empty() && !ink['g'].empty()) EXPECT_LT(ink['r'].front(), ink['g'].front());
  }
  EXPECT_TRUE(h.boxes.empty());
}

TEST_F(EnvironmentCommands, ABusyPrinterDisablesThePrintItems) {
  ASSERT_TRUE(AcquirePrinter());
  CommandStatus status;
  h.Window()->TextPane()->ProcessCommandStatus(kPrintWindow, status);
  EXPECT_FALSE(status.enabled);
  status = {};
  h.Window()->TextPane()->ProcessCommandStatus(kWorkspaceListing, status);
  EXPECT_FALSE(status.enabled);
  ReleasePrinter();
  status = {};
  h.Window()->TextPane()->ProcessCommandStatus(kWorkspaceListing, status);
  EXPECT_TRUE(status.enabled);
}

// A workspace the desktop hands the running application is loaded by the
// first session and joins the recent list.
TEST(WorkspaceDocumentsInTheSession, AreLoadedAndRemembered) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  const std::string workspace = h.home.path() + "/DOCUMENT";
  ASSERT_TRUE(h.Enter("⎕FX 'R←FROMDOC' 'R←7'"));
  ASSERT_TRUE(h.Enter(")SAVE " + workspace));
  ASSERT_TRUE(h.Enter(")CLEAR"));
  const int waits = h.Waits();
  h.app->OpenDocuments({workspace});
  ASSERT_TRUE(h.WaitPast(waits)) << h.Text();
  ASSERT_TRUE(h.Enter("FROMDOC"));
  EXPECT_EQ(h.Text().substr(h.Text().size() - 16), "FROMDOC\n7\n      ") << h.Text();
  ASSERT_TRUE(h.frontEnd.otherIni);
  const std::vector<std::string> recent = ReadRecentWorkspaces(*h.frontEnd.otherIni);
  ASSERT_FALSE(recent.empty());
  EXPECT_EQ(recent.front(), workspace);
  EXPECT_TRUE(h.boxes.empty());
}

// The preferences dialog chosen from the menu in the running application:
// Escape presses Cancel (nothing is written), Return presses OK (the
// preference file is written).
TEST_F(EnvironmentCommands, PreferencesAnswerEscapeAndReturnThroughTheApplication) {
  const std::string file = h.frontEnd.settings.preferenceFilePath;
  ASSERT_FALSE(file.empty());
  std::filesystem::remove(file);
  for (const uint8_t key : {os::keycode::kEscape, os::keycode::kReturn}) {
    bool closedByGuard = false;
    const uint64_t press = os::AddTimer(200, 0, [key] {
      if (TAPLPreferencesDialog* dialog = RunningPreferencesDialog()) PostKeyTo(dialog->GetSystemWindow(), key);
    });
    const uint64_t guard = os::AddTimer(10000, 0, [&closedByGuard] {
      if (TAPLPreferencesDialog* dialog = RunningPreferencesDialog()) {
        closedByGuard = true;
        dialog->ModalResult = 2;
      }
    });
    Choose(27);
    os::CancelTimer(press);
    os::CancelTimer(guard);
    EXPECT_FALSE(closedByGuard) << int(key);
    EXPECT_EQ(std::filesystem::exists(file), key == os::keycode::kReturn) << int(key);
  }
  EXPECT_TRUE(h.boxes.empty());
}

// The About command: idle, the about box; while a function runs or reads
// ⎕ input, the program's "onAboutMenu" handler hears of it instead
// (queued, no box); in runtime mode never a box, handler or not.
TEST(AboutCommand, ShowsTheBoxOrGoesToTheProgramsHandler) {
  SessionHarness h;
  InstallWindowingObjects(h.frontEnd);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  APLTask* task = h.frontEnd.FirstShell()->task;
  QwiSystem& system = static_cast<QwiTaskPort&>(*task->windowing).System();
  int boxesShown = 0;
  // Any modal window that comes up is counted and closed.
  const uint64_t closer = os::AddTimer(100, 100, [&boxesShown] {
    if (auto* box = dynamic_cast<TAboutBox*>(LApplication::FrontModalWindow())) {
      ++boxesShown;
      box->ModalResult = 1;
    }
  });
  auto choose = [&h] {
    h.Window()->TextPane()->ProcessCommand(command::kAbout);
    h.RunUntil([] { return false; }, 0.05);
  };
  choose();
  EXPECT_EQ(boxesShown, 1);
  // Headless, no window manager hands the activation back: the user's click.
  h.Window()->Select();
  ASSERT_TRUE(h.Enter("'#' ⎕WI 'onAboutMenu' 'ABOUT←1'"));
  ASSERT_TRUE(h.Enter("ABOUT←0"));
  ASSERT_TRUE(h.Enter("⎕FX 'R←WAIT N' 'R←⎕DL N'"));
  const int waits = h.Waits();
  h.Text("X←WAIT 0.5");
  h.Key(os::keycode::kReturn);
  ASSERT_TRUE(h.RunUntil([&] { return !task->IsWaitingForInput(); }));
  choose();
  EXPECT_EQ(system.count, 1);
  ASSERT_TRUE(h.WaitPast(waits));
  ASSERT_TRUE(h.Enter("ABOUT"));
  ASSERT_TRUE(h.Enter("⎕WE 0"));
  ASSERT_TRUE(h.Enter("ABOUT"));
  // A task reading ⎕ input does not wait for an ordinary line either: the
  // handler hears of it.
  ASSERT_TRUE(h.Enter("⎕FX 'Q' 'V←⎕'"));
  ASSERT_TRUE(h.Enter("Q"));
  choose();
  EXPECT_EQ(system.count, 1);
  ASSERT_TRUE(h.Enter("7"));
  ASSERT_TRUE(h.Enter("⎕WE 0"));
  // Runtime mode: queued for the handler; without one, nothing at all.
  EXPECT_EQ(system.count, 0);
  h.frontEnd.runtimeMode = true;
  choose();
  EXPECT_EQ(system.count, 1);
  ASSERT_TRUE(h.Enter("'#' ⎕WI 'onAboutMenu' ''"));
  choose();
  EXPECT_EQ(system.count, 1);
  h.frontEnd.runtimeMode = false;
  os::CancelTimer(closer);
  EXPECT_EQ(boxesShown, 1);
  const std::string text = h.Text();
  EXPECT_NE(text.find("      ABOUT\n0\n      ⎕WE 0\n\n      ABOUT\n1\n"), std::string::npos) << text;
  EXPECT_TRUE(h.boxes.empty());
}

}  // namespace
}  // namespace zelk::testing
