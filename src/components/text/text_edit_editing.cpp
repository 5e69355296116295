// Every change of the text goes through InsertText and DeleteRange, which
// keep the text, the character styles, the paragraph formats, the display
// lines, the selection, the caret and the screen consistent and call the
// change hooks.  Also the word rule of the engine.
//
// An insertion that is refused (by the hook, by the maximum length, or for
// want of memory) changes nothing: the limit is checked and the memory for
// the text, its styles and the paragraph tables reserved before the
// selection it replaces is deleted.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "base/unicode_map.h"
#include "components/text/text_edit.h"
#include "host/exchange/char_translation.h"
#include "platform/os/desktop.h"

namespace zelk {

bool IsTextWordChar(uint8_t c) {
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) {
      if (c < 128) {
        t[size_t(c)] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                       c == '$';
      } else {
        // Letters of the host set beyond ASCII: the accented Latin ones.
        uint16_t u = InternalCharToUnicode(ScreenToInternalChar(uint8_t(c)));
        t[size_t(c)] = u >= 0xC0 && u <= 0x24F && u != 0xD7 && u != 0xF7;
      }
    }
    return t;
  }();
  return table[c];
}

void MTextEdit::FindWordBounds(int32_t offset, int32_t& start, int32_t& end) const {
  offset = std::clamp(offset, 0, mTextLength);
  start = end = offset;
  if (offset == mTextLength || !IsTextWordChar(mText[offset])) return;
  while (start > 0 && IsTextWordChar(mText[start - 1])) --start;
  while (end < mTextLength && IsTextWordChar(mText[end])) ++end;
}

void MTextEdit::ReserveForInsertion(int32_t count, int32_t lineEnds, int32_t style) {
  CheckTextGrowth();
  int64_t needed = int64_t(mTextLength) + count + 1;
  if (needed > INT32_MAX - 20000) throw std::bad_alloc();
  mText.Reserve(int32_t(needed), 10000);
  mCharStyles.Reserve(int32_t(needed), 10000, uint16_t(style));
  if (lineEnds > 0) {
    mParaStyles.Reserve(mLastPara + 1 + lineEnds, 100);
    mParaStarts.Reserve(lineEnds, 100);
  }
}

// The paragraph tables after `length` characters (line ends already CR)
// went in at `position`, which lay in `paragraph`: each CR starts a new
// paragraph, and the pieces of the split paragraph keep its format.
void MTextEdit::InsertParagraphs(int32_t position, const uint8_t* text, int32_t length, int32_t paragraph) {
  mParaStarts.ShiftAfter(paragraph, length);
  uint16_t format = mParaStyles[paragraph];
  std::vector<int32_t> starts;
  for (const uint8_t* p = text; (p = static_cast<const uint8_t*>(std::memchr(p, '\r', size_t(text + length - p))));) {
    ++p;
    starts.push_back(position + int32_t(p - text));
  }
  int32_t added = int32_t(starts.size());
  mParaStarts.InsertPartitions(paragraph + 1, starts.data(), added);
  mParaStyles.InsertValue(paragraph + 1, added, format);
  mLastPara += added;
}

void MTextEdit::InsertText(const uint8_t* text, int32_t length, int32_t style) {
  length = std::max(length, 0);
  bool allow = true;
  AllowEdit(mSelStart, mSelEnd - mSelStart, allow);
  if (!allow) return;
  // Line ends become CR: CR LF is one, a lone LF is one.
  int32_t n = length, lineEnds = 0;
  bool lineFeeds = length > 0 && std::memchr(text, '\n', size_t(length)) != nullptr;
  if (!lineFeeds) {
    lineEnds = int32_t(std::count(text, text + length, uint8_t('\r')));
  } else {
    for (int32_t i = 0; i < length; ++i) {
      if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') --n;
      if (text[i] == '\n' || text[i] == '\r') ++lineEnds;
    }
    lineEnds -= length - n;
  }
  int32_t selection = mSelEnd - mSelStart;
  if (n == 0) {
    if (selection > 0) {
      DeleteRange(mSelStart, selection, true);
      TextEdited();
    }
    return;
  }
  if (mMaxLength != 0 && int64_t(mTextLength) - selection + n > mMaxLength) {
    MaxLengthExceeded();
    return;
  }
  int32_t s = style >= 0 && style < int32_t(mStyles.size()) ? style : mTypingStyle;
  std::vector<uint8_t> converted;
  try {
    ReserveForInsertion(n, lineEnds, s);
    if (lineFeeds) {
      converted.reserve(size_t(n));
      for (int32_t i = 0; i < length; ++i) {
        if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') continue;
        converted.push_back(text[i] == '\n' ? '\r' : text[i]);
      }
      text = converted.data();
    }
  } catch (const std::bad_alloc&) {
    os::Beep();
    return;
  }
  if (selection > 0) DeleteRange(mSelStart, selection, true);
  HideCaret();
  int32_t p = mCaret;
  int32_t paragraph = ParagraphOfOffset(p);
  mText.InsertArray(p, text, n);
  mCharStyles.InsertValue(p, n, uint16_t(s));
  mTextLength += n;
  mModified = true;
  InsertParagraphs(p, text, n, paragraph);
  int32_t linesBefore = mLineCount;
  ShiftLinesForEdit(p, n, 0);
  RelayoutRange(p, p + n);
  SetCaret(p + n, false);
  RedrawAfterEdit(p, mLineCount != linesBefore);
  TextEdited();
}

