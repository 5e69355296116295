// MTextEdit: the styled text engine behind every text window.  It keeps the
// text as one byte per character in the host character set (13 ends a
// paragraph and belongs to it, 9 advances to the next tab stop) with a style
// index per character and a format index per paragraph, cuts it into
// display lines, draws it through the pane's port, edits it from the keys,
// the mouse and the clipboard, and undoes the last edit.
//
// It is a framework view (its image is the laid-out text), a commander (it
// takes keys and the edit commands while it is the target), a periodical
// (the caret blinks at idle time), a windowed control of the component
// library and the owner of a pair of scroll bars.  Class id 'MTXT'.
//
// Offsets are character positions: 0 before the first character, the text
// length after the last.  Horizontal and vertical positions are the pane's
// image coordinates (its local coordinates).
//
// What an edit costs does not grow with the text: the text, the styles and
// the line and paragraph tables are gap buffers whose later entries shift
// lazily (text_storage.h), a change re-breaks only the display lines it
// touches, and only the lines whose pixels changed are drawn.
//
// The work is spread over several files by concern: text_edit.cpp (the
// model, options, text access), text_edit_measure.cpp, text_edit_layout.cpp,
// text_edit_styles.cpp, text_edit_editing.cpp, text_edit_drawing.cpp,
// text_edit_keys.cpp and text_edit_scrap.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "components/base/text_measurer.h"
#include "components/graphics/fonts.h"
#include "components/model/scroll_bars.h"
#include "components/model/win_control.h"
#include "components/text/text_storage.h"
#include "platform/framework/commander.h"
#include "platform/framework/edit_commands.h"
#include "platform/framework/periodical.h"
#include "platform/gfx/port.h"

