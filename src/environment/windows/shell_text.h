// TAPLShellText: the shell window that shows APL text in a styled text pane
// in the session font, with a keyboard-mode label below it.  The session
// window, the editors, the watch and display windows derive from it.  It
// appends output text, fits the window to its text, keeps an undo history
// of the pane's changes (the editors switch it on), and finds the APL name
// or word at the caret.
//
// The text pane is a TAPLTextPane (class id 'ZSTX'): the APL text control
// that hands its window each key before it handles it, and tells it of
// every change before and after it is made and of every selection change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/shell_window.h"
#include "components/text/apl_rich_edit.h"
#include "environment/menus/text_window_menus.h"
#include "environment/windows/cursor_context.h"

namespace zelk {

class TEdit;
class TLabel;

// The panes of an APL text window's view.
inline constexpr PaneIDT kShellTextStatusPane = 5001;
inline constexpr PaneIDT kShellTextPane = 5002;
inline constexpr PaneIDT kShellTextKeyboardLabel = 5004;

// What the text pane tells its window.
class TextPaneClient {
 public:
  virtual ~TextPaneClient() = default;
  // Every key (its host character, which the window may change, and the
  // modifiers held) before the pane handles it; true when the window took it.
  virtual bool FilterKey(uint8_t& key, uint16_t modifiers) { return false; }
  // The host character a key press types on the APL keyboard, or 0 when
  // the key types what the system layout made of it.
  virtual uint8_t TranslateTypedKey(const os::Event& event) { return 0; }
  // The range start..end is about to be replaced; `allow` false refuses.
  virtual void RecordChangeStart(int32_t start, int32_t end, bool& allow) {}
  // The change has been made.
  virtual void RecordChangeEnd() {}
  // The caret or the selection moved.
  virtual void SelectionMoved() {}
  // The user asked for the context menu (a right click, or Shift+F10) at a
  // global point, over the text's offset (-1 for none).
  virtual void ContextMenuRequested(os::Point global, int32_t offset) {}
  // Whether Select All is offered now, as far as the window is concerned
  // (the pane adds its own conditions).
  virtual bool OffersSelectAll() { return true; }
};

class TAPLTextPane : public MRichEdit {
 public:
  static constexpr uint32_t kClassId = 0x5A535458;  // 'ZSTX'
  explicit TAPLTextPane(LStream& stream);
  explicit TAPLTextPane(TComponent* parent);

  void SetClient(TextPaneClient* client) { client_ = client; }

  bool HandleKeyPress(const os::Event& event) override;
  // A right click asks the window for the context menu.
  void ClickSelf(const SMouseDownEvent& event) override;
  void AllowEdit(int32_t start, int32_t count, bool& allow) override;
  void TextEdited() override;
  void SelectionChanged() override;
  // Select All is offered when the window offers it too.
  void FindCommandStatus(CommandT command, CommandStatus& status) override;

  // The line holding an offset, its start, and its text without its end.
  int32_t LineOf(int32_t offset) const { return LineOfOffset(offset); }
  int32_t StartOfLine(int32_t line) const { return GetLineStart(line); }
  std::string LineText(int32_t line) const;
  // The offset just past a line's text (before its CR).
  int32_t EndOfLine(int32_t line) const;
  // Replaces the selection by the text in the typing style.
  void ReplaceSelection(std::string_view text);
  void SelectRange(int32_t start, int32_t end) { SetSelection(start, end); }
  // Whether the key event is a right arrow that types a blank (the
  // right-arrow flag is set and the caret stands at a line's end).
  bool RightArrowTypesBlank(const os::Event& event) const;
  void CaretToEnd() { SetSelection(GetTextLength(), GetTextLength()); }
  int32_t LastLine() const { return LineOfOffset(GetTextLength()); }

  // With both bars made: the horizontal one is in use (along the foot of
  // the text, the vertical one above it) while a line is wider than the
  // text's room or the text stands scrolled sideways, and out of use (the
  // vertical bar down to the foot) otherwise.
  void SetHorizontalBarOnDemand(bool on);
  void UpdateScrollBars() override;

 private:
  TextPaneClient* client_ = nullptr;
  bool horizontalOnDemand_ = false;
  bool choosingBars_ = false;
};

// Registers the environment's pane classes with the class registry (once).
void RegisterEnvironmentClasses();

class TAPLShellText : public TAPLShellWindow, public TextPaneClient {
 public:
  TAPLShellText(TComponent* owner, int16_t view_id, int kind);
  ~TAPLShellText() override;

  TAPLTextPane* TextPane() const { return textPane_; }
  TLabel* KeyboardLabel() const { return keyboardLabel_; }

  // Caret to the end, then the text in place of the (empty) selection.
  void AppendText(std::string_view text) override;
  // Shrinks the window to its text, not below its minimum size.
  virtual void FitWindowToText();
  std::string WholeText() const override;
  bool ReplaceWholeText(std::string_view hostText) override;

  uint8_t TranslateTypedKey(const os::Event& event) override;

  // The context of the token under the mouse, and its menu.
  CursorContext& Context() { return context_; }
  void ContextMenuRequested(os::Point global, int32_t offset) override;

  // 103 the keyboard-mode label; 104 the text font; 6 nothing.
  void HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) override;
  void FormClose(TObject* sender, int32_t& action) override;

