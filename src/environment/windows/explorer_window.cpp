// The workspace explorer: its tree of objects and the pane that shows the
// object selected.
#include "environment/windows/explorer_window.h"

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/reports.h"
#include "components/controls/label.h"
#include "components/controls/resize_handle.h"
#include "components/lists/tree_view.h"
#include "environment/inspection/value_summary.h"
#include "environment/inspection/workspace_inspector.h"
#include "environment/printing/printing.h"
#include "host/exchange/char_translation.h"
#include "host/resources/exception.h"

namespace zelk {

namespace {

constexpr int32_t kWatchCursor = 10;
constexpr int32_t kNormalCursor = 0;
constexpr int32_t kBlue = 0x00FF0000, kDarkRed = 0x00000080, kBlack = 0, kGrey = 0x00808080;
constexpr size_t kLongestDeclaration = 300;
// Yes, No and Cancel: Escape and the close box answer Cancel, which keeps
// the edits, where a question of Yes and No alone would drop them with No.
constexpr int kSaveQuestionFlags = 136;
constexpr int kAbandonQuestionFlags = 130;  // OK and Cancel
constexpr int kAlreadyOpenFlags = 129;      // OK
// The panes of the explorer's own view besides the editor's.
constexpr PaneIDT kTreePane = 5018, kTreeSidePane = 5060, kResizeHandlePane = 5070;
constexpr int32_t kNarrowestEditor = 200;

const char* LockedKindText(int nameClass) {
  switch (nameClass & 0x7F) {
    case 0: return "Locked niladic function\r";
    case 1: return "Locked monadic function\r";
    case 2: return "Locked dyadic function\r";
    case 11: case 12: return "Locked monadic operator\r";
    default: return "Locked dyadic operator\r";
  }
}

}  // namespace

TAPLExplorer::TAPLExplorer(TComponent* owner, APLShell& shell) : TAPLEditWin(owner, kView) {
  treeView_ = dynamic_cast<TTreeView*>(FindPaneByID(kTreePane));
  auto* handle = dynamic_cast<CResizeHandle*>(FindPaneByID(kResizeHandlePane));
  LPane* treeSide = FindPaneByID(kTreeSidePane);
  if (treeView_ == nullptr || handle == nullptr || treeSide == nullptr) throw LException(OSType("nilP"));
  // A vertical bar that shows when the names outgrow the side.
  treeView_->CreateScrollBars(-1, -1, true, 0, 0, true, true);
  // The handle shares the width between the tree's side, which may be
  // squeezed to nothing, and the editor part on its right: the header strip
  // (its label follows it) and the margin with the text, which keeps at
  // least 200 pixels.  The header label is measured again after a move.
  handle->AddPane(treeSide, false, true, 0);
  handle->AddPane(Margin(), true, true, kNarrowestEditor);
  handle->AddPane(FindPaneByID(kInfoPane), true, true, 0);
  handle->AddListener(this);
  tree_ = std::make_unique<ExplorerTree>(*treeView_);
  treeView_->OnChange.Set(this, &TAPLExplorer::TreeChange);
  SetTitle("WS Explorer");
  retitle = false;
  shell.AddWindow(this);
  inspector_ = MakeWorkspaceInspector(shell.task);
  FrontEnd* frontEnd = FrontEnd::Current();
  if (!(frontEnd && frontEnd->runtimeMode)) {
    SetModified(false);
    FillTree();
    HideObject();
  }
  SetWindowKind(window_kind::kFunctionEditor);
}

TAPLExplorer::~TAPLExplorer() { treeView_->OnChange.Clear(); }

bool TAPLExplorer::ObjectShown() const { return TextPane()->IsVisible(); }

void TAPLExplorer::BeginDescription() {
  TAPLTextPane& pane = *TextPane();
  pane.SetReadOnly(false);
  Document().Load({}, true, {});
  pane.ClearAll();
  selectedName_.clear();
  Margin()->SetShowLineNumbers(false);
}

void TAPLExplorer::HideObject() {
  TAPLTextPane& pane = *TextPane();
  BeginDescription();
  pane.SetReadOnly(true);
  pane.Hide();
  HeaderLabel()->Caption.Set("");
  pane.SetModifiedFlag(false);
  SetModified(false);
}

int TAPLExplorer::FillTree() {
  HandleSessionMessage(session_message::kWorkspaceRenamed, 0, 0);
  tree_->Clear();
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd && frontEnd->runtimeMode) return 12;
  if (inspector_) tree_->Fill(inspector_->NamedSymbols());
  return 0;
}

