// The tokenizer: the token loop over a typed line, names and system names,
// strings, comments, diamonds, labels and control keywords, the definition
// glyphs, and the lexical error report.
#include "interpreter/engine/tokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/command_entry.h"
#include "interpreter/engine/definition_mode.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/host_memory.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/numeric_literals.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace {

constexpr int kKeywordBytes = 12;     // the colon and up to eleven letters
constexpr int kReadingRecoveryValue = 1;

// Error kinds the tokenizer reports (class, subcode, code).
struct LexicalError {
  uint16_t errorClass;
  uint16_t subcode;
  uint16_t code;
};
constexpr LexicalError kWsFull = {1, 3, errc::kWsFull};
constexpr LexicalError kSymbolTableFull = {1, 4, errc::kSymbolTableFull};
constexpr LexicalError kSystemLimit = {1, 13, errc::kSystemLimit};
constexpr LexicalError kDefnError = {0, 2, errc::kDefn};
constexpr LexicalError kDomainError = {5, 4, errc::kDomain};
constexpr LexicalError kUnreadableCharacter = {2, 1, errc::kSyntax};

// Keyword spellings in internal codes: the colon, then capitals.
constexpr std::array<uint8_t, kKeywordBytes> Keyword(const char* ascii) {
  std::array<uint8_t, kKeywordBytes> k{};
  k[0] = ch::kColon;
  for (int i = 0; ascii[i] != 0; ++i) k[i + 1] = uint8_t(ch::kCapitalA + (ascii[i] - 'A'));
  return k;
}

constexpr std::array<std::array<uint8_t, kKeywordBytes>, kControlKeywordCount>
    kControlKeywordTable = {{
        Keyword("IF"),        Keyword("FOR"),       Keyword("WHILE"),    Keyword("REPEAT"),
        Keyword("SELECT"),    Keyword("ELSE"),      Keyword("ELSEIF"),   Keyword("ANDIF"),
        Keyword("ORIF"),      Keyword("CASE"),      Keyword("CASELIST"), Keyword("END"),
        Keyword("ENDIF"),     Keyword("ENDFOR"),    Keyword("ENDWHILE"), Keyword("ENDREPEAT"),
        Keyword("ENDSELECT"), Keyword("UNTIL"),     Keyword("LEAVE"),    Keyword("CONTINUE"),
        Keyword("GOTO"),      Keyword("RETURN"),    Keyword("IN"),
    }};

bool IsSystemNameKind(uint8_t kind) {
  kind &= symrec::kKindMask;
  return kind == symkind::kFixedSystemVariable || kind == symkind::kSystemNiladic ||
         kind == symkind::kSystemFunction;
}

// Records an error in the header as the raisers do.
void RecordError(Workspace& ws, const LexicalError& e) {
  ws.setU16(hdr::kErrorClass, e.errorClass);
  ws.setU16(hdr::kErrorSubcode, e.subcode);
  ws.setU16(hdr::kErrorCode, e.code);
  ws.setU32(hdr::kErrorNumber, uint32_t(ErrorNumberForCode(e.code)));
}