  // The Help, printing and preferences commands (the window's text, the
  // word at the caret) and the Edit Recent items, then the shell window's.
  bool ObeyCommand(CommandT command, void* parameter) override;
  void FindCommandStatus(CommandT command, CommandStatus& status) override;

  // Before the menus show: the Edit Recent items of the window's bar.
  void NotifyMenu() override;
  // The active text window is the one the find dialog searches.
  void Activate() override;
  // An Edit Recent item chosen: the name its caption shows is brought to
  // the front in the shell's editor that shows it, or opened in a new
  // editor, as a variable when the task says it is one.  Nothing while the
  // task computes.
  void OpenRecentFunction(const std::string& name);

  // The keyboard-mode label's text for the settings.
  static const char* KeyboardModeText(bool aplKeyboard, bool unified);
  // The Options menu's commands: a font size for this window's text, and
  // the APL keyboard on or off or in one of its layouts for every window
  // (SetKeyboardMode's numbers), each window's strip then showing it.
  bool ObeyOptionsCommand(CommandT command);
  bool OptionsCommandStatus(CommandT command, CommandStatus& status) const;
  OptionsMenuState OptionsState() const;
  void SwitchKeyboard(int mode);
  // The size of the text as this window shows it now.
  int32_t TextFontSize() const;
  void ShowTextInFontSize(int32_t size);
  // A session's print width, which its printout fits; 0 for the windows
  // that print as text.
  virtual int32_t SessionPrintWidth() const { return 0; }

  // The word at an offset (a system command keeps its ")", a quoted word
  // its quotes); empty when none.
  std::string WordAt(int32_t offset) const;
  // What Help on Selected Item looks up: the selection when it is a few
  // characters long, else the word at the caret.  The item is offered when
  // the word has a topic, and then named for the caret when nothing is
  // selected.
  std::string HelpWord() const;
  void HelpItemStatus(CommandStatus& status) const;
  // The APL name the selection holds (1 to 30 characters, leading blanks
  // skipped, ending at a blank): letters, ∆ and ⍙ anywhere, digits, ¯ and _
  // after the first; empty when the selection holds none.
  std::string SelectedNameText() const;
  // The selected name as the Edit menu's launches take it (strict for
  // display and chart, lax for editing), with what the workspace holds
  // under it; false without a task waiting for a line, or when the
  // selection holds no name the mode takes.
  bool GetSelectedName(bool strict, SelectedName& out) const;

  // The launches from the selected name (commands 13307, 13312, 13313):
  // its editor, display or chart window, or the edit, display or chart
  // dialog when no usable name is selected or its window refuses it.  Each
  // does nothing unless the task waits for an ordinary line.
  void EditNameAtCursor();
  void DisplayNameAtCursor();
  void ChartNameAtCursor();
  // Whether the launches are offered: the task waits for an ordinary line.
  bool NameLaunchesOffered() const;

  // --- the undo history (the editors switch it on) ---
  bool undoEnabled = false;
  void RecordChangeStart(int32_t start, int32_t end, bool& allow) override;
  void RecordChangeEnd() override;
  void UndoLastChange();
  void ClearUndo();
  bool CanUndo() const { return undoEnabled && newest_ != nullptr; }
  // Undo as a command: a history to undo and a visible pane that may change.
  bool UndoAvailable() const;
  // Records since the last trim, and the whole history's length (tests).
  int32_t UndoCount() const { return undoCount_; }
  int32_t UndoDepth() const;
  static constexpr int32_t kUndoTrimAt = 500;

 protected:
  // The Edit menu's launch items: offered while the task waits for an
  // ordinary line, their captions naming the selected name.
  void NameLaunchStatus(CommandT command, CommandStatus& status) const;
  // The find commands (Find and Replace, Find Next, Find Selection,
  // Replace and Find Next) on this window's text through the find dialog,
  // and whether each is offered: in the session while its task waits for
  // input, elsewhere while the text shows.
  void ObeyFindCommand(CommandT command);
  void FindItemStatus(CommandT command, CommandStatus& status) const;
  // The window's one-line field that has the keys, if one has.
  TEdit* FieldWithTheKeys() const;
  // The session font's size (the text_font_size setting).
  int32_t SessionFontSize() const;
  void ApplySessionFont();

 private:
  struct UndoRecord {
    int32_t start = 0, end = 0, lengthBefore = 0, lengthAfter = 0;
    std::string oldText;
    bool hasOldText = false;
    std::string region;
    int32_t regionStart = 0;
    int32_t selectionStart = 0, selectionLength = 0;
    std::unique_ptr<UndoRecord> next;  // older
  };
  // Frees a chain without recursing through it.
  static void FreeChain(std::unique_ptr<UndoRecord> record);

  CursorContext context_{this};
  TAPLTextPane* textPane_ = nullptr;
  TLabel* keyboardLabel_ = nullptr;
  LPane* statusPane_ = nullptr;
  std::unique_ptr<UndoRecord> newest_;
  std::unique_ptr<UndoRecord> pending_;
  bool undoing_ = false;
  UndoRecord* trimMark_ = nullptr;
  int32_t undoCount_ = 0;
};

}  // namespace zelk
