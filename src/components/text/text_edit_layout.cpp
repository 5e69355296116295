// Line layout: cutting the text into display lines, placing each line by
// its paragraph's format, the size of the image, the paragraph attribute
// operations, and the geometry the rest of the engine uses (the rectangle
// of a character, the visible range).
//
// A change re-breaks only the lines it can affect.  A line's start depends
// on the line before it only through the text up to the end of the first
// words of the line (where the breaker looked for the character that did
// not fit, and the carry-back of a word with the blank or punctuation after
// it), so the layout restarts at the first line whose start was decided
// before the change, and stops at the first new line start past the change
// that the old table also has: from there on every line is as it was.
#include <algorithm>
#include <cstring>

#include "components/text/text_edit.h"
#include "platform/os/desktop.h"

namespace zelk {

namespace {

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }

}  // namespace

// The width lines are broken to leaves room for a vertical bar in use even
// while it is hidden for want of anything to scroll, so that the bar's
// coming and going never moves a line break.
int32_t MTextEdit::VerticalBarRoom() const { return GetVerticalBar() && VerticalInUse() ? GetBarWidth() : 0; }

int32_t MTextEdit::UsableWidth() const { return GetFrameWidth() - mMarginLeft - mMarginRight - VerticalBarRoom(); }

const ParaFormat& MTextEdit::FormatOfParagraph(int32_t para) const {
  if (para < 0 || para > mLastPara) return mParaFormats[0];
  int32_t index = mParaStyles[para];
  if (index >= int32_t(mParaFormats.size())) index = 0;
  return mParaFormats[size_t(index)];
}

int32_t MTextEdit::GetLineOffset(int32_t line) const {
  if (line < 0 || line >= mLineCount) return endLineOffset_;
  int32_t start = mLineStarts.PositionFromPartition(line);
  int32_t para = ParagraphOfOffset(start);
  if (para > mLastPara) return 0;
  const ParaFormat& f = FormatOfParagraph(para);
  bool first = IsParagraphStart(start);
  int32_t bullet = f.numbering == 1 ? kBulletIndent : 0;
  int32_t x = f.leftIndent + (first ? f.firstIndent : 0) + bullet;
  int32_t room = UsableWidth() - f.leftIndent - f.rightIndent - (first ? f.firstIndent : 0) - bullet;
  int32_t width = mLineWidths[line];
  if (f.justification == -2) return x;
  if (f.justification == 1) return x + (room - width) / 2;
  return x + room - width;
}

int32_t MTextEdit::ComputeLineHeight(int32_t start, int32_t end) const {
  if (mSingleStyle) return UniformLineHeight();
  if (start >= end) return 1;
  int32_t height = 1, last = -1;
  for (int32_t i = start; i < end; ++i) {
    int32_t style = mCharStyles[i];
    if (style == last) continue;
    last = style;
    height = std::max(height, StyleOf(style).Height());
  }
  return height;
}

int32_t MTextEdit::LineExtent(int32_t start, int32_t width) const {
  return IsParagraphStart(start) ? width : width + mWrapIndent * mCharWidth;
}

void MTextEdit::AddExtent(int32_t extent) { ++extents_[extent]; }

void MTextEdit::RemoveExtent(int32_t extent) {
  auto it = extents_.find(extent);
  if (it != extents_.end() && --it->second == 0) extents_.erase(it);
}

int32_t MTextEdit::WidestExtent() const {
  return mMarginLeft + mMarginRight + (extents_.empty() ? 0 : extents_.rbegin()->first);
}

