// The control structures' common ground: nesting levels, frames, the
// forward scan, keyword arguments and conditions, and the moves that hand
// control back to the executor.
#include "interpreter/engine/control_frames.h"

#include <algorithm>

#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/symbols.h"

namespace zelk {

namespace {

constexpr int64_t kRegister = hdr::kResultRegister;

// One record of a tokenized line: a statement, or the end word (length 0).
struct Record {
  uint32_t header;      // its length field
  uint32_t length;      // from the length field to the next record's
  uint32_t firstToken;  // just after the start marker
  uint32_t end() const { return header + length; }
};

Record RecordAt(Workspace& ws, uint32_t line, uint32_t header) {
  const uint64_t lineEnd = uint64_t(line) + ws.u32(line + obj::kSize);
  if (uint64_t(header) + 2 > lineEnd) RaiseSystemError(ws);
  uint32_t length = ws.u16(header);
  uint32_t first = header + line::kShortFirstToken;
  if (length == line::kLongRecord) {
    length = ws.u32(header + 2);
    first = header + line::kLongFirstToken;
  }
  if (length != 0 && (uint64_t(header) + length > lineEnd || first > uint64_t(header) + length))
    RaiseSystemError(ws);
  return Record{header, length, first};
}

Record FirstRecord(Workspace& ws, uint32_t line) {
  return RecordAt(ws, line, line + uint32_t(line::kFirstRecord));
}

bool IsKeywordToken(uint8_t b) {
  return ctltoken::IsOpening(b) || ctltoken::IsContinuation(b) ||
         (b >= ctltoken::kEnd && b <= ctltoken::kIn);
}

uint8_t LeadingKeywordOf(Workspace& ws, const Record& r) {
  return r.length == 0 ? 0 : LeadingToken(ws, r.firstToken, r.end());
}

// The number of tokens a statement holds.
uint32_t CountTokens(Workspace& ws, const Record& r) {
  uint32_t count = 0;
  for (int64_t p = r.end(); p > r.firstToken; ++count) {
    const int64_t before = StepBackOverToken(ws, p);
    if (before >= p || before < r.firstToken) RaiseSystemError(ws);
    p = before;
  }
  return count;
}

// The executor's token count once it has read every statement of the line
// before the one at `header`: each statement's tokens and its start marker.
uint32_t TokensBefore(Workspace& ws, uint32_t line, uint32_t header) {
  uint32_t count = 0;
  for (Record r = FirstRecord(ws, line); r.header < header; r = RecordAt(ws, line, r.end())) {
    if (r.length == 0) RaiseSystemError(ws);
    count += CountTokens(ws, r) + 1;
  }
  return count;
}

uint32_t CurrentLine(Workspace& ws) {
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  if (line == 0) RaiseSystemError(ws);
  return line;
}

// The statement of the current line that holds the read position.
Record CurrentRecord(Workspace& ws) {
  const uint32_t line = CurrentLine(ws);
  return RecordAt(ws, line, StatementHeaderBefore(ws, ws.u32(hdr::kReadPosition)));
}

// The opening statement of the loop whose closing statement is the current
// one.  A line holds no structure inside another, so the loop's own opening
// statement is the last statement before this one that an opening keyword
// leads.
Record OpeningStatement(Workspace& ws) {
  const uint32_t line = CurrentLine(ws);
  const uint32_t current = CurrentRecord(ws).header;
  Record opening{0, 0, 0};
  for (Record r = FirstRecord(ws, line); r.header < current; r = RecordAt(ws, line, r.end())) {
    if (r.length == 0) RaiseSystemError(ws);
    if (ctltoken::IsOpening(LeadingKeywordOf(ws, r))) opening = r;
  }
  if (opening.length == 0) RaiseStructuredControlError(ws);
  return opening;
}

// The statement `r` of the current line is the next to run, its statement
// mark on top of the stack: the token count is set as if every statement
// before it had been read.
int StartAtStatement(Workspace& ws, const Record& r) {
  const uint32_t line = CurrentLine(ws);
  ws.setU32(hdr::kReadPosition, r.end());
  ws.setU32(hdr::kTokenCounter, TokensBefore(ws, line, r.header));
  ws.statementCursor = {line, r.header};
  if (!IsLineStartBelow(ws, 0)) RaiseSystemError(ws);
  ws.setU8(hdr::kLineKeyword, 0);
  return xstate::kStartStatement;
}

// The statement `r` of the current line runs next: the statement mark,
// popped with the keyword's statement, is taken back onto the stack.
int ResumeAtStatement(Workspace& ws, const Record& r) {
  ws.setU32(hdr::kStackPointer, StackPointer(ws) - entry::kBytes);
  return StartAtStatement(ws, r);
}

uint32_t ImmediateFrame(Workspace& ws) {
  ws.setU8(hdr::kImmediateFrame + ctlframe::kTag, ctlframe::kMark);
  return uint32_t(hdr::kImmediateFrame);
}

// The object of a keyword's argument entry: an owned value, or the value of
// a name.
uint32_t ArgumentObject(Workspace& ws, uint32_t at) {
  const StackEntry e = ReadStackEntry(ws, at);
  if (e.tag & entry::kOwns) {
    if (e.value == 0) RaiseValueError(ws);
    return e.value;
  }
  if (e.tag != syn::kValue) RaiseSyntaxNotFunction(ws);
  const uint16_t token = uint16_t(e.value & 0xFFFF);
  const uint32_t records = symrec::kFixedRecordCount + ws.u16(hdr::kUserRecordCount);
  if ((token & 1) || token / 2 >= records) RaiseSystemError(ws);
  const uint32_t value = ws.u32(RecordOfToken(token) + symrec::kValue);
  if (value == 0) RaiseValueError(ws);
  return value;
}

// A single element's place after the shape checks of a condition or count.
int64_t SingleElement(Workspace& ws, uint32_t object) {
  const uint16_t rankBytes = ws.u16(object + obj::kRankBytes);
  if (rankBytes > 4) RaiseRankError(ws);
  if (rankBytes == 4 && ws.u32(object + obj::kShape) != 1) RaiseLengthError(ws);
  return int64_t(object) + obj::kShape + rankBytes;
}

}  // namespace

// --- nesting levels -------------------------------------------------------------------

uint8_t LeadingToken(Workspace& ws, uint32_t firstToken, uint32_t end) {
  // A keyword is a one-byte token, so a leading keyword is the byte after the
  // start marker; any other byte there leads with something else.  A match
  // is confirmed by stepping over the tokens: it might be a constant's data.
  if (end <= firstToken || !IsKeywordToken(ws.u8(firstToken))) return 0;
  int64_t p = end;
  int64_t tokenEnd = end;
  while (p > firstToken) {
    const int64_t before = StepBackOverToken(ws, p);
    if (before >= p || before < firstToken) RaiseSystemError(ws);
    tokenEnd = p;
    p = before;
  }
  return tokenEnd - p == 1 ? ws.u8(firstToken) : 0;
}

void ComputeControlDepths(Workspace& ws, uint32_t function) {
  int32_t depth = 0;
  int32_t deepest = 0;
  auto level16 = [](int32_t level) {
    return int16_t(std::clamp<int32_t>(level, INT16_MIN, INT16_MAX));
  };
  for (uint32_t line = ws.u32(function + fnobj::kNextLine); line != 0;
       line = ws.u32(line + fnobj::kNextLine)) {
    int32_t level = depth;
    ws.clearU8(line + line::kFlagsByte, fnobj::kWholeStructure);
    Record r = FirstRecord(ws, line);
    const uint8_t first = LeadingKeywordOf(ws, r);
    if (ctltoken::IsOpening(first)) {
      Record last = r;
      for (; r.length != 0; r = RecordAt(ws, line, r.end())) last = r;
      if (ctltoken::IsClosing(LeadingKeywordOf(ws, last))) {
        ws.orU8(line + line::kFlagsByte, fnobj::kWholeStructure);
      } else {
        ++depth;
        deepest = std::max(deepest, depth);
      }
    } else if (ctltoken::IsContinuation(first)) {
      --level;
    } else if (ctltoken::IsClosing(first)) {
      --level;
      --depth;
    }
    ws.setI16(line + line::kNestingLevel, level16(level));
  }
  ws.setI16(function + line::kNestingLevel, level16(deepest));
  ws.clearU8(function + line::kFlagsByte, fnobj::kWholeStructure);
  ws.orU8(function + line::kFlagsByte, fnobj::kDepthsKnown);
}

int16_t CurrentNestingLevel(Workspace& ws) {
  const int16_t level = ws.i16(CurrentLine(ws) + line::kNestingLevel);
  if (level < 0) RaiseStructuredControlError(ws);
  return level;
}

// --- frames -----------------------------------------------------------------------------

uint32_t LocateControlFrame(Workspace& ws) {
  const int16_t level = CurrentNestingLevel(ws);
  if (ws.i32(hdr::kLineNumber) == 0) return ImmediateFrame(ws);
  // Text run by execute keeps the structures of the level that ran it; a
  // line typed at evaluated input is immediate execution, whose structures
  // must not take over the frames of the function that asked for it.
  uint16_t flags = ws.u16(hdr::kExecFlags);
  uint32_t link = ws.u32(hdr::kSiHead);
  auto linked = [&]() {
    return link >= siframe::kBodyBytes && uint64_t(link) + 4 <= ws.size() && ws.u32(link) != 0;
  };
  while (flags & exec::kNestedInput) {
    if (!(flags & exec::kExecuteInProgress)) return ImmediateFrame(ws);
    if (!linked()) RaiseSystemError(ws);
    flags = ws.u16(link - uint32_t(siframe::kBodyBytes) + siframe::kExecFlags);
    link = ws.u32(link);
  }
  if (flags & exec::kImmediate) return ImmediateFrame(ws);
  if (!linked()) RaiseStructuredControlError(ws);
  const uint32_t frame = link - uint32_t(siframe::kBodyBytes);
  const uint32_t entries = uint32_t(ws.u16(frame + siframe::kEntryCount)) + 1;
  // A level deeper than the function's frames (its definition changed while
  // it was suspended) has no frame.
  if (uint32_t(level) >= entries) RaiseStructuredControlError(ws);
  return frame - (entries - uint32_t(level)) * ctlframe::kBytes;
}

uint32_t GetControlFrame(Workspace& ws, uint8_t kind) {
  const uint32_t frame = LocateControlFrame(ws);
  if (ws.u8(frame + ctlframe::kTag) != ctlframe::kMark) RaiseStructuredControlError(ws);
  const uint32_t object = ws.u32(frame + ctlframe::kObject);
  ws.setU32(frame + ctlframe::kObject, 0);
  ReleaseObject(ws, object);
  ws.setU32(frame + ctlframe::kCounter, 0);
  ws.setU8(frame + ctlframe::kKind, kind);
  ws.setU16(frame + ctlframe::kLine, uint16_t(ws.u32(hdr::kLineNumber)));
  return frame;
}

void ClearControlFrame(Workspace& ws, uint32_t frame) { ReleaseFrameObject(ws, frame); }

bool IsImmediateFrame(uint32_t frame) { return frame == uint32_t(hdr::kImmediateFrame); }

bool LineHoldsWholeStructure(const Workspace& ws) {
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  return line != 0 && (ws.u8(line + line::kFlagsByte) & fnobj::kWholeStructure);
}

// --- the scan ---------------------------------------------------------------------------

namespace {

// The statements after the current one, up to the next keyword statement of
// the structure.
uint8_t ScanStatements(Workspace& ws) {
  const uint32_t line = CurrentLine(ws);
  Record r = CurrentRecord(ws);
  for (;;) {
    r = RecordAt(ws, line, r.end());
    if (r.length == 0) RaiseStructuredControlError(ws);
    ws.setU32(hdr::kReadPosition, r.end());
    const uint8_t token = LeadingKeywordOf(ws, r);
    if (ctltoken::IsContinuation(token) || ctltoken::IsClosing(token)) return token;
    // A structure cannot hold another one on the same line.
    if (ctltoken::IsOpening(token)) RaiseStructuredControlError(ws);
  }
}

// The function's lines after line `*lineNumber`, up to the next one of the
// same level: by the levels, the structure's next keyword line.
uint8_t ScanFunctionLines(Workspace& ws, int32_t* lineNumber) {
  if (*lineNumber < 1) RaiseStructuredControlError(ws);
  // The levels place only a keyword that leads its line: one in a later
  // statement has no partner lines to find.
  const uint32_t current = CurrentLine(ws);
  if (ws.u16(current + line::kFirstRecord) == line::kLongRecord) RaiseStructuredControlError(ws);
  if (CurrentRecord(ws).header != FirstRecord(ws, current).header) RaiseStructuredControlError(ws);
  if (!FunctionFramesExist(ws)) RaiseStructuredControlError(ws);
  uint32_t line = FindFunctionLine(ws, *lineNumber);
  if (line == 0) RaiseSystemError(ws);
  const int16_t level = ws.i16(line + line::kNestingLevel);
  if (level < 0) RaiseStructuredControlError(ws);
  int32_t n = *lineNumber;
  do {
    line = ws.u32(line + fnobj::kNextLine);
    ++n;
    if (line == 0) RaiseStructuredControlError(ws);
  } while (ws.i16(line + line::kNestingLevel) != level);
  *lineNumber = n;
  const bool longForm = ws.u16(line + line::kFirstRecord) == line::kLongRecord;
  return ws.u8(line + line::kFirstRecord + (longForm ? line::kLongFirstToken : line::kShortFirstToken));
}

}  // namespace

uint8_t ScanToNextKeyword(Workspace& ws, int32_t* lineNumber) {
  if (LineHoldsWholeStructure(ws)) return ScanStatements(ws);
  return ScanFunctionLines(ws, lineNumber);
}

// --- arguments ----------------------------------------------------------------------------

uint32_t KeywordArgument(Workspace& ws) {
  if (ClassOf(ws.u8(kRegister)) != syn::kLeftEnd || !IsLineStartBelow(ws, 2))
    RaiseSyntaxNotValue(ws);
  return KeywordArgumentValue(ws);
}

uint32_t KeywordArgumentValue(Workspace& ws) {
  return ArgumentObject(ws, StackPointer(ws) + entry::kBytes);
}

bool KeywordHasNoArgument(Workspace& ws) {
  if (!IsLineStartBelow(ws, 1)) return false;
  if (ClassOf(ws.u8(kRegister)) != syn::kLeftEnd) RaiseSyntaxNotValue(ws);
  return true;
}

void RequireKeywordAlone(Workspace& ws) {
  if (!IsLineStartBelow(ws, 1)) RaiseSyntaxNotValue(ws);
  KeywordHasNoArgument(ws);
}

int32_t SingleWholeNumber(Workspace& ws, uint32_t object) {
  const int64_t element = SingleElement(ws, object);
  return ValueToInteger(ws, ws.u8(object + obj::kType), element);
}

bool ConditionValue(Workspace& ws, uint32_t object) {
  const int32_t value = SingleWholeNumber(ws, object);
  if (value != 0 && value != 1) RaiseDomainError(ws);
  return value == 1;
}

uint32_t TakeArgumentIntoFrame(Workspace& ws, uint32_t frame) {
  const uint32_t at = StackPointer(ws) + entry::kBytes;
  const StackEntry e = ReadStackEntry(ws, at);
  uint32_t object;
  if (e.tag & entry::kOwns) {
    object = e.value;
    if (object == 0) RaiseValueError(ws);
    ws.setU32(at + entry::kValue, 0);  // popping the stack leaves it alone
  } else {
    // A name's value is copied: later assignments to the name do not reach it.
    ArgumentObject(ws, at);
    object = CopyHeldObject(ws, RecordOfToken(e.value & 0xFFFF) + symrec::kValue);
  }
  ws.setU8(object + obj::kTag, 0);
  SetOwner(ws, object, obj::kOwnerHeader, frame + uint32_t(ctlframe::kObject));
  return object;
}

// --- moves ----------------------------------------------------------------------------------

int EnterBody(Workspace& ws) {
  PopToFrameMark(ws, 0);
  return xstate::kNextStatement;
}

int PassOverStatement(Workspace& ws) {
  const Record r = CurrentRecord(ws);
  PopToFrameMark(ws, 0);
  ws.setU32(hdr::kReadPosition, r.firstToken - 1);  // its start marker
  if (LineHoldsWholeStructure(ws))
    ws.setU32(hdr::kTokenCounter, TokensBefore(ws, CurrentLine(ws), r.end()));
  return xstate::kNextStatement;
}

int ContinueAfterLine(Workspace& ws, int32_t n, uint8_t opening) {
  const uint32_t stored = FindFunctionLine(ws, n);
  if (stored != 0) {
    const Record first = FirstRecord(ws, stored);
    if (opening != 0 && LeadingKeywordOf(ws, first) != opening) RaiseStructuredControlError(ws);
    if (first.length != 0 && RecordAt(ws, stored, first.end()).length != 0) {
      ReenterFunctionLine(ws, n, stored);
      const uint32_t line = CurrentLine(ws);
      return StartAtStatement(ws, RecordAt(ws, line, FirstRecord(ws, line).end()));
    }
  }
  ws.setI32(hdr::kLineNumber, n);
  return xstate::kEndLine;
}

int ContinueAfterFound(Workspace& ws, int32_t lineNumber) {
  PopToFrameMark(ws, 0);
  if (!LineHoldsWholeStructure(ws)) return ContinueAfterLine(ws, lineNumber);
  // The read position is the end of the statement found: the next one's
  // length field.
  const Record next = RecordAt(ws, CurrentLine(ws), ws.u32(hdr::kReadPosition));
  if (next.length == 0) return xstate::kEndLine;
  return ResumeAtStatement(ws, next);
}

int RunFound(Workspace& ws, int32_t lineNumber) {
  PopToFrameMark(ws, 0);
  if (!LineHoldsWholeStructure(ws)) {
    ws.setI32(hdr::kLineNumber, lineNumber - 1);
    return xstate::kEndLine;
  }
  return ResumeAtStatement(ws, CurrentRecord(ws));
}

int EndStructureAt(Workspace& ws, int32_t lineNumber) {
  if (!LineHoldsWholeStructure(ws)) ws.setI32(hdr::kLineNumber, lineNumber);
  ClearControlFrame(ws, LocateControlFrame(ws));
  return ContinueAfterFound(ws, lineNumber);
}

void RequireLoopOpening(Workspace& ws) {
  if (LineHoldsWholeStructure(ws)) OpeningStatement(ws);
}

int BackToOpening(Workspace& ws, uint32_t frame) {
  PopToFrameMark(ws, 0);
  if (!LineHoldsWholeStructure(ws)) {
    ws.setI32(hdr::kLineNumber, int32_t(ws.u16(frame + ctlframe::kLine)) - 1);
    return xstate::kEndLine;
  }
  return ResumeAtStatement(ws, OpeningStatement(ws));
}

int BackToFirstBody(Workspace& ws, uint32_t frame) {
  PopToFrameMark(ws, 0);
  if (!LineHoldsWholeStructure(ws)) {
    const uint8_t opening = uint8_t(2 * ws.u8(frame + ctlframe::kKind) + 1);
    return ContinueAfterLine(ws, int32_t(ws.u16(frame + ctlframe::kLine)), opening);
  }
  const Record opening = OpeningStatement(ws);
  const Record body = RecordAt(ws, CurrentLine(ws), opening.end());
  if (body.length == 0) RaiseStructuredControlError(ws);
  return ResumeAtStatement(ws, body);
}

}  // namespace zelk
