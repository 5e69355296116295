// MRichEdit: the text control of the APL windows (session, editor, debugger
// and the other shell windows) and of the windowing rich-edit object.  A
// TRichEdit with the line and range operations the windows read, append and
// replace text by, APL word boundaries, the session keys (input history,
// a fresh indented line, extending a line with blanks), Unicode on the
// clipboard, the line count the editor's line-number margin follows, and
// styled text files.  Class id 'MRIC'.
//
// A styled text file is the text bytes exactly as held (host characters,
// CR line ends) with type 'TEXT' and creator 'ttxt' in its extended
// attributes; when saved with styles, the style scrap of the whole text
// lies beside it in a side-car file named after it with ".styl" added.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/text/rich_edit.h"

namespace zelk {

// What the session window does for the history keys.
class TextHistoryOwner {
 public:
  virtual ~TextHistoryOwner() = default;
  // Replaces the input line with the previous (older) or next history line.
  virtual void RecallHistory(bool older) = 0;
};

// What the editor's line-number margin is told.
class LineNumberMargin {
 public:
  virtual ~LineNumberMargin() = default;
  // The view holding the control (the margin redraws for it only then).
  virtual LView* MarginView() = 0;
  // The text scrolled or its count of lines changed: the margin is drawn
  // anew (or later, while its drawing is off).
  virtual void ScrolledViewChanged() = 0;
  virtual void SetMarginDrawing(bool on) = 0;
};

// The name of the side-car file that holds a styled text file's styles.
std::string StyleSidecarPath(const std::string& path);

class MRichEdit : public TRichEdit {
 public:
  explicit MRichEdit(TComponent* parent);
  explicit MRichEdit(LStream& stream);
  ~MRichEdit() override;

  using TRichEdit::CopyText;
  using TRichEdit::OffsetFromPoint;

  // Lines are display lines, from 0.
  int32_t GetFirstVisibleLine() const;
  int32_t GetLastVisibleLine() const;
  // 0 for an empty text, else the lines and one more after a final CR.
  int32_t GetLineCountWithLast() const;
  int32_t GetLineText(int32_t line, char* buffer, int32_t size) const;
  int32_t GetTextRange(int32_t offset, int32_t size, char* buffer) const;
  void GetWordAt(int32_t offset, char* buffer, int32_t size) const;
  int32_t MonospaceWidth(const char* text) const;
  // The offset under a point in port coordinates.
  int32_t OffsetFromPoint(int32_t h, int32_t v) const;
  // Inserts at an offset, leaving the selection as it was.
  void InsertTextAt(int32_t offset, const char* text);
  // Caret to the end; a CR first when the text does not end in one (and is
  // not empty); then the text.
  void AppendLine(const char* text);
  // Caret to the end; a CR; then the text.
  void AppendLines(const char* text);
  void DeleteLine(int32_t line);
  // A copy of the whole text.
  std::string CopyText() const { return TextRange(0, GetTextLength()); }
  void SetFontSize(int32_t size);
  // The colour of what is typed next.
  void SetTypingColor(int32_t colour);
  void ScrollByLines(int32_t n);

  // Writes the text to `path` (2: with its styles in the side-car, else
  // the side-car of an older text goes), the two files as one change:
  // either both are as the save made them, or (any failure) neither
  // changed.  The answer of the error box shown, or 0 when all was
  // written.
  int32_t SaveStyledText(const std::string& path, int32_t mode);
  // The same without a message: 0, or the error number (kText: nothing was
  // written).
  enum class StyledTextFailure { kNone, kText };
  int WriteStyledText(const std::string& path, int32_t mode, StyledTextFailure& failure);
  // Inserts the file's text at the caret with its styles.
  void LoadStyledText(const std::string& path);
  void LoadFromFile(const std::string& path);
  // Plain text files as the other programs of the system write them: the
  // text in UTF-8 with LF line ends.  Saving answers as SaveStyledText
  // does.  Inserting puts the file's text in at the caret; a file that is
  // no UTF-8 goes in as ZELK's own 8-bit text, as it stands, and the user
  // is told; one holding a character ZELK does not know goes in not at
  // all, and the user is told which.
  int32_t SaveUtf8Text(const std::string& path);
  // The whole text as such a file holds it.
  std::vector<uint8_t> Utf8Text() const;
  void InsertUtf8TextFile(const std::string& path);

  virtual void CopyAsUnicode(bool clear);
  virtual void PasteUnicode(int32_t& start, int32_t& count);
  virtual bool CanPasteUnicode();

  bool HandleKeyPress(const os::Event& event) override;
  // Every scroll of the text, by keys, the wheel, the bars or the program,
  // comes here: the margin follows it.
  void ScrollImageBy(int32_t dh, int32_t dv, bool refresh) override;
  void FindWordBounds(int32_t offset, int32_t& start, int32_t& end) const override;
  void TextEdited() override;
  bool SetDrawing(bool on) override;

  void SetHistoryOwner(TextHistoryOwner* owner) { mHistoryOwner = owner; }
  void SetLineNumberMargin(LineNumberMargin* margin) { mLineNumberScroller = margin; }

  // Right arrow at the end of a line types a blank (the host-call state
  // service switches it; off at start).
  static void SetExtendWithBlanks(bool on);
  static bool ExtendsWithBlanks();
  // Whether a view is an APL shell text window, where the Unicode copy
  // works (the environment tells; none is until it does).
  static void SetShellTextTest(bool (*test)(const LView* view));

  // Help on the word at the caret, which the enclosing window handles.
  static constexpr CommandT kHelpOnWord = 13202;

 private:
  bool InShellText() const;
  // The text read (none: nothing inserted) put in at the caret, with the
  // styles of the side-car beside `path` when there is one.
  void InsertLoadedText(const std::string& path, const std::vector<uint8_t>* bytes);

  TextHistoryOwner* mHistoryOwner = nullptr;
  LineNumberMargin* mLineNumberScroller = nullptr;
  int32_t mLastLineCount = 0;
};

}  // namespace zelk
