// The shell window base and the APL text window: titles, the modified
// flag, window positions in the desktop INI file, the Window menu's list
// and arrangements, and the text window's undo history.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/window_menu.h"
#include "components/application/menus.h"
#include "components/base/mem_ini_file.h"
#include "components/controls/menu_track.h"
#include "environment/debugger/debug_window.h"
#include "environment/session_test_support.h"
#include "environment/windows/chart_window.h"
#include "environment/windows/display_window.h"
#include "environment/windows/edit_window.h"
#include "environment/windows/explorer_window.h"
#include "environment/windows/shell_text.h"
#include "environment/windows/watch_window.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

// A text window of some kind in the first shell (an editor stand-in).
TAPLShellText* AddTextWindow(SessionHarness& h, int kind, const std::string& title) {
  auto* window = new TAPLShellText(nullptr, kSessionWindowView, kind);
  window->SetTitle(title);
  h.frontEnd.FirstShell()->AddWindow(window);
  return window;
}

TEST(ShellWindow, TileGridFollowsTheWindowCount) {
  struct Case {
    int n, rows, columns;
  } cases[] = {{1, 1, 1}, {2, 1, 2}, {3, 1, 3},  {4, 2, 2},  {5, 2, 3},  {6, 2, 3},  {7, 3, 3},
               {9, 3, 3}, {10, 3, 4}, {13, 4, 4}, {17, 5, 5}, {36, 6, 6}, {49, 7, 7}, {50, 8, 7},
               {64, 8, 9}};
  for (const Case& c : cases) {
    int rows = 0, columns = 0;
    TileGrid(c.n, rows, columns);
    EXPECT_EQ(rows, c.rows) << c.n;
    EXPECT_EQ(columns, c.columns) << c.n;
  }
}

TEST(ShellWindow, TitleModifiedFlagAndWindowMenu) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  TAPLShellText* editor = AddTextWindow(h, 2, std::string(60, 'F'));
  EXPECT_EQ(editor->GetTitle(), std::string(50, 'F'));
  EXPECT_EQ(editor->GetDescriptor(), std::string(50, 'F'));
  editor->SetTitle(std::string("Edit\0more", 9));
  EXPECT_EQ(editor->GetTitle(), "Edit");
  TAPLShellText* watch = AddTextWindow(h, 8, "Watch");
  editor->SetModified(true);
  editor->SetModified(true);
  EXPECT_EQ(editor->modifiedChanges, 1);
  EXPECT_EQ(editor->GetDescriptor(), "*Edit");
  EXPECT_EQ(editor->GetTitle(), "Edit");
  editor->SetTitle("Edit 2");
  EXPECT_EQ(editor->GetDescriptor(), "*Edit 2");
  editor->SetTitle("Edit");

  std::vector<WindowMenuEntry> entries = WindowMenuEntries(h.frontEnd);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].text, "ZELK Session 1: " + h.frontEnd.FirstShell()->task->GetWorkspaceName());
  EXPECT_EQ(entries[1].text, "  Edit");
  EXPECT_TRUE(entries[1].checked);
  EXPECT_EQ(entries[2].text, "  Watch");
  EXPECT_FALSE(entries[2].checked);
  CommandStatus status;
  h.Window()->FindCommandStatus(window_command::kWindow0 + 1, status);
  EXPECT_TRUE(status.enabled);
  EXPECT_EQ(status.name, "  Edit");
  EXPECT_EQ(status.mark, TMenuItem::kCheckMark);
  status = {};
  h.Window()->FindCommandStatus(window_command::kWindow0, status);
  EXPECT_TRUE(status.uses_mark);
  EXPECT_EQ(status.mark, 0);
  status = {};
  h.Window()->FindCommandStatus(window_command::kWindow0 + 3, status);
  EXPECT_FALSE(status.enabled);
  status = {};
  h.Window()->FindCommandStatus(window_command::kMoreWindows, status);
  EXPECT_FALSE(status.enabled);
  status = {};
  h.Window()->FindCommandStatus(window_command::kCloseEditDebug, status);
  EXPECT_TRUE(status.enabled);

  // Close all editor and debugger windows: the watch window goes too, the
  // session stays.
  (void)watch;
  h.Window()->ObeyCommand(window_command::kCloseEditDebug, nullptr);
  entries = WindowMenuEntries(h.frontEnd);
  ASSERT_EQ(entries.size(), 1u);
  status = {};
  h.Window()->FindCommandStatus(window_command::kCloseEditDebug, status);
  EXPECT_FALSE(status.enabled);
}

