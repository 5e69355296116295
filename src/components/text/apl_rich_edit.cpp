// The APL text control: line and range operations, APL words, the session
// keys, Unicode on the clipboard, the line count for the line-number
// margin, and styled text files.
#include "components/text/apl_rich_edit.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "components/base/message_box_hook.h"
#include "components/base/style_scrap.h"
#include "components/base/text_clipboard.h"
#include "components/text/apl_name_delimiters.h"
#include "host/exchange/host_text.h"
#include "host/exchange/host_error_text.h"
#include "host/files/posix_native_host.h"
#include "host/files/whole_files.h"
#include "platform/os/desktop.h"

namespace zelk {

namespace {

bool extend_with_blanks = false;
bool (*shell_text_test)(const LView* view) = nullptr;

// The most a side-car may hold: a scrap of the largest count there is.
constexpr uint64_t kLargestSidecar = 2 + kStyleScrapElementSize * 0xFFFF;
// The longest text file read, so that it fits the engine's 32-bit offsets.
constexpr uint64_t kLargestTextFile = 0x70000000;

constexpr const char* kSaveError = "File I/O error saving text";
constexpr const char* kLoadError = "File I/O error loading text";

// A failure's message with the system's reason after it.
std::string Because(const char* failure, int error) { return std::string(failure) + ": " + HostErrorText(error); }
constexpr const char* kDamagedStyles = "The text styles are damaged - the text is shown without them";
constexpr const char* kNotUtf8 =
    "The file is not UTF-8 text: it was read in ZELK's own 8-bit character set.";
constexpr const char* kWarningCaption = "ZELK Warning";
// One OK button and the caution icon.
constexpr int32_t kOkCaution = 129;
// A blank line of input: a line end and six blanks.
constexpr char kFreshInputLine[] = "\r      ";

// The text (host characters, CR line ends) as UTF-8 with LF line ends.
std::vector<uint8_t> Utf8OfHostText(const uint8_t* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      continue;
    }
    AppendUtf8(out, UnicodeOfHostCharacter(text[i]));
  }
  return std::vector<uint8_t>(out.begin(), out.end());
}

enum class Utf8Reading { kText, kNotUtf8, kUnknownCharacter };

// UTF-8 bytes as host characters (a byte-order mark at the start is
// passed over; line ends are left for the insertion to make CR).  A
// malformed sequence anywhere makes the whole file no UTF-8; a character
// ZELK has no code for is given in `unknown`.
Utf8Reading HostTextOfUtf8(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& host,
                           uint32_t& unknown) {
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  host.clear();
  host.reserve(bytes.size());
  unknown = 0;
  size_t at = all.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < all.size()) {
    size_t used = 0;
    const uint32_t code_point = DecodeUtf8(all.substr(at), used);
    // A true U+FFFD takes three bytes; a malformed sequence gives it for one.
    if (code_point == kReplacementCharacter && used == 1) return Utf8Reading::kNotUtf8;
    at += used;
    const uint8_t c = HostCharacterOfUnicode(code_point);
    if (c == 0 && code_point != 0) {
      if (unknown == 0) unknown = code_point;
      continue;
    }
    host.push_back(c);
  }
  return unknown != 0 ? Utf8Reading::kUnknownCharacter : Utf8Reading::kText;
}

}  // namespace

std::string StyleSidecarPath(const std::string& path) { return path + ".styl"; }

// The text areas of the environment (sessions, editors) and of programs'
// rich edits type their tabs: Tab does not move to the next control.
MRichEdit::MRichEdit(TComponent* parent) : TRichEdit(parent) { wants_tab = true; }

MRichEdit::MRichEdit(LStream& stream) : TRichEdit(stream) { wants_tab = true; }

MRichEdit::~MRichEdit() = default;

void MRichEdit::SetExtendWithBlanks(bool on) { extend_with_blanks = on; }
bool MRichEdit::ExtendsWithBlanks() { return extend_with_blanks; }
void MRichEdit::SetShellTextTest(bool (*test)(const LView* view)) { shell_text_test = test; }

bool MRichEdit::InShellText() const {
  if (!shell_text_test) return false;
  for (const LView* v = GetSuperView(); v; v = v->GetSuperView()) {
    if (shell_text_test(v)) return true;
  }
  return false;
}

// ----- lines and ranges

int32_t MRichEdit::GetFirstVisibleLine() const {
  int32_t first, last;
  GetVisibleRange(first, last);
  return LineOfOffset(first);
}

int32_t MRichEdit::GetLastVisibleLine() const {
  int32_t first, last;
  GetVisibleRange(first, last);
  return LineOfOffset(last);
}