// Steps 3 to 6 of a lexical error, once the line is given back: the message,
// the whole line again with the caret under the place at fault on the line
// below, the editor flags and the jump.  Inside execute the report reads as
// that of any other error there: the message after the execute symbol, the
// executed text after the six-blank prompt.
[[noreturn]] void ReportAndLeave(Workspace& ws, const uint8_t* text, uint32_t length,
                                 int64_t position) {
  const uint16_t flags = ws.u16(hdr::kExecFlags);
  const bool trapped = RunningTrap(ws) != 0;
  const bool inExecute = ReadingExecutedText(flags);
  const bool quietContext = (flags & (tokflag::kFixingText | exec::kFormattingCapture)) != 0;
  // The error's name is written as output, not as a system message (a
  // capture takes it): what the session has no memory left to show of it is
  // left out.
  if (!trapped && (!quietContext || (flags & exec::kQuiet) != 0))
    UnlessMemoryRefused(
        [&] {
          EndOutputLine(ws);
          if (inExecute) {
            OutputChar(ws, ch::kExecute);
            OutputChar(ws, ch::kBlank);
          }
          const std::string_view message = ErrorMessageText(ws.u16(hdr::kErrorCode) / 4);
          OutputChars(ws, reinterpret_cast<const uint8_t*>(message.data()), uint32_t(message.size()));
          OutputChar(ws, ch::kNewline);
        },
        [] {});
  constexpr uint16_t kSilencingFlags =
      exec::kQuiet | exec::kCaptureOverflow | tokflag::kFixingText | exec::kFormattingCapture;
  if (position > 0 && (flags & kSilencingFlags) == 0 && !trapped) {
    ws.orU16(hdr::kExecFlags, exec::kMessageShown);
    // The line is not folded at the print width, so that the caret finds
    // its column.
    const bool folding = !(ws.u8(hdr::kOutputFlags) & outflag::kNoWrap);
    ws.orU8(hdr::kOutputFlags, outflag::kNoWrap);
    // A typed line holds its prompt; an executed text is shown after one.
    if (inExecute) PrintPrompt(ws);
    const int64_t caretColumn = ws.u16(hdr::kOutputColumn) + position;
    // The task shows a typed line as it was typed, with the characters it
    // could not read in their places.  The rest of the report is a system
    // message, shown as far as the session has memory for it
    // (session_glue.h); a long text's report is cut short by an attention.
    try {
      ReportWriting writing(ws);
      if (inExecute || !HostEchoTypedLine(ws, text, length)) OutputChars(ws, text, length);
      OutputChar(ws, ch::kNewline);
      for (int64_t i = 0; i < caretColumn; ++i) OutputChar(ws, ch::kBlank);
      OutputChar(ws, ch::kCaret);
    } catch (const ReportCut&) {
      // Ended where it had come to.
    }
    EndOutputLine(ws);
    if (folding) ws.clearU8(hdr::kOutputFlags, outflag::kNoWrap);
    ws.clearU16(hdr::kExecFlags, exec::kMessageShown);
  }
  if (flags & exec::kDefinitionMode)
    ws.clearU16(hdr::kDefinitionState, editflag::kClearedPerLine);
  else
    ws.setU16(hdr::kDefinitionState, 0);
  // A transfer-file object being defined (mode flag 0x20) leaves through the
  // file commands' recovery once they exist; both ways end at reading.
  throw RecoveryJump{RecoveryPoint::Reading, kReadingRecoveryValue};
}

class LineTokenizer {
 public:
  LineTokenizer(Workspace& ws, const uint8_t* text, uint32_t length, bool typed)
      : ws_(ws), text_(text, text + length), length_(length), typed_(typed) {}

  int Run();
  int RunSteps();

 private:
  enum class Step { Continue, EndOfLine, Return };

  uint8_t At(uint32_t i) const { return text_[i]; }
  bool AtEnd() const { return pos_ >= length_; }
  int64_t RecordLengthBytes() const { return longForm_ ? 6 : 2; }
  int64_t RecordFirstToken() const { return record_ + RecordLengthBytes() + 1; }
  bool RecordEmpty() const { return write_ == RecordFirstToken(); }
  bool LineHoldsOneName() const {
    return tokenBytes_ == 2 && record_ == line_ + line::kFirstRecord &&
           (ws_.u8(write_ - 1) & 1) == 0;
  }

  [[noreturn]] void Fail(const LexicalError& e, int64_t position);
  void RequireRoom(int64_t bytes);
  void AccountTokenBytes(uint32_t bytes);
  void WriteInlineConstant(uint32_t dataBytes, uint32_t count, uint8_t markerByte);
  void StartLineObject();
  void CloseLineObject();
  Step FinishLine();

  Step ActOn(uint8_t c);
  Step ScanNumberAt(uint32_t start);
  void ScanName(uint32_t start, uint8_t firstOverride);
  void WriteNameToken(int nameLength, int64_t errorPosition);
  void ScanSystemName();
  void ScanString(uint8_t quote, uint8_t markerByte);
  void ScanComment();
  void Diamond();
  void Colon();
  void LabelTest();
  bool TryKeyword();
  Step LeftBracket();
  Step AfterEditorCommand(int answer, uint32_t consumed);
  Step Definition(uint8_t c);
  void WriteSymbol(uint8_t code);

  Workspace& ws_;
  std::vector<uint8_t> text_;
  uint32_t length_;
  bool typed_;             // a typed line: ch::kUnreadable marks what the front end could not read
  uint32_t pos_ = 0;       // index of the next character to read
  bool building_ = false;  // the line object is the unfinished one at the heap top
  bool longForm_ = false;
  bool definitionText_ = false;  // the line opens a definition: stored lines take the short form
  int64_t line_ = 0;       // the line object
  int64_t record_ = 0;     // the current record's length field
  int64_t write_ = 0;      // the next token byte
  uint32_t tokenBytes_ = 0;  // bytes after the first record's start marker
  int result_ = lineresult::kReady;
  // A typed line of the immediate level keeps where its tokens began.
  bool keepSource_ = false;
  uint32_t tokenTextStart_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> tokenEnds_;
  void KeepTypedLine();
};

