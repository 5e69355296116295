// Character styles and the style and format tables: records are found or
// added (equal records are shared, indices never change), the attributes of
// a range are changed and read back, the typing style follows the caret,
// and a style scrap is laid over a range or made from one.
#include <algorithm>
#include <new>

#include "components/base/string_colour_helpers.h"
#include "components/base/style_scrap.h"
#include "components/text/text_edit.h"
#include "platform/os/desktop.h"

namespace zelk {

namespace {

enum Attribute { kFont, kSize, kFace, kColour };

// Style indices are 16 bits wide.
constexpr size_t kMostStyles = 0x10000;

}  // namespace

size_t MTextEdit::StyleKeyHash::operator()(const StyleKey& k) const {
  uint64_t h = (uint64_t(uint32_t(k.font)) << 32) ^ uint32_t(k.size);
  h = h * 0x9E3779B97F4A7C15ull ^ ((uint64_t(uint16_t(k.face)) << 32) | k.colour);
  return size_t(h * 0xC2B2AE3D27D4EB4Full);
}

void MTextEdit::IndexStyles() {
  styleIndex_.clear();
  for (size_t i = 0; i < mStyles.size(); ++i) {
    const TextStyle& s = mStyles[i];
    styleIndex_.emplace(StyleKey{s.font, s.size, s.face, s.colour}, int32_t(i));  // the first of equals
  }
}

// Room in a style or format table for one more record: it grows by `step`
// records when full, up to the most an index can name; false (with a beep)
// when it cannot.
template <typename T>
bool MTextEdit::RoomForOneMore(std::vector<T>& table, int32_t& capacity, int32_t step) {
  if (table.size() >= kMostStyles) {
    os::Beep();
    return false;
  }
  if (table.size() == size_t(capacity)) {
    try {
      CheckTextGrowth();
      table.reserve(size_t(capacity) + size_t(step));
      capacity += step;
    } catch (const std::bad_alloc&) {
      os::Beep();
      return false;
    }
  }
  return true;
}

int32_t MTextEdit::FindOrAddStyle(int32_t font, int32_t size, int32_t face, uint32_t colour) {
  StyleKey key{font, size, int16_t(face), colour};
  if (auto it = styleIndex_.find(key); it != styleIndex_.end()) return it->second;
  if (!RoomForOneMore(mStyles, mStyleCapacity, 50)) return 0;
  TextStyle style;
  style.colour = colour;
  style.rgb = ColorToRGBColor(int32_t(colour));
  style.font = font;
  style.size = size;
  style.face = int16_t(face);
  MeasureStyle(style);
  mStyles.push_back(style);
  styleIndex_.emplace(key, int32_t(mStyles.size()) - 1);
  return int32_t(mStyles.size()) - 1;
}

int32_t MTextEdit::FindOrAddParaFormat(const ParaFormat& record) {
  for (size_t i = 0; i < mParaFormats.size(); ++i) {
    if (mParaFormats[i] == record) return int32_t(i);
  }
  if (!RoomForOneMore(mParaFormats, mParaFormatCapacity, 10)) return 0;
  mParaFormats.push_back(record);
  return int32_t(mParaFormats.size()) - 1;
}

// ----- reading

int32_t MTextEdit::GetFontAt(int32_t offset) const {
  return StyleOf(offset >= 0 && offset < mTextLength ? mCharStyles[offset] : mTypingStyle).font;
}

int32_t MTextEdit::GetSizeAt(int32_t offset) const {
  return StyleOf(offset >= 0 && offset < mTextLength ? mCharStyles[offset] : mTypingStyle).size;
}

int32_t MTextEdit::GetFaceAt(int32_t offset) const {
  return StyleOf(offset >= 0 && offset < mTextLength ? mCharStyles[offset] : mTypingStyle).face;
}

int32_t MTextEdit::GetColorAt(int32_t offset) const {
  return int32_t(StyleOf(offset >= 0 && offset < mTextLength ? mCharStyles[offset] : mTypingStyle).colour);
}

// ----- changing a range

void MTextEdit::SetRangeFont(int32_t start, int32_t count, int32_t font) { ChangeRangeAttribute(start, count, kFont, font); }
void MTextEdit::SetRangeSize(int32_t start, int32_t count, int32_t size) { ChangeRangeAttribute(start, count, kSize, size); }
void MTextEdit::SetRangeFace(int32_t start, int32_t count, int32_t face) { ChangeRangeAttribute(start, count, kFace, face); }
void MTextEdit::SetRangeColor(int32_t start, int32_t count, int32_t colour) {
  ChangeRangeAttribute(start, count, kColour, colour);
}

void MTextEdit::WholeTextPitchTest(int32_t font, int32_t size) {
  const StyleMeasure& m = measurer_->Measure(int16_t(font), size, uint16_t(StyleOf(mTypingStyle).face));
  mCharWidth = m.advance['|'];
  mFixedPitch = m.advance['|'] == m.advance['M'];
  mSingleStyle = true;
}

void MTextEdit::TypingStyleFollowsCaret(int32_t start, int32_t end) {
  if (mTextLength == 0) return;
  if (mCaret == 0) {
    mTypingStyle = mCharStyles[0];
  } else if (mCaret - 1 >= start && mCaret - 1 < end) {
    mTypingStyle = mCharStyles[mCaret - 1];
  }
}

void MTextEdit::ChangeRangeAttribute(int32_t start, int32_t count, int attribute, int32_t value) {
  bool wasFixed = mFixedPitch, wasSingle = mSingleStyle;
  bool whole = start == 0 && count == mTextLength;
  if (attribute == kFont || attribute == kSize) {
    if (whole) {
      const TextStyle& typing = StyleOf(mTypingStyle);
      WholeTextPitchTest(attribute == kFont ? value : typing.font, attribute == kSize ? value : typing.size);
    } else {
      mFixedPitch = mSingleStyle = false;
    }
  } else if (attribute == kFace && !whole) {
    mFixedPitch = false;
  }
  if (count == -1) count = mTextLength;
  start = std::max(start, 0);
  start = std::min(start, mTextLength);
  count = std::clamp(count, 0, mTextLength - start);
  auto replaced = [&](int32_t index) {
    TextStyle s = StyleOf(index);
    switch (attribute) {
      case kFont: s.font = value; break;
      case kSize: s.size = value; break;
      case kFace: s.face = int16_t(value); break;
      default: s.colour = uint32_t(value); break;
    }
    return FindOrAddStyle(s.font, s.size, s.face, s.colour);
  };
  auto differs = [&](int32_t index) {
    const TextStyle& s = StyleOf(index);
    switch (attribute) {
      case kFont: return s.font != value;
      case kSize: return s.size != value;
      case kFace: return s.face != int16_t(value);
      default: return s.colour != uint32_t(value);
    }
  };
  bool flagsChanged = wasFixed != mFixedPitch || wasSingle != mSingleStyle;
  if (count == 0) {
    mTypingStyle = replaced(mTypingStyle);
    if (flagsChanged) LayoutAll();
    return;
  }
  // One style for the whole text stays one; a part of it changed needs a
  // style apiece.
  bool filled = false;
  if (mCharStyles.Uniform() && differs(mCharStyles[start])) {
    if (count == mTextLength) {
      mCharStyles.Fill(uint16_t(replaced(mCharStyles[start])));
      filled = true;
    } else {
      try {
        mCharStyles.Spread(0);
      } catch (const std::bad_alloc&) {
        // Memory for a style apiece is short: the text stays as it was.
        mFixedPitch = wasFixed;
        mSingleStyle = wasSingle;
        os::Beep();
        return;
      }
    }
  }
  int32_t oldIndex = -1, newIndex = -1;
  for (int32_t i = start; i < start + count && !filled; ++i) {
    int32_t index = mCharStyles[i];
    if (index == oldIndex) {
      mCharStyles.Set(i, uint16_t(newIndex));
    } else if (differs(index)) {
      oldIndex = index;
      newIndex = replaced(index);
      mCharStyles.Set(i, uint16_t(newIndex));
    }
  }
  TypingStyleFollowsCaret(start, start + count);
  if (attribute == kColour) {
    RedrawRange(start, count, false);
    return;
  }
  if (flagsChanged) {
    LayoutAll();
  } else {
    RelayoutRange(start, start + count);
  }
  if (attribute == kFace) {
    int32_t end = mLineCount <= 1 ? mTextLength : GetLineStart(LineOfOffset(start + count - 1) + 1);
    RedrawRange(start, end - start, false);
  } else {
    int32_t from = LineStartOfOffset(start);
    RedrawRange(from, mTextLength - from, true);
  }
}

// ----- style scraps

bool MTextEdit::ApplyStyleScrap(std::span<const uint8_t> scrap, int32_t start, int32_t length) {
  std::vector<StyleScrapElement> elements;
  if (!DecodeStyleScrap(scrap, elements)) return false;
  if (elements.empty() || length <= 0) return true;
  start = std::clamp(start, 0, mTextLength);
  length = std::min(length, mTextLength - start);
  const TextStyle base = StyleOf(0);
  bool wasFixed = mFixedPitch, wasSingle = mSingleStyle;
  for (const StyleScrapRun& run : StyleScrapRuns(elements, length)) {
    const StyleScrapElement& e = *run.element;
    int32_t index = FindOrAddStyle(e.font, e.size, e.face, uint32_t(RGBColorToColor(e.color)));
    const TextStyle& s = StyleOf(index);
    // Characters of another font or size no longer share one line height
    // and pitch; another face no longer one pitch.
    if (s.font != base.font || s.size != base.size) mSingleStyle = mFixedPitch = false;
    if (s.face != base.face) mFixedPitch = false;
    if (mCharStyles.Uniform() && index != mCharStyles[start + run.begin]) {
      if (start + run.begin == 0 && start + run.end == mTextLength) {
        mCharStyles.Fill(uint16_t(index));
        continue;
      }
      try {
        mCharStyles.Spread(0);
      } catch (const std::bad_alloc&) {
        // No memory for a style apiece: the runs before this one changed
        // nothing, and the text keeps its one style.
        mFixedPitch = wasFixed;
        mSingleStyle = wasSingle;
        os::Beep();
        return true;
      }
    }
    for (int32_t i = start + run.begin; i < start + run.end; ++i) mCharStyles.Set(i, uint16_t(index));
  }
  if (mCaret - 1 >= start && mCaret - 1 < start + length) mTypingStyle = mCharStyles[mCaret - 1];
  if (wasFixed != mFixedPitch || wasSingle != mSingleStyle) {
    LayoutAll();
  } else {
    RelayoutRange(start, start + length);
  }
  if (!mDrawingSuspended) RedrawRange(0, mTextLength, true);
  return true;
}

void MTextEdit::FillScrapElement(StyleScrapElement& element, int32_t style, int32_t offset) const {
  const TextStyle& s = StyleOf(style);
  element.lineHeight = int16_t(std::min(GetLineHeight(LineOfOffset(offset)), 0x7FFF));
  element.ascent = int16_t(s.ascent);
  element.font = int16_t(s.font);
  element.face = uint8_t(s.face);
  element.size = int16_t(s.size);
  element.color = s.rgb;
}

std::vector<uint8_t> MTextEdit::MakeStyleScrap(int32_t start, int32_t count) const {
  start = std::max(start, 0);
  if (start >= mTextLength) return {};
  count = std::min(count, mTextLength - start);
  if (count <= 0) return {};
  std::vector<StyleScrapElement> elements;
  int32_t last = -1;
  for (int32_t i = start; i < start + count; ++i) {
    int32_t style = mCharStyles[i];
    if (style == last) continue;
    // The count is 16 bits: past that many runs the last run goes on to
    // the end.
    if (elements.size() == 0xFFFF) break;
    last = style;
    StyleScrapElement e;
    e.start = i - start;
    FillScrapElement(e, style, i);
    elements.push_back(e);
  }
  return EncodeStyleScrap(elements);
}

}  // namespace zelk