namespace zelk {

struct StyleScrapElement;

// One record of the style table.  Two records are equal when font, size,
// face and colour value are.
struct TextStyle {
  int16_t face = 0;
  gfx::RGBColor rgb;
  uint32_t colour = 0;  // 0x00BBGGRR
  int32_t font = 0;
  int32_t size = 0;
  int32_t ascent = 0, descent = 0, widMax = 0, leading = 0;
  const StyleMeasure* measure = nullptr;  // the style's widths, from the measurer
  int32_t Height() const { return ascent + descent + leading; }
};

// One record of the paragraph-format table.
struct ParaFormat {
  int32_t leftIndent = 0;
  int32_t firstIndent = 0;
  int32_t rightIndent = 0;
  int16_t justification = -2;  // -2 flush left, 1 centred, -1 (or anything else) flush right
  int32_t numbering = 0;       // 1: a bullet before the first line
  friend bool operator==(const ParaFormat&, const ParaFormat&) = default;
};

namespace text_option {
inline constexpr uint16_t kWordWrap = 0x1000;
inline constexpr uint16_t kSelectable = 0x2000;
inline constexpr uint16_t kEditable = 0x4000;
}  // namespace text_option

// The characters of keys as the engine reads them.
namespace text_key {
inline constexpr uint8_t kHome = 1, kEnter = 3, kEnd = 4, kHelp = 5, kBackspace = 8, kTab = 9,
                         kPageUp = 11, kPageDown = 12, kReturn = 13, kEscape = 27, kLeft = 28,
                         kRight = 29, kUp = 30, kDown = 31, kDelete = 127;
}  // namespace text_key

// The bullet's width and the room a bulleted paragraph gives it, pixels.
inline constexpr int32_t kBulletIndent = 15;

// A character of a word for the engine's word rule and line breaking: a
// letter or digit (the accented letters of the host set included), _ or $.
bool IsTextWordChar(uint8_t c);
// Every growth of the text and its tables asks here first; throws
// std::bad_alloc when a test made it fail (FailGrowthForTesting).
void CheckTextGrowth();

class MTextEdit : public LView,
                  public LCommander,
                  public LPeriodical,
                  public TWinControl,
                  public CScrollBars {
 public:
  // Built from code with its owning control: 185 by 89 pixels, both scroll
  // bars, no wrap indent, a top margin of 3.
  explicit MTextEdit(TComponent* owner);
  // Built from a view resource: the pane and view data, then u16 options,
  // s16 text-traits id, u16 unused and the control's name (pstring).
  explicit MTextEdit(LStream& stream);
  ~MTextEdit() override;

  // ----- the engine's own operations
  virtual void SetDefaultTraits(const TextTraitsRecord& traits);
  virtual void SetBackColor(const gfx::RGBColor& rgb);
  virtual int32_t GetFontAt(int32_t offset) const;
  virtual void SetRangeFont(int32_t start, int32_t count, int32_t font);
  virtual int32_t GetSizeAt(int32_t offset) const;
  virtual void SetRangeSize(int32_t start, int32_t count, int32_t size);
  virtual int32_t GetFaceAt(int32_t offset) const;
  virtual void SetRangeFace(int32_t start, int32_t count, int32_t face);
  virtual int32_t GetColorAt(int32_t offset) const;
  virtual void SetRangeColor(int32_t start, int32_t count, int32_t colour);
  virtual int32_t GetParaLeftIndent(int32_t offset) const;
  virtual void SetParaLeftIndent(int32_t start, int32_t count, int32_t value);
  virtual int32_t GetParaRightIndent(int32_t offset) const;
  virtual void SetParaRightIndent(int32_t start, int32_t count, int32_t value);
  virtual int32_t GetParaFirstIndent(int32_t offset) const;
  virtual void SetParaFirstIndent(int32_t start, int32_t count, int32_t value);
  virtual int16_t GetParaJustification(int32_t offset) const;
  virtual void SetParaJustification(int32_t start, int32_t count, int16_t value);
  virtual int32_t GetParaNumbering(int32_t offset) const;
  virtual void SetParaNumbering(int32_t start, int32_t count, int32_t value);
  virtual void GetMargins(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right) const;
  virtual void SetMargins(int32_t top, int32_t left, int32_t bottom, int32_t right);
  virtual void SetTabWidth(int32_t columns);
  // The height of a display line; -1 (and any line while every line is as
  // high as the typing style) asks for the uniform height.
  virtual int32_t GetLineHeight(int32_t line) const;
  virtual void SetWrapIndent(int32_t columns);
  virtual void DrawBorder();
  bool HandleKeyPress(const os::Event& event) override;
  virtual void HandleCursorKey(const os::Event& event);
  // A key the engine does not take, passed up the chain of commanders.
  bool PassKeyUp(const os::Event& event);
  bool ObeyCommand(CommandT command, void* parameter) override;
  void FindCommandStatus(CommandT command, CommandStatus& status) override;
  // The offset under an image point.
  virtual void OffsetFromPoint(int32_t h, int32_t v, int32_t& offset) const;
  virtual void FindWordBounds(int32_t offset, int32_t& start, int32_t& end) const;
  virtual void RedrawRange(int32_t start, int32_t count, bool toEnd);
  // Inserts at the caret, replacing the selection; a style outside the
  // table means the typing style.
  virtual void InsertText(const uint8_t* text, int32_t length, int32_t style);
  virtual void InsertCString(const char* text, int32_t style);
  virtual void DeleteRange(int32_t start, int32_t count, bool internal);
  // Hooks around edits and selection changes; the engine's do nothing
  // (AllowEdit allows).
  virtual void AllowEdit(int32_t start, int32_t count, bool& allow) { allow = true; }
  virtual void TextEdited() {}
  virtual void TextReplaced() {}
  virtual void SelectionChanged() {}
  virtual void MaxLengthExceeded() {}
  virtual void SetCaret(int32_t offset, bool takeStyle);
  virtual void HideCaret();
  virtual void UpdateCaretColumn();
  virtual void ToggleCaret();
  // Asks for the text under the caret's line to be drawn anew.
  void RefreshCaretLine();
  // The caret's line in image coordinates (false when it lies outside the
  // frame), and the caret drawn there (inverting what is under it).
  bool CaretLine(int32_t& x, int32_t& top, int32_t& bottom) const;
  void DrawCaretLine(gfx::Port& port);
  virtual void ScrollToOffset(int32_t offset);
  // The caret comes off before the image moves under it.
  void ScrollImageBy(int32_t dh, int32_t dv, bool refresh) override;
  // Whether any of the character rectangle of an offset shows in the frame.
  bool OffsetInView(int32_t offset) const;
  // Scrolls back within the image where the frame reaches past its end.
  void PinScrollPosition();
  virtual void BlinkCaret();
  void BeTarget() override;
  void DontBeTarget() override;
  virtual bool HasOption(uint16_t bits) const { return (mOptions & bits) != 0; }
  virtual void SetOption(uint16_t bits, bool on);
  virtual void GetSelection(int32_t& start, int32_t& end) const;
  virtual void SetSelection(int32_t start, int32_t end);
  virtual void HiliteSelection(bool active);
  virtual void HiliteRange(bool active, int32_t start, int32_t end);
  virtual void RecalcLines(bool fromEnd, int32_t offset);
  // Each answers whether drawing (layout) was on before.
  virtual bool SetDrawing(bool on);
  virtual bool IsDrawingSuspended() const { return mDrawingSuspended; }
  virtual bool SetLayout(bool on);
  virtual bool GetCopyStyles() const { return mCopyStyles; }
  virtual bool GetPasteStyles() const { return mPasteStyles; }
  virtual void SetCopyStyles(bool on) { mCopyStyles = on; }
  virtual void SetPasteStyles(bool on) { mPasteStyles = on; }
  // The text as one run of bytes (not NUL-terminated).
  virtual const uint8_t* GetTextPtr();
  virtual void SetUndoEnabled(bool on) { mUndoEnabled = on; }
  virtual void BeginUndo();
  virtual void RecordDeletedChar(bool backward);
  virtual void UndoLastEdit();
  virtual void ScrapWritten() {}
  virtual void PasteText(int32_t& start, int32_t& length);
  virtual bool CanPaste();
  virtual int32_t GetTextLength() const { return mTextLength; }
  virtual int32_t CopyText(char* buffer, int32_t size) const;
  virtual void SetText(const char* text);
  virtual int32_t CopySelectedText(char* buffer, int32_t size) const;
  virtual void InsertAtSelection(const char* text);
  virtual void ClearAll();
  virtual void Undo();
  virtual void Copy();
  virtual void Cut();
  virtual void Paste();
  virtual void Clear();
  virtual void SelectAll();
  virtual void SetFixedPitch(bool on) { mFixedPitch = on; }

  // ----- the line table
  int32_t LineOfOffset(int32_t offset) const;
  int32_t LineStartOfOffset(int32_t offset) const;
  int32_t GetLineStart(int32_t line) const;
  int32_t GetLineLength(int32_t line) const;
  int32_t GetLineCount() const { return mLineCount; }
  // The frame in image coordinates.
  gfx::Rect GetVisibleImageRect() const;
  // The horizontal offset of a display line from the left margin (indent,
  // bullet and justification); the line after the last gives the caret's
  // place on an empty last line.
  int32_t GetLineOffset(int32_t line) const;
  // The paragraph holding an offset.
  int32_t ParagraphOfOffset(int32_t offset) const;
  int32_t GetParagraphCount() const { return mLastPara + 1; }
  int32_t GetParagraphStart(int32_t para) const;

  // ----- measuring and geometry
  void SetPortStyle(gfx::Port& port, int32_t offset) const;
  int32_t MeasureRun(int32_t start, int32_t count, int32_t column) const;
  // The rectangle of the character at an offset, in image coordinates.
  void GetOffsetRect(int32_t offset, gfx::Rect& rect) const;
  void GetVisibleRange(int32_t& first, int32_t& last) const;
  // The text area: the frame less the border and the bars, in image
  // coordinates.
  gfx::Rect GetTextArea() const;
  int32_t GetCharWidth() const { return mCharWidth; }

  // ----- styles
  int32_t FindOrAddStyle(int32_t font, int32_t size, int32_t face, uint32_t colour);
  int32_t FindOrAddParaFormat(const ParaFormat& record);
  // Applies a style scrap (its bytes) to `length` characters from `start`.
  // False, with nothing changed, when the bytes are not a scrap.
  bool ApplyStyleScrap(std::span<const uint8_t> scrap, int32_t start, int32_t length);
  // The scrap of `count` characters from `start` (empty for none).
  std::vector<uint8_t> MakeStyleScrap(int32_t start, int32_t count) const;
  int32_t GetStyleCount() const { return int32_t(mStyles.size()); }
  int32_t GetStyleCapacity() const { return mStyleCapacity; }
  const TextStyle& GetStyle(int32_t index) const { return mStyles[size_t(index)]; }
  int32_t GetCharStyle(int32_t offset) const { return mCharStyles[offset]; }
  int32_t GetTypingStyle() const { return mTypingStyle; }
  int32_t GetParaFormatCount() const { return int32_t(mParaFormats.size()); }
  const ParaFormat& GetParaFormat(int32_t index) const { return mParaFormats[size_t(index)]; }
  int32_t GetParaStyle(int32_t para) const { return mParaStyles[para]; }

  // ----- state read by the controls and tests
  int32_t GetCaret() const { return mCaret; }
  int32_t GetCaretColumn() const { return mCaretColumn; }
  bool IsCaretShown() const { return mCaretShown; }
  bool IsModified() const { return mModified; }
  void SetModifiedFlag(bool on) { mModified = on; }
  int32_t GetMaxLength() const { return mMaxLength; }
  void SetMaxLengthValue(int32_t length) { mMaxLength = length; }
  uint16_t GetOptions() const { return mOptions; }
  bool IsFixedPitch() const { return mFixedPitch; }
  bool IsSingleStyle() const { return mSingleStyle; }
  int32_t GetTabWidth() const { return mTabWidth; }
  int32_t GetWrapIndent() const { return mWrapIndent; }
  uint8_t CharAt(int32_t offset) const { return mText[offset]; }
  // Copies `count` characters from `start` (within the text) out.
  void CopyRange(int32_t start, int32_t count, uint8_t* out) const { mText.CopyOut(start, count, out); }
  std::string TextRange(int32_t start, int32_t count) const;
  bool UndoRecordHoldsEdit() const { return mUndoInsertedLength != 0 || mUndoDeletedLength != 0; }
  // The bytes the text, its styles and its line and paragraph tables hold
  // room for (their capacities).
  int64_t StorageBytes() const;
  // Whether the change now in progress is the user's own (typed, deleted,
  // pasted, cut or cleared), not one the program makes.
  bool InUserEdit() const { return mUserEdit > 0; }
  int32_t GetUndoStart() const { return mUndoStart; }
  int32_t GetUndoInsertedLength() const { return mUndoInsertedLength; }
  int32_t GetUndoDeletedLength() const { return mUndoDeletedLength; }
  std::string GetUndoText() const;
  bool IsUndoEnabled() const { return mUndoEnabled; }
  void SetInvertWhenInactive(bool on) { mInvertWhenInactive = on; }
  bool GetInvertWhenInactive() const { return mInvertWhenInactive; }
  void SetWholeLinesOnly(bool on) { mWholeLinesOnly = on; }
  bool HasBorder() const { return mBorder; }
  void SetBorderFlag(bool on) { mBorder = on; }

  // The measurer (the shared catalog's unless set); styles are measured
  // anew when it changes.
  void SetMeasurer(TextMeasurer* measurer);
  // The measurer new engines start with (null: the shared catalog's).
  static void SetDefaultMeasurer(TextMeasurer* measurer);
  TextMeasurer& Measurer() const { return *measurer_; }
  // Tests: the next `after` + 1-th growth of the text or its tables fails
  // as when memory is short (-1: none fails).
  static void FailGrowthForTesting(int32_t after);

  // ----- framework overrides
  void ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) override;
  bool WheelMoved(int32_t notches_h, int32_t notches_v) override { return ScrollByWheel(notches_h, notches_v); }
  int32_t SetScrollBars(int32_t which) override;
  void ClickSelf(const SMouseDownEvent& event) override;
  void AdjustMouseSelf(os::Point port_point, const os::Event& event) override;
  void DrawSelf(gfx::Port& port) override;
  void SpendTime(const os::Event& event) override { BlinkCaret(); }
  void Refresh();
  // Activation of the window the engine lies in: the selection's look.
  virtual void ActivateSelfText();
  virtual void DeactivateSelfText();
  int32_t GetTextLen() const override { return GetTextLength(); }
  int32_t GetTextBuf(char* buffer, int32_t size) const override { return CopyText(buffer, size); }
  void SetTextBuf(const char* text) override { SetText(text); }