[[noreturn]] void LineTokenizer::Fail(const LexicalError& e, int64_t position) {
  RecordError(ws_, e);
  if (building_) {
    building_ = false;
    CloseLineObject();
  }
  ReleasePendingLine(ws_);
  ReportAndLeave(ws_, text_.data(), length_, position);
}

// At least 50 bytes must stay free between the tokens and the name objects.
void LineTokenizer::RequireRoom(int64_t bytes) {
  if (!(int64_t(ws_.u32(hdr::kNameAllocation)) > write_ + bytes + int64_t(kStackMargin)))
    Fail(kWsFull, pos_);
}

void LineTokenizer::AccountTokenBytes(uint32_t bytes) {
  if (longForm_) {
    const uint64_t length = uint64_t(ws_.u32(record_ + 2)) + bytes;
    if (length > UINT32_MAX) Fail(kSystemLimit, -1);
    ws_.setU32(record_ + 2, uint32_t(length));
  } else {
    const uint32_t length = uint32_t(ws_.u16(record_)) + bytes;
    if (length >= line::kShortRecordLimit) Fail(kSystemLimit, -1);
    ws_.setU16(record_, uint16_t(length));
  }
  tokenBytes_ += bytes;
  write_ += bytes;
  if (keepSource_) tokenEnds_.emplace_back(uint32_t(write_ - line_), tokenTextStart_);
}

// Closes an inline constant whose data bytes are already written at the
// write position: its count field and marker follow, and the whole token
// joins the record at once, so that a failure never leaves data without its
// count behind.
void LineTokenizer::WriteInlineConstant(uint32_t dataBytes, uint32_t count, uint8_t markerByte) {
  const int64_t at = write_ + dataBytes;
  uint32_t trailer;
  if (count < marker::kShortCountLimit) {
    ws_.setU16(at, uint16_t(count));
    ws_.setU8(at + 2, markerByte);
    trailer = 3;
  } else {
    ws_.setU32(at, count);
    ws_.setU16(at + 4, marker::kLongCount);
    ws_.setU8(at + 6, markerByte);
    trailer = 7;
  }
  AccountTokenBytes(dataBytes + trailer);
}

void LineTokenizer::StartLineObject() {
  line_ = ws_.u32(hdr::kHeapTop);
  longForm_ = !definitionText_ && ReadingExecutedText(ws_.u16(hdr::kExecFlags));
  write_ = line_;
  RequireRoom(line::kLongOverhead);
  ws_.setU32(line_ + obj::kBackPointer, uint32_t(hdr::kNextLine));
  ws_.setU8(line_ + obj::kTag, obj::kOwnerHeader);
  ws_.setU8(line_ + line::kFlagsByte, line::kTokenizedFlags);
  ws_.setU16(line_ + line::kNestingLevel, 0);
  std::memset(ws_.at(line_ + 8, 10), 0, 10);
  record_ = line_ + line::kFirstRecord;
  if (longForm_) {
    ws_.setU16(record_, line::kLongRecord);
    ws_.setU32(record_ + 2, line::kEmptyLongRecord);
  } else {
    ws_.setU16(record_, line::kEmptyShortRecord);
  }
  ws_.setU8(RecordFirstToken() - 1, token::kLineStart);
  write_ = RecordFirstToken();
  tokenBytes_ = 0;
  ws_.setU32(hdr::kNextLine, uint32_t(line_));
  building_ = true;
}

// Sizes the object over the tokens written so far, ends it with the zero
// word and folds the name objects made meanwhile into the heap.
void LineTokenizer::CloseLineObject() {
  const uint32_t overhead = longForm_ ? line::kLongOverhead : line::kShortOverhead;
  // CloseObjectAtHeapTop adds the end word's two bytes and rounds up.
  ws_.setU32(line_ + obj::kSize, overhead - 2 + tokenBytes_);
  uint32_t position = uint32_t(write_);
  CloseObjectAtHeapTop(ws_, 2, &position);
}