// Lays out one line from `start` (before the end of the text); answers
// where the next line starts, with the line's text width (its final CR left
// out) and the justification of its paragraph.
int32_t MTextEdit::BreakLine(int32_t start, int32_t paragraph, int32_t& width, int16_t& justification) const {
  bool wrap = HasOption(text_option::kWordWrap);
  bool first = IsParagraphStart(start);
  int32_t budget = UsableWidth();
  justification = -2;
  if (paragraph <= mLastPara) {
    const ParaFormat& f = FormatOfParagraph(paragraph);
    budget -= f.leftIndent + f.rightIndent + (first ? f.firstIndent : 0) + (f.numbering == 1 ? kBulletIndent : 0);
    justification = f.justification;
  }
  int32_t indentColumns = first ? 0 : mWrapIndent;
  int64_t indentPixels = first ? 0 : int64_t(mWrapIndent) * mCharWidth;
  int32_t p = start;
  int32_t paragraphEnd = mText.Find(start, mTextLength, '\r');
  if (!wrap) {
    p = paragraphEnd < mTextLength ? paragraphEnd + 1 : mTextLength;
  } else {
    // The first character that does not fit, or the end of the paragraph.
    int32_t overflow = -1;
    if (mFixedPitch && mCharWidth > 0 && mText.Find(start, paragraphEnd, '\t') == paragraphEnd) {
      // Every character one column wide: counted, not walked.
      int64_t fit = (int64_t(budget) - indentPixels) / mCharWidth;
      if (fit < paragraphEnd - start) overflow = start + int32_t(std::max<int64_t>(fit, 1));
    } else {
      int32_t column = indentColumns;
      int64_t taken = 0;
      int32_t lastStyle = -1;
      const int32_t* advance = nullptr;
      for (int32_t i = start; i < paragraphEnd; ++i) {
        uint8_t c = mText[i];
        int32_t next = c == '\t' ? NextTabStop(column) : column + 1;
        int64_t w;
        if (mFixedPitch) {
          w = int64_t(next - column) * mCharWidth;
        } else {
          int32_t style = mCharStyles[i];
          if (style != lastStyle) {
            advance = StyleOf(style).measure->advance.data();
            lastStyle = style;
          }
          w = c == '\t' ? int64_t(next - column) * advance[' '] : advance[c];
        }
        // The first character always goes on the line.
        if (i > start && taken + w + indentPixels > budget) {
          overflow = i;
          break;
        }
        taken += w;
        column = next;
      }
    }
    if (overflow < 0) {
      p = paragraphEnd < mTextLength ? paragraphEnd + 1 : mTextLength;
    } else {
      // The character at p does not fit: the line ends before the word it
      // belongs to, when that word began on this line.
      p = overflow;
      int32_t wordStart, wordEnd;
      FindWordBounds(p, wordStart, wordEnd);
      if (justification != -1) {
        if (wordStart > start) p = wordStart;
      } else {
        int32_t q = wordStart;
        while (q > start && IsBlank(mText[q - 1])) --q;
        if (q > start) p = q;
      }
    }
  }
  int32_t visible = p - start - (mText[p - 1] == '\r' ? 1 : 0);
  width = MeasureRun(start, visible, indentColumns);
  return p;
}

// A line boundary at `position` that falls on a blank or tab (unless the
// paragraph is flush right) or on punctuation takes the word before it
// along to the next line, when that word began after the line's start.
int32_t MTextEdit::CarryBack(int32_t position, int32_t lineStart, int16_t justification) const {
  uint8_t c = mText[position];
  bool blank = IsBlank(c) && justification != -1;
  if (!blank && !std::strchr(".,;:?!", c)) return position;
  for (int32_t q = position - 1; q > lineStart && q >= position - 3; --q) {
    uint8_t b = mText[q];
    if (b == '\r') break;
    if (!IsTextWordChar(b)) continue;
    int32_t wordStart, wordEnd;
    FindWordBounds(q, wordStart, wordEnd);
    return wordStart > lineStart ? wordStart : position;
  }
  return position;
}

// The first line whose start a change at `position` cannot have moved.
int32_t MTextEdit::FirstSafeLine(int32_t position) const {
  if (mLineCount == 0) return 0;
  int32_t line = mLineStarts.PartitionFromPosition(position);
  if (!HasOption(text_option::kWordWrap)) return line;
  for (int steps = 0; line > 0; ++steps) {
    int32_t start = mLineStarts.PositionFromPartition(line);
    if (IsParagraphStart(start)) break;
    if (steps == 4) {
      // Deep in one long paragraph of long words: from its first line.
      return mLineStarts.PartitionFromPosition(GetParagraphStart(ParagraphOfOffset(start)));
    }
    // What decided this start lies within its first few blank-separated
    // words; when those (and what ends them) lie before the change, the
    // start stands.
    int32_t p = start;
    for (int word = 0; word < 3 && p <= position; ++word) {
      while (p < mTextLength && p <= position && IsBlank(mText[p])) ++p;
      while (p < mTextLength && p <= position && !IsBlank(mText[p]) && mText[p] != '\r') ++p;
      if (p >= mTextLength || mText[p] == '\r') break;
    }
    if (p < position) break;
    --line;
  }
  return line;
}

