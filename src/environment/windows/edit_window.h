// TAPLEditWin: the window in which the user edits one function, operator or
// variable of the task's workspace.  It fetches the definition, shows it
// line by line with its header analysed and its tokens coloured while the
// user types, indents control structures, keeps the function's stops in
// its line-number margin, fixes the text back into the workspace, and asks
// before unsaved changes are lost.  The debugger window derives from it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "components/text/line_number_scroller.h"
#include "environment/editor/editor_document.h"
#include "environment/editor/rich_edit_pane.h"
#include "environment/inspection/editor_task_link.h"
#include "environment/windows/shell_text.h"

namespace zelk {

class APLShell;
class APLTask;
class FrontEnd;
class TLabel;

// The editor's command numbers.
namespace editor_command {
inline constexpr CommandT kSaveFix = 14300;
inline constexpr CommandT kInsertTextFile = 14301;
inline constexpr CommandT kSaveAsTextFile = 14302;
inline constexpr CommandT kClose = 14304;
inline constexpr CommandT kUndo = 13301;
inline constexpr CommandT kCleanUpIndentation = 13305;
}  // namespace editor_command

class TAPLEditWin : public TAPLShellText, public CNumberedEditor {
 public:
  static constexpr int16_t kViewId = 1008;
  static constexpr PaneIDT kInfoPane = 5011;
  static constexpr PaneIDT kHeaderLabelPane = 5013;
  static constexpr PaneIDT kMarginPane = 5050;
  static constexpr PaneIDT kTextPane = 5002;
  static constexpr PaneIDT kSaveStatePane = 5005;

  TAPLEditWin(TComponent* owner, int16_t viewId = kViewId);
  ~TAPLEditWin() override;

  // Opens a name (host characters) of the shell's task: 0 shown; 112 an
  // invalid or locked name; 104 a line too wide (the messages are shown).
  // `variableHint` 1 opens a new name as a variable.
  int Open(const std::string& name, int variableHint, APLShell* shell);
  // The editor serves an edit request the task waits on.
  bool modalRequest = false;
  // Retitled as "Edit ws:name" (the debugger keeps its own title).
  bool retitle = true;

  // Fixes the text in the workspace: 0, or the failure's code (shown).
  virtual int Fix();
  // The same without a box: 0, or the failure's code with what it would
  // have shown in `refusal` and the line to show in `errorLine` (-1: none).
  int FixText(std::string& refusal, int32_t& errorLine);
  void ResendStops();
  void CleanUpIndentation();
  void LocaliseName(const std::string& name);

  // --- the margin ---
  bool NumberingMode() const override { return false; }
  bool IsStopLine(int32_t line) const override { return document_->Stops().Holds(line); }
  void ToggleStop(int32_t line) override;

  // --- the window's state ---

  // --- what the window is asked ---
  std::string ShownName() const override { return objectName_; }
  const std::string& ObjectName() const { return objectName_; }
  // The function's name from the header ("" when the header is invalid).
  std::string FunctionName() const { return document_->Header().functionName; }
  bool IsVariable() const { return document_->IsVariable(); }
  EditorDocument& Document() { return *document_; }
  TLabel* HeaderLabel() const { return headerLabel_; }
  TLabel* SaveStateLabel() const { return saveStateLabel_; }
  CScrollerWithLinenums* Margin() const { return margin_; }
  bool HighlightShown() const { return highlightShown_; }
  // The link to the task (tests stand in a link of their own).
  void SetTaskLink(std::unique_ptr<EditorTaskLink> link) { link_ = std::move(link); }

  void HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) override;
  // A resize handle the window listens to moved: the header label is
  // measured again for its new width.
  void ListenToMessage(MessageT message, void* parameter) override;
  bool ObeyCommand(CommandT command, void* parameter) override;
  void FindCommandStatus(CommandT command, CommandStatus& status) override;
  // The pane's change handlers: the undo history, then the document.
  void RecordChangeStart(int32_t start, int32_t end, bool& allow) override;
  void RecordChangeEnd() override;
  // A function key's text goes in at the caret whole, as one change.
  bool TypeFunctionKeyText(std::string_view hostText) override;
  // Saves the window's position under its name, then closes as a text window.
  void FormClose(TObject* sender, int32_t& action) override;