 protected:
  // The port the engine draws into at once (caret, highlight, ranges),
  // focused on the pane; null when there is none.  Tests record through
  // their own.
  virtual gfx::Port* FocusTextPort();
  // Drawing at once through the port ends here: the pixels drawn are
  // presented at the next update.
  virtual void TextPortDrawn(const gfx::Rect& imageRect);
  void ScrollOwnerPinnedBy(int32_t dh, int32_t dv) override;
  void ScrollOwnerPinnedTo(int32_t h, int32_t v) override;
  // Moves the visible pixels by (-dx, -dy) and asks for what is uncovered.
  virtual void ScrollBits(int32_t dx, int32_t dy);
  // The host character a key event types (its text's first character in
  // the host set, 0 for one the interpreter does not know; else its
  // character code).
  static uint8_t HostCharacterOf(const os::Event& event);
  // Types each character of the text; one the interpreter does not know is
  // refused with a beep.
  void TypeText(std::string_view utf8);
  // Whether the pane shows and takes input, and whether it is active.
  bool VisibleAndEnabled() const;
  bool VisibleAndActive() const;

  // ----- fields (the names of the design: m + what it holds)
  int16_t mTextTraitsID = 0;
  uint16_t mOptions = 0x7000;
  std::vector<TextStyle> mStyles;
  std::vector<ParaFormat> mParaFormats;
  bool mModified = false;
  bool mDrawingSuspended = false;
  bool mLayoutSuspended = false;
  bool mFixedPitch = true;
  bool mSingleStyle = true;
  bool mWholeLinesOnly = false;
  int32_t mCaret = 0;
  bool mCaretShown = false;
  int32_t mCaretColumn = 0;
  uint32_t mLastBlinkTicks = 0;
  int32_t mSelStart = 0, mSelEnd = 0;
  bool mInvertWhenInactive = false;
  int32_t mCharWidth = 0;
  bool mMarginsSet = false;
  int32_t mMarginLeft = 10, mMarginRight = 3, mMarginTop = 10, mMarginBottom = 3;
  int32_t mTabWidth = 4;
  int32_t mWrapIndent = 4;
  int32_t mTextLength = 0;
  SplitVector<uint8_t> mText;
  int32_t mMaxLength = 0;
  CharStyleBuffer mCharStyles;
  int32_t mTypingStyle = 0;
  bool mCopyStyles = false;
  bool mPasteStyles = false;
  // Paragraph k runs from entry k of mParaStarts to entry k + 1; its format
  // is entry k of mParaStyles.
  Partitioning mParaStarts;
  SplitVector<uint16_t> mParaStyles;
  int32_t mLastPara = 0;
  // Display line i holds the characters from entry i of mLineStarts to
  // entry i + 1; its top lies at entry i of mLineTops below the top margin
  // (used while lines differ in height), its text width and its widest
  // extent (width plus continuation indent) are entries i of mLineWidths
  // and mLineExtents.
  Partitioning mLineStarts;
  Partitioning mLineTops;
  SplitVector<int32_t> mLineWidths;
  SplitVector<int32_t> mLineExtents;
  int32_t mLineCount = 0;
  bool mBorder = false;
  bool mUndoEnabled = true;
  int32_t mUndoStart = 0;
  int32_t mUndoDeletedLength = 0;
  std::vector<uint8_t> mUndoText;  // the deleted text, from mUndoTextOffset, room on both sides
  int32_t mUndoTextOffset = 0;
  std::vector<uint8_t> mUndoStyles;  // its style scrap, or empty
  int32_t mUndoInsertedLength = 0;
  int32_t mUserEdit = 0;
  // Marks the changes made inside it as the user's.
  struct UserEditScope {
    explicit UserEditScope(MTextEdit& edit) : edit_(edit) { ++edit_.mUserEdit; }
    ~UserEditScope() { --edit_.mUserEdit; }
    UserEditScope(const UserEditScope&) = delete;
    UserEditScope& operator=(const UserEditScope&) = delete;
    MTextEdit& edit_;
  };