void TAPLExplorer::UpdateTree() {
  FrontEnd* frontEnd = FrontEnd::Current();
  if ((frontEnd && frontEnd->runtimeMode) || !inspector_) return;
  std::vector<ExplorerSymbol> symbols = inspector_->NamedSymbols();
  if (symbols.empty()) HideObject();
  if (tree_->Update(symbols, pendingName_)) treeView_->Refresh();
}

void TAPLExplorer::AppendColoured(const std::string& text, int32_t colour) {
  TextPane()->SetTypingColor(colour);
  AppendText(text);
}

void TAPLExplorer::ShowNode(TTreeNode* node) {
  TAPLTextPane& pane = *TextPane();
  if (node == nullptr || node->GetParent() == nullptr || node->HasChildren() || !inspector_) {
    HideObject();
    return;
  }
  const ExplorerCategory category = tree_->CategoryOfNode(node);
  const intptr_t symbol = node->Data;
  const std::string name = node->Text.ToStdString();
  if (category == ExplorerCategory::kFunctions || category == ExplorerCategory::kOperators) {
    // Opened for editing, as an editor window opens it.
    pane.SetReadOnly(false);
    pane.Show();
    Margin()->SetShowLineNumbers(true);
    SetWindowKind(window_kind::kAny);
    pane.ClearAll();
    if (Open(name, 0, shell) != 0) {
      HideObject();
      return;
    }
    selectedName_ = name;
    SetModified(false);
    SetWindowKind(window_kind::kFunctionEditor);
    pane.ScrollToOffset(0);
    return;
  }
  BeginDescription();
  switch (category) {
    case ExplorerCategory::kVariables: {
      std::vector<uint8_t> value;
      ValueSummary summary;
      if (!inspector_->VariableValue(symbol, value) ||
          !FormatValueSummary(value.data(), value.size(), summary, SummaryForm::kLarge)) {
        HideObject();
        return;
      }
      SetWindowKind(window_kind::kVariableEditor);
      AppendColoured(name + ": ", kBlue);
      AppendColoured(summary.description + "\r", kDarkRed);
      AppendColoured(summary.value + "\r", kBlack);
      AppendColoured(summary.size, kGrey);
      HeaderLabel()->Caption.Set("Variable");
      break;
    }
    case ExplorerCategory::kExternalFunctions:
      SetWindowKind(window_kind::kVariableEditor);
      AppendColoured(name + "\r", kBlue);
      AppendColoured(inspector_->ExternalDeclaration(symbol, kLongestDeclaration), kBlack);
      HeaderLabel()->Caption.Set("External fn");
      break;
    case ExplorerCategory::kLockedFunctions:
    case ExplorerCategory::kLockedOperators:
      SetWindowKind(window_kind::kVariableEditor);
      AppendColoured(name + ": ", kBlue);
      AppendColoured(LockedKindText(inspector_->NameClass(symbol)), kDarkRed);
      HeaderLabel()->Caption.Set("Locked fn/op");
      break;
    default:
      HideObject();
      return;
  }
  pane.SetSelection(0, 0);
  pane.ScrollToOffset(0);
  pane.SetReadOnly(true);
  pane.Show();
  pane.Refresh();
  pane.SetModifiedFlag(false);
  SetModified(false);
  ClearUndo();
}

void TAPLExplorer::TreeChange(TObject*, TTreeNode* node) {
  if (node == nullptr || !pendingName_.empty()) return;
  FrontEnd* frontEnd = FrontEnd::Current();
  std::string name = FunctionName();
  if (name.empty()) name = selectedName_;
  if (IsModified() && !name.empty() && frontEnd) {
    const bool idle = task && task->IsWaitingForInput() && (task->GetState() & APLTask::kBusyStateBits) == 0;
    if (idle) {
      const int answer = frontEnd->MessageBox("Save changes to " + name + "?", kWarningCaption, kSaveQuestionFlags);
      if (answer == msgbox::kAnswerYes) Fix();
      // Yes and Cancel leave the new selection unshown; Cancel (Escape, the
      // close box too) keeps the edits unsaved in the editor.
      if (answer != msgbox::kAnswerNo) {
        ReselectShownObject();
        return;
      }
    } else if (frontEnd->MessageBox(name + " not saved\r\n\r\n" + name +
                                        " cannot be saved while APL is executing\r\nAbandon changes?",
                                    kWarningCaption, kAbandonQuestionFlags) != msgbox::kAnswerOk) {
      ReselectShownObject();
      return;
    }
  }
  TextPane()->SetModifiedFlag(false);
  SetModified(false);
  ShowNode(node);
}

