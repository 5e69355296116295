// The one-line edit: a text field that takes the keyboard when it is the
// target.  It keeps its text (at most 32767 characters, or the fewer its
// owner sets: a key past them beeps, a longer paste is refused with the
// reason), a selection and a
// horizontal scroll; typing, deleting, the arrows (with Shift to extend),
// Home and End, clicks and drags, and Command-A, -C, -X and -V (and the
// Edit menu's Cut, Copy, Paste, Clear and Select All) edit it.  Its text is
// in the screen set: the clipboard's text comes in through the one
// conversion the text controls share, and a character the field cannot hold
// is refused, never replaced by another.  A key the application translates
// (the APL keyboard) types the character the translation gives.  Each
// change the user makes sets Modified and fires OnChange; a change made by
// the program does neither and selects the whole new text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "components/model/win_control.h"
#include "platform/framework/commander.h"
#include "platform/framework/pane.h"

namespace zelk {

class TEdit : public LPane, public LCommander, public TWinControl {
 public:
  static constexpr int32_t kDefaultWidth = 100, kDefaultHeight = 15;
  static constexpr size_t kMaxLength = 32767;

  // From an owner; the owner's framework commander (when it is one) is the
  // edit's super commander.
  explicit TEdit(TComponent* owner);
  // The pane, pstring initial text, the name.
  explicit TEdit(LStream& stream);

  // The whole text, however long.
  const AnsiString& GetText() const override;
  const AnsiString& SetText(const AnsiString& new_text) override;
  void SetDescriptor(const std::string& text) override;
  std::string GetDescriptor() const override { return text_; }
  virtual int32_t GetSelStart() const { return static_cast<int32_t>(sel_start_); }
  virtual int32_t SetSelStart(int32_t offset);
  int32_t GetSelEnd() const { return static_cast<int32_t>(sel_end_); }
  void SetSelection(size_t start, size_t end);
  // The most characters the user can put in (at most kMaxLength).
  void SetMaxLength(size_t most) { max_length_ = std::min(most, kMaxLength); }
  size_t GetMaxLength() const { return max_length_; }
  void SetFocus() override;
  // Called after every change the user makes to the text.
  virtual void UserChangedText();

  bool HandleKeyPress(const os::Event& event) override;
  bool ObeyCommand(CommandT command, void* parameter) override;
  void FindCommandStatus(CommandT command, CommandStatus& status) override;
  void DrawSelf(gfx::Port& port) override;
  void ClickSelf(const SMouseDownEvent& event) override;
  void AdjustMouseSelf(os::Point port_point, const os::Event& event) override;
  // The frame darkens while the mouse is over the field.
  void MouseEnter() override;
  void MouseLeave() override;
  bool IsHot() const { return hot_; }

  Property<TEdit, int32_t, &TEdit::GetSelStart, &TEdit::SetSelStart> SelStart{this};
  bool Modified = false;
  EventClosure<> OnChange;

 protected:
  void BeTarget() override;
  void DontBeTarget() override;

 private:
  // The characters the user can still put in place of the selection.
  size_t Room() const;
  // Replaces the selection with the text (cut to the length limit); true
  // when anything changed.
  bool ReplaceSelection(std::string_view with);
  size_t OffsetAt(int32_t h) const;
  int32_t TextLeft() const;
  void ScrollToCaret();
  void Copy() const;
  void Cut();
  void Paste();
  // Types one screen character at the selection.
  void TypeCharacter(uint8_t c);

  std::string text_;
  size_t max_length_ = kMaxLength;
  size_t sel_start_ = 0, sel_end_ = 0;
  size_t anchor_ = 0;  // the fixed end while Shift extends the selection
  int32_t scroll_ = 0;  // pixels of the text scrolled off to the left
  bool hot_ = false;
  mutable AnsiString text_copy_;
};

}  // namespace zelk