// The lines of one menu of a window's bar as the menu shows them.
std::vector<MenuLine> ShownMenu(TForm& form, const std::string& title) {
  TMenuBarView* bar = form.GetMenu() ? form.GetMenu()->GetBarView() : nullptr;
  if (!bar) return {};
  int32_t index = -1;
  for (int32_t i = 0; i < bar->TitleCount(); ++i)
    if (bar->TitleText(i) == title) index = i;
  if (index < 0) return {};
  std::vector<MenuLine> lines;
  const uint64_t timer = os::AddTimer(50, 50, [&] {
    const std::vector<OpenMenuList> open = OpenMenuLists();
    if (open.empty()) return;
    lines = open[0].lines;
    PostKeyTo(form.GetSystemWindow(), os::keycode::kEscape);
  });
  bar->OpenMenu(index, true);
  os::CancelTimer(timer);
  return lines;
}

std::vector<std::string> ShownLines(TForm& form, const std::string& title) {
  std::vector<std::string> texts;
  for (const MenuLine& line : ShownMenu(form, title)) texts.push_back(line.text);
  return texts;
}

// The Window menu's check mark is the window's modified flag: an editor's
// line is checked while it holds changes not saved, through typing,
// undoing back to the text as opened, typing again and fixing, as the menu
// shows it from the session and from the editor; the session's line is
// never checked, nor is any line marked with the bullet.
TEST(ShellWindow, TheWindowMenuChecksAWindowWhileItHoldsChanges) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  ASSERT_TRUE(h.Enter("⎕FX 'R←F X' 'R←X'"));
  ASSERT_TRUE(h.Enter(")EDIT F"));
  APLShell* shell = h.frontEnd.FirstShell();
  auto* editor = dynamic_cast<TAPLShellText*>(shell->FindWindowByName("F"));
  ASSERT_NE(editor, nullptr);
  TAPLTextPane* pane = editor->TextPane();
  // Types over the last `over` characters.
  const auto type = [&](const std::string& utf8, int32_t over = 0) {
    pane->SetSelection(pane->GetTextLength() - over, pane->GetTextLength());
    LCommander::SwitchTarget(pane);
    os::Event event;
    event.kind = os::EventKind::TextInput;
    event.window = editor->GetSystemWindow();
    event.text = utf8;
    event.char_code = uint8_t(utf8[0]);
    os::PostEvent(event);
    h.Settle();
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    bool checked;
  };
  const Step steps[] = {
      {"opened", [] {}, false},
      {"typed", [&] { type("+1"); }, true},
      {"typed over", [&] { type("2", 1); }, true},
      {"undone once", [&] { editor->ObeyCommand(editor_command::kUndo, nullptr); }, true},
      {"undone to the text as opened", [&] { editor->ObeyCommand(editor_command::kUndo, nullptr); }, false},
      {"typed again", [&] { type("+2"); }, true},
      {"fixed", [&] { editor->ObeyCommand(editor_command::kSaveFix, nullptr); }, false},
  };
  for (const Step& step : steps) {
    step.act();
    ASSERT_EQ(editor->IsModified(), step.checked) << step.what;
    for (TAPLShellWindow* from : std::vector<TAPLShellWindow*>{h.Window(), editor}) {
      from->Select();
      h.Settle();
      const std::vector<MenuLine> lines = ShownMenu(*from, "Window");
      std::string marks;
      for (const MenuLine& line : lines) {
        if (line.text.find("Session 1") == std::string::npos && line.text.find("Edit ") == std::string::npos)
          continue;
        marks += line.text.substr(line.text.find_first_not_of(' ')) + (line.checked ? " checked" : "") +
                 (line.checked && line.bullet ? " bullet" : "") + "\n";
      }
      const std::string session = "ZELK Session 1: " + shell->task->GetWorkspaceName() + "\n";
      const std::string edit = editor->GetTitle() + (step.checked ? " checked" : "") + "\n";
      EXPECT_EQ(marks, session + edit) << step.what << ", from " << from->GetTitle();
    }
  }
}