 private:
  void InitTextEngine();
  void ConstructFromCode();
  // Measures a style record's metrics and widths.
  void MeasureStyle(TextStyle& style) const;
  const TextStyle& StyleOf(int32_t index) const;
  const ParaFormat& FormatOfParagraph(int32_t para) const;
  // The column after `count` characters from `start` standing at `column`.
  int32_t AdvanceColumns(int32_t start, int32_t count, int32_t column) const;
  int32_t NextTabStop(int32_t column) const;
  int32_t UniformLineHeight() const;
  int32_t LineTop(int32_t line) const;    // image coordinate of a line's top
  int32_t LineAtHeight(int32_t v) const;  // the line whose bottom reaches v, or mLineCount
  bool IsContinuationLine(int32_t line) const;
  bool IsParagraphStart(int32_t offset) const;
  int32_t UsableWidth() const;
  int32_t VerticalBarRoom() const;
  int32_t LineAscent(int32_t line) const;

  // Layout.  RelayoutRange re-breaks the lines around a change of the text
  // between `start` and `end` (after the change), once ShiftLinesForEdit
  // has moved the line table with the text.
  void LayoutAll();
  void RelayoutRange(int32_t start, int32_t end);
  void BreakLines(int32_t start, int32_t end);
  int32_t BreakLine(int32_t start, int32_t paragraph, int32_t& width, int16_t& justification) const;
  int32_t CarryBack(int32_t position, int32_t lineStart, int16_t justification) const;
  int32_t ComputeLineHeight(int32_t start, int32_t end) const;
  int32_t LineExtent(int32_t start, int32_t width) const;
  void ShiftLinesForEdit(int32_t position, int32_t inserted, int32_t deleted);
  void FinishLayout();
  void AddExtent(int32_t extent);
  void RemoveExtent(int32_t extent);
  int32_t WidestExtent() const;
  int32_t FirstSafeLine(int32_t position) const;
  void ClearLines();
  bool LinesDependOnWidth() const;

