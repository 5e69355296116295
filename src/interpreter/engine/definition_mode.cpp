// The line editor of definition mode: opening a definition from its header,
// storing and numbering lines, the bracket commands, listing, and closing
// with its time stamp, lock and state-indicator damage.
#include "interpreter/engine/definition_mode.h"

#include <cstring>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/control_frames.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/line_listing.h"
#include "interpreter/engine/line_markers.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/time_stamp.h"
#include "interpreter/engine/tokenizer.h"

namespace zelk {

// --- line numbers ------------------------------------------------------------------

namespace bcd {

uint32_t Add(uint32_t a, uint32_t b) {
  uint32_t sum = 0;
  uint32_t carry = 0;
  for (int digit = 0; digit < 8; ++digit) {
    uint32_t d = ((a >> (4 * digit)) & 0xF) + ((b >> (4 * digit)) & 0xF) + carry;
    carry = d >= 10 ? 1 : 0;
    if (carry) d -= 10;
    sum |= d << (4 * digit);
  }
  return carry ? kOverflow : sum;
}

uint32_t IncrementAfter(uint32_t n) {
  for (int digit = 0; digit < 4; ++digit)
    if ((n >> (4 * digit)) & 0xF) return uint32_t(1) << (4 * digit);
  return kOne;
}

}  // namespace bcd

namespace {

constexpr uint16_t kCloseRequested = editflag::kDefinitionClosed;
constexpr uint16_t kLockRequested = editflag::kLocked;
constexpr uint8_t kLocalisedBit = symrec::kLocalised;

uint16_t EditorFlags(const Workspace& ws) { return ws.u16(hdr::kDefinitionState); }
bool InDefinitionMode(const Workspace& ws) {
  return (ws.u16(hdr::kExecFlags) & exec::kDefinitionMode) != 0;
}
uint32_t CurrentNumber(const Workspace& ws) { return ws.u32(hdr::kDefNextLine); }
bool NumbersExhausted(const Workspace& ws) { return ws.u32(hdr::kDefIncrement) == 0; }
void SetCurrentNumber(Workspace& ws, uint32_t n) {
  // The prompt's own number, given back with the typed line, keeps the mark
  // that no number follows the last one.
  if (n == CurrentNumber(ws) && NumbersExhausted(ws)) return;
  ws.setU32(hdr::kDefNextLine, n);
  ws.setU32(hdr::kDefIncrement, bcd::IncrementAfter(n));
}

// The current number becomes the one after `from`.  Past 9999.9999 there is
// none: the increment 0 marks it, and the next line typed is refused rather
// than stored over the line at the last number.
uint32_t TenThousandths(uint32_t n) {
  uint32_t value = 0;
  for (int digit = 7; digit >= 0; --digit) value = value * 10 + ((n >> (4 * digit)) & 0xF);
  return value;
}
void AdvanceFrom(Workspace& ws, uint32_t from, uint32_t increment) {
  ws.setU32(hdr::kDefNextLine, bcd::Add(from, increment));
  if (uint64_t(TenThousandths(from)) + TenThousandths(increment) > TenThousandths(bcd::kOverflow))
    ws.setU32(hdr::kDefIncrement, 0);
}

int64_t Binding(const Workspace& ws) { return int64_t(ws.u32(hdr::kDefBinding)); }
uint32_t FunctionObject(const Workspace& ws) { return ws.u32(Binding(ws) + symrec::kValue); }

[[noreturn]] void DefnError(Workspace& ws, const uint8_t* text, uint32_t length, int64_t position) {
  RaiseLexicalError(ws, 0, 2, errc::kDefn, text, length, position);
}

// A header error concerns the whole header: the report's caret stands
// after it.
int64_t HeaderCaret(const uint8_t* /*text*/, uint32_t length) { return length; }

bool IsSystemNameKind(uint8_t kind) {
  kind &= symrec::kKindMask;
  return kind == symkind::kSystemNiladic || kind == symkind::kSystemFunction;
}

// --- writing numbers and lines -------------------------------------------------------

// "[", the number, "]" and blanks up to three characters between the
// brackets.  Returns the blank the caller writes next.
uint8_t FormatLineNumber(Workspace& ws, uint32_t n) {
  uint8_t text[12];
  int length = 0;
  bool started = false;
  for (int digit = 7; digit >= 4; --digit) {
    const uint8_t d = (n >> (4 * digit)) & 0xF;
    if (d != 0 || started || digit == 4) {
      text[length++] = uint8_t(ch::kDigitZero + d);
      started = true;
    }
  }
  int last = -1;
  for (int digit = 3; digit >= 0; --digit)
    if ((n >> (4 * digit)) & 0xF) last = digit;
  if (last >= 0) {
    text[length++] = ch::kFullStop;
    for (int digit = 3; digit >= last; --digit)
      text[length++] = uint8_t(ch::kDigitZero + ((n >> (4 * digit)) & 0xF));
  }
  OutputChar(ws, ch::kLeftBracket);
  OutputChars(ws, text, uint32_t(length));
  OutputChar(ws, ch::kRightBracket);
  for (int pad = length; pad < 3; ++pad) OutputChar(ws, ch::kBlank);
  return ch::kBlank;
}

// Whether a line holds nothing but a comment (no label).
bool OnlyComment(Workspace& ws, uint32_t line) {
  if (ws.u16(line + line::kLabel) != 0) return false;
  const uint32_t length = ws.u16(line + line::kFirstRecord);
  if (length == line::kLongRecord || length <= line::kEmptyShortRecord) return false;
  const int64_t end = int64_t(line) + line::kFirstRecord + length;
  if (ws.u16(end) != 0 || ws.u8(end - 1) != marker::kComment) return false;
  return StepBackOverToken(ws, end) == int64_t(line) + fnobj::kFirstToken;
}

void ListDefinitionLine(Workspace& ws, uint32_t line, uint32_t number, bool endLine = true) {
  const uint8_t blank = FormatLineNumber(ws, number);
  if (ws.u16(line + line::kLabel) == 0 && !OnlyComment(ws, line)) OutputChar(ws, blank);
  ListLine(ws, line, endLine);
}

// The prompt, ∇ or ⍫ (locked), and for the closing line the time stamp.
void WriteDelLine(Workspace& ws, uint32_t function, bool closing) {
  PrintPrompt(ws);
  const bool locked = ws.u8(function + line::kFlagsByte) & fnobj::kLocked;
  OutputChar(ws, locked ? ch::kDelTilde : ch::kDel);
  if (!closing) {
    ListLine(ws, function);
    return;
  }
  const int64_t stamp = (int64_t(ws.u16(function + line::kFirstRecord)) + 23) & ~int64_t(3);
  if (stamp + fnobj::kStampBytes <= int64_t(ws.u32(function + obj::kSize))) {
    const uint32_t time = ws.u32(function + stamp);
    const uint32_t date = ws.u32(function + stamp + 4);
    if (time != 0 || date != 0) {
      ws.setU32(hdr::kSaveTime, time);
      ws.setU32(hdr::kSaveDate, date);
      OutputChar(ws, ch::kBlank);
      OutputChar(ws, ch::kBlank);
      PrintTimeStamp(ws);
    }
  }
  OutputChar(ws, ch::kNewline);
}

// The number of the last line, or 0 for a function without lines.
uint32_t LastLineNumber(const Workspace& ws, uint32_t function) {
  uint32_t number = 0;
  for (uint32_t line = ws.u32(function + fnobj::kNextLine); line != 0;
       line = ws.u32(line + fnobj::kNextLine))
    number = ws.u32(line + fnobj::kLineNumber);
  return number;
}

// Shows the definition from line `from` (all, header included, for 0).
void DisplayDefinition(Workspace& ws, uint32_t from) {
  const uint32_t function = FunctionObject(ws);
  EndOutputLine(ws);
  if (from == 0) WriteDelLine(ws, function, false);
  for (uint32_t line = ws.u32(function + fnobj::kNextLine); line != 0;
       line = ws.u32(line + fnobj::kNextLine)) {
    const uint32_t number = ws.u32(line + fnobj::kLineNumber);
    if (number >= from) ListDefinitionLine(ws, line, number);
  }
  WriteDelLine(ws, function, true);
  const uint32_t last = LastLineNumber(ws, function);
  SetCurrentNumber(ws, last);
  AdvanceFrom(ws, last, bcd::IncrementAfter(last));
}

// --- the line chain ---------------------------------------------------------------

// The line whose number is n and the object before it in the chain (the
// header for the first line); `line` is 0 when there is no line n, and
// `before` is then the object after which it would go.
struct ChainPlace {
  uint32_t before;
  uint32_t line;
};

ChainPlace FindNumberedLine(const Workspace& ws, uint32_t function, uint32_t n) {
  uint32_t before = function;
  for (uint32_t line = ws.u32(function + fnobj::kNextLine); line != 0;
       line = ws.u32(line + fnobj::kNextLine)) {
    const uint32_t number = ws.u32(line + fnobj::kLineNumber);
    if (number == n) return {before, line};
    if (number > n) break;
    before = line;
  }
  return {before, 0};
}

// Makes `object` the successor of `before` in the chain, owned by its word 8.
void LinkAfter(Workspace& ws, uint32_t before, uint32_t object) {
  SetOwner(ws, object, obj::kOwnerObject, before);
}

void Renumber(Workspace& ws, uint32_t function) {
  uint32_t n = 0;
  for (uint32_t line = ws.u32(function + fnobj::kNextLine); line != 0;
       line = ws.u32(line + fnobj::kNextLine)) {
    n = bcd::Add(n, bcd::kOne);
    ws.setU32(line + fnobj::kLineNumber, n);
  }
  ws.setU32(hdr::kDefIncrement, bcd::kOne);
  AdvanceFrom(ws, n, bcd::kOne);
}

void StoreLine(Workspace& ws, uint32_t number) {
  const uint32_t line = ws.u32(hdr::kNextLine);
  ws.setU32(hdr::kNextLine, 0);
  const uint32_t function = FunctionObject(ws);
  const ChainPlace place = FindNumberedLine(ws, function, number);
  ws.setU32(line + fnobj::kLineNumber, number);
  ws.setU16(line + line::kNestingLevel, 0);
  if (place.line != 0) {
    // The new text takes the old line's place, flags and successor.
    const uint32_t next = ws.u32(place.line + fnobj::kNextLine);
    ws.setU8(line + line::kFlagsByte, ws.u8(place.line + line::kFlagsByte));
    ws.setU32(place.line + fnobj::kNextLine, 0);
    ws.setU32(line + fnobj::kNextLine, 0);
    if (next != 0) LinkAfter(ws, line, next);
    ReleaseObject(ws, place.line);
  } else {
    const uint32_t next = ws.u32(place.before + fnobj::kNextLine);
    ws.setU32(line + fnobj::kNextLine, 0);
    if (next != 0) LinkAfter(ws, line, next);
  }
  LinkAfter(ws, place.before, line);
}

void DeleteLine(Workspace& ws, uint32_t number) {
  const uint32_t function = FunctionObject(ws);
  const ChainPlace place = FindNumberedLine(ws, function, number);
  if (place.line == 0) return;
  const uint32_t next = ws.u32(place.line + fnobj::kNextLine);
  ws.setU32(place.line + fnobj::kNextLine, 0);
  ws.setU32(place.before + fnobj::kNextLine, 0);
  if (next != 0) LinkAfter(ws, place.before, next);
  ReleaseObject(ws, place.line);
}

// --- opening --------------------------------------------------------------------------

// The state-indicator flags of a definition of `name` in `binding`; DEFN
// ERROR when its function is pendent (running further down the state
// indicator, not suspended).  The levels that count are those whose
// function came from a binding localised as this one is: a function of the
// name's outer value is not the one a local value holds.
uint16_t StateIndicatorFlags(Workspace& ws, uint16_t name, int64_t binding, const uint8_t* text,
                             uint32_t length, int64_t caret) {
  const uint8_t localised = ws.u8(binding + symrec::kKind) & kLocalisedBit;
  uint16_t flags = 0;
  if (ws.u16(hdr::kRunningSymbol) == name && (ws.u8(hdr::kLevelKind) & kLocalisedBit) == localised)
    flags |= editflag::kRunningEdited;
  bool pendent = false;
  ForEachFrame(ws, [&](uint32_t frame) {
    if (ws.u16(frame + siframe::kSymbol) == name &&
        (ws.u8(frame + siframe::kLevelKind) & kLocalisedBit) == localised) {
      flags |= editflag::kOnStateIndicator;
      if (!(ws.u16(frame + siframe::kExecFlags) & exec::kImmediate)) pendent = true;
    }
    return true;
  });
  if (pendent && !(ws.u16(hdr::kExecFlags) & exec::kQuiet)) DefnError(ws, text, length, caret);
  return flags;
}

// No system name may stand in a header, and no fixed system variable in its
// function part (ReadFunctionHeader refuses those).
bool HeaderNamesAllowed(const Workspace& ws, uint32_t object, const FunctionHeader& h) {
  const uint16_t names[] = {h.result, h.left, h.leftOperand, h.function, h.rightOperand, h.right};
  for (uint16_t name : names)
    if (name != 0 && IsSystemNameKind(ws.u8(RecordOfName(name) + symrec::kKind))) return false;
  for (uint16_t i = 0; i < h.localCount; ++i) {
    const int64_t at = int64_t(object) + h.firstLocal + 3 * i + 1;
    const uint16_t name = uint16_t(ws.u8(at) << 8 | ws.u8(at + 1));
    if (IsSystemNameKind(ws.u8(RecordOfName(name) + symrec::kKind))) return false;
  }
  return true;
}

// The binding takes `object` as its function, with the kind the header
// gives (the localised bit kept).
void BindHeader(Workspace& ws, int64_t binding, uint32_t object, const FunctionHeader& h) {
  const uint8_t localised = ws.u8(binding + symrec::kKind) & kLocalisedBit;
  SetOwner(ws, object, obj::kOwnerSymbol, uint32_t(binding));
  ws.setU8(binding + symrec::kKind, uint8_t(SymbolKindOfHeader(h) | localised));
  ws.setU16(object + fnobj::kSignature,
            uint16_t((h.result != 0 ? fnobj::kHasResult : 0) | h.argumentCount));
  ws.setU16(object + fnobj::kLocalCount, h.localCount);
}

// The header is the text's first `headerEnd` characters (a bracket command
// may follow it on the line).
void OpenDefinition(Workspace& ws, const uint8_t* text, uint32_t length, uint32_t headerEnd) {
  const int64_t caret = HeaderCaret(text, headerEnd);
  const uint32_t typed = ws.u32(hdr::kNextLine);
  FunctionHeader h;
  if (typed == 0 || !ReadFunctionHeader(ws, typed, &h) || !HeaderNamesAllowed(ws, typed, h))
    DefnError(ws, text, length, caret);
  const uint16_t name = h.function;
  const int64_t binding = DefinitionBinding(ws, RecordOfName(name));
  const uint16_t siFlags = StateIndicatorFlags(ws, name, binding, text, length, caret);
  const uint8_t kind = ws.u8(binding + symrec::kKind) & symrec::kKindMask;
  const uint16_t editor = EditorFlags(ws);
  if (IsDefinedFunctionKind(kind & symrec::kKindMask)) {
    const bool nameAlone = h.result == 0 && h.argumentCount == 0 && h.operandCount == 0 &&
                           h.localCount == 0;
    const uint32_t existing = ws.u32(binding + symrec::kValue);
    if (!nameAlone || (ws.u8(existing + line::kFlagsByte) & fnobj::kLocked))
      DefnError(ws, text, length, caret);
    ReleasePendingLine(ws);
  } else if (kind == symkind::kUndefined) {
    if (editor & editflag::kBracketForm) DefnError(ws, text, length, caret);
    ws.setU32(hdr::kNextLine, 0);
    BindHeader(ws, binding, typed, h);
  } else {
    DefnError(ws, text, length, caret);
  }
  ws.setU32(hdr::kDefBinding, uint32_t(binding));
  ws.setU16(hdr::kDefSymbol, name);
  ws.setU16(hdr::kDefinitionState, uint16_t(editor | siFlags));
  if (editor & kCloseRequested) return;
  ws.orU16(hdr::kExecFlags, exec::kDefinitionMode);
  Renumber(ws, FunctionObject(ws));
}

// Line 0 inside definition mode: a new header for the function being
// defined, or for a name without a value, to which the definition moves.
void ReplaceHeader(Workspace& ws, const uint8_t* text, uint32_t length) {
  const int64_t caret = HeaderCaret(text, length);
  const uint32_t typed = ws.u32(hdr::kNextLine);
  FunctionHeader h;
  if (!ReadFunctionHeader(ws, typed, &h) || !HeaderNamesAllowed(ws, typed, h))
    DefnError(ws, text, length, caret);
  const uint16_t oldName = ws.u16(hdr::kDefSymbol);
  int64_t binding = Binding(ws);
  uint16_t siFlags = 0;
  if (h.function != oldName) {
    const int64_t newBinding = DefinitionBinding(ws, RecordOfName(h.function));
    siFlags = StateIndicatorFlags(ws, h.function, newBinding, text, length, caret);
    if ((ws.u8(newBinding + symrec::kKind) & symrec::kKindMask) != symkind::kUndefined)
      DefnError(ws, text, length, caret);
    // The old name is left without a value; its function moves on.
    const uint32_t function = ws.u32(binding + symrec::kValue);
    ws.setU32(binding + symrec::kValue, 0);
    ws.setU8(binding + symrec::kKind,
             uint8_t(symkind::kUndefined | (ws.u8(binding + symrec::kKind) & kLocalisedBit)));
    SetOwner(ws, function, obj::kOwnerSymbol, uint32_t(newBinding));
    ws.setU8(newBinding + symrec::kKind,
             uint8_t(ws.u8(newBinding + symrec::kKind) & kLocalisedBit));
    binding = newBinding;
    ws.setU32(hdr::kDefBinding, uint32_t(binding));
    ws.setU16(hdr::kDefSymbol, h.function);
  }
  const uint32_t old = ws.u32(binding + symrec::kValue);
  ws.setU32(hdr::kNextLine, 0);
  const uint32_t first = ws.u32(old + fnobj::kNextLine);
  ws.setU32(old + fnobj::kNextLine, 0);
  ws.setU32(typed + fnobj::kNextLine, 0);
  if (first != 0) LinkAfter(ws, typed, first);
  ws.setU8(typed + line::kFlagsByte, uint8_t(ws.u8(typed + line::kFlagsByte) |
                                            (ws.u8(old + line::kFlagsByte) & fnobj::kLocked)));
  BindHeader(ws, binding, typed, h);
  ReleaseObject(ws, old);
  uint16_t editor = uint16_t(EditorFlags(ws) | siFlags);
  if (editor & editflag::kRunningEdited) editor |= editflag::kRunningHeaderReplaced;
  ws.setU16(hdr::kDefinitionState, editor);
}

// Closes when closing was asked for on this line (or inside execute).
int CloseIfRequested(Workspace& ws) {
  if ((EditorFlags(ws) & kCloseRequested) || ReadingExecutedText(ws.u16(hdr::kExecFlags))) {
    ws.orU16(hdr::kExecFlags, exec::kDefinitionMode);
    ReportSiDamage(ws);
  }
  return editanswer::kDone;
}

// --- bracket commands -----------------------------------------------------------------

struct CommandReader {
  Workspace& ws;
  const uint8_t* text;
  uint32_t length;
  uint32_t pos;