LineTokenizer::Step LineTokenizer::FinishLine() {
  building_ = false;
  CloseLineObject();
  if ((ws_.u16(hdr::kExecFlags) & exec::kDefinitionMode) || ws_.u16(hdr::kDefinitionState) != 0) {
    result_ = StoreDefinitionLine(ws_, text_.data(), length_);
    return Step::Return;
  }
  if (keepSource_) KeepTypedLine();
  result_ = lineresult::kReady;
  return Step::Return;
}

void LineTokenizer::KeepTypedLine() {
  const uint32_t line = ws_.u32(hdr::kNextLine);
  if (line == 0) return;
  const uint32_t size = ws_.u32(line + obj::kSize);
  if (size <= uint32_t(line::kFirstRecord)) return;
  Workspace::TypedLine kept;
  kept.text = text_;
  const uint8_t* records = ws_.at(line + line::kFirstRecord, size - uint32_t(line::kFirstRecord));
  kept.records.assign(records, records + (size - uint32_t(line::kFirstRecord)));
  kept.tokenEnds = std::move(tokenEnds_);
  ws_.typedLines.push_front(std::move(kept));
  if (ws_.typedLines.size() > Workspace::kTypedLinesKept) ws_.typedLines.pop_back();
}

int LineTokenizer::Run() {
  // Memory the system refuses while the line is read (its copy, the ends of
  // a typed line's tokens, a number's digits) is WS FULL at the place
  // reached, as for a line the workspace has no room for: the line object
  // being built is closed and given up.  A system command answers its own.
  int result = lineresult::kNothing;
  UnlessMemoryRefused([&] { result = RunSteps(); }, [&] { Fail(kWsFull, pos_); });
  return result;
}

int LineTokenizer::RunSteps() {
  ws_.setU32(hdr::kPersistenceScratch, 0);
  uint32_t remaining = length_;
  const uint8_t* cursor = text_.data();
  if (SkipBlanks(remaining, cursor)) return lineresult::kNothing;
  pos_ = length_ - remaining;

  ReleasePendingLine(ws_);
  CompactWorkspace(ws_);
  ws_.clearU16(hdr::kDefinitionState, editflag::kClearedPerLine);

  // What the front end could not read refuses the whole typed line, a
  // system command too: no other character may run in its place.  The caret
  // stands under it.
  if (typed_) {
    const auto unreadable = std::find(text_.begin(), text_.end(), ch::kUnreadable);
    if (unreadable != text_.end()) Fail(kUnreadableCharacter, unreadable - text_.begin());
  }

  if (!(ws_.u16(hdr::kExecFlags) & tokflag::kFixingText) && At(pos_) == ch::kRightParen)
    return ExecuteSystemCommand(ws_, text_.data() + pos_, length_ - pos_);

  ws_.clearU8(hdr::kModeFlags, mode::kSystemFunctionNumber);
  // Name objects are made downward from the stack pointer, rounded down to a
  // word: stack entries are 6 bytes, so a nested level's stack top may not be.
  ws_.setU32(hdr::kNameAllocation, ws_.u32(hdr::kStackPointer) & ~3u);
  StartLineObject();
  keepSource_ = typed_ && !longForm_ &&
                !(ws_.u16(hdr::kExecFlags) & (exec::kDefinitionMode | tokflag::kFixingText)) &&
                ws_.u16(hdr::kDefinitionState) == 0;

  for (;;) {
    while (!AtEnd() && IsBlankOrTab(At(pos_))) ++pos_;
    if (AtEnd()) {
      FinishLine();
      return result_;
    }
    RequireRoom(0);
    const uint8_t c = At(pos_++);
    const Step step = ActOn(c);
    if (step == Step::EndOfLine) {
      FinishLine();
      return result_;
    }
    if (step == Step::Return) return result_;
  }
}