  // Editing.
  void ReserveForInsertion(int32_t count, int32_t lineEnds, int32_t style);
  void AdjustSelectionForDeletion(int32_t start, int32_t count);
  // After a large deletion: the room the tables no longer need goes back.
  void ReleaseSpareStorage();
  void RedrawAfterEdit(int32_t position, bool lineCountChanged);
  void InsertParagraphs(int32_t position, const uint8_t* text, int32_t length, int32_t paragraph);
  bool DeleteSelectionAsEdit();

  // Styles.
  void ChangeRangeAttribute(int32_t start, int32_t count, int attribute, int32_t value);
  void TypingStyleFollowsCaret(int32_t start, int32_t end);
  void WholeTextPitchTest(int32_t font, int32_t size);
  void RemeasureStyles();
  void SetParaField(int32_t start, int32_t count, int field, int32_t value);
  void FillScrapElement(StyleScrapElement& element, int32_t style, int32_t offset) const;
  void PutSelectionOnClipboard(const std::vector<uint8_t>* scrap);

  // Drawing.
  void DrawLine(gfx::Port& port, int32_t line, int32_t top, int32_t height, const gfx::Rect& area);
  void DrawBullet(gfx::Port& port, int32_t h, int32_t baseline, int32_t styleOffset, bool typingStyle);
  void DrawBorderOn(gfx::Port& port);
  void PaintBackground(gfx::Port& port, const gfx::Rect& r) const;
  void InvertArea(gfx::Port& port, bool active, int32_t start, int32_t end);
  void ToggleRange(int32_t start, int32_t end);
  void DrawRegionNow(const gfx::Region& region);
  void RedrawLines(int32_t firstLine, int32_t lastLine);
  void TrackSelection(const os::Point& startPort, int32_t clicked);
  int32_t HitOffset(os::Point local) const;
  void ScrollImageWithBits(int32_t h, int32_t v);

