// Keys and commands: how a key is classified and acted on (typed, deleted,
// moved over, passed up the commander chain), the cursor keys with their
// selection extension, the edit commands and when each is enabled, paste
// and clear, and undoing the one recorded edit.
#include <algorithm>
#include <cstdio>
#include <string>

#include "components/base/message_box_hook.h"
#include "components/base/text_clipboard.h"
#include "components/text/text_edit.h"
#include "host/exchange/host_text.h"
#include "platform/os/cursor.h"
#include "platform/os/desktop.h"
#include "platform/os/key_codes.h"

namespace zelk {

namespace {

enum class KeyClass { kInput, kDeleteBackward, kCursor, kExtra, kPassUp };

KeyClass Classify(uint8_t c, uint8_t key_code) {
  if (c == text_key::kBackspace) return KeyClass::kDeleteBackward;
  if (c >= text_key::kLeft && c <= text_key::kDown) return KeyClass::kCursor;
  if (c == text_key::kHome || c == text_key::kEnd || c == text_key::kPageUp || c == text_key::kPageDown) {
    return KeyClass::kExtra;
  }
  if (c == text_key::kEscape) return key_code == os::keycode::kKeypadClear ? KeyClass::kExtra : KeyClass::kPassUp;
  if (c == text_key::kDelete) return KeyClass::kExtra;
  if (c < 32) return KeyClass::kPassUp;
  return KeyClass::kInput;
}

bool IsLineBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

uint8_t MTextEdit::HostCharacterOf(const os::Event& event) {
  if (!event.text.empty()) {
    size_t used = 0;
    const uint32_t cp = DecodeUtf8(event.text, used);
    if (cp >= 0x20 && cp != 0x7F) return cp < 0x80 ? uint8_t(cp) : HostCharacterOfUnicode(cp);
  }
  return event.char_code;
}

void MTextEdit::TypeText(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    size_t used = 0;
    const uint32_t cp = DecodeUtf8(utf8.substr(i), used);
    i += std::max<size_t>(used, 1);
    const uint8_t c = TypedHostCharacter(cp);
    if (c != 0) {
      HandleTypedKey(c);
    } else if (cp >= 0x20) {
      // A character the interpreter has no code for is refused, audibly.
      os::Beep();
    }
  }
}

// ----- keys

bool MTextEdit::HandleKeyPress(const os::Event& event) {
  // A key that types text (the layout's, or an input method's, which may
  // bring several characters at once): each character goes in.
  if (EventTypesText(event)) {
    if (!HasOption(text_option::kEditable)) return PassKeyUp(event);
    if (VisibleAndEnabled()) TypeText(event.text);
    os::ObscureCursor();
    return true;
  }
  uint8_t c = HostCharacterOf(event);
  KeyClass kind = c == text_key::kTab ? KeyClass::kInput : Classify(c, event.key_code);
  bool command = (event.modifiers & os::modifier::kCommand) != 0;
  // Home and End move the caret with Control too (to the text's ends).
  bool lineEndKey = c == text_key::kHome || c == text_key::kEnd;
  if ((command && kind != KeyClass::kCursor && !lineEndKey) || kind == KeyClass::kPassUp) {
    if (c == text_key::kEnter || c == text_key::kReturn) {
      c = text_key::kReturn;
      kind = KeyClass::kInput;
    } else {
      return PassKeyUp(event);
    }
  }
  if (!HasOption(text_option::kEditable)) {
    bool stays = kind == KeyClass::kCursor || (kind == KeyClass::kExtra && c != text_key::kDelete);
    if (!stays) return PassKeyUp(event);
  }
  switch (kind) {
    case KeyClass::kInput:
      if (VisibleAndEnabled()) HandleTypedKey(c);
      break;
    case KeyClass::kDeleteBackward:
      if (VisibleAndEnabled()) DeleteKey(true);
      break;
    case KeyClass::kExtra:
      if (c == text_key::kDelete) {
        if (VisibleAndEnabled()) DeleteKey(false);
      } else if (c != text_key::kEscape) {
        HandleCursorKey(event);
      }
      break;
    case KeyClass::kCursor: HandleCursorKey(event); break;
    case KeyClass::kPassUp: break;
  }
  // The mouse cursor keeps out of the way of typing until the mouse moves.
  os::ObscureCursor();
  return true;
}

bool MTextEdit::PassKeyUp(const os::Event& event) {
  bool handled = LCommander::HandleKeyPress(event);
  if (handled) os::ObscureCursor();
  return handled;
}

void MTextEdit::HandleTypedKey(uint8_t c) {
  UserEditScope user(*this);
  bool extends = mCaret == mUndoStart + mUndoInsertedLength && mSelStart == mSelEnd;
  if (!extends) BeginUndo();
  int32_t before = mTextLength - (mSelEnd - mSelStart);
  InsertText(&c, 1, mTypingStyle);
  if (mTextLength != before + 1) {
    // Refused: the text is as it was, and so is nothing the record says.
    if (!extends && mUndoEnabled) mUndoDeletedLength = mUndoInsertedLength = 0;
    return;
  }
  if (mUndoEnabled) mUndoInsertedLength = extends ? mUndoInsertedLength + 1 : 1;
  TextReplaced();
}

// Deletes the selection as one edit the user made: asked once, recorded
// for undo, reported.  False when the hook refused it.
bool MTextEdit::DeleteSelectionAsEdit() {
  bool allow = true;
  AllowEdit(mSelStart, mSelEnd - mSelStart, allow);
  if (!allow) return false;
  BeginUndo();
  DeleteRange(mSelStart, mSelEnd - mSelStart, true);
  TextEdited();
  return true;
}

void MTextEdit::DeleteKey(bool backward) {
  UserEditScope user(*this);
  if (mSelStart != mSelEnd) {
    if (DeleteSelectionAsEdit()) TextReplaced();
    return;
  }
  int32_t at = backward ? mCaret - 1 : mCaret;
  if (at < 0 || at >= mTextLength) return;
  bool allow = true;
  AllowEdit(at, 1, allow);
  if (!allow) return;
  if (mCaret != mUndoStart + mUndoInsertedLength) BeginUndo();
  RecordDeletedChar(backward);
  DeleteRange(at, 1, true);
  TextEdited();
  TextReplaced();
}

// ----- cursor keys

int32_t MTextEdit::WordLeft(int32_t p) const {
  int32_t start, end;
  FindWordBounds(p, start, end);
  int32_t q = start;
  if (p == start && p != 0) {
    int32_t back = p;
    while (back > 0 && IsLineBlank(mText[back - 1])) --back;
    q = 0;
    if (back > 0) FindWordBounds(back - 1, q, end);
  }
  // A character that is no word is passed one at a time.
  if (q == p && p > 0) q = p - 1;
  return q;
}

int32_t MTextEdit::WordRight(int32_t p) const {
  int32_t start, end;
  FindWordBounds(p == 0 ? 0 : p - 1, start, end);
  int32_t q = std::max(end, p);
  if (end <= p && p != mTextLength) {
    int32_t forward = p;
    while (forward < mTextLength && IsLineBlank(mText[forward])) ++forward;
    q = forward;
    if (forward < mTextLength) FindWordBounds(forward, start, q);
    q = std::max(q, forward);
  }
  if (q == p && p < mTextLength) q = p + 1;
  return q;
}

int32_t MTextEdit::LineAboveAt(int32_t p) {
  int32_t lineStart = LineStartOfOffset(p);
  if (lineStart == 0) {
    mCaretColumn = 0;
    return 0;
  }
  int32_t q = LineStartOfOffset(lineStart - 1);
  int32_t column = 0;
  while (column < mCaretColumn && q < lineStart - 1) {
    column = mText[q] == '\t' ? NextTabStop(column) : column + 1;
    ++q;
  }
  return q;
}

int32_t MTextEdit::LineBelowAt(int32_t p) const {
  int32_t line = LineOfOffset(p);
  if (line >= mLineCount - 1) return mTextLength;
  int32_t q = GetLineStart(line + 1);
  int32_t end = GetLineStart(line + 2);
  // The walk stops on the line's last character, or at the very end of a
  // last line that has no CR.
  int32_t limit = end >= mTextLength && mText[mTextLength - 1] != '\r' ? mTextLength : end - 1;
  int32_t column = 0;
  while (column < mCaretColumn && q < limit) {
    column = mText[q] == '\t' ? NextTabStop(column) : column + 1;
    ++q;
  }
  return q;
}

void MTextEdit::PageScroll(bool down) {
  gfx::Rect frame = GetVisibleImageRect();
  int32_t first, last;
  OffsetFromPoint(frame.left, frame.top, first);
  OffsetFromPoint(frame.right, frame.bottom, last);
  int32_t f = LineOfOffset(first), v = LineOfOffset(last);
  int32_t page = v - f + 1;
  int32_t overlap = page < 4 ? 1 : 3;
  int32_t line = down ? std::min(v + page - overlap, mLineCount) : std::max(f - page + overlap, 0);
  ScrollToOffset(GetLineStart(line));
}

void MTextEdit::HandleCursorKey(const os::Event& event) {
  uint8_t c = event.char_code;
  bool extend = (event.modifiers & (os::modifier::kShift | os::modifier::kRightShift)) != 0 &&
                HasOption(text_option::kSelectable);
  bool command = (event.modifiers & os::modifier::kCommand) != 0;
  bool option = (event.modifiers & (os::modifier::kOption | os::modifier::kRightOption)) != 0;
  switch (c) {
    case text_key::kPageUp: PageScroll(false); break;
    case text_key::kPageDown: PageScroll(true); break;
    case text_key::kHome:
    case text_key::kEnd: {
      // As on the desktops users know: the start or end of the display
      // line, with Control of the text; the caret moves and a selection
      // goes, unless Shift extends it from its anchor.
      int32_t anchor = mCaret;
      int32_t p = mSelStart == mSelEnd ? mCaret : (mSelStart == mCaret ? mSelEnd : mSelStart);
      int32_t q;
      if (c == text_key::kHome) {
        q = command ? 0 : LineStartOfOffset(p);
      } else if (command) {
        q = mTextLength;
      } else {
        int32_t line = LineOfOffset(p);
        bool endsInCr = mTextLength > 0 && mText[mTextLength - 1] == '\r';
        q = line + 1 < mLineCount || (line + 1 == mLineCount && endsInCr) ? GetLineStart(line + 1) - 1 : mTextLength;
      }
      if (extend) {
        SetSelection(std::min(anchor, q), std::max(anchor, q));
        mCaret = anchor;
        ScrollToOffset(q);
      } else {
        SetCaret(q, true);
      }
      break;
    }
    default: {
      if (!extend && mSelStart != mSelEnd) {
        SetCaret(mCaret, true);
        break;
      }
      int32_t anchor = mCaret;
      int32_t p = mSelStart == mSelEnd ? mCaret : (mSelStart == mCaret ? mSelEnd : mSelStart);
      int32_t q = p;
      bool clampAtAnchor = true;  // horizontal and paragraph moves stop at the anchor
      bool vertical = false;
      switch (c) {
        case text_key::kLeft:
          q = command ? LineStartOfOffset(p) : option ? WordLeft(p) : std::max(p - 1, 0);
          break;
        case text_key::kRight:
          if (command) {
            int32_t line = LineOfOffset(p);
            bool endsInCr = mTextLength > 0 && mText[mTextLength - 1] == '\r';
            q = line + 1 < mLineCount || (line + 1 == mLineCount && endsInCr) ? GetLineStart(line + 1) - 1
                                                                                : mTextLength;
          } else {
            q = option ? WordRight(p) : std::min(p + 1, mTextLength);
          }
          break;
        case text_key::kUp:
          if (command) {
            q = 0;
            clampAtAnchor = false;
          } else if (option) {
            q = p;
            while (q > 0 && mText[q - 1] != '\r') --q;
            if (q == p && p > 0) {
              q = p - 1;
              while (q > 0 && mText[q - 1] != '\r') --q;
            }
          } else {
            q = LineAboveAt(p);
            clampAtAnchor = false;
            vertical = true;
          }
          break;
        case text_key::kDown:
          if (command) {
            q = mTextLength;
            clampAtAnchor = false;
          } else if (option) {
            q = mText.Find(p, mTextLength, '\r');
            if (q == p && p < mTextLength) q = mText.Find(p + 1, mTextLength, '\r');
          } else {
            q = LineBelowAt(p);
            clampAtAnchor = false;
            vertical = true;
          }
          break;
        default: break;
      }
      int32_t column = mCaretColumn;  // the vertical moves' target (0 after an up move to the top)
      if (extend) {
        if (clampAtAnchor) q = p > anchor ? std::max(q, anchor) : p < anchor ? std::min(q, anchor) : q;
        SetSelection(std::min(anchor, q), std::max(anchor, q));
        mCaret = anchor;
        ScrollToOffset(q);
      } else {
        SetCaret(q, true);
        // A series of vertical moves keeps its column through short lines.
        if (vertical) mCaretColumn = column;
      }
      break;
    }
  }
  if (mSelStart == mSelEnd && !mCaretShown) ToggleCaret();
}

// ----- commands

bool MTextEdit::ObeyCommand(CommandT command, void* parameter) {
  switch (command) {
    case text_command::kUndo:
      if (!mUndoEnabled) return LCommander::ObeyCommand(command, parameter);
      Undo();
      return true;
    case text_command::kCut: Cut(); return true;
    case text_command::kCopy: Copy(); return true;
    case text_command::kPaste: Paste(); return true;
    case text_command::kClear: Clear(); return true;
    case text_command::kSelectAll: SelectAll(); return true;
    default: return LCommander::ObeyCommand(command, parameter);
  }
}

void MTextEdit::FindCommandStatus(CommandT command, CommandStatus& status) {
  status.uses_mark = false;
  bool editable = VisibleAndEnabled() && HasOption(text_option::kEditable);
  bool selection = mSelStart != mSelEnd;
  switch (command) {
    case text_command::kUndo:
      if (!mUndoEnabled) {
        LCommander::FindCommandStatus(command, status);
        return;
      }
      status.enabled = editable && UndoRecordHoldsEdit();
      return;
    case text_command::kCut:
    case text_command::kClear: status.enabled = editable && selection; return;
    case text_command::kCopy: status.enabled = IsVisible() && selection; return;
    case text_command::kPaste: status.enabled = CanPaste(); return;
    case text_command::kSelectAll:
      status.enabled = HasOption(text_option::kSelectable) && IsVisible() && mTextLength > 0;
      return;
    default: LCommander::FindCommandStatus(command, status);
  }
}

void MTextEdit::Undo() {
  if (mUndoEnabled && VisibleAndEnabled() && HasOption(text_option::kEditable)) UndoLastEdit();
}

void MTextEdit::UndoLastEdit() {
  if (!UndoRecordHoldsEdit()) return;
  int32_t start = mUndoStart;
  SetCaret(start, true);
  DeleteRange(start, mUndoInsertedLength, false);
  if (mUndoDeletedLength > 0) {
    SetCaret(start, false);
    std::vector<uint8_t> text(mUndoText.begin() + mUndoTextOffset,
                              mUndoText.begin() + mUndoTextOffset + mUndoDeletedLength);
    int32_t length = mUndoDeletedLength;
    std::vector<uint8_t> styles = mUndoStyles;
    InsertText(text.data(), length, mTypingStyle);
    if (!styles.empty()) ApplyStyleScrap(styles, start, length);
    SetSelection(start, start + length);
  }
  mUndoInsertedLength = mUndoDeletedLength = 0;
}

void MTextEdit::Clear() {
  if (!VisibleAndEnabled() || !HasOption(text_option::kEditable) || mSelStart == mSelEnd) return;
  UserEditScope user(*this);
  if (DeleteSelectionAsEdit()) TextReplaced();
}

void MTextEdit::SelectAll() {
  SetSelection(0, mTextLength);
  // The anchor at the start: the keys that move the caret go on from the end.
  if (mSelStart != mSelEnd) mCaret = 0;
}

bool MTextEdit::CanPaste() {
  return VisibleAndEnabled() && HasOption(text_option::kEditable) && ClipboardHasText();
}

void MTextEdit::PasteText(int32_t& start, int32_t& length) {
  start = length = 0;
  std::vector<uint8_t> text;
  uint32_t unknown = 0;
  if (!ReadClipboardHostText(text, &unknown)) return;
  if (unknown != 0) {
    RefuseUnknownPaste(unknown);
    return;
  }
  // The pasted text begins where the selection it replaces began, and is
  // as long as it is once its line ends are CR.
  int32_t at = mSelStart;
  int32_t before = mTextLength - (mSelEnd - mSelStart);
  InsertText(text.data(), int32_t(text.size()), mTypingStyle);
  start = at;
  length = std::max(mTextLength - before, 0);
}

void MTextEdit::Paste() {
  if (!CanPaste()) return;
  UserEditScope user(*this);
  try {
    BeginUndo();
    bool styled = false;
    std::optional<std::vector<uint8_t>> scrap;
    if (mPasteStyles) {
      scrap = os::GetClipboardFlavor(kFlavorStyles);
      styled = scrap.has_value();
    }
    bool wasOn = styled ? SetDrawing(false) : true;
    int32_t start, length;
    int32_t textBefore = mTextLength, selectionBefore = mSelEnd - mSelStart;
    PasteText(start, length);
    if (length == 0 && mTextLength == textBefore && mSelEnd - mSelStart == selectionBefore) {
      // Nothing was pasted: the record must not claim an edit.
      if (mUndoEnabled) mUndoDeletedLength = mUndoInsertedLength = 0;
    } else if (mUndoEnabled) {
      mUndoInsertedLength = length;
    }
    if (styled) {
      // A damaged scrap leaves the pasted text in the typing style.
      if (length > 0 && !ApplyStyleScrap(*scrap, start, length)) os::Beep();
      SetDrawing(wasOn);
      if (!mDrawingSuspended) {
        Refresh();
      }
    }
    ScrollToOffset(mCaret);
    TextReplaced();
  } catch (const std::exception&) {
    os::Beep();
  }
}

}  // namespace zelk