LineTokenizer::Step LineTokenizer::ActOn(uint8_t c) {
  tokenTextStart_ = pos_ - 1;
  if (c == ch::kHighMinus || c == ch::kFullStop || IsDigit(c)) return ScanNumberAt(pos_ - 1);
  if (IsNameLetter(c)) {
    ScanName(pos_ - 1, 0);
    return Step::Continue;
  }
  if (c == ch::kDoubleQuote) {
    ScanString(ch::kDoubleQuote, marker::kDoubleQuoted);
    return Step::Continue;
  }
  if (c == ch::kZilde) {
    // The empty numeric vector: a constant of no elements.
    RequireRoom(3);
    WriteInlineConstant(0, 0, marker::kInteger);
    return Step::Continue;
  }
  if (c >= 128) {
    c = (c >= ch::kFirstExtendedGlyph && c <= ch::kLastExtendedGlyph)
            ? uint8_t(c - ch::kExtendedGlyphFold)
            : ch::kUnknownGlyph;
  }
  if (c < 7 || c == ch::kBackspace || c == ch::kLineFeed || c == ch::kNewline)
    return Step::Continue;
  switch (c) {
    case ch::kDel:
    case ch::kDelTilde:
      return Definition(c);
    case ch::kLamp:
      ScanComment();
      return Step::EndOfLine;
    case ch::kLeftBracket:
      return LeftBracket();
    case ch::kColon:
      Colon();
      return Step::Continue;
    case ch::kQuote:
      ScanString(ch::kQuote, marker::kString);
      return Step::Continue;
    case ch::kQuad:
      ScanSystemName();
      return Step::Continue;
    case ch::kDiamond:
      Diamond();
      return Step::Continue;
    default:
      WriteSymbol(c);
      return Step::Continue;
  }
}

void LineTokenizer::WriteSymbol(uint8_t code) {
  ws_.setU8(write_, token::SymbolByte(code));
  AccountTokenBytes(1);
}

LineTokenizer::Step LineTokenizer::ScanNumberAt(uint32_t start) {
  const NumberScanResult r =
      ScanNumber(ws_, text_.data(), length_, start, write_, longForm_);
  if (r.bytesWritten != 0) AccountTokenBytes(r.bytesWritten);
  // The caret line shows the text through the number at fault.
  switch (r.fault) {
    case NumberFault::None:
      break;
    case NumberFault::WsFull:
      Fail(kWsFull, r.faultIndex);
    case NumberFault::SystemLimit:
      Fail(kSystemLimit, r.faultIndex);
    case NumberFault::Overflow:
      Fail(kDomainError, r.faultIndex);
  }
  pos_ = r.nextIndex;
  switch (r.end) {
    case NumberEnd::EndOfText:
      return Step::Continue;  // the loop finds the end
    case NumberEnd::NotANumber:
      RequireRoom(0);
      tokenTextStart_ = r.nextIndex - 1;
      WriteSymbol(r.next);
      return Step::Continue;
    case NumberEnd::BeforeChar:
    default:
      RequireRoom(0);
      return ActOn(r.next);
  }
}

// A name from text[start]: letters, digits, ¯ and _.  `firstOverride`, when
// not 0, stands in for the first character (⍙ for a ⎕ name read as an
// ordinary name).
void LineTokenizer::ScanName(uint32_t start, uint8_t firstOverride) {
  uint32_t end = start + 1;
  while (end < length_ && ContinuesName(At(end))) ++end;
  const uint32_t nameLength = end - start;
  if (nameLength > uint32_t(symrec::kMaxNameLength)) {
    // Names are significant to 30 characters; a longer one would silently
    // share a symbol with another, so it is refused, the caret under its
    // first character beyond them.
    Fail(kSystemLimit, start + symrec::kMaxNameLength);
  }
  ws_.setU32(symhdr::kNameBuffer, 0);
  std::memcpy(ws_.at(symhdr::kNameBuffer, nameLength), text_.data() + start, nameLength);
  if (firstOverride != 0) ws_.setU8(symhdr::kNameBuffer, firstOverride);
  pos_ = end;
  WriteNameToken(int(nameLength), end);
}

// Finds or adds the name in the name buffer, counts a reference and writes
// its token.
void LineTokenizer::WriteNameToken(int nameLength, int64_t errorPosition) {
  uint32_t freeRecord = 0;
  uint32_t position = 0;
  if (LookupSymbol(ws_, &freeRecord, &position, nameLength) != 0) {
    if (freeRecord == 0) Fail(kSymbolTableFull, errorPosition);
    if (nameLength > symrec::kShortNameLength) {
      // The name object goes below the name-allocation pointer.
      const int64_t objectBytes = (8 + nameLength + 3) / 4 * 4 + 4;
      RequireRoom(objectBytes + 2);
    }
    position = AddSymbol(ws_, freeRecord, nameLength);
  }
  const int64_t record = hdr::kFixedRecords + position;
  const uint32_t tokenValue = position / 8;
  if (tokenValue > 0xFFFE) Fail(kSystemLimit, errorPosition);
  if (!AddSymbolReference(ws_, record)) Fail(kSystemLimit, errorPosition);
  ws_.setU8(write_, uint8_t(tokenValue >> 8));
  ws_.setU8(write_ + 1, uint8_t(tokenValue));
  AccountTokenBytes(2);
}