  bool AtEnd() const { return pos >= length; }
  uint8_t Peek() const { return AtEnd() ? 0 : text[pos]; }
  void SkipBlanks() {
    while (!AtEnd() && (text[pos] == ch::kBlank || text[pos] == ch::kTab)) ++pos;
  }
  [[noreturn]] void Fail() { DefnError(ws, text, length, pos); }

  // A line number: digits, then optionally "." and digits (four of each
  // kept); more than four integer digits or a second point is DEFN ERROR.
  uint32_t Number() {
    if (!IsDigit(Peek()) && Peek() != ch::kFullStop) Fail();
    uint32_t integer = 0;
    int digits = 0;
    while (IsDigit(Peek())) {
      if (++digits > 4) Fail();
      integer = integer << 4 | uint32_t(text[pos++] - ch::kDigitZero);
    }
    uint32_t fraction = 0;
    if (Peek() == ch::kFullStop) {
      ++pos;
      int kept = 0;
      while (IsDigit(Peek())) {
        if (kept < 4) fraction |= uint32_t(text[pos] - ch::kDigitZero) << (4 * (3 - kept));
        ++kept;
        ++pos;
      }
      if (Peek() == ch::kFullStop) Fail();
    }
    SkipBlanks();
    if (AtEnd()) Fail();
    return integer << 16 | fraction;
  }