// The Window menu lists the open windows and nothing else: no placeholder
// lines, and no line left behind by a window that has closed.
TEST(ShellWindow, TheWindowMenuShowsOnlyOpenWindows) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  const std::string session = "ZELK Session 1: " + h.frontEnd.FirstShell()->task->GetWorkspaceName();
  auto listed = [&] {
    std::vector<std::string> lines = ShownLines(*h.Window(), "Window");
    const auto last = std::find(lines.rbegin(), lines.rend(), "-");
    return std::vector<std::string>(last.base(), lines.end());
  };
  EXPECT_EQ(listed(), std::vector<std::string>{session});
  TAPLShellText* debug = AddTextWindow(h, window_kind::kDebugger, "Debug CLEAR WS:F");
  AddTextWindow(h, window_kind::kFunctionEditor, "Edit CLEAR WS:G");
  EXPECT_EQ(listed(), (std::vector<std::string>{session, "  Debug CLEAR WS:F", "  Edit CLEAR WS:G"}));
  debug->Close();
  h.Settle();
  EXPECT_EQ(listed(), (std::vector<std::string>{session, "  Edit CLEAR WS:G"})) << "the closed window's line goes";
  // Ten windows fill the list; an eleventh brings More Windows.
  for (int i = 0; i < 8; ++i) AddTextWindow(h, window_kind::kVariableEditor, "V" + std::to_string(i));
  std::vector<std::string> lines = listed();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines.back(), "  V7");
  AddTextWindow(h, window_kind::kVariableEditor, "V8");
  lines = listed();
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[9], "  V7");
  EXPECT_EQ(lines[10], "More Windows...");
}

TEST(ShellWindow, MoreWindowsOnlyPastTen) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  for (int i = 0; i < 9; ++i) AddTextWindow(h, 2, "E" + std::to_string(i));
  CommandStatus status;
  h.Window()->FindCommandStatus(window_command::kMoreWindows, status);
  EXPECT_FALSE(status.enabled);
  AddTextWindow(h, 4, "V");
  status = {};
  h.Window()->FindCommandStatus(window_command::kMoreWindows, status);
  EXPECT_TRUE(status.enabled);
  h.Window()->ObeyCommand(window_command::kCloseEditDebug, nullptr);
  EXPECT_EQ(WindowMenuEntries(h.frontEnd).size(), 1u);
}

TEST(ShellWindow, TileAndCascadeOverTheWorkArea) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  std::vector<TAPLShellWindow*> windows = {h.Window()};
  for (int i = 0; i < 4; ++i) windows.push_back(AddTextWindow(h, 2, "E" + std::to_string(i)));
  // A window of no kind of its own keeps its place.
  TAPLShellText* other = AddTextWindow(h, window_kind::kAny, "Keyboard");
  other->SetTop(300);
  other->SetLeft(310);
  const os::Rect area{20, 0, 620, 900};
  TileWindows(h.frontEnd, area);
  // Five windows: 2 rows of 3 columns, cells of 300 by 300.
  const int32_t expected[5][2] = {{20, 0}, {20, 300}, {20, 600}, {320, 0}, {320, 300}};
  for (size_t i = 0; i < windows.size(); ++i) {
    EXPECT_EQ(windows[i]->GetTop(), expected[i][0]) << i;
    EXPECT_EQ(windows[i]->GetLeft(), expected[i][1]) << i;
    EXPECT_EQ(windows[i]->GetWidth(), 300) << i;
    EXPECT_EQ(windows[i]->GetHeight(), 300) << i;
  }
  EXPECT_EQ(other->GetTop(), 300);
  EXPECT_EQ(other->GetLeft(), 310);

  // Cascading in a small area wraps top and left on their own.
  const os::Rect small{0, 0, 50, 80};
  CascadeWindows(h.frontEnd, small);
  const int32_t steps[6][2] = {{0, 0}, {16, 16}, {32, 32}, {0, 48}, {16, 64}, {32, 0}};
  windows.push_back(other);
  for (size_t i = 0; i < windows.size(); ++i) {
    EXPECT_EQ(windows[i]->GetTop(), steps[i][0]) << i;
    EXPECT_EQ(windows[i]->GetLeft(), steps[i][1]) << i;
  }
}