int32_t MRichEdit::GetLineCountWithLast() const {
  int32_t length = GetTextLength();
  if (length == 0) return 0;
  return GetLineCount() + (CharAt(length - 1) == '\r' ? 1 : 0);
}

int32_t MRichEdit::GetLineText(int32_t line, char* buffer, int32_t size) const {
  if (size < 1) return 0;
  int32_t n = std::min(GetLineLength(line), size - 1);
  if (line >= 0 && line < GetLineCount()) CopyRange(GetLineStart(line), n, reinterpret_cast<uint8_t*>(buffer));
  buffer[n] = 0;
  return n;
}

int32_t MRichEdit::GetTextRange(int32_t offset, int32_t size, char* buffer) const {
  if (size < 1) return 0;
  int32_t n = 0;
  if (offset >= 0 && offset < GetTextLength()) n = std::min(size - 1, GetTextLength() - offset);
  if (n > 0) CopyRange(offset, n, reinterpret_cast<uint8_t*>(buffer));
  buffer[n] = 0;
  return n;
}

void MRichEdit::GetWordAt(int32_t offset, char* buffer, int32_t size) const {
  if (size < 1) return;
  int32_t start, end;
  FindWordBounds(offset, start, end);
  int32_t n = std::clamp(end - start, 0, size - 1);
  if (n > 0) CopyRange(start, n, reinterpret_cast<uint8_t*>(buffer));
  buffer[n] = 0;
}

int32_t MRichEdit::MonospaceWidth(const char* text) const { return int32_t(std::strlen(text)) * GetCharWidth(); }

int32_t MRichEdit::OffsetFromPoint(int32_t h, int32_t v) const {
  os::Point point{h, v};
  PortToLocalPoint(point);
  int32_t offset;
  MTextEdit::OffsetFromPoint(point.h, point.v, offset);
  return offset;
}

void MRichEdit::InsertTextAt(int32_t offset, const char* text) {
  int32_t start = mSelStart, end = mSelEnd;
  SetCaret(offset, false);
  InsertAtSelection(text);
  SetSelection(start, end);
}

void MRichEdit::AppendLine(const char* text) {
  int32_t length = GetTextLength();
  SetCaret(length, false);
  if (length > 0 && CharAt(length - 1) != '\r') InsertAtSelection("\r");
  InsertAtSelection(text);
}

void MRichEdit::AppendLines(const char* text) {
  SetCaret(GetTextLength(), false);
  InsertAtSelection("\r");
  InsertAtSelection(text);
}

void MRichEdit::DeleteLine(int32_t line) {
  if (line < 0 || line >= GetLineCount()) return;
  int32_t start = GetLineStart(line);
  DeleteRange(start, GetLineStart(line + 1) - start, false);
}

void MRichEdit::SetFontSize(int32_t size) { font_.SetHeight(size); }

void MRichEdit::SetTypingColor(int32_t colour) { SetRangeColor(mCaret, 0, colour); }

void MRichEdit::ScrollByLines(int32_t n) {
  if (n < 0) {
    ScrollToOffset(GetLineStart(std::max(GetFirstVisibleLine() + n, 0)));
  } else if (n > 0) {
    ScrollToOffset(GetLineStart(std::min(GetLastVisibleLine() + n, GetLineCount())));
  }
}

// ----- APL words

void MRichEdit::FindWordBounds(int32_t offset, int32_t& start, int32_t& end) const {
  int32_t length = GetTextLength();
  offset = std::clamp(offset, 0, length);
  auto at = [this](int32_t i) { return CharAt(i); };
  if (offset == length) {
    start = end = length;
    return;
  }
  if (IsNameDelimiterAt(at, offset, length)) {
    start = offset;
    end = offset + 1;
    return;
  }
  start = offset;
  while (start > 0 && !IsNameDelimiterAt(at, start - 1, length)) --start;
  end = start;
  while (end < length && !IsNameDelimiterAt(at, end, length)) ++end;
}

// ----- keys