void LineTokenizer::ScanSystemName() {
  const uint32_t quadAt = pos_ - 1;
  uint32_t end = pos_;
  while (end < length_ && (IsNameLetter(At(end)) || IsDigit(At(end)))) ++end;
  const uint32_t total = end - quadAt;  // the ⎕ included
  if (total > uint32_t(kSystemNameBytes)) {
    WriteSymbol(ch::kQuad);
    return;
  }
  const SystemNameMatch match = MatchSystemName(ws_, text_.data() + quadAt, total);
  if (match.fixedRecord >= 0) {
    pos_ = end;
    const int k = match.fixedRecord;
    ws_.setU8(write_, uint8_t((2 * k) >> 8));
    ws_.setU8(write_ + 1, uint8_t(2 * k));
    AccountTokenBytes(2);
    return;
  }

  const uint16_t flags = ws_.u16(hdr::kExecFlags);
  if ((ws_.u8(hdr::kModeFlags) & mode::kFileCommand) && (flags & tokflag::kFixingText) &&
      !(flags & exec::kDefinitionMode)) {
    ScanName(quadAt, ch::kDeltaUnderbar);
    return;
  }

  const int row = match.place;
  if (row < 0) {
    WriteSymbol(ch::kQuad);
    return;
  }
  const bool isFunction = (ws_.vocabulary().systemNames[row].flags & quadflag::kFunction) != 0;
  ws_.setU32(symhdr::kNewSystemValue, uint32_t(4 * row));
  ws_.setU8(symhdr::kNewSystemKind, isFunction ? symkind::kSystemFunction : symkind::kSystemNiladic);
  ws_.setU32(symhdr::kNameBuffer, 0);
  std::memcpy(ws_.at(symhdr::kNameBuffer, total), match.spelling.data(), total);
  pos_ = end;
  WriteNameToken(int(total), end);
}

// A string up to its closing quote; a doubled quote stands for one.
void LineTokenizer::ScanString(uint8_t quote, uint8_t markerByte) {
  constexpr uint32_t kTrailerRoom = 7;
  uint32_t count = 0;
  for (;;) {
    if (AtEnd()) break;
    const uint8_t c = At(pos_++);
    if (c == quote) {
      if (AtEnd() || At(pos_) != quote) break;
      ++pos_;
    }
    RequireRoom(int64_t(count) + 1 + kTrailerRoom);
    ws_.setU8(write_ + count, c);
    ++count;
  }
  RequireRoom(int64_t(count) + kTrailerRoom);
  WriteInlineConstant(count, count, markerByte);
}

// The rest of the text after ⍝, without trailing blanks.
void LineTokenizer::ScanComment() {
  const uint32_t lampAt = pos_ - 1;
  uint16_t blanks = 0;
  const bool counted = !RecordEmpty() ||
                       (ws_.u16(hdr::kExecFlags) & tokflag::kFixingText) != 0;
  if (counted) {
    for (uint32_t k = lampAt; k > 0 && IsBlankOrTab(At(k - 1)); --k)
      if (blanks < UINT16_MAX) ++blanks;
  }
  uint32_t end = length_;
  while (end > pos_ && IsBlankOrTab(At(end - 1))) --end;
  const uint32_t textLength = end - pos_;
  RequireRoom(int64_t(textLength) + 3 + 7);
  ws_.setU8(write_, 0);
  ws_.setU8(write_ + 1, uint8_t(blanks >> 8));
  ws_.setU8(write_ + 2, uint8_t(blanks));
  if (textLength != 0) std::memcpy(ws_.at(write_ + 3, textLength), text_.data() + pos_, textLength);
  WriteInlineConstant(3 + textLength, 3 + textLength, marker::kComment);
  pos_ = length_;
}