// Tiles narrower or lower than a window can be: the grid changes so that
// every cell holds every window's least size, each window on the work area
// and apart from the others; where no grid can, the windows stay on it.
TEST(ShellWindow, TilesHoldEveryWindowsLeastSize) {
  struct Case {
    int n;
    os::Rect area;
    int32_t minWidth, minHeight;
    int rows, columns;
  } cases[] = {
      {5, {0, 0, 768, 1024}, 360, 200, 3, 2},   // 341-wide cells: two columns
      {5, {0, 0, 768, 1024}, 300, 200, 2, 3},   // the usual grid holds them
      {4, {0, 0, 300, 1024}, 100, 200, 1, 4},   // 150-high cells: one row
      {3, {0, 0, 768, 1024}, 600, 100, 3, 1},   // one column
      {3, {0, 0, 100, 100}, 600, 600, 1, 3},    // nothing holds them
  };
  for (const Case& c : cases) {
    int rows = 0, columns = 0;
    TileGridFitting(c.n, c.area, c.minWidth, c.minHeight, rows, columns);
    EXPECT_EQ(rows, c.rows) << c.n << " " << c.minWidth;
    EXPECT_EQ(columns, c.columns) << c.n << " " << c.minWidth;
  }

  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  std::vector<TAPLShellWindow*> windows = {h.Window()};
  for (int i = 0; i < 4; ++i) windows.push_back(AddTextWindow(h, 2, "E" + std::to_string(i)));
  windows[2]->SetMinWidth(360);
  const os::Rect area{20, 0, 788, 1024};
  TileWindows(h.frontEnd, area);
  for (size_t i = 0; i < windows.size(); ++i) {
    SCOPED_TRACE(i);
    const os::Rect frame{windows[i]->GetTop(), windows[i]->GetLeft(), windows[i]->GetTop() + windows[i]->GetHeight(),
                         windows[i]->GetLeft() + windows[i]->GetWidth()};
    EXPECT_GE(frame.left, area.left);
    EXPECT_GE(frame.top, area.top);
    EXPECT_LE(frame.right, area.right);
    EXPECT_LE(frame.bottom, area.bottom);
    for (size_t j = 0; j < i; ++j) {
      const bool apart = windows[j]->GetLeft() >= frame.right || windows[j]->GetLeft() + windows[j]->GetWidth() <= frame.left ||
                         windows[j]->GetTop() >= frame.bottom || windows[j]->GetTop() + windows[j]->GetHeight() <= frame.top;
      EXPECT_TRUE(apart) << "over window " << j;
    }
  }
}