  // Whether the window may close now (asks about unsaved changes).
  bool CloseQuery();
  bool MaySessionEnd() override { return CloseQuery(); }
  // At a hangup: the text while it is not saved, and its fix without a box.
  std::optional<HeldWork> WorkNotInWorkspace() override;
  std::string FixWorkWithoutAsking() override;
  void UpdateHeaderLabel();

 private:
  struct CloseQueryHandler : TObject {
    TAPLEditWin* window = nullptr;
    void Query(TObject*, bool& allow) { allow = window->CloseQuery(); }
  } closeQueryHandler_;

  void OnTextChanged();
  int Message(const std::string& text, bool warning, int flags);
  const SettingsBlock& Settings() const;
  std::string Title() const;
  bool TaskBusy() const;
  void ShowErrorLine(int32_t line);
  // Why the task refused a line of the text (0 the header), in words.
  std::string RefusalOfLine(int32_t line) const;
  // The status strip: "Not saved" while modified, "Saved NAME in the
  // workspace" after a fix, else nothing.
  void ShowSaveState();
  // The name the messages and the window position use.
  std::string DisplayName() const;
  // The key of the window's saved position: the function's name, or the
  // variable's.
  std::string PositionKey() const;

  // The margin's view of the text pane.
  class MarginText : public CNumberedText {
   public:
    explicit MarginText(MRichEdit& pane) : pane_(pane) {}
    LView* TextPane() const override;
    int32_t LineCount() const override;
    bool IsEmpty() const override;
    bool EndsWithReturn() const override;
    gfx::TextState TypingStyle() const override;
    int32_t TopMargin() const override;
    int32_t LineAtPoint(os::Point textLocal) const override;
    int32_t LineTop(int32_t line) const override;
    int32_t TextLength() const override;
    int32_t OffsetAtPoint(os::Point textLocal) const override;
    int32_t LineOfOffset(int32_t offset) const override;
    int32_t LineStart(int32_t line) const override;
    void ShowOffset(int32_t offset) override;

   private:
    MRichEdit& pane_;
  };

  std::unique_ptr<MarginText> marginText_;
  std::unique_ptr<RichEditPane> pane_;
  std::unique_ptr<EditorDocument> document_;
  std::unique_ptr<EditorTaskLink> link_;
  std::unique_ptr<NameClassLookup> lookup_;
  TAPLTextPane* textPane_ = nullptr;
  TLabel* headerLabel_ = nullptr;
  TLabel* saveStateLabel_ = nullptr;
  std::string savedName_;  // the name of the last fix, until the next open
  // The text as it was opened or last fixed: edits that lead back to it
  // (an undo, the same text typed again) leave nothing to save.
  std::string cleanText_;
  void MarkClean();
  CScrollerWithLinenums* margin_ = nullptr;
  std::string objectName_;
  bool highlightShown_ = false;
  bool loading_ = false;
};

// Opens an editor of the task's shell on a name (host characters), or
// brings the editor already showing it to the front: 0, or the open's
// failure.  A modal request waits until the editor closes.
int OpenEditorForRequest(APLTask& task, const std::string& name, int mode);

// The launch of an editor from a window of the shell: the shell's window
// that already shows the name (host characters) comes to the front; else a
// new editor, owned by the shell's session window, opens the name with the
// variable flag (1 opens a new name as a variable) and is shown with its
// text pane as the target.  An editor that cannot be made is reported as
// "Cannot edit function/operator/variable"; one whose open fails (the open
// has said why) is deleted.  Answers whether a window shows the name;
// `editorMade`, when given, tells a refused open (true) from an editor
// that could not be made (false).
bool OpenNameInShellEditor(APLShell& shell, const std::string& name, int variableFlag,
                           bool* editorMade = nullptr);

// Makes ⎕EDIT and )EDIT open editor windows.
void InstallEditorWindows(FrontEnd& frontEnd);

}  // namespace zelk