  // Keys.
  void HandleTypedKey(uint8_t c);
  void DeleteKey(bool backward);
  int32_t WordLeft(int32_t p) const;
  int32_t WordRight(int32_t p) const;
  int32_t LineAboveAt(int32_t p);
  int32_t LineBelowAt(int32_t p) const;
  void PageScroll(bool down);

  TextMeasurer* measurer_ = nullptr;
  // The style table's records by their key, so a search costs the same
  // however many records there are.
  struct StyleKey {
    int32_t font, size;
    int16_t face;
    uint32_t colour;
    friend bool operator==(const StyleKey&, const StyleKey&) = default;
  };
  struct StyleKeyHash {
    size_t operator()(const StyleKey& k) const;
  };
  std::unordered_map<StyleKey, int32_t, StyleKeyHash> styleIndex_;
  void IndexStyles();
  template <typename T>
  bool RoomForOneMore(std::vector<T>& table, int32_t& capacity, int32_t step);
  int32_t mStyleCapacity = 50;
  int32_t mParaFormatCapacity = 10;
  // The extents of the lines, counted, for the widest line.
  std::map<int32_t, int32_t> extents_;
  // The horizontal offset of the empty line after the text.
  int32_t endLineOffset_ = 0;
  // Where the last layout stopped re-breaking lines.
  int32_t relaidEnd_ = 0;
  // Layout was suspended while the text changed: the next one is whole.
  bool layoutStale_ = false;
};

}  // namespace zelk
