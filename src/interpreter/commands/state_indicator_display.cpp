// The state indicator's display, read from the header's running level and
// the chain of state-indicator frames, each of which saved the level below
// the one it opened.
#include "interpreter/commands/state_indicator_display.h"

#include <string>

#include "base/charset.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/line_listing.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/tokenizer.h"

namespace zelk {

namespace {

constexpr uint16_t kNoFunction = 0xFFFF;  // an execute or evaluated-input level
constexpr uint32_t kColumn = 8;
constexpr uint8_t kStar = 80;  // the suspension mark

// One level of the state indicator.
struct Level {
  uint16_t symbol = 0;     // name token; 0 immediate execution
  int32_t lineNumber = 0;
  uint16_t flags = 0;      // execution flags: kImmediate marks a suspension
  uint32_t binding = 0;    // the function's binding
  uint32_t typedLine = 0;  // the level's line object (the typed line in immediate execution)
  uint32_t token = 0;      // the token position of its point of execution
};

uint32_t TokenPosition(uint16_t errorCount, uint32_t counter) {
  return errorCount != 0 ? errorCount : counter;
}

Level RunningLevel(const Workspace& ws) {
  return {ws.u16(hdr::kRunningSymbol),
          ws.i32(hdr::kLineNumber),
          ws.u16(hdr::kExecFlags),
          ws.u32(hdr::kRunningBinding),
          ws.u32(hdr::kCurrentLine),
          TokenPosition(ws.u16(hdr::kErrorTokenCount), ws.u32(hdr::kTokenCounter))};
}

Level SavedLevel(const Workspace& ws, uint32_t frame) {
  return {ws.u16(frame + siframe::kSymbol),
          ws.i32(frame + siframe::kLineNumber),
          ws.u16(frame + siframe::kExecFlags),
          ws.u32(frame + siframe::kBinding),
          ws.u32(frame + siframe::kLine),
          TokenPosition(ws.u16(frame + siframe::kErrorTokenCount), ws.u16(frame + siframe::kTokenCounter))};
}

// Execute and evaluated-input levels have no entry.
bool HasEntry(const Level& level) {
  return level.symbol != kNoFunction && !(level.flags & exec::kNestedInput);
}

// Writes to the session, or appends to a capture with its own column.
class Writer {
 public:
  Writer(Workspace& ws, std::vector<uint8_t>* capture) : ws_(ws), capture_(capture) {}

  uint32_t Column() const { return capture_ ? column_ : ws_.u16(hdr::kOutputColumn); }
  void Char(uint8_t c) {
    if (!capture_) return OutputChar(ws_, c);
    capture_->push_back(c);
    column_ = c == ch::kNewline ? 0 : column_ + 1;
  }
  void Chars(const uint8_t* text, size_t n) {
    for (size_t i = 0; i < n; ++i) Char(text[i]);
  }
  void Ascii(const std::string& text) {
    for (char c : text) Char(uint8_t(c));
  }
  // A field of the next multiple of 8 above the text's length, on a new
  // line where it would pass the print width.
  void Field(const std::vector<uint8_t>& text) {
    const uint32_t field = uint32_t(text.size() + kColumn) & ~(kColumn - 1);
    if (Column() != 0 && int64_t(Column()) + field > PrintWidth(ws_)) Char(ch::kNewline);
    Chars(text.data(), text.size());
    for (size_t i = text.size(); i < field; ++i) Char(ch::kBlank);
  }
  Workspace& ws() { return ws_; }