void MTextEdit::ShiftLinesForEdit(int32_t position, int32_t inserted, int32_t deleted) {
  if (mLineCount == 0) {
    // The first text of an empty engine: one line over all of it, broken
    // by the layout that follows.
    if (mTextLength > 0) {
      mLineStarts.InsertPartition(1, mTextLength);
      mLineTops.InsertPartition(1, 0);
      mLineWidths.Insert(0, 0);
      mLineExtents.Insert(0, 0);
      AddExtent(0);
      mLineCount = 1;
    }
    return;
  }
  // Line starts inside the deleted text (or at its end) go with it.
  int32_t first = mLineStarts.FirstPartitionAtOrAfter(position + 1);
  if (deleted > 0) {
    int32_t last = std::min(mLineStarts.FirstPartitionAtOrAfter(position + deleted + 1), mLineCount);
    int32_t n = std::max(last - first, 0);
    for (int32_t i = first; i < first + n; ++i) RemoveExtent(mLineExtents[i]);
    mLineStarts.RemovePartitions(first, n);
    mLineTops.RemovePartitions(first, n);
    mLineWidths.Delete(first, n);
    mLineExtents.Delete(first, n);
    mLineCount -= n;
  }
  mLineStarts.ShiftAfter(first - 1, inserted - deleted);
}

void MTextEdit::ClearLines() {
  mLineStarts.Clear();
  mLineTops.Clear();
  mLineWidths.Clear();
  mLineExtents.Clear();
  extents_.clear();
  mLineCount = 0;
}

void MTextEdit::LayoutAll() {
  ClearLines();
  layoutStale_ = false;
  ShiftLinesForEdit(0, mTextLength, 0);
  RelayoutRange(0, mTextLength);
}

void MTextEdit::RecalcLines(bool fromEnd, int32_t offset) {
  if (mLayoutSuspended) {
    layoutStale_ = true;
    return;
  }
  if (fromEnd && offset >= 1 && mSingleStyle && !layoutStale_) {
    RelayoutRange(std::min(offset, mTextLength), mTextLength);
  } else {
    LayoutAll();
  }
}

void MTextEdit::RelayoutRange(int32_t changeStart, int32_t changeEnd) {
  if (mLayoutSuspended) {
    layoutStale_ = true;
    return;
  }
  if (layoutStale_) {
    layoutStale_ = false;
    LayoutAll();
    return;
  }
  if (mTextLength == 0) {
    ClearLines();
    relaidEnd_ = 0;
    FinishLayout();
    return;
  }
  try {
    BreakLines(changeStart, changeEnd);
  } catch (const std::bad_alloc&) {
    // The lines stay as they were, moved with the text; the next layout
    // starts from the top.
    os::Beep();
    layoutStale_ = true;
  }
  FinishLayout();
}

