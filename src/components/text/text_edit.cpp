// The text engine's model: construction, the option bits, suspending
// drawing and layout, access to the text, the line table's lookups and
// resizing.
#include "components/text/text_edit.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "components/base/string_colour_helpers.h"
#include "platform/framework/window.h"

namespace zelk {

namespace {

int32_t growth_failure_countdown = -1;
TextMeasurer* default_measurer = nullptr;

}  // namespace

void MTextEdit::FailGrowthForTesting(int32_t after) { growth_failure_countdown = after; }

void MTextEdit::SetDefaultMeasurer(TextMeasurer* measurer) { default_measurer = measurer; }

// Every growth of the text and its tables asks here first, so tests can
// make one fail as an allocation would.
void CheckTextGrowth() {
  if (growth_failure_countdown < 0) return;
  if (growth_failure_countdown-- == 0) throw std::bad_alloc();
}

MTextEdit::MTextEdit(TComponent* owner)
    : LCommander(dynamic_cast<LCommander*>(owner)), TWinControl(this, owner), CScrollBars(this) {
  mOptions = 0x7000;
  mTextTraitsID = 0;
  InitTextEngine();
  ConstructFromCode();
}

void MTextEdit::ConstructFromCode() {
  mWrapIndent = 0;
  mMarginTop = 3;
  LView::ResizeFrameBy(185 - frame_width_, 89 - frame_height_, false);
  ResizeImageTo(185, 89, false);
  CreateScrollBars();
}

MTextEdit::MTextEdit(LStream& stream)
    : LView(stream), LCommander(GetDefaultCommander()), TWinControl(this, nullptr), CScrollBars(this) {
  mOptions = stream.ReadU16();
  mTextTraitsID = stream.ReadS16();
  stream.ReadU16();  // not used
  name = AnsiString(stream.ReadPString().c_str());
  InitTextEngine();
}

MTextEdit::~MTextEdit() {
  StopIdling();
  if (LCommander::GetTarget() == this) LCommander::SwitchTarget(GetSuperCommander());
}

void MTextEdit::InitTextEngine() {
  mModified = mDrawingSuspended = mLayoutSuspended = false;
  mCaret = 0;
  mCaretShown = false;
  mCaretColumn = 0;
  mLastBlinkTicks = 0;
  mSelStart = mSelEnd = 0;
  mInvertWhenInactive = false;
  mMarginLeft = 10;
  mMarginRight = 3;
  mMarginTop = 10;
  mMarginBottom = 3;
  mMarginsSet = false;
  mMaxLength = 0;
  mTabWidth = 4;
  mWrapIndent = 4;
  mFixedPitch = true;
  mBorder = false;
  wants_return = true;  // Return types a line end instead of pressing a default button
  tab_stop = true;
  mWholeLinesOnly = mCopyStyles = mPasteStyles = false;
  mUndoEnabled = true;
  mUndoStart = mUndoDeletedLength = mUndoTextOffset = mUndoInsertedLength = 0;
  mUndoText.clear();
  mUndoStyles.clear();
  measurer_ = default_measurer ? default_measurer : &CatalogMeasurer::Shared();

  mStyles.clear();
  mStyles.reserve(50);
  mTypingStyle = 0;
  mText.Reserve(1000, 0);
  mTextLength = 0;
  mLineStarts.Clear();
  mLineTops.Clear();
  mLineWidths.Clear();
  mLineExtents.Clear();
  mLineStarts.Reserve(10, 0);
  mLineCount = 0;
  extents_.clear();
  mParaFormats.clear();
  mParaFormats.reserve(10);
  mParaFormats.push_back(ParaFormat{});
  mParaStarts.Clear();
  mParaStarts.InsertPartition(1, 0);
  mParaStyles.Clear();
  mParaStyles.Reserve(10, 0);
  mParaStyles.Insert(0, 0);
  mLastPara = 0;

  TFont traitsFont(nullptr, mTextTraitsID);
  TextTraitsRecord traits;
  traitsFont.ToTextTraitsRecord(traits);
  if (traits.size == 0) traits.size = int16_t(traitsFont.GetHeight());
  mDrawingSuspended = true;
  SetDefaultTraits(traits);
  mDrawingSuspended = false;
}

void MTextEdit::SetMeasurer(TextMeasurer* measurer) {
  measurer_ = measurer ? measurer : &CatalogMeasurer::Shared();
  RemeasureStyles();
}

// ----- options and suspending

void MTextEdit::SetOption(uint16_t bits, bool on) {
  if (on) {
    mOptions |= bits;
  } else {
    mOptions &= uint16_t(~bits);
  }
  if (!(mOptions & text_option::kEditable)) HideCaret();
  if (bits & text_option::kWordWrap) {
    RecalcLines(false, 0);
    Refresh();
  }
}

bool MTextEdit::SetDrawing(bool on) {
  bool wasOn = !mDrawingSuspended;
  mDrawingSuspended = !on;
  if (on && !wasOn) ScrollToOffset(mCaret);
  return wasOn;
}

bool MTextEdit::SetLayout(bool on) {
  bool wasOn = !mLayoutSuspended;
  mLayoutSuspended = !on;
  if (on && !wasOn) {
    RecalcLines(false, 0);
    UpdateCaretColumn();
  }
  return wasOn;
}

bool MTextEdit::VisibleAndEnabled() const { return IsVisible() && IsEnabled(); }

bool MTextEdit::VisibleAndActive() const { return IsVisible() && IsActive(); }

void MTextEdit::Refresh() {
  if (mDrawingSuspended || !IsVisible()) return;
  LPane::Refresh();
}

// ----- the text

const uint8_t* MTextEdit::GetTextPtr() { return mText.BufferPointer(); }

int32_t MTextEdit::CopyText(char* buffer, int32_t size) const {
  if (size < 1) return 0;
  int32_t n = std::min(size - 1, mTextLength);
  mText.CopyOut(0, n, reinterpret_cast<uint8_t*>(buffer));
  buffer[n] = 0;
  return n;
}

int32_t MTextEdit::CopySelectedText(char* buffer, int32_t size) const {
  if (size < 1) return 0;
  int32_t n = std::min(size - 1, mSelEnd - mSelStart);
  mText.CopyOut(mSelStart, n, reinterpret_cast<uint8_t*>(buffer));
  buffer[n] = 0;
  return n;
}

std::string MTextEdit::TextRange(int32_t start, int32_t count) const {
  start = std::clamp(start, 0, mTextLength);
  count = std::clamp(count, 0, mTextLength - start);
  std::string out(size_t(count), '\0');
  mText.CopyOut(start, count, reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

void MTextEdit::InsertCString(const char* text, int32_t style) {
  InsertText(reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)), style);
}

void MTextEdit::InsertAtSelection(const char* text) { InsertCString(text, mTypingStyle); }

void MTextEdit::SetText(const char* text) {
  DeleteRange(0, mTextLength, false);
  InsertCString(text, mTypingStyle);
}

void MTextEdit::ClearAll() {
  DeleteRange(0, mTextLength, false);
  if (mTypingStyle != 0) mStyles[0] = mStyles[size_t(mTypingStyle)];
  mTypingStyle = 0;
  mStyles.resize(1);
  IndexStyles();
}

// ----- the line table

int32_t MTextEdit::LineOfOffset(int32_t offset) const {
  if (offset >= mTextLength) {
    if (mTextLength == 0 || mText[mTextLength - 1] == '\r') return mLineCount;
    return mLineCount - 1;
  }
  if (offset <= 0) return 0;
  return mLineStarts.PartitionFromPosition(offset);
}

int32_t MTextEdit::LineStartOfOffset(int32_t offset) const {
  if (offset >= mTextLength) {
    if (mTextLength > 0 && mText[mTextLength - 1] != '\r' && mLineCount > 0) {
      return mLineStarts.PositionFromPartition(mLineCount - 1);
    }
    return mLineStarts.PositionFromPartition(mLineCount);
  }
  return mLineStarts.PositionFromPartition(LineOfOffset(offset));
}

int32_t MTextEdit::GetLineStart(int32_t line) const {
  if (line < 0) return 0;
  if (line >= mLineCount) return mLineStarts.PositionFromPartition(mLineCount);
  return mLineStarts.PositionFromPartition(line);
}

int32_t MTextEdit::GetLineLength(int32_t line) const {
  if (line < 0 || line >= mLineCount) return 0;
  int32_t start = mLineStarts.PositionFromPartition(line);
  int32_t end = mLineStarts.PositionFromPartition(line + 1);
  if (end > start && mText[end - 1] == '\r') --end;
  return end - start;
}

gfx::Rect MTextEdit::GetVisibleImageRect() const {
  os::Rect r = CalcLocalFrameRect();
  return {r.top, r.left, r.bottom, r.right};
}

gfx::Rect MTextEdit::GetTextArea() const {
  gfx::Rect r = GetVisibleImageRect();
  if (mBorder) r = r.Inset(1, 1);
  if (VerticalShown()) r.right = std::min(r.right, GetVisibleImageRect().right - GetBarWidth());
  if (HorizontalShown()) r.bottom = std::min(r.bottom, GetVisibleImageRect().bottom - GetBarWidth());
  return r;
}

int32_t MTextEdit::ParagraphOfOffset(int32_t offset) const {
  return mParaStarts.PartitionFromPosition(std::clamp(offset, 0, mTextLength));
}

int32_t MTextEdit::GetParagraphStart(int32_t para) const {
  return mParaStarts.PositionFromPartition(std::clamp(para, 0, mLastPara + 1));
}

bool MTextEdit::IsParagraphStart(int32_t offset) const { return offset <= 0 || mText[offset - 1] == '\r'; }

bool MTextEdit::IsContinuationLine(int32_t line) const {
  if (line <= 0 || line > mLineCount) return false;
  return !IsParagraphStart(mLineStarts.PositionFromPartition(line));
}

// ----- resizing

void MTextEdit::ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) {
  if (dw == 0 && dh == 0) return;
  // What the user was looking at stays in view: the caret's line, or else
  // the end of the text (a session's newest output).
  const int32_t kept = OffsetInView(mCaret) ? mCaret : OffsetInView(mTextLength) ? mTextLength : -1;
  LView::ResizeFrameBy(dw, dh, refresh);
  FitToWindow(mBorder, GetSuperView());
  if (LinesDependOnWidth()) {
    HideCaret();
    RecalcLines(false, 0);
  } else {
    FinishLayout();
  }
  // A taller frame shows more of the text above rather than empty space
  // below its end.
  PinScrollPosition();
  if (kept >= 0) ScrollToOffset(kept);
  UpdateScrollBars();
  if (refresh) Refresh();
}

bool MTextEdit::OffsetInView(int32_t offset) const {
  gfx::Rect r;
  GetOffsetRect(std::clamp(offset, 0, mTextLength), r);
  gfx::Rect frame = GetVisibleImageRect();
  int32_t bottom = frame.bottom - (HorizontalShown() ? GetBarWidth() : 0);
  return r.bottom > frame.top && r.top < bottom;
}

void MTextEdit::PinScrollPosition() {
  os::Point now = GetScrollPosition();
  ScrollOwnerPinnedTo(now.h, now.v);
}

}  // namespace zelk