// Cascading windows as large as the work area: each is made smaller where
// it would run off it.
TEST(ShellWindow, CascadeKeepsWindowsOnTheScreen) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  std::vector<TAPLShellWindow*> windows = {h.Window()};
  for (int i = 0; i < 3; ++i) windows.push_back(AddTextWindow(h, 2, "E" + std::to_string(i)));
  const os::Rect area{20, 0, 620, 900};
  TileWindows(h.frontEnd, {20, 0, 620, 900});
  for (TAPLShellWindow* window : windows) {
    window->SetWidth(area.Width());
    window->SetHeight(area.Height());
  }
  CascadeWindows(h.frontEnd, area);
  for (size_t i = 0; i < windows.size(); ++i) {
    const int32_t step = 16 * int32_t(i);
    EXPECT_EQ(windows[i]->GetTop(), area.top + step) << i;
    EXPECT_EQ(windows[i]->GetLeft(), area.left + step) << i;
    EXPECT_EQ(windows[i]->GetLeft() + windows[i]->GetWidth(), area.right) << i;
    EXPECT_EQ(windows[i]->GetTop() + windows[i]->GetHeight(), area.bottom) << i;
  }
}

// Arranging windows writes nothing in the session: with a window of every
// kind open (two watch windows among them, whose expressions are evaluated
// again at their new widths), each window moved, resized and brought to
// the front, then all tiled and cascaded, the session holds the text it
// held; and each watch window shows its own value.
TEST(ShellWindow, ArrangingWindowsOfEveryKindWritesNothingInTheSession) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  h.frontEnd.settings.block.function_error_action = 1;
  APLShell& shell = *h.frontEnd.FirstShell();
  ASSERT_TRUE(h.Enter("A←5"));
  ASSERT_TRUE(h.Enter("N←1 2 3"));
  ASSERT_TRUE(h.Enter("M←2 3⍴'abcdef'"));
  ASSERT_TRUE(h.Enter("⎕FX 'R←F' 'R←1'"));
  ASSERT_TRUE(h.Enter("⎕FX 'G' '÷0'"));
  // Each line typed in the session, brought back in front of the window
  // the last one opened.
  for (const char* line : {"⎕EDIT 'F'", "⎕EDIT 'M'", "G"}) {
    h.Window()->Select();
    ASSERT_TRUE(h.RunUntil([&] { return h.Window()->IsWindowActive(); }));
    ASSERT_TRUE(h.Enter(line)) << line;
  }
  ASSERT_TRUE(h.RunUntil([&] { return shell.debuggerWindow != nullptr; }));
  ASSERT_EQ(OpenDisplayWindow(shell, "M", "no display"), DisplayLaunch::kShown);
  ASSERT_EQ(OpenChartWindow(shell, "N", "no chart"), ChartLaunch::kShown);
  ASSERT_NE(ShowExplorer(shell), nullptr);
  std::vector<TAPLWatchWindow*> watches;
  for (const char* expression : {"A", "F"}) {
    auto* watch = new TAPLWatchWindow(h.Window());
    watch->shell = &shell;
    ASSERT_EQ(watch->SetExpression(std::string(expression)), 0);
    watches.push_back(watch);
  }
  ASSERT_TRUE(h.RunUntil([&] {
    return h.AwaitingInput() && watches[0]->ShownOutput() == "5" && watches[1]->ShownOutput() == "1";
  }));
  // Every kind of window the shells know is open.
  for (int kind : {window_kind::kSession, window_kind::kFunctionEditor, window_kind::kVariableEditor,
                   window_kind::kWatch, window_kind::kDebugger, window_kind::kDisplay, window_kind::kChart})
    EXPECT_NE(shell.FirstWindow(kind), nullptr) << kind;
  h.RunUntil([] { return false; }, 1);
  const std::string before = h.Text();

  const std::vector<TAPLShellWindow*> windows = shell.Windows();
  for (TAPLShellWindow* window : windows) {
    window->SetLeft(window->GetLeft() + 7);
    window->SetTop(window->GetTop() + 5);
    window->SetWidth(window->GetWidth() + 31);
    window->SetHeight(window->GetHeight() + 17);
    window->SetWidth(window->GetWidth() - 40);
    window->Select();
    h.Settle();
  }
  TileWindows(h.frontEnd);
  h.Settle();
  CascadeWindows(h.frontEnd);
  h.Settle();
  TileWindows(h.frontEnd);
  h.RunUntil([] { return false; }, 1);
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  EXPECT_EQ(h.Text(), before);
  EXPECT_EQ(watches[0]->ShownOutput(), "5");
  EXPECT_EQ(watches[1]->ShownOutput(), "1");
  EXPECT_TRUE(h.boxes.empty());
}