void MTextEdit::BreakLines(int32_t changeStart, int32_t changeEnd) {
  int32_t k = FirstSafeLine(changeStart);
  int32_t position = mLineStarts.PositionFromPartition(k);
  int32_t paragraph = ParagraphOfOffset(position);
  bool wrap = HasOption(text_option::kWordWrap);
  std::vector<int32_t> starts, widths, extents, heights;
  int32_t j = mLineCount;  // old lines k .. j - 1 are replaced
  int32_t old = k + 1;
  while (position < mTextLength) {
    int32_t width;
    int16_t justification;
    int32_t end = BreakLine(position, paragraph, width, justification);
    if (wrap && end < mTextLength && mText[end - 1] != '\r') {
      int32_t carried = CarryBack(end, position, justification);
      if (carried < end && carried > position) {
        end = carried;
        width = MeasureRun(position, end - position, IsParagraphStart(position) ? 0 : mWrapIndent);
      }
    }
    starts.push_back(position);
    widths.push_back(width);
    extents.push_back(LineExtent(position, width));
    heights.push_back(ComputeLineHeight(position, end));
    if (mText[end - 1] == '\r') ++paragraph;
    position = end;
    if (position >= mTextLength || position <= changeEnd) continue;
    while (old < mLineCount && mLineStarts.PositionFromPartition(old) < position) ++old;
    if (old < mLineCount && mLineStarts.PositionFromPartition(old) == position) {
      j = old;
      break;
    }
  }
  relaidEnd_ = position;
  int32_t m = int32_t(starts.size());
  // Room first, so that nothing below can fail half way.
  CheckTextGrowth();
  mLineStarts.Reserve(m, 1000);
  mLineTops.Reserve(m, 1000);
  mLineWidths.Reserve(mLineCount + m, 1000);
  mLineExtents.Reserve(mLineCount + m, 1000);
  for (int32_t i = k; i < j; ++i) RemoveExtent(mLineExtents[i]);
  for (int32_t e : extents) AddExtent(e);
  mLineWidths.Delete(k, j - k);
  mLineWidths.InsertArray(k, widths.data(), m);
  mLineExtents.Delete(k, j - k);
  mLineExtents.InsertArray(k, extents.data(), m);
  int32_t top = mLineTops.PositionFromPartition(k);
  int32_t oldBottom = mLineTops.PositionFromPartition(j);
  // Entry 0 stays where the layout starts at the top; the tops of the new
  // lines follow from their heights.
  int32_t firstEntry = k == 0 ? 1 : k;
  int32_t skip = firstEntry - k;
  std::vector<int32_t>& tops = heights;
  int32_t bottom = top;
  for (int32_t i = 0; i < m; ++i) {
    int32_t h = heights[size_t(i)];
    tops[size_t(i)] = bottom;
    bottom += h;
  }
  mLineStarts.RemovePartitions(firstEntry, j - firstEntry);
  mLineTops.RemovePartitions(firstEntry, j - firstEntry);
  if (m > skip) {
    mLineStarts.InsertPartitions(firstEntry, starts.data() + skip, m - skip);
    mLineTops.InsertPartitions(firstEntry, tops.data() + skip, m - skip);
  }
  mLineTops.ShiftAfter(k + m - 1, bottom - oldBottom);
  mLineCount += m - (j - k);
}

void MTextEdit::FinishLayout() {
  int32_t uniform = UniformLineHeight();
  int32_t total = mSingleStyle ? mLineCount * uniform : mLineTops.PositionFromPartition(mLineCount);
  int32_t lastHeight = mLineCount > 0 ? GetLineHeight(mLineCount - 1) : uniform;
  int64_t height = int64_t(total) + mMarginTop + mMarginBottom;
  if (HasOption(text_option::kEditable)) {
    int32_t extra = std::min(5 * lastHeight, GetFrameHeight() - mMarginTop - mMarginBottom - 2 * lastHeight);
    if (extra >= 1) height += extra;
  }
  // Wrapped lines never reach under the vertical bar, so a wrapped image
  // is no wider than the part of the frame beside it: no horizontal bar.
  int32_t bar = VerticalBarRoom();
  int32_t width = HasOption(text_option::kWordWrap) ? GetFrameWidth() - bar : WidestExtent() + bar;
  height = std::min<int64_t>(height, INT32_MAX);
  // The caret's place on the empty line after the text.
  const ParaFormat& f = FormatOfParagraph(mLastPara);
  int32_t bullet = f.numbering == 1 ? kBulletIndent : 0;
  int32_t x = f.leftIndent + f.firstIndent + bullet;
  int32_t room = UsableWidth() - f.leftIndent - f.firstIndent - f.rightIndent - bullet;
  if (f.justification == -2) endLineOffset_ = x;
  if (f.justification == 1) endLineOffset_ = x + room / 2;
  if (f.justification == -1) endLineOffset_ = x + room;
  // The scroll bars' arrows and the wheel move by the text's own lines,
  // whatever size the text was given after its default style.
  const os::Point unit{std::max(mCharWidth, 1), uniform};
  const bool unitChanged = unit != GetScrollUnit();
  if (unitChanged) SetScrollUnit(unit);
  if (width != GetImageWidth() || height != GetImageHeight()) {
    ResizeImageTo(width, int32_t(height), false);
    // A shorter image (text deleted, a smaller font) leaves no empty space
    // below its end in the frame.
    PinScrollPosition();
    UpdateScrollBars();
  } else if (unitChanged) {
    UpdateScrollBars();
  }
}

int32_t MTextEdit::SetScrollBars(int32_t which) {
  int32_t result = CScrollBars::SetScrollBars(which);
  // The lines are broken beside a vertical bar in use, shown or not.
  RecalcLines(false, 0);
  return result;
}