void MTextEdit::DeleteRange(int32_t start, int32_t count, bool internal) {
  if (start < 0 || start >= mTextLength) return;
  count = std::min(count, mTextLength - start);
  if (count <= 0) return;
  if (!internal) {
    bool allow = true;
    AllowEdit(start, count, allow);
    if (!allow) return;
  }
  HideCaret();
  int32_t end = start + count;
  int32_t lineEnds = 0;
  for (int32_t i = mText.Find(start, end, '\r'); i < end; i = mText.Find(i + 1, end, '\r')) ++lineEnds;
  // Paragraphs: the starts after the deleted CRs go; a deletion from inside
  // a paragraph keeps its format for the merged paragraph, one from a
  // paragraph's start the format of the paragraph after the last CR.
  int32_t paragraph = ParagraphOfOffset(start);
  if (lineEnds > 0) {
    int32_t first = mParaStarts.FirstPartitionAtOrAfter(start + 1);
    mParaStarts.RemovePartitions(first, lineEnds);
    mParaStarts.ShiftAfter(first - 1, -count);
    int32_t q = paragraph + (start > 0 && mText[start - 1] != '\r' ? 1 : 0);
    mParaStyles.Delete(q, lineEnds);
    mLastPara -= lineEnds;
  } else {
    mParaStarts.ShiftAfter(paragraph, -count);
  }
  mText.Delete(start, count);
  mCharStyles.Delete(start, count);
  mTextLength -= count;
  mModified = true;
  // The selection and its anchor (the caret) move once with the text.
  bool anchorAtEnd = mSelStart != mSelEnd && mCaret == mSelEnd;
  AdjustSelectionForDeletion(start, count);
  int32_t linesBefore = mLineCount;
  ShiftLinesForEdit(start, 0, count);
  // Paragraphs merged under one format: the rest of the merged paragraph
  // may break differently now.
  RelayoutRange(start, lineEnds > 0 ? GetParagraphStart(ParagraphOfOffset(start) + 1) : start);
  RedrawAfterEdit(start, mLineCount != linesBefore);
  ReleaseSpareStorage();
  if (mSelStart == mSelEnd) {
    SetCaret(mSelStart, false);
  } else {
    mCaret = anchorAtEnd ? mSelEnd : mSelStart;
    ScrollToOffset(mCaret);
    SelectionChanged();
  }
  if (!internal) TextEdited();
}

void MTextEdit::ReleaseSpareStorage() {
  // Cheap when there is nothing to give back: each table compares two counts.
  mText.ReleaseSpareRoom();
  mCharStyles.ReleaseSpareRoom();
  mParaStarts.ReleaseSpareRoom();
  mParaStyles.ReleaseSpareRoom();
  mLineStarts.ReleaseSpareRoom();
  mLineTops.ReleaseSpareRoom();
  mLineWidths.ReleaseSpareRoom();
  mLineExtents.ReleaseSpareRoom();
}

int64_t MTextEdit::StorageBytes() const {
  return int64_t(mText.Capacity()) + mCharStyles.CapacityBytes() + mParaStarts.CapacityBytes() +
         int64_t(mParaStyles.Capacity()) * int64_t(sizeof(uint16_t)) + mLineStarts.CapacityBytes() +
         mLineTops.CapacityBytes() + (int64_t(mLineWidths.Capacity()) + mLineExtents.Capacity()) * int64_t(sizeof(int32_t));
}

// The selection after `count` characters from `start` went: one after the
// range moves down with it, one starting inside keeps what lies after the
// range, one reaching into it from before ends at its start.
void MTextEdit::AdjustSelectionForDeletion(int32_t start, int32_t count) {
  int32_t end = start + count;
  int32_t s = mSelStart, e = mSelEnd;
  if (s >= end) {
    s -= count;
    e -= count;
  } else if (s >= start) {
    e = std::max(start, e - count);
    s = start;
  } else if (e > start) {
    e = start;
  }
  mSelStart = s;
  mSelEnd = e;
}

void MTextEdit::RedrawAfterEdit(int32_t position, bool lineCountChanged) {
  if (mDrawingSuspended || !IsVisible()) return;
  int32_t line = LineOfOffset(position);
  if (HasOption(text_option::kWordWrap)) {
    int32_t from = GetLineStart(std::max(line - 1, 0));
    if (lineCountChanged) {
      RedrawRange(from, mTextLength - from, true);
    } else {
      RedrawLines(std::max(line - 1, 0), std::max(LineOfOffset(relaidEnd_ - 1), line));
    }
    return;
  }
  int32_t x = position;
  int32_t para = ParagraphOfOffset(position);
  if (para <= mLastPara && FormatOfParagraph(para).justification != -2) x = GetLineStart(line);
  if (lineCountChanged) {
    RedrawRange(x, mTextLength - x, true);
    return;
  }
  int32_t xLine = LineOfOffset(x);
  int32_t last = xLine + 1 < mLineCount ? GetLineStart(xLine + 1) - 1 : mTextLength;
  RedrawRange(x, std::max(last - x, 0), false);
}

}  // namespace zelk