  bool Take(uint8_t c) {
    SkipBlanks();
    if (Peek() != c) return false;
    ++pos;
    return true;
  }
  void Expect(uint8_t c) {
    if (!Take(c)) Fail();
  }
};

// What may follow a command's closing bracket.
enum class After { Nothing, AnotherCommand, Close, CloseLocked, Text };

After ReadAfter(CommandReader& r) {
  r.SkipBlanks();
  if (r.AtEnd()) return After::Nothing;
  const uint8_t c = r.Peek();
  if (c == ch::kSemicolon) {
    ++r.pos;
    r.SkipBlanks();
    if (r.Peek() != ch::kLeftBracket) r.Fail();
    ++r.pos;
    return After::AnotherCommand;
  }
  if (c == ch::kDel || c == ch::kDelTilde) {
    ++r.pos;
    r.SkipBlanks();
    if (!r.AtEnd()) r.Fail();
    return c == ch::kDel ? After::Close : After::CloseLocked;
  }
  return After::Text;
}

// One bracket command as read, before anything is done.
struct Command {
  enum Kind { kSetNumber, kDisplayFrom, kDisplayLine, kDelete, kEditLine } kind;
  uint32_t number = 0;
  uint32_t column = 0;
};

// Reads a command up to its closing bracket (the "[" is read).
Command ReadCommand(CommandReader& r) {
  r.SkipBlanks();
  if (r.AtEnd()) r.Fail();
  if (r.Take(ch::kQuad)) {
    Command c{Command::kDisplayFrom};
    if (!r.Take(ch::kRightBracket)) {
      c.number = r.Number();
      r.Expect(ch::kRightBracket);
    }
    return c;
  }
  if (r.Take(ch::kDelta)) {
    Command c{Command::kDelete, r.Number()};
    r.Expect(ch::kRightBracket);
    if (c.number == 0) r.Fail();
    return c;
  }
  const uint32_t n = r.Number();
  if (!r.Take(ch::kQuad)) {
    r.Expect(ch::kRightBracket);
    return Command{Command::kSetNumber, n};
  }
  if (r.Take(ch::kRightBracket)) return Command{Command::kDisplayLine, n};
  r.SkipBlanks();
  if (!IsDigit(r.Peek())) r.Fail();
  uint32_t column = 0;
  while (IsDigit(r.Peek())) {
    column = column * 10 + uint32_t(r.text[r.pos++] - ch::kDigitZero);
    if (column > 0xFFFF) r.Fail();
  }
  r.Expect(ch::kRightBracket);
  return Command{Command::kEditLine, n, column};
}

// [n⎕m]: line n is shown for typing over from column m on; the next line
// typed replaces it.
void ShowLineForEditing(Workspace& ws, uint32_t n, uint32_t column) {
  SetCurrentNumber(ws, n);
  const ChainPlace place = FindNumberedLine(ws, FunctionObject(ws), n);
  EndOutputLine(ws);
  ws.orU8(hdr::kOutputFlags, outflag::kNoWrap);
  if (place.line != 0)
    ListDefinitionLine(ws, place.line, n, false);
  else
    OutputChar(ws, FormatLineNumber(ws, n));
  ws.clearU8(hdr::kOutputFlags, outflag::kNoWrap);
  SetEditCursor(ws, column);
}

void RunCommand(Workspace& ws, const Command& c) {
  switch (c.kind) {
    case Command::kSetNumber:
      SetCurrentNumber(ws, c.number);
      break;
    case Command::kDisplayFrom:
      DisplayDefinition(ws, c.number);
      break;
    case Command::kDisplayLine: {
      const ChainPlace place = FindNumberedLine(ws, FunctionObject(ws), c.number);
      EndOutputLine(ws);
      if (place.line != 0) ListDefinitionLine(ws, place.line, c.number);
      SetCurrentNumber(ws, c.number);
      break;
    }
    case Command::kDelete:
      DeleteLine(ws, c.number);
      SetCurrentNumber(ws, c.number);
      AdvanceFrom(ws, c.number, bcd::IncrementAfter(c.number));
      break;
    case Command::kEditLine:
      ShowLineForEditing(ws, c.number, c.column);
      break;
  }
}

// Runs the commands from text[start] (at a "["); each is read whole, with
// what follows it, before it runs.
int RunCommands(Workspace& ws, const uint8_t* text, uint32_t length, uint32_t start,
                uint32_t& consumed) {
  CommandReader r{ws, text, length, start + 1};
  for (;;) {
    const Command c = ReadCommand(r);
    const uint32_t afterCommand = r.pos;
    const After after = ReadAfter(r);
    // A line shown for editing needs the next typed line; nothing may follow
    // it, and executed text, after which no line is read into the
    // definition, cannot ask for it.
    if (c.kind == Command::kEditLine &&
        (after != After::Nothing || ReadingExecutedText(ws.u16(hdr::kExecFlags)))) {
      r.pos = afterCommand;
      r.Fail();
    }
    if (after == After::CloseLocked && c.kind != Command::kSetNumber) r.Fail();
    const bool text = after == After::Text && r.Peek() != ch::kRightParen;
    if (text && c.kind != Command::kSetNumber) r.Fail();
    RunCommand(ws, c);
    consumed = r.pos;
    switch (after) {
      case After::AnotherCommand:
        continue;
      case After::Nothing:
        return c.kind == Command::kEditLine ? editanswer::kLineShown : editanswer::kDone;
      case After::CloseLocked:
        ws.orU16(hdr::kDefinitionState, kLockRequested);
        [[fallthrough]];
      case After::Close:
        ReportSiDamage(ws);
        return editanswer::kDone;
      case After::Text:
        return text ? editanswer::kGoOn : editanswer::kSystemCommand;
    }
  }
}

// --- closing ----------------------------------------------------------------------------

// Stores the clock after the header's tokens, making room first when the
// header object has none.
void StampFunctionTime(Workspace& ws) {
  uint32_t function = FunctionObject(ws);
  const uint32_t stamp =
      (uint32_t(ws.u16(function + line::kFirstRecord)) + 23) & ~uint32_t(3);
  if (stamp + fnobj::kStampBytes > ws.u32(function + obj::kSize)) {
    const uint32_t copy = AllocateRawObject(ws, stamp + fnobj::kStampBytes - uint32_t(obj::kHeaderBytes));
    function = FunctionObject(ws);  // the allocation may have moved it
    const uint32_t bytes = ws.u32(function + obj::kSize);
    std::memmove(ws.at(copy + 1, 1), ws.at(function + 1, 1), 1);
    std::memmove(ws.at(copy + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
                 ws.at(function + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
                 bytes - obj::kHeaderBytes);
    ws.setU16(copy + obj::kLineWord, ws.u16(function + obj::kLineWord));
    const uint32_t first = ws.u32(function + fnobj::kNextLine);
    ws.setU32(function + fnobj::kNextLine, 0);
    // The copy keeps the name references the tokens hold.
    ws.clearU8(function + line::kFlagsByte, obj::kHoldsNames);
    ReleaseObject(ws, function);
    SetOwner(ws, copy, obj::kOwnerSymbol, uint32_t(Binding(ws)));
    ws.setU32(copy + fnobj::kNextLine, 0);
    if (first != 0) LinkAfter(ws, copy, first);
    function = copy;
  }
  // The stored stamp holds a two-digit year.
  const ClockReading now = ReadClock(ws);
  ws.setU32(function + stamp, now.milliseconds);
  ws.setU32(function + stamp + 4, PackDate(now));
}

// The running function's labels against the label entries below its frame:
// each label's value becomes its new line number.  Returns whether anything
// changed; a label without its entry or the other way round makes the
// running line number -1.
bool RelabelRunningFunction(Workspace& ws) {
  const uint32_t link = ws.u32(hdr::kSiHead);
  if (!FunctionFramesExist(ws)) return false;
  const uint32_t frame = link - uint32_t(siframe::kBodyBytes);
  std::vector<uint32_t> entries;
  const uint32_t count = uint32_t(ws.u16(frame + siframe::kEntryCount)) + 1;
  for (uint32_t i = 1; i <= count; ++i) {
    const uint32_t at = frame - i * localentry::kBytes;
    if (ws.u8(at + localentry::kKind) == localentry::kLabel) entries.push_back(at);
  }
  bool damage = false;
  size_t k = 0;
  int32_t number = 0;
  for (uint32_t line = ws.u32(FunctionObject(ws) + fnobj::kNextLine); line != 0;
       line = ws.u32(line + fnobj::kNextLine)) {
    ++number;
    const uint16_t label = ws.u16(line + line::kLabel);
    if (label == 0) continue;
    if (k >= entries.size() || ws.u16(entries[k] + localentry::kName) != label) {
      ws.setI32(hdr::kLineNumber, -1);
      return true;
    }
    ++k;
    const int64_t record = RecordOfName(label);
    const uint32_t value = ws.u32(record + symrec::kValue);
    if ((ws.u8(record + symrec::kKind) & symrec::kKindMask) == symkind::kLabel && value != 0 &&
        ws.i32(value + obj::kShape) != number) {
      ws.setI32(value + obj::kShape, number);
      damage = true;
    }
  }
  if (k != entries.size()) {
    ws.setI32(hdr::kLineNumber, -1);
    return true;
  }
  return damage;
}

void ReportDamage(Workspace& ws) {
  if (!(ws.u16(hdr::kExecFlags) & exec::kQuiet)) {
    if (ws.u8(hdr::kSelectionFlags) & selection::kNewlineBeforeDamage) OutputChar(ws, ch::kNewline);
    EndOutputLine(ws);
    // Stored like the error messages: letters read as capitals.
    for (char c : std::string_view("si damage")) OutputChar(ws, uint8_t(c));
    OutputChar(ws, ch::kNewline);
  }
  MarkFunctionFramesDamaged(ws, ws.u16(hdr::kDefSymbol));
}

}  // namespace

void PrintDefinitionPrompt(Workspace& ws) {
  OutputChar(ws, FormatLineNumber(ws, CurrentNumber(ws)));
}

void ReportSiDamage(Workspace& ws) {
  ComputeControlDepths(ws, FunctionObject(ws));
  StampFunctionTime(ws);
  const uint16_t editor = EditorFlags(ws);
  const uint32_t function = FunctionObject(ws);
  if (editor & kLockRequested) {
    ws.orU8(function + line::kFlagsByte, fnobj::kLocked);
    for (uint32_t line = ws.u32(function + fnobj::kNextLine); line != 0;
         line = ws.u32(line + fnobj::kNextLine))
      ws.clearU8(line + line::kFlagsByte, fnobj::kStopped | line::kTraced);
  }
  if (editor & editflag::kRunningHeaderReplaced) {
    ws.setI32(hdr::kLineNumber, -1);
    ReportDamage(ws);
  } else if (editor & editflag::kRunningEdited) {
    if (RelabelRunningFunction(ws)) ReportDamage(ws);
  } else if (editor & editflag::kOnStateIndicator) {
    ReportDamage(ws);
  }
  ws.clearU16(hdr::kExecFlags, exec::kDefinitionMode);
  ws.setU16(hdr::kDefinitionState, 0);
}

int StoreDefinitionLine(Workspace& ws, const uint8_t* text, uint32_t length) {
  if (!InDefinitionMode(ws)) {
    OpenDefinition(ws, text, length, length);
    CloseIfRequested(ws);
    return lineresult::kNothing;
  }
  const uint32_t line = ws.u32(hdr::kNextLine);
  const bool empty = line == 0 || (ws.u16(line + line::kLabel) == 0 &&
                                   ws.u16(line + line::kFirstRecord) == line::kEmptyShortRecord &&
                                   ws.u16(line + line::kFirstRecord + line::kEmptyShortRecord) == 0);
  if (empty) {
    ReleasePendingLine(ws);
  } else if (CurrentNumber(ws) == 0) {
    ReplaceHeader(ws, text, length);
    SetCurrentNumber(ws, bcd::kOne);
  } else {
    if (NumbersExhausted(ws)) DefnError(ws, text, length, length);
    const uint32_t number = CurrentNumber(ws);
    StoreLine(ws, number);
    AdvanceFrom(ws, number, ws.u32(hdr::kDefIncrement));
  }
  CloseIfRequested(ws);
  return lineresult::kNothing;
}

int EditorCommand(Workspace& ws, const uint8_t* text, uint32_t length, uint32_t start,
                  uint32_t& consumed) {
  return RunCommands(ws, text, length, start, consumed);
}

int ParseFunctionHeader(Workspace& ws, const uint8_t* text, uint32_t length, uint32_t start,
                        uint32_t& consumed) {
  OpenDefinition(ws, text, length, start);
  if (!InDefinitionMode(ws)) {
    consumed = length;
    return editanswer::kDone;
  }
  return RunCommands(ws, text, length, start, consumed);
}

}  // namespace zelk