TEST(ShellWindow, NewWindowsOpenCascadedAndOnTheWorkArea) {
  const os::Rect area{20, 0, 620, 900};
  struct Case {
    const char* name;
    os::Rect frame;
    std::vector<os::Rect> others;
    os::Rect placed;
  } cases[] = {
      {"a free place", {100, 100, 300, 400}, {{40, 40, 200, 200}}, {100, 100, 300, 400}},
      {"on another window", {100, 100, 300, 400}, {{100, 100, 200, 200}}, {116, 116, 316, 416}},
      {"within a few pixels of one", {100, 100, 300, 400}, {{104, 97, 200, 200}}, {116, 116, 316, 416}},
      {"a chain of windows: after the last",
       {100, 100, 300, 400},
       {{116, 116, 200, 200}, {100, 100, 200, 200}, {132, 132, 200, 200}},
       {148, 148, 348, 448}},
      {"at the bottom edge: from the top", {420, 100, 620, 400}, {{420, 100, 500, 200}}, {20, 116, 220, 416}},
      {"at the right edge: from the left", {100, 600, 300, 900}, {{100, 600, 200, 700}}, {116, 0, 316, 300}},
      {"off the work area", {700, -50, 900, 250}, {}, {420, 0, 620, 300}},
      {"larger than the work area", {0, 0, 1000, 1000}, {}, {20, 0, 620, 900}},
  };
  for (const Case& c : cases) EXPECT_EQ(NewWindowFrame(c.frame, c.others, area), c.placed) << c.name;
  // However crowded the screen, a place is found or the cascade gives up.
  std::vector<os::Rect> crowd;
  for (int32_t top = area.top; top < area.bottom; top += 8)
    for (int32_t left = area.left; left < area.right; left += 8) crowd.push_back({top, left, top + 10, left + 10});
  const os::Rect placed = NewWindowFrame({100, 100, 300, 400}, crowd, area);
  EXPECT_EQ(placed.Width(), 300);
  EXPECT_GE(placed.top, area.top);
}

// A window opening where another stands opens cascaded from it; the
// sample windows of the preferences stand where they are put.
TEST(ShellWindow, AWindowOpeningOnAnotherOpensCascaded) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  const os::Rect area = os::WorkArea();
  TAPLShellText* first = AddTextWindow(h, 2, "F");
  first->SetLeft(area.left + 40);
  first->SetTop(area.top + 30);
  first->Show();
  TAPLShellText* second = AddTextWindow(h, 2, "G");
  second->SetLeft(area.left + 40);
  second->SetTop(area.top + 30);
  second->Show();
  EXPECT_EQ(second->GetLeft(), area.left + 56);
  EXPECT_EQ(second->GetTop(), area.top + 46);
  // Shown again later, a window stays where the user left it.
  second->Hide();
  second->SetLeft(area.left + 40);
  second->SetTop(area.top + 30);
  second->Show();
  EXPECT_EQ(second->GetLeft(), area.left + 40);
  TAPLShellText* sample = AddTextWindow(h, 2, "Sample");
  sample->Shutdown();
  sample->SetLeft(area.left + 40);
  sample->SetTop(area.top + 30);
  sample->Show();
  EXPECT_EQ(sample->GetLeft(), area.left + 40);
  EXPECT_EQ(sample->GetTop(), area.top + 30);
}