bool MRichEdit::HandleKeyPress(const os::Event& event) {
  uint8_t c = event.char_code;
  if (mHistoryOwner) {
    uint16_t modifiers = event.modifiers & uint16_t(~(os::modifier::kButtonUp | os::modifier::kCapsLock));
    if (modifiers & (os::modifier::kCommand | os::modifier::kControl | os::modifier::kRightControl)) {
      if (c == text_key::kUp || c == text_key::kDown) {
        mHistoryOwner->RecallHistory(c == text_key::kUp);
        return true;
      }
    } else if (modifiers == 0 && mSelStart == mSelEnd) {
      int32_t length = GetTextLength();
      if (c == text_key::kDown && LineOfOffset(mCaret) == LineOfOffset(length)) {
        UserEditScope user(*this);
        SetCaret(length, false);
        BeginUndo();
        int32_t before = GetTextLength();
        InsertCString(kFreshInputLine, GetTypingStyle());
        if (mUndoEnabled) mUndoInsertedLength = GetTextLength() - before;
        TextReplaced();
        return true;
      }
      if (c == text_key::kRight && extend_with_blanks && (mCaret == length || CharAt(mCaret) == '\r')) {
        os::Event blank = event;
        blank.char_code = ' ';
        blank.text.assign(1, ' ');
        return TRichEdit::HandleKeyPress(blank);
      }
    }
  }
  if (c == text_key::kHelp) ObeyCommand(kHelpOnWord, nullptr);
  return TRichEdit::HandleKeyPress(event);
}

// ----- the line count

void MRichEdit::TextEdited() {
  TRichEdit::TextEdited();
  int32_t n = GetLineCountWithLast();
  if (n == mLastLineCount) return;
  mLastLineCount = n;
  if (mLineNumberScroller && mLineNumberScroller->MarginView() == GetSuperView()) {
    mLineNumberScroller->ScrolledViewChanged();
  }
}

void MRichEdit::ScrollImageBy(int32_t dh, int32_t dv, bool refresh) {
  TRichEdit::ScrollImageBy(dh, dv, refresh);
  if ((dh != 0 || dv != 0) && mLineNumberScroller && mLineNumberScroller->MarginView() == GetSuperView()) {
    mLineNumberScroller->ScrolledViewChanged();
  }
}

bool MRichEdit::SetDrawing(bool on) {
  if (mLineNumberScroller) mLineNumberScroller->SetMarginDrawing(on);
  return TRichEdit::SetDrawing(on);
}

// ----- Unicode on the clipboard

void MRichEdit::CopyAsUnicode(bool clear) {
  if (!InShellText() || mSelStart == mSelEnd) return;
  try {
    std::vector<uint8_t> text(size_t(mSelEnd - mSelStart));
    CopyRange(mSelStart, mSelEnd - mSelStart, text.data());
    if (clear) os::ClearClipboard();
    os::PutClipboardFlavor(os::kFlavorUnicode, Utf16FromHostText(text));
  } catch (const std::exception&) {
  }
}

void MRichEdit::PasteUnicode(int32_t& start, int32_t& count) {
  start = count = 0;
  std::optional<std::vector<uint8_t>> unicode = os::GetClipboardFlavor(os::kFlavorUnicode);
  if (!unicode) return;
  uint32_t unknown = 0;
  std::vector<uint8_t> host = HostTextFromUtf16(*unicode, &unknown);
  if (unknown != 0) {
    RefuseUnknownPaste(unknown);
    return;
  }
  int32_t at = mSelStart;
  int32_t before = GetTextLength() - (mSelEnd - mSelStart);
  InsertText(host.data(), int32_t(host.size()), GetTypingStyle());
  start = at;
  count = std::max(GetTextLength() - before, 0);
}

bool MRichEdit::CanPasteUnicode() {
  if (!VisibleAndEnabled() || !HasOption(text_option::kEditable)) return false;
  for (uint32_t flavor : os::ClipboardFlavors()) {
    if (flavor == os::kFlavorUnicode) return true;
  }
  return false;
}

// ----- styled text files

namespace {

// Writes `text` to `path` and, beside it, `styles` (none: the side-car of
// an older text goes), as one change: both are written whole before either
// takes its name, and when anything fails neither file changes.  0 or the
// error number.
int WriteTextWithStyles(const std::string& path, const std::vector<uint8_t>& text,
                        const std::vector<uint8_t>& styles) {
  const std::string sidecar = StyleSidecarPath(path);
  WholeFileWriter textFile(path), styleFile(sidecar);
  std::vector<WholeFileWriter*> writers = {&textFile};
  std::vector<std::string> removed;
  if (styles.empty()) removed.push_back(sidecar);
  else writers.push_back(&styleFile);
  int error = 0;
  for (WholeFileWriter* writer : writers)
    if (error == 0) error = writer->Begin();
  if (error == 0) error = textFile.Write(text);
  if (error == 0 && !styles.empty()) error = styleFile.Write(styles);
  if (error == 0) error = CommitTogether(writers, removed);
  return error;
}

void MarkAsText(const std::string& path) {
  PosixNativeHost host(nullptr);
  int32_t error = 0;
  const uint8_t type[4] = {'T', 'E', 'X', 'T'}, creator[4] = {'t', 't', 'x', 't'};
  host.SetTypeCreator(path, type, creator, error);
}

}  // namespace

