// Copy and Cut, which put the selection on the clipboard (with its style
// scrap when style copying is on), and the recording of the one undoable
// edit: BeginUndo before an edit replaces or removes the selection, and
// RecordDeletedChar for each character Backspace or Delete removes.
#include <algorithm>
#include <new>

#include "components/base/style_scrap.h"
#include "components/base/text_clipboard.h"
#include "components/text/text_edit.h"
#include "platform/os/desktop.h"

namespace zelk {

namespace {

// Room kept before and after the deleted text in the record.
constexpr int32_t kUndoRoom = 50;

}  // namespace

std::string MTextEdit::GetUndoText() const {
  if (mUndoDeletedLength <= 0) return {};
  return std::string(mUndoText.begin() + mUndoTextOffset,
                     mUndoText.begin() + mUndoTextOffset + mUndoDeletedLength);
}

void MTextEdit::PutSelectionOnClipboard(const std::vector<uint8_t>* scrap) {
  bool styled = false;
  std::vector<uint8_t> made;
  if (mCopyStyles) {
    if (!scrap || scrap->empty()) {
      made = MakeStyleScrap(mSelStart, mSelEnd - mSelStart);
      scrap = &made;
    }
    if (!scrap->empty()) {
      os::ClearClipboard();
      os::PutClipboardFlavor(kFlavorStyles, *scrap);
      styled = true;
    }
  }
  std::vector<uint8_t> text(size_t(mSelEnd - mSelStart));
  mText.CopyOut(mSelStart, mSelEnd - mSelStart, text.data());
  PutClipboardHostText(text, !styled);
  ScrapWritten();
}

void MTextEdit::Copy() {
  if (mSelStart == mSelEnd) return;
  try {
    PutSelectionOnClipboard(nullptr);
  } catch (const std::exception&) {
    os::Beep();
  }
}

void MTextEdit::Cut() {
  if (!VisibleAndEnabled() || !HasOption(text_option::kEditable) || mSelStart == mSelEnd) return;
  UserEditScope user(*this);
  try {
    bool allow = true;
    AllowEdit(mSelStart, mSelEnd - mSelStart, allow);
    if (!allow) return;
    BeginUndo();
    PutSelectionOnClipboard(mUndoStyles.empty() ? nullptr : &mUndoStyles);
    DeleteRange(mSelStart, mSelEnd - mSelStart, true);
    TextEdited();
    TextReplaced();
  } catch (const std::exception&) {
    os::Beep();
  }
}

void MTextEdit::BeginUndo() {
  if (!mUndoEnabled) return;
  mUndoText.clear();
  mUndoStyles.clear();
  mUndoStart = mSelStart;
  mUndoDeletedLength = mSelEnd - mSelStart;
  mUndoTextOffset = kUndoRoom;
  if (mUndoDeletedLength > 0) {
    try {
      mUndoText.resize(size_t(mUndoDeletedLength + 2 * kUndoRoom));
      mText.CopyOut(mSelStart, mUndoDeletedLength, mUndoText.data() + kUndoRoom);
      if (mPasteStyles) mUndoStyles = MakeStyleScrap(mSelStart, mUndoDeletedLength);
    } catch (const std::bad_alloc&) {
      mUndoText.clear();
      mUndoStyles.clear();
      mUndoDeletedLength = 0;
    }
  }
  mUndoInsertedLength = 0;
}

void MTextEdit::RecordDeletedChar(bool backward) {
  if (!mUndoEnabled) return;
  int32_t c = backward ? mCaret - 1 : mCaret;
  if (c < 0 || c >= mTextLength) return;
  // A character typed since the record began is simply no longer inserted.
  if (c >= mUndoStart && c < mUndoStart + mUndoInsertedLength) {
    --mUndoInsertedLength;
    return;
  }
  try {
    if (mUndoDeletedLength == 0) {
      BeginUndo();
      mUndoText.assign(size_t(2 * kUndoRoom), 0);
      mUndoText[kUndoRoom] = mText[c];
      mUndoTextOffset = kUndoRoom;
      mUndoStart = c;
      mUndoDeletedLength = 1;
      if (mPasteStyles) mUndoStyles = MakeStyleScrap(c, 1);
      return;
    }
    bool roomBefore = mUndoTextOffset > 0;
    bool roomAfter = mUndoTextOffset + mUndoDeletedLength < int32_t(mUndoText.size());
    if (backward ? !roomBefore : !roomAfter) {
      std::vector<uint8_t> moved(size_t(mUndoDeletedLength + 2 * kUndoRoom + 100));
      std::copy_n(mUndoText.begin() + mUndoTextOffset, mUndoDeletedLength, moved.begin() + kUndoRoom + 50);
      mUndoText.swap(moved);
      mUndoTextOffset = kUndoRoom + 50;
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  if (backward) {
    mUndoText[size_t(--mUndoTextOffset)] = mText[c];
    --mUndoStart;
  } else {
    mUndoText[size_t(mUndoTextOffset + mUndoDeletedLength)] = mText[c];
  }
  ++mUndoDeletedLength;
  if (!mPasteStyles || mUndoStyles.empty()) return;
  std::vector<StyleScrapElement> runs;
  if (!DecodeStyleScrap(mUndoStyles, runs) || runs.empty()) return;
  StyleScrapElement added;
  FillScrapElement(added, mCharStyles[c], c);
  const StyleScrapElement& side = backward ? runs.front() : runs.back();
  bool same = side.font == added.font && side.face == added.face && side.size == added.size &&
              side.color == added.color;
  if (same) {
    if (backward) {
      for (size_t i = 1; i < runs.size(); ++i) ++runs[i].start;
    }
  } else if (runs.size() < 0xFFFF) {
    if (backward) {
      for (StyleScrapElement& run : runs) ++run.start;
      added.start = 0;
      runs.insert(runs.begin(), added);
    } else {
      added.start = mUndoDeletedLength - 1;
      runs.push_back(added);
    }
  }
  try {
    mUndoStyles = EncodeStyleScrap(runs);
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace zelk