TEST(ShellWindow, PositionsAreKeptPerWorkspaceAndClampedWhenRead) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  ASSERT_TRUE(h.frontEnd.desktopIni);
  TMemIniFile& ini = *h.frontEnd.desktopIni;
  TAPLShellText* editor = AddTextWindow(h, 2, "F");
  // The section: the workspace's name and the key.
  const std::string section = h.frontEnd.FirstShell()->task->GetWorkspaceName() + ":F";
  editor->SetTop(100);
  editor->SetLeft(120);
  editor->SetWidth(400);
  editor->SetHeight(300);
  ini.WriteString(section, "stale", "1");
  editor->SaveWindowPosition("F");
  EXPECT_EQ(ini.ReadString(section, "stale", "gone"), "gone");
  EXPECT_EQ(ini.ReadInteger(section, "top", 0), 100);
  EXPECT_EQ(ini.ReadInteger(section, "left", 0), 120);
  EXPECT_EQ(ini.ReadInteger(section, "width", 0), 400);
  EXPECT_EQ(ini.ReadInteger(section, "height", 0), 300);

  // With save_window_positions off nothing is read.
  const os::Rect area = os::WorkArea();
  ini.WriteInteger(section, "top", area.bottom + 4000);
  ini.WriteInteger(section, "left", area.left - 40);
  ini.WriteInteger(section, "width", 3);
  ini.WriteInteger(section, "height", 100000);
  h.frontEnd.settings.block.save_window_positions = false;
  editor->RestoreWindowPosition("F");
  EXPECT_EQ(editor->GetTop(), 100);
  EXPECT_EQ(editor->GetWidth(), 400);
  // On: a damaged position comes back inside the work area, and a size
  // within the minimum and the work area.
  h.frontEnd.settings.block.save_window_positions = true;
  editor->RestoreWindowPosition("F");
  EXPECT_EQ(editor->GetTop(), area.top);
  EXPECT_EQ(editor->GetLeft(), area.left);
  EXPECT_EQ(editor->GetWidth(), std::max(editor->GetMinWidth(), 1));
  EXPECT_EQ(editor->GetHeight(), area.Height());
  // A sound position is used as it stands.
  ini.WriteInteger(section, "top", area.top + 30);
  ini.WriteInteger(section, "left", area.left + 40);
  ini.WriteInteger(section, "width", 350);
  ini.WriteInteger(section, "height", 250);
  editor->RestoreWindowPosition("F");
  EXPECT_EQ(editor->GetTop(), area.top + 30);
  EXPECT_EQ(editor->GetLeft(), area.left + 40);
  EXPECT_EQ(editor->GetWidth(), 350);
  EXPECT_EQ(editor->GetHeight(), 250);
  // A window out of service keeps no position.
  editor->Shutdown();
  editor->SetTop(area.top + 90);
  editor->SaveWindowPosition("F");
  EXPECT_EQ(ini.ReadInteger(section, "top", 0), area.top + 30);
}

TEST(ShellText, TheKeyboardLabelFollowsTheSettings) {
  EXPECT_STREQ(TAPLShellText::KeyboardModeText(false, true), "KB: Non-APL");
  EXPECT_STREQ(TAPLShellText::KeyboardModeText(true, false), "KB: Std APL");
  EXPECT_STREQ(TAPLShellText::KeyboardModeText(true, true), "KB: Uni APL");
}

TEST(ShellText, UndoTakesBackTypedRunsAndSingleChanges) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  TAPLShellText* editor = AddTextWindow(h, 2, "F");
  editor->undoEnabled = true;
  editor->Show();
  editor->Select();
  TAPLTextPane& pane = *editor->TextPane();
  LCommander::SwitchTarget(&pane);
  auto type = [&](const std::string& text) {
    for (char c : text) {
      os::Event event;
      event.kind = os::EventKind::TextInput;
      event.text.assign(1, c);
      event.char_code = uint8_t(c);
      pane.HandleKeyPress(event);
    }
  };
  type("abc");
  EXPECT_EQ(pane.CopyText(), "abc");
  editor->UndoLastChange();
  EXPECT_EQ(pane.CopyText(), "");
  EXPECT_FALSE(editor->CanUndo());

  type("ab");
  pane.SelectRange(0, 0);
  type("c");
  EXPECT_EQ(pane.CopyText(), "cab");
  editor->UndoLastChange();
  EXPECT_EQ(pane.CopyText(), "ab");
  editor->UndoLastChange();
  EXPECT_EQ(pane.CopyText(), "");

  // A replaced selection comes back whole.
  pane.SetText("one two three");
  editor->ClearUndo();
  pane.SelectRange(4, 7);
  pane.ReplaceSelection("2");
  EXPECT_EQ(pane.CopyText(), "one 2 three");
  editor->UndoLastChange();
  EXPECT_EQ(pane.CopyText(), "one two three");

  // The history is trimmed past 500 records.
  editor->ClearUndo();
  for (int i = 0; i < 1002; ++i) {
    pane.SelectRange(0, 0);
    pane.ReplaceSelection(i % 2 ? "x\r" : "y\r");
  }
  EXPECT_EQ(editor->UndoDepth(), 502);
  editor->Close();
}