int MRichEdit::WriteStyledText(const std::string& path, int32_t mode, StyledTextFailure& failure) {
  failure = StyledTextFailure::kNone;
  std::vector<uint8_t> scrap;
  if (mode == 2) scrap = MakeStyleScrap(0, GetTextLength());
  std::vector<uint8_t> text(static_cast<size_t>(GetTextLength()));
  CopyRange(0, GetTextLength(), text.data());
  if (const int error = WriteTextWithStyles(path, text, scrap); error != 0) {
    failure = StyledTextFailure::kText;
    return error;
  }
  MarkAsText(path);
  return 0;
}

int32_t MRichEdit::SaveStyledText(const std::string& path, int32_t mode) {
  StyledTextFailure failure;
  const int error = WriteStyledText(path, mode, failure);
  if (failure == StyledTextFailure::kText)
    return ShowMessageBox(Because(kSaveError, error), kErrorCaption, kOkStopIcon);
  return 0;
}

void MRichEdit::LoadStyledText(const std::string& path) {
  std::vector<uint8_t> bytes;
  // Read whole, so that a CR LF pair is never split between two inserts.
  const int error = ReadWholeFile(path, kLargestTextFile, &bytes);
  const bool read = error == 0;
  if (!read) ShowMessageBox(Because(kLoadError, error), kErrorCaption, kOkStopIcon);
  InsertLoadedText(path, read ? &bytes : nullptr);
}

std::vector<uint8_t> MRichEdit::Utf8Text() const {
  const std::string text = CopyText();
  return Utf8OfHostText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

int32_t MRichEdit::SaveUtf8Text(const std::string& path) {
  // Styles of an older text left beside the new one would be laid over it:
  // they go with the same change.
  if (const int error = WriteTextWithStyles(path, Utf8Text(), {}); error != 0)
    return ShowMessageBox(Because(kSaveError, error), kErrorCaption, kOkStopIcon);
  MarkAsText(path);
  return 0;
}

void MRichEdit::InsertUtf8TextFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (const int error = ReadWholeFile(path, kLargestTextFile, &bytes); error != 0) {
    ShowMessageBox(Because(kLoadError, error), kErrorCaption, kOkStopIcon);
    return;
  }
  std::vector<uint8_t> host;
  uint32_t unknown = 0;
  switch (HostTextOfUtf8(bytes, host, unknown)) {
    case Utf8Reading::kText:
      InsertLoadedText(path, &host);
      return;
    case Utf8Reading::kNotUtf8:
      InsertLoadedText(path, &bytes);
      ShowMessageBox(kNotUtf8, kWarningCaption, kOkCaution);
      return;
    case Utf8Reading::kUnknownCharacter: {
      os::Beep();
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", unsigned(unknown));
      ShowMessageBox(std::string("The file holds a character ZELK does not know (") + hex +
                         "): nothing was inserted.",
                     kErrorCaption, kOkStopIcon);
      return;
    }
  }
}

void MRichEdit::LoadFromFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  // Only a file that could be read replaces the text: a missing or
  // unreadable one leaves it as it was.
  if (const int error = ReadWholeFile(path, kLargestTextFile, &bytes); error != 0) {
    ShowMessageBox(Because(kLoadError, error), kErrorCaption, kOkStopIcon);
    return;
  }
  ClearAll();
  InsertLoadedText(path, &bytes);
}

void MRichEdit::InsertLoadedText(const std::string& path, const std::vector<uint8_t>* bytes) {
  bool wasOn = SetDrawing(false);
  int32_t start = mSelStart;
  int32_t before = GetTextLength() - (mSelEnd - mSelStart);
  if (bytes != nullptr) InsertText(bytes->data(), int32_t(bytes->size()), GetTypingStyle());
  int32_t inserted = GetTextLength() - before;
  std::vector<uint8_t> scrap;
  int error = ReadWholeFile(StyleSidecarPath(path), kLargestSidecar, &scrap);
  if (error == 0 && inserted > 0) {
    if (!ApplyStyleScrap(scrap, start, inserted)) ShowMessageBox(kDamagedStyles, kErrorCaption, kOkStopIcon);
  } else if (error == EFBIG) {
    ShowMessageBox(kDamagedStyles, kErrorCaption, kOkStopIcon);
  }
  TextReplaced();
  SetDrawing(wasOn);
  Refresh();
}

}  // namespace zelk