void TAPLExplorer::ReselectShownObject() {
  // The list never says one object while the pane shows another: the
  // selection goes back to the object shown (a fix that succeeded has
  // selected it already, under its name in the header).
  TTreeNode* shown = tree_->ObjectNodeNamed(selectedName_);
  if (shown == nullptr || shown == treeView_->GetSelected()) return;
  // The change this makes is no choice of the user's: TreeChange lets it be.
  pendingName_ = selectedName_;
  treeView_->SetSelected(shown);
  pendingName_.clear();
}

int TAPLExplorer::Fix() {
  // Another editor of the same object would later put back what it holds.
  const int kind = WindowKind();
  SetWindowKind(window_kind::kAny);
  TAPLShellWindow* other = shell ? shell->FindWindowByName(selectedName_) : nullptr;
  SetWindowKind(kind);
  if (other != nullptr && other != this) {
    if (FrontEnd* frontEnd = FrontEnd::Current()) {
      frontEnd->MessageBox(
          "This object is already open in an edit window.\r\nChanges made here will be lost if you later save "
          "the\r\nfunction from the edit window.",
          kWarningCaption, kAlreadyOpenFlags);
    }
  }
  pendingName_ = FunctionName();
  const int result = TAPLEditWin::Fix();
  if (result == 0) selectedName_ = pendingName_;
  pendingName_.clear();
  return result;
}

void TAPLExplorer::FindCommandStatus(CommandT command, CommandStatus& status) {
  constexpr CommandT kPrintWindow = 13900;
  const bool shown = ObjectShown();
  switch (command) {
    case editor_command::kSaveFix:
      status.enabled = shown && !IsVariable() && task && task->IsWaitingForInput() &&
                       (task->GetState() & APLTask::kBusyStateBits) == 0;
      return;
    case editor_command::kInsertTextFile:
      status.enabled = shown && !IsVariable();
      return;
    case editor_command::kSaveAsTextFile:
      status.enabled = shown;
      return;
    case kPrintWindow:
      status.enabled = shown && !IsPrinterInUse();
      return;
    default:
      TAPLEditWin::FindCommandStatus(command, status);
  }
}

void TAPLExplorer::HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) {
  if (IsShuttingDown()) return;
  switch (message) {
    case session_message::kWorkspaceRenamed:
      SetTitle("WS Explorer " + (task ? task->GetWorkspaceName() : std::string()));
      if (tree_ && treeView_->Items().GetFirstNode() != nullptr && !IsModified()) {
        tree_->Clear();
        HideObject();
        UpdateTree();
      }
      return;
    case session_message::kExecutionStarted:
      TextPane()->Cursor.Set(kWatchCursor);
      treeView_->Cursor.Set(kWatchCursor);
      treeView_->Enabled.Set(false);
      TextPane()->Disable();
      Margin()->Disable();
      return;
    case session_message::kAwaitingInput:
      TextPane()->Cursor.Set(kNormalCursor);
      treeView_->Cursor.Set(kNormalCursor);
      [[fallthrough]];
    case session_message::kObjectFixed:
      if (task && (task->GetState() & APLTask::kBusyStateBits)) return;
      TAPLEditWin::HandleSessionMessage(session_message::kAwaitingInput, argument1, argument2);
      UpdateTree();
      TextPane()->Enable();
      Margin()->Enable();
      treeView_->Enabled.Set(true);
      return;
    default: TAPLEditWin::HandleSessionMessage(message, argument1, argument2);
  }
}

TAPLExplorer* ShowExplorer(APLShell& shell) {
  for (TAPLShellWindow* window : shell.Windows()) {
    if (auto* explorer = dynamic_cast<TAPLExplorer*>(window)) {
      SelectShellWindow(explorer);
      return explorer;
    }
  }
  try {
    auto* explorer = new TAPLExplorer(shell.sessionWindow, shell);
    explorer->Show();
    return explorer;
  } catch (const LException&) {
    if (FrontEnd* frontEnd = FrontEnd::Current()) ReportOutOfMemory(*frontEnd, "Can't create explorer window", 2);
    return nullptr;
  } catch (const std::bad_alloc&) {
    if (FrontEnd* frontEnd = FrontEnd::Current()) ReportOutOfMemory(*frontEnd, "Can't create explorer window", 2);
    return nullptr;
  }
}

}  // namespace zelk
