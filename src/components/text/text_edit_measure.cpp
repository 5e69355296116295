// Measuring: the port's style for a character, the width of a run with its
// tab stops counted in columns, line heights, the character under a point,
// and the default traits that set the one style, the metrics, the pitch
// and the automatic margins.
#include <algorithm>

#include "components/base/string_colour_helpers.h"
#include "components/text/text_edit.h"
#include "platform/gfx/font_catalog.h"

namespace zelk {

const TextStyle& MTextEdit::StyleOf(int32_t index) const {
  if (index < 0 || index >= int32_t(mStyles.size())) index = 0;
  return mStyles[size_t(index)];
}

void MTextEdit::MeasureStyle(TextStyle& style) const {
  style.measure = &measurer_->Measure(int16_t(style.font), style.size, uint16_t(style.face));
  const gfx::FontMetrics& m = style.measure->metrics;
  style.ascent = m.ascent;
  style.descent = m.descent;
  style.widMax = m.widMax;
  style.leading = m.leading;
}

void MTextEdit::RemeasureStyles() {
  for (TextStyle& style : mStyles) MeasureStyle(style);
  if (!mStyles.empty()) {
    const StyleMeasure& m = *mStyles[0].measure;
    mCharWidth = m.advance[' '];
    mFixedPitch = m.advance['|'] == m.advance['M'];
  }
  RecalcLines(false, 0);
}

void MTextEdit::SetPortStyle(gfx::Port& port, int32_t offset) const {
  int32_t index = 0;
  if (offset >= 0 && offset < mTextLength) {
    index = mCharStyles[offset];
  } else if (offset == mCaret) {
    index = mTypingStyle;
  }
  const TextStyle& style = StyleOf(index);
  port.TextFont(int16_t(style.font));
  port.TextSize(style.size);
  port.TextFace(uint16_t(style.face));
  port.TextMode(gfx::srcCopy);
  gfx::RGBColor fore = style.rgb;
  if (!VisibleAndEnabled()) {
    fore = {uint16_t((fore.red + 65535) / 2), uint16_t((fore.green + 65535) / 2),
            uint16_t((fore.blue + 65535) / 2)};
  }
  port.RGBForeColor(fore);
  port.RGBBackColor({color_red, color_green, color_blue});
}

int32_t MTextEdit::NextTabStop(int32_t column) const { return mTabWidth * ((column + mTabWidth) / mTabWidth); }

int32_t MTextEdit::AdvanceColumns(int32_t start, int32_t count, int32_t column) const {
  for (int32_t i = 0; i < count; ++i) {
    column = mText[start + i] == '\t' ? NextTabStop(column) : column + 1;
  }
  return column;
}

int32_t MTextEdit::MeasureRun(int32_t start, int32_t count, int32_t column) const {
  if (count <= 0) return 0;
  if (mFixedPitch) {
    if (mText.Find(start, start + count, '\t') == start + count) return mCharWidth * count;
    return mCharWidth * (AdvanceColumns(start, count, column) - column);
  }
  int64_t width = 0;
  int32_t lastStyle = -1;
  const int32_t* advance = nullptr;
  for (int32_t i = start; i < start + count; ++i) {
    int32_t style = mCharStyles[i];
    if (style != lastStyle) {
      advance = StyleOf(style).measure->advance.data();
      lastStyle = style;
    }
    uint8_t c = mText[i];
    if (c == '\t') {
      int32_t stop = NextTabStop(column);
      width += int64_t(stop - column) * advance[' '];
      column = stop;
    } else {
      width += advance[c];
      ++column;
    }
  }
  return int32_t(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}

int32_t MTextEdit::UniformLineHeight() const { return std::max(StyleOf(mTypingStyle).Height(), 1); }

int32_t MTextEdit::GetLineHeight(int32_t line) const {
  if (!mSingleStyle && line >= 0 && mLineCount > 0) {
    line = std::min(line, mLineCount - 1);
    return mLineTops.PositionFromPartition(line + 1) - mLineTops.PositionFromPartition(line);
  }
  return UniformLineHeight();
}

int32_t MTextEdit::LineTop(int32_t line) const {
  if (mSingleStyle) return mMarginTop + line * UniformLineHeight();
  if (line <= mLineCount) return mMarginTop + mLineTops.PositionFromPartition(std::max(line, 0));
  return mMarginTop + mLineTops.PositionFromPartition(mLineCount) +
         (line - mLineCount) * GetLineHeight(mLineCount);
}

int32_t MTextEdit::LineAtHeight(int32_t v) const {
  if (mSingleStyle) {
    int32_t line = (v - mMarginTop) / UniformLineHeight();
    return std::min(std::max(line, 0), mLineCount);
  }
  int32_t j = std::max(mLineTops.FirstPartitionAtOrAfter(v - mMarginTop), 1);
  return std::min(j - 1, mLineCount);
}

int32_t MTextEdit::LineAscent(int32_t line) const {
  if (mSingleStyle || line < 0 || line >= mLineCount) return StyleOf(mTypingStyle).ascent;
  int32_t start = mLineStarts.PositionFromPartition(line);
  int32_t end = mLineStarts.PositionFromPartition(line + 1);
  int32_t ascent = 0, last = -1;
  for (int32_t i = start; i < end; ++i) {
    int32_t style = mCharStyles[i];
    if (style == last) continue;
    last = style;
    ascent = std::max(ascent, StyleOf(style).ascent);
  }
  return ascent;
}

void MTextEdit::OffsetFromPoint(int32_t h, int32_t v, int32_t& offset) const {
  if (mTextLength == 0 || v < mMarginTop) {
    offset = 0;
    return;
  }
  int32_t line = LineAtHeight(v);
  if (line >= mLineCount) {
    offset = mTextLength;
    return;
  }
  int32_t start = mLineStarts.PositionFromPartition(line);
  int32_t end = mLineStarts.PositionFromPartition(line + 1);
  bool continuation = IsContinuationLine(line);
  int32_t column = continuation ? mWrapIndent : 0;
  int64_t x = mMarginLeft + GetLineOffset(line) + (continuation ? int64_t(mWrapIndent) * mCharWidth : 0);
  for (int32_t p = start; p < end; ++p) {
    uint8_t c = mText[p];
    if (c == '\r') {
      offset = p;
      return;
    }
    int32_t next = c == '\t' ? NextTabStop(column) : column + 1;
    int64_t width;
    if (mFixedPitch) {
      width = int64_t(next - column) * mCharWidth;
    } else {
      const StyleMeasure& m = *StyleOf(mCharStyles[p]).measure;
      width = c == '\t' ? int64_t(next - column) * m.advance[' '] : m.advance[c];
    }
    if (x + width > h) {
      offset = p;
      return;
    }
    x += width;
    column = next;
  }
  offset = end;
}

void MTextEdit::SetDefaultTraits(const TextTraitsRecord& traits) {
  int32_t font = traits.fontNumber;
  if (font == -1) {
    std::string name(reinterpret_cast<const char*>(traits.fontName + 1), traits.fontName[0]);
    font = gfx::FontCatalog::Shared().FontNumber(name);
  }
  TextStyle style;
  style.font = font;
  style.size = traits.size > 0 ? traits.size : 12;
  style.face = 0;
  style.rgb = traits.color;
  style.colour = uint32_t(RGBColorToColor(traits.color));
  MeasureStyle(style);
  mStyles.assign(1, style);
  IndexStyles();
  mCharStyles.Fill(0);
  mTypingStyle = 0;
  mSingleStyle = true;
  const StyleMeasure& m = *style.measure;
  mFixedPitch = m.advance['|'] == m.advance['M'];
  mCharWidth = m.advance[' '];
  int32_t height = style.Height();
  if (!mMarginsSet) {
    if (mMarginTop != 0) mMarginTop = height;
    if (mMarginLeft != 0) mMarginLeft = mCharWidth;
  }
  RecalcLines(false, 0);
  SetScrollUnit({std::max(mCharWidth, 1), std::max(height, 1)});
  UpdateScrollBars();
  if (!mDrawingSuspended) {
    Refresh();
    ScrollToOffset(mCaret);
  }
}

void MTextEdit::GetMargins(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) const {
  top = mMarginTop;
  left = mMarginLeft;
  bottom = mMarginBottom;
  right = mMarginRight;
}

void MTextEdit::SetMargins(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  mMarginsSet = true;
  mMarginTop = top;
  mMarginLeft = left;
  mMarginBottom = bottom;
  mMarginRight = right;
  RecalcLines(false, 0);
  Refresh();
}

void MTextEdit::SetTabWidth(int32_t columns) {
  mTabWidth = std::max(columns, 1);
  RecalcLines(false, 0);
  Refresh();
}

void MTextEdit::SetWrapIndent(int32_t columns) {
  mWrapIndent = columns;
  RecalcLines(false, 0);
  Refresh();
}

}  // namespace zelk