 private:
  Workspace& ws_;
  std::vector<uint8_t>* capture_;
  uint32_t column_ = 0;
};

std::vector<uint8_t> NameText(Workspace& ws, uint16_t token) {
  SymbolNameText(ws, token);
  const uint16_t length = ws.u16(hdr::kNumberTextLength);
  const uint8_t* text = ws.at(hdr::kNumberText, length);
  return {text, text + length};
}

void WriteEntry(Writer& out, const Level& level, uint8_t mode) {
  std::vector<uint8_t> text = NameText(out.ws(), level.symbol);
  text.push_back(ch::kLeftBracket);
  // A damaged level's line number is -1, written as APL writes numbers, as
  // ⎕LC shows it.
  const int64_t line = level.lineNumber;
  if (line < 0) text.push_back(ch::kHighMinus);
  for (char c : std::to_string(line < 0 ? -line : line)) text.push_back(uint8_t(c));
  text.push_back(ch::kRightBracket);
  text.push_back(ch::kBlank);
  if (!(mode & simode::kStatements) && (level.flags & exec::kImmediate)) {
    text.push_back(kStar);
    text.push_back(ch::kBlank);
  }
  out.Field(text);
}

// Lists a stored line with the caret line under its point of execution;
// returns whether a line is still open (the caret's).
bool ListWithCaret(Workspace& ws, uint32_t line, uint32_t token) {
  if (line == 0) {
    OutputChar(ws, ch::kNewline);
    return false;
  }
  const uint32_t savedCounter = ws.u32(hdr::kTokenCounter);
  const uint16_t savedCaret = ws.u16(hdr::kCaretColumn);
  ws.setU32(hdr::kTokenCounter, token);
  ws.setU16(hdr::kCaretColumn, 0);
  ListLine(ws, line);
  const uint16_t caret = ws.u16(hdr::kCaretColumn);
  ws.setU32(hdr::kTokenCounter, savedCounter);
  ws.setU16(hdr::kCaretColumn, savedCaret);
  if (caret == 0 || token == 0) return false;
  for (uint16_t i = 0; i < caret; ++i) OutputChar(ws, ch::kBlank);
  OutputChar(ws, ch::kCaret);
  return true;
}

// A function level's statement: line n of the function its binding holds.
bool ListStatement(Workspace& ws, const Level& level) {
  uint32_t line = 0;
  if (level.lineNumber > 0 && level.binding != 0) {
    const uint8_t kind = ws.u8(level.binding + symrec::kKind) & symrec::kKindMask;
    if (IsDefinedFunctionKind(kind))
      line = LineOfFunction(ws, ws.u32(level.binding + symrec::kValue), level.lineNumber);
  }
  return ListWithCaret(ws, line, level.token);
}

// The typed line of immediate execution under a suspended level.
bool ListTypedLine(Workspace& ws, const Level& level) {
  OutputChar(ws, kStar);
  for (int i = 0; i < 7; ++i) OutputChar(ws, ch::kBlank);
  return ListWithCaret(ws, level.typedLine, level.token);
}

int Show(Workspace& ws, const CommandArguments& a, uint8_t mode) {
  if (a.number < 0) return RefuseCommand(ws);
  DisplayStateIndicator(ws, a.hasArgument ? a.number : kAllLevels, mode);
  return command::kRan;
}

}  // namespace

void DisplayStateIndicator(Workspace& ws, int32_t levels, uint8_t mode, std::vector<uint8_t>* capture) {
  if (levels <= 0 || ws.u16(hdr::kRunningSymbol) == 0) return;
  if (capture) mode &= uint8_t(~simode::kStatements);
  const bool statements = mode & simode::kStatements;
  Writer out(ws, capture);
  Level level = RunningLevel(ws);
  bool open = false;  // a line is open after the level's entry
  if (HasEntry(level)) {
    WriteEntry(out, level, mode);
    open = true;
    if (statements) open = ListStatement(ws, level);
  }
  int32_t counted = 0;
  bool stop = false;
  ForEachFrame(ws, [&](uint32_t frame) {
    // The names the level above localised lie below its frame; an execute
    // or evaluated-input level localises none (below its frame lies only
    // its mark, then stack entries that are no names).
    if ((mode & simode::kNames) && HasEntry(level)) {
      const uint32_t entries = uint32_t(ws.u16(frame + siframe::kEntryCount)) + 1;
      for (uint32_t i = 1; i <= entries; ++i) {
        const uint32_t at = frame - i * localentry::kBytes;
        if (ws.u8(at + localentry::kKind) >= 128) continue;
        out.Field(NameText(ws, ws.u16(at + localentry::kName)));
        open = true;
      }
    }
    if (HasEntry(level)) {
      if (open) out.Char(ch::kNewline);
      open = false;
      if (++counted >= levels) return false;
    }
    const Level below = SavedLevel(ws, frame);
    if (below.symbol == 0) {
      if (statements) {
        ListTypedLine(ws, below);
        OutputChar(ws, ch::kNewline);
      }
      stop = true;
      return false;
    }
    if (statements && (below.flags & exec::kImmediate) && HasEntry(below)) {
      if (ListTypedLine(ws, below)) OutputChar(ws, ch::kNewline);
      if (++counted >= levels) return false;
    }
    level = below;
    if (HasEntry(level)) {
      WriteEntry(out, level, mode);
      open = statements ? ListStatement(ws, level) : true;
    }
    return true;
  });
  if (!stop && open) out.Char(ch::kNewline);
}

int ShowStateIndicator(Workspace& ws, const CommandArguments& a) { return Show(ws, a, 0); }
int ShowStateIndicatorWithNames(Workspace& ws, const CommandArguments& a) {
  return Show(ws, a, simode::kNames);
}
int ShowStateIndicatorStatements(Workspace& ws, const CommandArguments& a) {
  return Show(ws, a, simode::kStatements);
}

int ResetStateIndicatorCommand(Workspace& ws, const CommandArguments&) {
  // Inside evaluated input the levels being cleared include the one that
  // is reading this line.
  if (ws.u16(hdr::kExecFlags) & (exec::kNestedInput | exec::kExecuteInProgress)) return RefuseCommand(ws);
  ClearStateIndicator(ws);
  return command::kRan;
}

int UnwindLevelsCommand(Workspace& ws, const CommandArguments& a) {
  if (ws.u16(hdr::kExecFlags) & (exec::kNestedInput | exec::kExecuteInProgress)) return RefuseCommand(ws);
  if (a.number > 0) UnwindFunctionFrames(ws, a.number);
  return command::kRan;
}

std::optional<std::vector<uint8_t>> StateIndicatorForHost(Workspace& ws, int32_t levels, uint8_t mode) {
  if (levels < 0) return std::nullopt;
  constexpr uint8_t kSinkFlags = outflag::kNoWrap | outflag::kCaptureOnly | outflag::kCaptureOverflow;
  // Whatever happens, the column, the output flags and the attention
  // handling are given back.
  struct Restore {
    Workspace& ws;
    uint16_t column;
    ~Restore() {
      ws.setU16(hdr::kOutputColumn, column);
      ws.clearU8(hdr::kOutputFlags, kSinkFlags);
      ws.clearU16(hdr::kExecFlags, exec::kCaptureOverflow);
      SetInterruptMode(ws, int16_t(ws.u16(hdr::kAttentionMode)));
    }
  } restore{ws, ws.u16(hdr::kOutputColumn)};
  SetInterruptMode(ws, 0);
  ReleasePendingLine(ws);
  CompactWorkspace(ws);
  // Every character goes to the capture sink in the free space above the
  // heap top, which the display never allocates into.
  const uint32_t start = ws.u32(hdr::kHeapTop);
  ws.setU32(hdr::kCapturePointer, start);
  ws.clearU8(hdr::kOutputFlags, outflag::kCaptureOverflow);
  ws.orU8(hdr::kOutputFlags, outflag::kNoWrap | outflag::kCaptureOnly);
  ws.setU16(hdr::kOutputColumn, 0);
  DisplayStateIndicator(ws, levels, mode);
  if (ws.u8(hdr::kOutputFlags) & outflag::kCaptureOverflow) return std::nullopt;
  const uint32_t length = ws.u32(hdr::kCapturePointer) - start;
  const uint8_t* text = ws.at(start, length);
  return std::vector<uint8_t>(text, text + length);
}

void StateIndicatorValue(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  std::vector<uint8_t> text;
  DisplayStateIndicator(ws, kAllLevels, 0, &text);
  if (!text.empty() && text.back() == ch::kNewline) text.pop_back();
  const uint32_t shape = AllocateArray(ws, int64_t(text.size()), 4, etype::kCharacter);
  ws.setU32(shape, uint32_t(text.size()));
  for (size_t i = 0; i < text.size(); ++i) ws.setU8(shape + 4 + int64_t(i), text[i]);
}

}  // namespace zelk
