// The inspection windows over a real task's workspace: the explorer's
// listing of every kind of name, a variable's display form, and the
// properties of variables, functions, operators and names without value.
#include "environment/inspection/workspace_inspector.h"

#include <gtest/gtest.h>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "components/controls/buttons.h"
#include "components/controls/label.h"
#include "components/lists/list_box.h"
#include "components/lists/tree_view.h"
#include "components/text/apl_rich_edit.h"
#include "components/window_test_support.h"
#include "environment/editor_text_support.h"
#include "environment/inspection/breakpoints_dialog.h"
#include "environment/inspection/explorer_tree.h"
#include "environment/inspection/properties_window.h"
#include "environment/tree_outline.h"
#include "environment/windows/display_window.h"
#include "environment/windows/edit_window.h"
#include "environment/windows/explorer_window.h"
#include "environment/windows/inspection_commands.h"
#include "environment/windows/shell_text.h"
#include "environment/windows/watch_window.h"
#include "host/exchange/char_translation.h"
#include "interpreter/commands/workspace_queries.h"
#include "platform/os/event_loop.h"

namespace zelk::testing {
namespace {

std::string Outline(const TTreeNode* first) { return testing::TreeOutline(first); }
using editor_test::Host;

constexpr uint8_t kInternalLeftArrow = 91;

class InspectedWorkspace : public ::testing::Test {
 public:
  void SetUp() override {
    RegisterEnvironmentClasses();
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
    ASSERT_TRUE(h.TypeLine("MAT←2 3⍴⍳6"));
    ASSERT_TRUE(h.TypeLine("⎕FX 'Z←A PLUS B' '⍝ Adds' 'Z←A+B'"));
    ASSERT_TRUE(h.TypeLine("⎕FX 'Z←(F TWICE) B' 'Z←F F B'"));
    ASSERT_TRUE(h.TypeLine("NV←1 'two' (3 4)"));
    inspector = MakeWorkspaceInspector(h.frontEnd.FirstShell()->task);
    ASSERT_NE(inspector, nullptr);
  }
  intptr_t Symbol(const std::string& name) { return inspector->LookupSymbol(HostToInternalString(name)); }
  AppHarness h;
  std::unique_ptr<WorkspaceInspector> inspector;
};

TEST_F(InspectedWorkspace, TheExplorerListsEveryKindOfName) {
  TTreeView view(nullptr);
  ExplorerTree tree(view);
  tree.Fill(inspector->NamedSymbols());
  EXPECT_EQ(Outline(view.FirstNode()), "Functions[PLUS] Operators[TWICE] Variables[MAT NV]");

  ASSERT_TRUE(h.TypeLine(")ERASE MAT"));
  ASSERT_TRUE(h.TypeLine("⎕FX 'R←NEW' 'R←1'"));
  EXPECT_TRUE(tree.Update(inspector->NamedSymbols(), "NEW"));
  EXPECT_EQ(Outline(view.FirstNode()), "Functions[NEW PLUS] Operators[TWICE] Variables[NV]");
  ASSERT_NE(view.GetSelected(), nullptr);
  EXPECT_EQ(view.GetSelected()->Text.ToStdString(), "NEW");
}

TEST_F(InspectedWorkspace, ADisplayWindowShowsTheDisplayForm) {
  auto* window = new TAPLDisplay(h.Session());
  window->shell = h.frontEnd.FirstShell();
  window->inspector = inspector.get();
  ASSERT_EQ(window->ShowVariable("MAT", 0), 0);
  EXPECT_EQ(window->TextPane()->CopyText(), "1 2 3\r4 5 6");
  EXPECT_EQ(window->GetTitle(), "Display CLEAR WS:MAT");

  auto* function = new TAPLDisplay(h.Session());
  function->shell = h.frontEnd.FirstShell();
  function->inspector = inspector.get();
  EXPECT_EQ(function->ShowVariable("PLUS", 0), 12);
  EXPECT_EQ(function->ShowVariable("NOSUCH", 0), 28);
  delete function;
}

// While a program runs, a value is laid out only when it is small and the
// free space holds many times its size: running out of room there would be
// an error in that program.
TEST_F(InspectedWorkspace, ValuesReadWhileRunningStayWellWithinTheFreeSpace) {
  ASSERT_TRUE(h.TypeLine("BIG←300000⍴0.5"));
  DisplayMatrix matrix;
  EXPECT_EQ(inspector->FetchVariableWhileRunning(Symbol("MAT"), matrix), 0);
  EXPECT_EQ(matrix.rows, 2u);
  EXPECT_EQ(inspector->FetchVariableWhileRunning(Symbol("NV"), matrix), 0);
  EXPECT_EQ(inspector->FetchVariableWhileRunning(Symbol("BIG"), matrix), 4);
  // Read while the task waits, the same value is laid out.
  EXPECT_EQ(inspector->FetchVariable(Symbol("BIG"), matrix), 0);
}

TEST_F(InspectedWorkspace, PropertiesOfNames) {
  struct Row {
    const char* name;
    std::string shown;
  };
  const Row rows[] = {
      {"MAT", std::string("MAT Variable: Integer matrix, dimensions 2") +
                  char(InternalToHostChar(61)) + "3\r1 2 3  \r4 5 6  \r6 elements, total size 44 bytes"},
      {"NV", "NV Variable: Nested vector, length 3\r1 <ChrVector> <IntVector>  \r3 elements"},
      {"TWICE", "Z" + std::string(1, char(InternalToHostChar(kInternalLeftArrow))) + "(F TWICE)B: Monadic operator"},
      {"NOSUCH", "NOSUCH Undefined"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const intptr_t symbol = Symbol(row.name);
    const int nameClass = symbol ? inspector->NameClass(symbol) : 15;
    auto* window = new TAPLPropertiesWindow(h.Session());
    window->ShowProperties(*inspector, row.name, symbol, nameClass, 50, 50);
    const std::string text = window->TextPane().CopyText();
    EXPECT_EQ(text.substr(0, row.shown.size()), row.shown) << text;
    window->Release();
  }
}

TTreeNode* NodeNamed(TTreeView& view, const std::string& text) {
  for (TTreeNode* n = view.FirstNode(); n; n = n->GetNext())
    if (n->Text.ToStdString() == text) return n;
  return nullptr;
}

TEST_F(InspectedWorkspace, TheExplorerWindowShowsEachObjectAndFollowsTheWorkspace) {
  APLShell& shell = *h.frontEnd.FirstShell();
  TAPLExplorer* explorer = ShowExplorer(shell);
  ASSERT_NE(explorer, nullptr);
  EXPECT_EQ(ShowExplorer(shell), explorer);  // one per shell
  EXPECT_EQ(explorer->GetTitle(), "WS Explorer CLEAR WS");
  EXPECT_EQ(Outline(explorer->Tree().FirstNode()), "Functions[PLUS] Operators[TWICE] Variables[MAT NV]");
  EXPECT_FALSE(explorer->ObjectShown());

  explorer->Tree().SetSelected(NodeNamed(explorer->Tree(), "MAT"));
  EXPECT_TRUE(explorer->ObjectShown());
  EXPECT_EQ(explorer->TextPane()->CopyText(),
            std::string("MAT: Integer matrix, dimensions 2") + char(InternalToHostChar(61)) +
                "3\r1 2 3  \r4 5 6  \r\r6 elements, total size 44 bytes");
  EXPECT_EQ(explorer->HeaderLabel()->GetCaption().ToStdString(), "Variable");
  EXPECT_EQ(explorer->WindowKind(), window_kind::kVariableEditor);
  h.app->UpdateWindows();
  EXPECT_TRUE(WindowMatchesGolden(*explorer, "explorer_variable", 64));

  explorer->Tree().SetSelected(NodeNamed(explorer->Tree(), "PLUS"));
  EXPECT_EQ(explorer->SelectedName(), "PLUS");
  EXPECT_EQ(explorer->WindowKind(), window_kind::kFunctionEditor);
  EXPECT_NE(explorer->TextPane()->CopyText().find("A PLUS B"), std::string::npos);

  explorer->Tree().SetSelected(NodeNamed(explorer->Tree(), "Variables"));
  EXPECT_FALSE(explorer->ObjectShown());
  EXPECT_EQ(explorer->HeaderLabel()->GetCaption().ToStdString(), "");
  h.app->UpdateWindows();
  EXPECT_TRUE(WindowMatchesGolden(*explorer, "explorer_nothing_shown", 64));

  // The workspace changes: the tree follows at the next input wait.
  h.Session()->BringToFront();
  ASSERT_TRUE(h.TypeLine(")ERASE MAT NV"));
  ASSERT_TRUE(h.RunUntil([&] { return Outline(explorer->Tree().FirstNode()) == "Functions[PLUS] Operators[TWICE]"; }, 5))
      << Outline(explorer->Tree().FirstNode());
  h.Session()->BringToFront();
  ASSERT_TRUE(h.TypeLine(")CLEAR"));
  ASSERT_TRUE(h.RunUntil([&] { return Outline(explorer->Tree().FirstNode()).empty(); }, 5))
      << Outline(explorer->Tree().FirstNode());
}

// Selecting a function opens it for editing in the explorer itself: the
// text writable with line numbers and the header analysed; a fix reaches
// the workspace, and a new name in the header gets its node, selected.
// Leaving unsaved changes for another object asks first.
TEST_F(InspectedWorkspace, TheExplorerEditsAndFixesAFunction) {
  APLShell& shell = *h.frontEnd.FirstShell();
  TAPLExplorer* explorer = ShowExplorer(shell);
  ASSERT_NE(explorer, nullptr);
  TAPLTextPane& pane = *explorer->TextPane();
  explorer->Tree().SetSelected(NodeNamed(explorer->Tree(), "PLUS"));
  ASSERT_TRUE(explorer->ObjectShown());
  EXPECT_EQ(pane.CopyText(), Host("Z←A PLUS B\r⍝ Adds\rZ←A+B"));
  EXPECT_FALSE(pane.GetReadOnly());
  EXPECT_FALSE(explorer->IsVariable());
  EXPECT_TRUE(explorer->Margin()->GetShowLineNumbers());
  EXPECT_EQ(explorer->HeaderLabel()->GetCaption().ToStdString(), Host("Fn: Z←A PLUS B"));
  EXPECT_EQ(explorer->WindowKind(), window_kind::kFunctionEditor);
  CommandStatus status;
  explorer->FindCommandStatus(editor_command::kSaveFix, status);
  EXPECT_TRUE(status.enabled);
  h.app->UpdateWindows();
  EXPECT_TRUE(WindowMatchesGolden(*explorer, "explorer_function", 64));

  // The body changed and fixed: the session runs the new definition.
  pane.SelectRange(pane.GetTextLength(), pane.GetTextLength());
  pane.ReplaceSelection("+1");
  EXPECT_TRUE(explorer->IsModified());
  ASSERT_EQ(explorer->Fix(), 0) << (h.boxes.empty() ? "" : h.boxes.front());
  EXPECT_FALSE(explorer->IsModified());
  h.Session()->BringToFront();
  ASSERT_TRUE(h.TypeLine("2 PLUS 3"));
  EXPECT_NE(h.SessionText().find("2 PLUS 3\n6\n"), std::string::npos) << h.SessionText();

  // A new name in the header: fixed under it, its node added and selected.
  pane.SelectRange(2, 2 + 6);  // "A PLUS"
  pane.ReplaceSelection("A ADD");
  ASSERT_EQ(explorer->Fix(), 0) << (h.boxes.empty() ? "" : h.boxes.front());
  EXPECT_EQ(explorer->SelectedName(), "ADD");
  ASSERT_NE(explorer->Tree().GetSelected(), nullptr);
  EXPECT_EQ(explorer->Tree().GetSelected()->Text.ToStdString(), "ADD");
  EXPECT_EQ(Outline(explorer->Tree().FirstNode()), "Functions[ADD PLUS] Operators[TWICE] Variables[MAT NV]");

  // Unsaved changes, then another object: the user declines to save, the
  // changes are dropped and the operator shown.
  pane.SelectRange(pane.GetTextLength(), pane.GetTextLength());
  pane.ReplaceSelection("+2");
  h.boxAnswer = 7;  // No
  explorer->Tree().SetSelected(NodeNamed(explorer->Tree(), "TWICE"));
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_EQ(h.boxes.front(), "ZELK Warning: Save changes to ADD?");
  EXPECT_EQ(explorer->SelectedName(), "TWICE");
  EXPECT_EQ(pane.CopyText(), Host("Z←(F TWICE)B\rZ←F F B"));
  EXPECT_FALSE(explorer->IsModified());

  // Unsaved changes and Yes: fixed, the new selection left unshown.
  pane.SelectRange(pane.GetTextLength(), pane.GetTextLength());
  pane.ReplaceSelection(Host("×2"));
  h.boxAnswer = 6;  // Yes
  explorer->Tree().SetSelected(NodeNamed(explorer->Tree(), "PLUS"));
  EXPECT_EQ(h.boxes.size(), 2u);
  EXPECT_EQ(explorer->SelectedName(), "TWICE");
  EXPECT_EQ(explorer->Tree().GetSelected(), NodeNamed(explorer->Tree(), "TWICE"));
  EXPECT_FALSE(explorer->IsModified());
  h.Session()->BringToFront();
  ASSERT_TRUE(h.TypeLine("(-TWICE) 5"));
  EXPECT_NE(h.SessionText().find("(-TWICE) 5\n10\n"), std::string::npos) << h.SessionText();

  // Unsaved changes left with Cancel (Escape), with the close box, or with
  // Yes and a fix that fails: the edits stay in the editor, unsaved, the
  // new selection is not shown, and the list goes back to the object
  // shown, so that choosing the other one again asks again.
  // While APL executes, the question is whether to abandon them, which
  // Cancel and the close box decline.
  const struct {
    const char* name;
    int32_t at;  // where the edit goes: -1 the end
    std::string edit;
    int answer;
    bool executing;
  } kept[] = {
      {"Cancel", -1, "+3", 2, false},
      {"the close box", -1, "+3", 0, false},
      {"Yes, and the fix fails on a broken header", 0, "(", 6, false},
      {"Cancel to abandoning them", -1, "+3", 2, true},
      {"the close box of abandoning them", -1, "+3", 0, true},
  };
  APLTask& task = *shell.task;
  for (const auto& c : kept) {
    SCOPED_TRACE(c.name);
    // As if the task were running a line.
    task.waitingForInput = !c.executing;
    const int32_t at = c.at < 0 ? pane.GetTextLength() : c.at;
    pane.SelectRange(at, at);
    pane.ReplaceSelection(c.edit);
    const std::string edited = pane.CopyText();
    h.boxAnswer = c.answer;
    for (int time = 1; time <= 2; ++time) {
      const size_t asked = h.boxes.size();
      explorer->Tree().SetSelected(NodeNamed(explorer->Tree(), "PLUS"));
      EXPECT_GE(h.boxes.size(), asked + 1) << "not asked the " << time << ". time";
      EXPECT_EQ(explorer->SelectedName(), "TWICE");
      EXPECT_EQ(explorer->Tree().GetSelected(), NodeNamed(explorer->Tree(), "TWICE"));
      EXPECT_EQ(pane.CopyText(), edited);
      EXPECT_TRUE(explorer->IsModified());
    }
    pane.SelectRange(at, at + int32_t(c.edit.size()));
    pane.ReplaceSelection("");
  }
  task.waitingForInput = true;
  pane.SelectRange(pane.GetTextLength(), pane.GetTextLength());
  pane.ReplaceSelection("+3");
  h.boxAnswer = 7;  // No: dropped
  explorer->Tree().SetSelected(NodeNamed(explorer->Tree(), "ADD"));
  EXPECT_FALSE(explorer->IsModified());

  // A variable is only described: nothing to fix, and no editor part for
  // an edit request of the name to find.
  explorer->Tree().SetSelected(NodeNamed(explorer->Tree(), "MAT"));
  EXPECT_TRUE(explorer->IsVariable());
  EXPECT_TRUE(pane.GetReadOnly());
  explorer->FindCommandStatus(editor_command::kSaveFix, status);
  EXPECT_FALSE(status.enabled);
  EXPECT_EQ(shell.FindWindowByName("TWICE"), nullptr);
}

// The handle between the tree and the editor part, dragged with the mouse:
// the tree's side and the editor part share the width, the editor keeps at
// least 200 pixels, the tree may go down to nothing, and the header label
// is measured again for its new width.
TEST_F(InspectedWorkspace, DraggingTheExplorersHandleSharesTheWidth) {
  ASSERT_TRUE(h.TypeLine("⎕FX 'RESULT←LEFTARGUMENT COMBINEDVALUES RIGHTARGUMENT' 'RESULT←LEFTARGUMENT,RIGHTARGUMENT'"));
  const std::string header = Host("Fn: RESULT←LEFTARGUMENT COMBINEDVALUES RIGHTARGUMENT");
  APLShell& shell = *h.frontEnd.FirstShell();
  TAPLExplorer* explorer = ShowExplorer(shell);
  ASSERT_NE(explorer, nullptr);
  explorer->Tree().SetSelected(NodeNamed(explorer->Tree(), "COMBINEDVALUES"));
  ASSERT_TRUE(explorer->ObjectShown());
  EXPECT_EQ(explorer->HeaderLabel()->GetCaption().ToStdString(), header);
  explorer->BringToFront();
  ASSERT_TRUE(h.Settle());
  h.app->UpdateWindows();

  LPane& handle = *explorer->FindPaneByID(5070);
  auto left = [&](PaneIDT id) { return explorer->FindPaneByID(id)->CalcPortFrameRect().left; };
  auto width = [&](PaneIDT id) { return explorer->FindPaneByID(id)->GetFrameWidth(); };
  const int32_t windowWidth = explorer->GetClientWidth();
  const int32_t handleWidth = handle.GetFrameWidth();
  const int32_t textInset = width(5050) - width(5002);  // the numbers and the scroll bar
  auto drag = [&](int32_t distance) {
    const os::Rect frame = handle.CalcPortFrameRect();
    const os::Point from{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
    const os::Point to{from.h + distance, from.v + 40};
    os::Window* window = explorer->GetSystemWindow();
    os::InjectSystemMouse(window, os::EventKind::MouseDown, from);
    os::InjectSystemMouse(window, os::EventKind::MouseMoved, {from.h + distance / 2, from.v});
    os::InjectSystemMouse(window, os::EventKind::MouseMoved, to);
    os::InjectSystemMouse(window, os::EventKind::MouseUp, to);
    ASSERT_TRUE(h.Settle());
  };
  // Every pane on each side of the handle meets it, whatever its place.
  auto expectLayout = [&](int32_t treeWidth) {
    EXPECT_EQ(width(5060), treeWidth);
    EXPECT_EQ(width(5018), treeWidth);
    EXPECT_EQ(left(5070), treeWidth);
    for (PaneIDT id : {5011, 5050}) {
      EXPECT_EQ(left(id), treeWidth + handleWidth) << id;
      EXPECT_EQ(width(id), windowWidth - treeWidth - handleWidth) << id;
    }
    EXPECT_EQ(width(5013), width(5011) - 8);
    EXPECT_EQ(width(5002), width(5050) - textInset);
  };

  drag(-120);
  expectLayout(80);
  EXPECT_EQ(explorer->HeaderLabel()->GetCaption().ToStdString(), header);

  // Towards the editor as far as its 200 pixels allow: the header no longer
  // fits and ends in "..." at the label's capacity.
  drag(windowWidth);
  expectLayout(windowWidth - handleWidth - 200);
  const std::string cut = explorer->HeaderLabel()->GetCaption().ToStdString();
  const int32_t capacity = (width(5013) - 10) / explorer->TextPane()->GetCharWidth();
  EXPECT_EQ(int32_t(cut.size()), capacity);
  EXPECT_EQ(cut, header.substr(0, size_t(capacity - 3)) + "...");
  h.app->UpdateWindows();
  EXPECT_TRUE(WindowMatchesGolden(*explorer, "explorer_handle_dragged", 64));

  // Back past the window's left edge: the tree is squeezed to nothing and
  // the whole header shows again.
  drag(-windowWidth);
  expectLayout(0);
  EXPECT_EQ(explorer->HeaderLabel()->GetCaption().ToStdString(), header);

  // A variable's caption stays as it is after a move.
  drag(150);
  expectLayout(150);
  explorer->Tree().SetSelected(NodeNamed(explorer->Tree(), "MAT"));
  drag(-50);
  expectLayout(100);
  EXPECT_EQ(explorer->HeaderLabel()->GetCaption().ToStdString(), "Variable");

  // The narrowed tree still takes clicks on its rows.
  TTreeNode* plus = NodeNamed(explorer->Tree(), "PLUS");
  const os::Rect row = plus->DisplayRect(true);
  const os::Rect tree = explorer->FindPaneByID(5018)->CalcPortFrameRect();
  const os::Point click{tree.left + row.left + 4, tree.top + (row.top + row.bottom) / 2};
  os::InjectSystemMouse(explorer->GetSystemWindow(), os::EventKind::MouseDown, click);
  os::InjectSystemMouse(explorer->GetSystemWindow(), os::EventKind::MouseUp, click);
  ASSERT_TRUE(h.Settle());
  EXPECT_EQ(explorer->SelectedName(), "PLUS");
}

TEST_F(InspectedWorkspace, TheMenuCommandsOpenTheWindows) {
  TAPLShellWindow& session = *h.Session();
  APLShell& shell = *h.frontEnd.FirstShell();
  CommandStatus status;
  ASSERT_TRUE(InspectionCommandStatus(session, inspection_command::kOpenWatchWindow, status));
  EXPECT_TRUE(status.enabled);
  EXPECT_FALSE(InspectionCommandStatus(session, 12345, status));
  EXPECT_FALSE(ObeyInspectionCommand(session, 12345));

  ASSERT_TRUE(ObeyInspectionCommand(session, inspection_command::kWorkspaceExplorer));
  int explorers = 0, watches = 0;
  for (TAPLShellWindow* window : shell.Windows()) {
    explorers += dynamic_cast<TAPLExplorer*>(window) != nullptr;
    watches += dynamic_cast<TAPLWatchWindow*>(window) != nullptr;
  }
  EXPECT_EQ(explorers, 1);
  ASSERT_TRUE(ObeyInspectionCommand(session, inspection_command::kOpenWatchWindow));
  ASSERT_TRUE(ObeyInspectionCommand(session, inspection_command::kWatch));
  for (TAPLShellWindow* window : shell.Windows()) watches += dynamic_cast<TAPLWatchWindow*>(window) != nullptr;
  EXPECT_EQ(watches, 2);
}

std::vector<std::string> Entries(TListBox& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.Items().GetCount(); ++i) out.push_back(list.Items().Get(i).ToStdString());
  return out;
}

TEST_F(InspectedWorkspace, TheBreakpointsDialogListsAndClearsStops) {
  ASSERT_TRUE(h.TypeLine("⎕FX (,'F') 'X1' 'X2' 'X3'"));
  ASSERT_TRUE(h.TypeLine("⎕FX (,'G') 'Y1' 'Y2'"));
  ASSERT_TRUE(h.TypeLine("1 3 ⎕STOP 'F'"));
  ASSERT_TRUE(h.TypeLine("2 ⎕STOP 'G'"));
  APLShell& shell = *h.frontEnd.FirstShell();
  auto* dialog = new TAPLBreakpointsDlg(h.Session(), shell);
  EXPECT_EQ(Entries(dialog->StopList()),
            (std::vector<std::string>{"F[1]          X1", "F[3]          X3", "G[2]          Y2"}));
  EXPECT_TRUE(dialog->ClearAllButton().Enabled.Get());
  EXPECT_FALSE(dialog->ClearSelectedButton().Enabled.Get());

  // Two chosen: they move to the stops to clear, the later first.
  dialog->StopList().SetSelected(0, true);
  dialog->StopList().SetSelected(2, true);
  dialog->UpdateButtons();
  EXPECT_TRUE(dialog->ClearSelectedButton().Enabled.Get());
  dialog->ClearSelected();
  EXPECT_EQ(Entries(dialog->StopList()), std::vector<std::string>{"F[3]          X3"});
  EXPECT_EQ(Entries(dialog->ToClearList()), (std::vector<std::string>{"G[2]          Y2", "F[1]          X1"}));
  dialog->OK();
  EXPECT_EQ(dialog->ModalResult, 1);
  dialog->Release();
  EXPECT_TRUE(h.boxes.empty());

  ASSERT_TRUE(h.TypeLine("⎕STOP 'F'"));
  ASSERT_TRUE(h.TypeLine("⎕STOP 'G'"));
  EXPECT_NE(h.SessionText().find("      ⎕STOP 'F'\n3\n      ⎕STOP 'G'\n\n"), std::string::npos) << h.SessionText();

  // Nothing to list: both buttons off.
  ASSERT_TRUE(h.TypeLine("(0⍴0) ⎕STOP 'F'"));
  auto* empty = new TAPLBreakpointsDlg(h.Session(), shell);
  EXPECT_TRUE(Entries(empty->StopList()).empty()) << h.SessionText();
  EXPECT_FALSE(empty->ClearAllButton().Enabled.Get());
  EXPECT_FALSE(empty->ClearSelectedButton().Enabled.Get());
  // An entry that names no function is reported and the dialog stays.
  empty->ToClearList().Items().Add("no function here");
  empty->OK();
  EXPECT_EQ(empty->ModalResult, 0);
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_EQ(h.boxes[0], "ZELK Error: Could not clear breakpoints - function not found");
  empty->Release();
}

// A definition's packed time stamp (milliseconds after midnight; month ×
// 10000 + day × 100 + two-digit year) as the properties window shows it.
TEST(DefinitionStamp, PackedTimesAreUnpacked) {
  struct Case {
    uint32_t time, date;
    int year, month, day, hour, minute, second;
  };
  const Case cases[] = {
      {47109000, 20399, 1999, 2, 3, 13, 5, 9},
      {1000, 123124, 2024, 12, 31, 0, 0, 1},
      {86399000, 10170, 2070, 1, 1, 23, 59, 59},
      {0, 20399, 0, 0, 0, 0, 0, 0},  // no time, no stamp
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    WorkspaceDefinition definition;
    definition.code = 0;
    definition.text = "f";
    definition.time = c.time;
    definition.date = c.date;
    DefinitionText out;
    ASSERT_EQ(DefinitionFromWorkspace(definition, out), 0);
    EXPECT_EQ(out.year, c.year);
    EXPECT_EQ(out.month, c.month);
    EXPECT_EQ(out.day, c.day);
    EXPECT_EQ(out.hour, c.hour);
    EXPECT_EQ(out.minute, c.minute);
    EXPECT_EQ(out.second, c.second);
  }
}

// The local task's definitions carry the time they were fixed.
TEST_F(InspectedWorkspace, ADefinitionCarriesItsTimeStamp) {
  DefinitionText definition;
  ASSERT_EQ(inspector->Definition("PLUS", definition), 0);
  EXPECT_GE(definition.year, 2000);
  EXPECT_GE(definition.month, 1);
  EXPECT_EQ(inspector->Definition("MAT", definition), -1);
}

}  // namespace
}  // namespace zelk::testing