bool MTextEdit::LinesDependOnWidth() const {
  if (HasOption(text_option::kWordWrap)) return true;
  for (const ParaFormat& f : mParaFormats) {
    if (f.justification != -2) return true;
  }
  return false;
}

// ----- geometry

void MTextEdit::GetOffsetRect(int32_t offset, gfx::Rect& rect) const {
  offset = std::clamp(offset, 0, mTextLength);
  int32_t line = LineOfOffset(offset);
  int32_t top = LineTop(line);
  int32_t bottom = top + GetLineHeight(line);
  bool continuation = line < mLineCount && IsContinuationLine(line);
  int32_t column = continuation ? mWrapIndent : 0;
  int32_t x0 = mMarginLeft + GetLineOffset(line) + (continuation ? mCharWidth * mWrapIndent : 0);
  int32_t start = GetLineStart(line);
  int32_t left = x0 + MeasureRun(start, offset - start, column);
  int32_t right = left;
  if (offset < mTextLength && mText[offset] != '\r') right = x0 + MeasureRun(start, offset - start + 1, column);
  rect = {top, left, bottom, right};
}

void MTextEdit::GetVisibleRange(int32_t& first, int32_t& last) const {
  gfx::Rect frame = GetVisibleImageRect();
  OffsetFromPoint(frame.left, frame.top, first);
  OffsetFromPoint(frame.right, frame.bottom, last);
  if (last >= mTextLength && mTextLength > 0) last = mTextLength - 1;
}

// ----- paragraph formats

namespace {
enum ParaField { kLeftIndent, kRightIndent, kFirstIndent, kJustification, kNumbering };
}  // namespace

void MTextEdit::SetParaField(int32_t start, int32_t count, int field, int32_t value) {
  int32_t first = ParagraphOfOffset(start);
  int32_t last = count == 0 ? first : ParagraphOfOffset(start + count - 1);
  if (last >= first) {
    int32_t oldIndex = -1, newIndex = 0;
    for (int32_t para = first; para <= last; ++para) {
      int32_t index = mParaStyles[para];
      if (index != oldIndex) {
        ParaFormat f = FormatOfParagraph(para);
        switch (field) {
          case kLeftIndent: f.leftIndent = value; break;
          case kRightIndent: f.rightIndent = value; break;
          case kFirstIndent: f.firstIndent = value; break;
          case kJustification: f.justification = int16_t(value); break;
          default: f.numbering = value; break;
        }
        oldIndex = index;
        newIndex = FindOrAddParaFormat(f);
      }
      mParaStyles.Set(para, uint16_t(newIndex));
    }
    RelayoutRange(GetParagraphStart(first), GetParagraphStart(last + 1));
  } else {
    FinishLayout();
  }
  RedrawRange(0, mTextLength, true);
}

int32_t MTextEdit::GetParaLeftIndent(int32_t offset) const { return FormatOfParagraph(ParagraphOfOffset(offset)).leftIndent; }
int32_t MTextEdit::GetParaRightIndent(int32_t offset) const { return FormatOfParagraph(ParagraphOfOffset(offset)).rightIndent; }
int32_t MTextEdit::GetParaFirstIndent(int32_t offset) const { return FormatOfParagraph(ParagraphOfOffset(offset)).firstIndent; }
int16_t MTextEdit::GetParaJustification(int32_t offset) const {
  return FormatOfParagraph(ParagraphOfOffset(offset)).justification;
}
int32_t MTextEdit::GetParaNumbering(int32_t offset) const { return FormatOfParagraph(ParagraphOfOffset(offset)).numbering; }

void MTextEdit::SetParaLeftIndent(int32_t start, int32_t count, int32_t value) { SetParaField(start, count, kLeftIndent, value); }
void MTextEdit::SetParaRightIndent(int32_t start, int32_t count, int32_t value) { SetParaField(start, count, kRightIndent, value); }
void MTextEdit::SetParaFirstIndent(int32_t start, int32_t count, int32_t value) { SetParaField(start, count, kFirstIndent, value); }
void MTextEdit::SetParaJustification(int32_t start, int32_t count, int16_t value) {
  SetParaField(start, count, kJustification, value);
}
void MTextEdit::SetParaNumbering(int32_t start, int32_t count, int32_t value) { SetParaField(start, count, kNumbering, value); }

}  // namespace zelk