TEST(ShellText, TheRightArrowFlagTypesABlankAtTheEndOfALine) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  TAPLShellText* editor = AddTextWindow(h, 2, "F");
  TAPLTextPane& pane = *editor->TextPane();
  const auto right = [&](uint16_t modifiers) {
    os::Event event;
    event.kind = os::EventKind::KeyDown;
    event.key_code = os::keycode::kRightArrow;
    event.char_code = 29;
    event.modifiers = modifiers;
    pane.HandleKeyPress(event);
  };
  pane.SetText("ab\rcd");
  pane.SelectRange(2, 2);
  right(0);
  EXPECT_EQ(pane.CopyText(), "ab\rcd");  // the flag is off: the caret moves
  EXPECT_EQ(pane.GetSelStart(), 3);
  // The program sets the flag through the system family (which 1).
  ASSERT_TRUE(h.Enter("1 1 ⍈[1000] 1 36"));
  struct Case {
    int32_t caret;
    uint16_t modifiers;
    const char* text;
    int32_t after;
  };
  const Case cases[] = {{2, 0, "ab \rcd", 3},               // before a CR
                        {5, 0, "ab\rcd ", 6},               // at the end of the text
                        {1, 0, "ab\rcd", 2},                // inside a line it moves
                        {2, os::modifier::kShift, "ab\rcd", 2}};  // Shift extends instead
  for (const Case& c : cases) {
    pane.SetText("ab\rcd");
    pane.SelectRange(c.caret, c.caret);
    right(c.modifiers);
    EXPECT_EQ(pane.CopyText(), c.text) << c.caret;
    if (c.modifiers == 0) EXPECT_EQ(pane.GetSelStart(), c.after) << c.caret;
  }
  ASSERT_TRUE(h.Enter("1 0 ⍈[1000] 1 36"));
  pane.SetText("ab");
  pane.SelectRange(2, 2);
  right(0);
  EXPECT_EQ(pane.CopyText(), "ab");
  editor->Close();
}

TEST(ShellText, SelectedNamesAndWords) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  TAPLShellText* editor = AddTextWindow(h, 2, "F");
  TAPLTextPane& pane = *editor->TextPane();
  struct Case {
    const char* text;
    const char* name;
  } cases[] = {{"ABC2", "ABC2"}, {"2ABC", ""}, {"A_B", "A_B"}, {"  X Y", "X"}, {"A+B", ""},
               {"ABCDEFGHIJABCDEFGHIJABCDEFGHIJ", "ABCDEFGHIJABCDEFGHIJABCDEFGHIJ"},
               {"ABCDEFGHIJABCDEFGHIJABCDEFGHIJK", ""}};
  for (const Case& c : cases) {
    pane.SetText(c.text);
    pane.SelectRange(0, pane.GetTextLength());
    EXPECT_EQ(editor->SelectedNameText(), c.name) << c.text;
  }
  pane.SetText("      )LOAD WS");
  EXPECT_EQ(editor->WordAt(9), ")LOAD");
  pane.SetText("X 'Caption' Y");
  EXPECT_EQ(editor->WordAt(5), "'Caption'");
  editor->Close();
}

}  // namespace
}  // namespace zelk::testing