void LineTokenizer::Diamond() {
  while (!AtEnd() && IsBlankOrTab(At(pos_))) ++pos_;
  if (AtEnd()) return;
  const uint8_t next = At(pos_);
  if (next == ch::kDiamond || next == ch::kLamp || RecordEmpty()) return;
  RequireRoom(line::kEmptyLongRecord);
  const int64_t newRecord = write_;
  if (longForm_) {
    ws_.setU16(newRecord, line::kLongRecord);
    ws_.setU32(newRecord + 2, line::kEmptyLongRecord);
    ws_.setU8(newRecord + 6, token::kLineStart);
    write_ += line::kEmptyLongRecord;
    tokenBytes_ += line::kEmptyLongRecord;
  } else {
    ws_.setU16(newRecord, line::kEmptyShortRecord);
    ws_.setU8(newRecord + 2, token::kLineStart);
    write_ += line::kEmptyShortRecord;
    tokenBytes_ += line::kEmptyShortRecord;
  }
  record_ = newRecord;
}

void LineTokenizer::Colon() {
  // The colon just after a line's lone first name makes it a label.  Set
  // apart from the name by a blank, a colon that begins a keyword is the
  // keyword, which then does not lead its statement (X :If 1 is refused
  // when it runs, not taken as the label X and the name If).
  const bool labelColon = LineHoldsOneName() && !IsBlankOrTab(At(pos_ - 2));
  if (AtEnd() || labelColon) {
    LabelTest();
    return;
  }
  if (IsNameLetter(At(pos_)) && TryKeyword()) return;
  LabelTest();
}

// The colon and the letters after it against the keyword table, case
// folded.  On a match the keyword's token is written.
bool LineTokenizer::TryKeyword() {
  std::array<uint8_t, kKeywordBytes> word{};
  word[0] = ch::kColon;
  uint32_t end = pos_;
  int n = 1;
  while (end < length_ && IsNameLetter(At(end))) {
    if (n == kKeywordBytes) return false;
    word[n++] = FoldToCapital(At(end++));
  }
  for (int k = 0; k < kControlKeywordCount; ++k) {
    if (kControlKeywordTable[k] == word) {
      pos_ = end;
      WriteSymbol(ControlKeywordCode(k));
      return true;
    }
  }
  return false;
}

void LineTokenizer::LabelTest() {
  if (!LineHoldsOneName()) {
    WriteSymbol(ch::kColon);
    return;
  }
  const uint32_t nameToken = uint32_t(ws_.u8(write_ - 2)) << 8 | ws_.u8(write_ - 1);
  const uint8_t kind = ws_.u8(RecordOfToken(nameToken) + symrec::kKind);
  if (IsSystemNameKind(kind) || ws_.u16(line_ + line::kLabel) != 0) return;  // colon dropped
  ws_.setU16(line_ + line::kLabel, uint16_t(nameToken));
  write_ -= 2;
  tokenBytes_ -= 2;
  if (longForm_)
    ws_.setU32(record_ + 2, ws_.u32(record_ + 2) - 2);
  else
    ws_.setU16(record_, uint16_t(ws_.u16(record_) - 2));
}

LineTokenizer::Step LineTokenizer::LeftBracket() {
  const uint16_t flags = ws_.u16(hdr::kExecFlags);
  const bool fixing = (flags & tokflag::kFixingText) != 0;
  const bool emptyLine = ws_.u16(line_ + line::kLabel) == 0 && tokenBytes_ == 0;
  if ((flags & exec::kDefinitionMode) && emptyLine) {
    if (fixing) Fail(kDefnError, pos_);
    // The commands may allocate (closing stamps the function): the empty
    // line object is given back first and begun again when text follows.
    building_ = false;
    CloseLineObject();
    ReleasePendingLine(ws_);
    uint32_t consumed = 0;
    const int answer = EditorCommand(ws_, text_.data(), length_, pos_ - 1, consumed);
    return AfterEditorCommand(answer, consumed);
  }
  if (!(flags & exec::kDefinitionMode) &&
      (ws_.u16(hdr::kDefinitionState) & editflag::kDefinitionOpened)) {
    if (fixing) Fail(kDefnError, pos_);
    ws_.orU16(hdr::kDefinitionState, editflag::kBracketForm);
    building_ = false;
    CloseLineObject();
    uint32_t consumed = 0;
    const int answer = ParseFunctionHeader(ws_, text_.data(), length_, pos_ - 1, consumed);
    ReleasePendingLine(ws_);
    return AfterEditorCommand(answer, consumed);
  }
  WriteSymbol(ch::kLeftBracket);
  return Step::Continue;
}

// What the tokenizer does after definition mode read bracket commands: go on
// with the text after them as a line to store, in a new line object, or end
// the line.
LineTokenizer::Step LineTokenizer::AfterEditorCommand(int answer, uint32_t consumed) {
  if (answer == editanswer::kGoOn) {
    pos_ = consumed;
    ws_.setU32(hdr::kNameAllocation, ws_.u32(hdr::kStackPointer) & ~3u);
    StartLineObject();
    return Step::Continue;
  }
  switch (answer) {
    case editanswer::kDone:
      result_ = lineresult::kNothing;
      return Step::Return;
    case editanswer::kLineShown:
      result_ = lineresult::kPromptWritten;
      return Step::Return;
    case editanswer::kSystemCommand:
      result_ = ExecuteSystemCommand(ws_, text_.data() + consumed, length_ - consumed);
      return Step::Return;
    default:
      RaiseSystemError(ws_);
  }
}

LineTokenizer::Step LineTokenizer::Definition(uint8_t c) {
  const uint16_t flags = ws_.u16(hdr::kExecFlags);
  if (flags & tokflag::kFixingText) Fail(kDefnError, pos_);
  const uint16_t lockBit = c == ch::kDelTilde ? editflag::kLocked : 0;
  const uint16_t editor = ws_.u16(hdr::kDefinitionState);
  if (editor & editflag::kDefinitionOpened) {
    for (uint32_t k = pos_; k < length_; ++k)
      if (!IsBlankOrTab(At(k))) Fail(kDefnError, pos_);
    ws_.orU16(hdr::kDefinitionState,
              uint16_t(editflag::kDefinitionOpened | editflag::kDefinitionClosed | lockBit));
    building_ = false;
    CloseLineObject();
    result_ = StoreDefinitionLine(ws_, text_.data(), length_);
    return Step::Return;
  }
  const bool nothingWritten = ws_.u16(line_ + line::kLabel) == 0 && tokenBytes_ == 0;
  if (!nothingWritten) Fail(kDefnError, pos_);
  if (longForm_) {
    // Executed text that opens a definition: the header and the lines it
    // stores are function lines, in the form a typed definition has.
    definitionText_ = true;
    StartLineObject();
  }
  ws_.orU16(hdr::kDefinitionState, uint16_t(editflag::kDefinitionOpened | lockBit));
  return Step::Continue;
}

int TokenizeText(Workspace& ws, const uint8_t* text, uint32_t length, bool typed) {
  // Where the text starts, for those who show it again (an offset when the
  // text lies in the task's memory block, else 0).
  const auto address = reinterpret_cast<uintptr_t>(text);
  const auto blockStart = reinterpret_cast<uintptr_t>(ws.block());
  const bool inBlock = address >= blockStart && address < blockStart + ws.blockBytes();
  ws.setU32(hdr::kTokenizeStart,
            inBlock ? uint32_t(int64_t(address - blockStart) - host::kBlockBytes) : 0);
  // The tokenizer's copy of a text the system has no memory for is WS FULL.
  std::optional<LineTokenizer> tokenizer;
  UnlessMemoryRefused([&] { tokenizer.emplace(ws, text, length, typed); },
                      [&] { RaiseLexicalError(ws, 1, 3, errc::kWsFull, nullptr, 0, -1); });
  return tokenizer->Run();
}

}  // namespace

int ProcessInputLine(Workspace& ws, const uint8_t* text, uint32_t length) {
  return TokenizeText(ws, text, length, true);
}

int ProcessValueText(Workspace& ws, const uint8_t* text, uint32_t length) {
  return TokenizeText(ws, text, length, false);
}

void ReleasePendingLine(Workspace& ws) {
  const uint32_t pending = ws.u32(hdr::kNextLine);
  if (pending == 0) return;
  ws.setU32(hdr::kNextLine, 0);
  ReleaseObject(ws, pending);
}

uint32_t ReadCountBackward(const Workspace& ws, int64_t& cursor) {
  cursor -= 2;
  uint32_t count = ws.u16(cursor);
  if (count == marker::kLongCount) {
    cursor -= 4;
    count = ws.u32(cursor);
  }
  return count;
}

void RaiseLexicalError(Workspace& ws, uint16_t errorClass, uint16_t subcode, uint16_t code,
                       const uint8_t* text, uint32_t length, int64_t position) {
  RecordError(ws, LexicalError{errorClass, subcode, code});
  ReleasePendingLine(ws);
  ReportAndLeave(ws, text, text == nullptr ? 0 : length, text == nullptr ? -1 : position);
}

}  // namespace zelk
