// The handlers of the control keywords and their dispatch.  A handler finds
// its structure's frame, reads its argument, and either enters the code
// that follows or scans forward for the structure's next keyword.
#include "interpreter/engine/control_keywords.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cstring>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/branch.h"
#include "interpreter/engine/control_frames.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/handler_codes.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace {

// --- the handler table -----------------------------------------------------------------

using namespace handler;

struct KeywordHandler {
  uint8_t token;
  uint16_t code;
};
constexpr KeywordHandler kKeywordHandlers[] = {
    {ctltoken::kIf, kIfKeyword},           {ctltoken::kFor, kForKeyword},
    {ctltoken::kWhile, kWhileKeyword},     {ctltoken::kRepeat, kRepeatKeyword},
    {ctltoken::kSelect, kSelectKeyword},   {ctltoken::kElse, kElseKeyword},
    {ctltoken::kElseIf, kElseIfKeyword},   {ctltoken::kAndIf, kAndIfKeyword},
    {ctltoken::kOrIf, kOrIfKeyword},       {ctltoken::kCase, kCaseKeyword},
    {ctltoken::kCaseList, kCaseListKeyword}, {ctltoken::kEnd, kEndKeyword},
    {ctltoken::kEndIf, kEndKeyword},       {ctltoken::kEndFor, kEndKeyword},
    {ctltoken::kEndWhile, kEndKeyword},    {ctltoken::kEndRepeat, kEndKeyword},
    {ctltoken::kEndSelect, kEndKeyword},   {ctltoken::kUntil, kUntilKeyword},
    {ctltoken::kLeave, kLeaveKeyword},     {ctltoken::kContinue, kContinueKeyword},
    {ctltoken::kGoTo, kGoToKeyword},       {ctltoken::kReturn, kReturnKeyword},
    {ctltoken::kIn, kInKeyword},
};
static_assert(std::size(kKeywordHandlers) == kControlKeywordCount);

// `ControlKeywordHandlerTable`: each keyword's handler code by symbol code;
// every other code has no such form.
constexpr std::array<uint16_t, 128> kControlKeywordHandlerTable = [] {
  std::array<uint16_t, 128> table{};
  table.fill(kNoForm);
  for (const KeywordHandler& k : kKeywordHandlers) table[k.token >> 1] = k.code;
  return table;
}();

// --- frames of a kind ------------------------------------------------------------------

uint8_t KindOf(const Workspace& ws, uint32_t frame) { return ws.u8(frame + ctlframe::kKind); }
uint32_t CounterOf(const Workspace& ws, uint32_t frame) {
  return ws.u32(frame + ctlframe::kCounter);
}
void SetCounter(Workspace& ws, uint32_t frame, uint32_t counter) {
  ws.setU32(frame + ctlframe::kCounter, counter);
}

// The frame of the current level, which a structure of a kind from `first`
// to `last` must own.
uint32_t FrameOfKind(Workspace& ws, uint8_t first, uint8_t last) {
  const uint32_t frame = LocateControlFrame(ws);
  const uint8_t kind = KindOf(ws, frame);
  if (ws.u8(frame + ctlframe::kTag) != ctlframe::kMark || kind < first || kind > last)
    RaiseStructuredControlError(ws);
  return frame;
}

int32_t LineNumber(const Workspace& ws) { return ws.i32(hdr::kLineNumber); }

// Whether the statement runs as a line of a defined function, rather than
// typed or read at an immediate-execution or evaluated-input level, where a
// line number names a suspended function's line.
bool RunningFunctionLine(const Workspace& ws) {
  return !(ws.u16(hdr::kExecFlags) & (exec::kImmediate | exec::kNestedInput)) &&
         FunctionFramesExist(ws);
}

// --- :If and its continuations ----------------------------------------------------------

// A condition of the :If family was false: past the :AndIf statements that
// follow, to the next :OrIf, :ElseIf, :Else or the end.
int FalseConditionSearch(Workspace& ws) {
  int32_t n = LineNumber(ws);
  uint8_t token;
  do token = ScanToNextKeyword(ws, &n);
  while (token == ctltoken::kAndIf);
  switch (token) {
    case ctltoken::kElse:
      return ContinueAfterFound(ws, n);
    case ctltoken::kElseIf:
    case ctltoken::kOrIf:
      return RunFound(ws, n);
    case ctltoken::kEnd:
    case ctltoken::kEndIf:
      return EndStructureAt(ws, n);
    default:
      RaiseStructuredControlError(ws);
  }
}

// The condition of an :If, :ElseIf, :AndIf or :OrIf decides.
int TestCondition(Workspace& ws, uint32_t frame) {
  if (!ConditionValue(ws, KeywordArgument(ws))) return FalseConditionSearch(ws);
  SetCounter(ws, frame, 1);
  return EnterBody(ws);
}

int IfKeyword(Workspace& ws) { return TestCondition(ws, GetControlFrame(ws, ctlkind::kIf)); }

int ElseIfKeyword(Workspace& ws) {
  const uint32_t frame = FrameOfKind(ws, ctlkind::kIf, ctlkind::kIf);
  if (CounterOf(ws, frame) != 0) return SkipToEndIf(ws);
  return TestCondition(ws, frame);
}

int AndIfKeyword(Workspace& ws) {
  const uint32_t frame = FrameOfKind(ws, ctlkind::kIf, ctlkind::kIf);
  SetCounter(ws, frame, 0);  // the chain holds only if this condition does
  return TestCondition(ws, frame);
}

int OrIfKeyword(Workspace& ws) {
  const uint32_t frame = FrameOfKind(ws, ctlkind::kIf, ctlkind::kIf);
  if (CounterOf(ws, frame) != 0) {
    ws.setU8(hdr::kLineKeyword, 0);
    return EnterBody(ws);
  }
  return TestCondition(ws, frame);
}

// Reached when the branch before it ran to its end (of an :If or a :Select).
int ElseKeyword(Workspace& ws) {
  RequireKeywordAlone(ws);
  int32_t n = LineNumber(ws);
  const uint8_t token = ScanToNextKeyword(ws, &n);
  if (token != ctltoken::kEndIf && token != ctltoken::kEnd && token != ctltoken::kEndSelect)
    RaiseStructuredControlError(ws);
  return EndStructureAt(ws, n);
}

// --- loops ------------------------------------------------------------------------------

// A loop that runs no pass ends at its closing keyword, one of `accepted`.
int EndLoopBeforeFirstPass(Workspace& ws, std::initializer_list<uint8_t> accepted) {
  int32_t n = LineNumber(ws);
  const uint8_t token = ScanToNextKeyword(ws, &n);
  if (std::find(accepted.begin(), accepted.end(), token) == accepted.end())
    RaiseStructuredControlError(ws);
  return EndStructureAt(ws, n);
}

int WhileKeyword(Workspace& ws) {
  GetControlFrame(ws, ctlkind::kWhile);
  if (ConditionValue(ws, KeywordArgument(ws))) return EnterBody(ws);
  return EndLoopBeforeFirstPass(ws, {ctltoken::kEndWhile, ctltoken::kEnd, ctltoken::kUntil});
}

constexpr uint32_t kEndlessRepeat = 0xFFFFFFFF;  // the counter of a :Repeat without a count

int RepeatKeyword(Workspace& ws) {
  const uint32_t frame = GetControlFrame(ws, ctlkind::kRepeat);
  if (KeywordHasNoArgument(ws)) {
    SetCounter(ws, frame, kEndlessRepeat);
    return EnterBody(ws);
  }
  const int32_t count = SingleWholeNumber(ws, KeywordArgument(ws));
  if (count < 0) RaiseDomainError(ws);
  if (count > 0) {
    SetCounter(ws, frame, uint32_t(count));
    return EnterBody(ws);
  }
  return EndLoopBeforeFirstPass(ws, {ctltoken::kUntil, ctltoken::kEndRepeat, ctltoken::kEnd});
}

// The end of a pass of a :Repeat: the count (passes left, counting this
// one) is used up, or the next pass starts.
int NextRepeatPass(Workspace& ws, uint32_t frame) {
  const int32_t left = int32_t(CounterOf(ws, frame));
  if (left == 1) {
    ClearControlFrame(ws, frame);
    return EnterBody(ws);
  }
  if (left > 1) SetCounter(ws, frame, uint32_t(left - 1));  // an endless one stays endless
  return BackToFirstBody(ws, frame);
}

int UntilKeyword(Workspace& ws) {
  const uint32_t frame = FrameOfKind(ws, ctlkind::kWhile, ctlkind::kRepeat);
  if (ConditionValue(ws, KeywordArgument(ws))) {
    ClearControlFrame(ws, frame);
    return EnterBody(ws);
  }
  RequireLoopOpening(ws);
  if (KindOf(ws, frame) == ctlkind::kRepeat) return NextRepeatPass(ws, frame);
  return BackToOpening(ws, frame);
}

// The control variable's new value: the object it held is released.
void StoreControlVariable(Workspace& ws, int64_t record, uint32_t object) {
  const uint8_t kind = ws.u8(record + symrec::kKind);
  const uint8_t localised = kind & symrec::kLocalised;
  if ((kind & symrec::kKindMask) == symkind::kVariable) {
    // The old value's reference goes; the record stays, as in an assignment.
    const uint16_t references = ws.u16(record + symrec::kReferences);
    if (!localised && references != 0) ws.setU16(record + symrec::kReferences, references - 1);
    const uint32_t old = ws.u32(record + symrec::kValue);
    ws.setU32(record + symrec::kValue, 0);
    ws.setU8(record + symrec::kKind, symkind::kUndefined | localised);
    ReleaseObject(ws, old);
  }
  ws.setU8(object + obj::kTag, 0);
  SetOwner(ws, object, obj::kOwnerSymbol, uint32_t(record));
  if (!localised) AddSymbolReference(ws, record);
  ws.setU8(record + symrec::kKind, symkind::kVariable | localised);
}

// Item i of the :For array as an object of its own: a scalar of a simple
// array's element (an index vector's as an integer), a copy of a nested
// array's item.
uint32_t LoopItem(Workspace& ws, uint32_t frame, uint32_t i) {
  auto array = [&]() { return ws.u32(frame + ctlframe::kObject); };
  uint8_t type = ws.u8(array() + obj::kType);
  if (type == etype::kNested) {
    const uint32_t bytes = ws.u32(NestedItem(ws, array(), i) + obj::kSize);
    const uint32_t copy = AllocateRawObject(ws, bytes - uint32_t(obj::kHeaderBytes));
    // The allocation may have moved the array: its item is found again.
    const uint32_t item = NestedItem(ws, array(), i);
    std::memmove(ws.at(copy + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
                 ws.at(item + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
                 bytes - obj::kHeaderBytes);
    return copy;
  }
  if (type == etype::kIndexVector) type = etype::kInteger;
  const uint32_t scalar = AllocateRawObject(ws, ScalarItemBytes(type) - uint32_t(obj::kHeaderBytes));
  WriteScalarObject(ws, array(), i, scalar);
  return scalar;
}

// A control variable that already holds a scalar of the item's type takes
// item i in place: nothing is allocated or released.
bool UpdateInPlace(Workspace& ws, uint32_t array, uint32_t i, uint32_t value) {
  if (value == 0 || ws.u16(value + obj::kRankBytes) != 0) return false;
  const uint8_t type = ws.u8(array + obj::kType);
  const uint8_t valueType = ws.u8(value + obj::kType);
  const int64_t data = int64_t(array) + obj::kShape + ws.u16(array + obj::kRankBytes);
  const int64_t element = int64_t(value) + obj::kShape;
  if (type == etype::kIndexVector) {
    const uint32_t item = ws.u32(data) + i;
    if (valueType != etype::kInteger || item == 0) return false;
    ws.setU32(element, item);
    return true;
  }
  if (valueType != type) return false;
  switch (type) {
    case etype::kInteger:
      ws.setU32(element, ws.u32(data + 4 * int64_t(i)));
      return true;
    case etype::kCharacter:
      ws.setU8(element, ws.u8(data + i));
      return true;
    case etype::kFloat:
      ws.setF64(element, ws.f64(data + 8 * int64_t(i)));
      return true;
    case etype::kBoolean:
      ws.setU32(element, BooleanAt(ws, data, i) ? 0x80000000u : 0);
      return true;
    default:
      return false;
  }
}

// `AdvanceForLoop`: assigns the next item of the :For array to the control
// variable; true when every item has been assigned.
bool AdvanceForLoop(Workspace& ws, uint32_t frame) {
  const uint32_t array = ws.u32(frame + ctlframe::kObject);
  if (array == 0) RaiseSystemError(ws);
  const uint16_t rankBytes = ws.u16(array + obj::kRankBytes);
  if (rankBytes > 4) RaiseStructuredControlError(ws);
  const uint32_t count = rankBytes == 4 ? ws.u32(array + obj::kShape) : 1;
  const uint32_t i = CounterOf(ws, frame);
  if (i >= count) return true;
  const uint16_t name = ws.u16(array + obj::kLineWord);
  const uint32_t records = symrec::kFixedRecordCount + ws.u16(hdr::kUserRecordCount);
  if ((name & 1) || name / 2 >= records) RaiseSystemError(ws);
  const int64_t record = RecordOfToken(name);
  const uint8_t kind = ws.u8(record + symrec::kKind) & symrec::kKindMask;
  if (kind != symkind::kVariable && kind != symkind::kUndefined) RaiseSyntaxWrongClass(ws);
  const bool inPlace = i > 0 && ws.u8(array + obj::kType) != etype::kNested &&
                       kind == symkind::kVariable &&
                       UpdateInPlace(ws, array, i, ws.u32(record + symrec::kValue));
  if (!inPlace) StoreControlVariable(ws, record, LoopItem(ws, frame, i));
  SetCounter(ws, frame, i + 1);
  return false;
}

// The statement ":For name :In array", dispatched with the name still the
// lookahead; the :For token is passed over unread.
int InKeyword(Workspace& ws) {
  // The name has been read: an error report points at the :In before it.
  AddToTokenCounter(ws, -1);
  const StackEntry name = ReadStackEntry(ws, uint32_t(hdr::kResultRegister));
  if (name.tag != syn::kValue) RaiseSyntaxWrongClass(ws);
  // The name has been read back to its first byte: only :For, leading the
  // statement, may stand before it.
  const uint32_t nameStart = ws.u32(hdr::kReadPosition);
  if (ws.u8(nameStart - 1) != ctltoken::kFor || ws.u8(nameStart - 2) != token::kLineStart)
    RaiseSyntaxNotValue(ws);
  const uint32_t array = KeywordArgumentValue(ws);
  if (ws.u16(array + obj::kRankBytes) > 4) RaiseRankError(ws);
  const uint32_t frame = GetControlFrame(ws, ctlkind::kFor);
  const uint32_t object = TakeArgumentIntoFrame(ws, frame);
  ws.setU16(object + obj::kLineWord, uint16_t(name.value));
  if (!AdvanceForLoop(ws, frame)) return PassOverStatement(ws);
  return EndLoopBeforeFirstPass(ws, {ctltoken::kEndFor, ctltoken::kEnd});
}

// :End, :EndIf, :EndFor, :EndWhile, :EndRepeat and :EndSelect alike: the
// frame, not the word, says which structure ends.
int EndKeyword(Workspace& ws) {
  RequireKeywordAlone(ws);
  const uint32_t frame = FrameOfKind(ws, ctlkind::kIf, ctlkind::kSelect);
  if (ctlkind::IsLoop(KindOf(ws, frame))) RequireLoopOpening(ws);
  switch (KindOf(ws, frame)) {
    case ctlkind::kFor:
      if (!AdvanceForLoop(ws, frame)) return BackToFirstBody(ws, frame);
      break;
    case ctlkind::kWhile:
      return BackToOpening(ws, frame);
    case ctlkind::kRepeat:
      return NextRepeatPass(ws, frame);
    default:
      break;
  }
  ClearControlFrame(ws, frame);
  return EnterBody(ws);
}

// --- :Select ----------------------------------------------------------------------------

int SelectKeyword(Workspace& ws) {
  KeywordArgument(ws);
  const uint32_t frame = GetControlFrame(ws, ctlkind::kSelect);
  TakeArgumentIntoFrame(ws, frame);
  return EnterBody(ws);
}

// A case has matched and its body ran: past the rest to the structure's end.
int SkipToEndSelect(Workspace& ws) {
  int32_t n = LineNumber(ws);
  uint8_t token;
  do token = ScanToNextKeyword(ws, &n);
  while (token == ctltoken::kElse || token == ctltoken::kCase || token == ctltoken::kCaseList);
  if (token != ctltoken::kEnd && token != ctltoken::kEndSelect) RaiseStructuredControlError(ws);
  return EndStructureAt(ws, n);
}

// The case just tested does not match: on to the next case, the :Else
// body, or the end.
int NoMatchSearch(Workspace& ws) {
  int32_t n = LineNumber(ws);
  switch (ScanToNextKeyword(ws, &n)) {
    case ctltoken::kElse:
      return ContinueAfterFound(ws, n);
    case ctltoken::kCase:
    case ctltoken::kCaseList:
      return RunFound(ws, n);
    case ctltoken::kEnd:
    case ctltoken::kEndSelect:
      return EndStructureAt(ws, n);
    default:
      RaiseStructuredControlError(ws);
  }
}

// :Case compares its value with the selected one; :CaseList each item of
// its list (a scalar list is a :Case).
int CaseKeyword(Workspace& ws, bool list) {
  const uint32_t value = KeywordArgument(ws);
  const uint16_t rankBytes = ws.u16(value + obj::kRankBytes);
  if (list && rankBytes > 4) RaiseRankError(ws);
  const uint32_t frame = FrameOfKind(ws, ctlkind::kSelect, ctlkind::kSelect);
  if (CounterOf(ws, frame) != 0) return SkipToEndSelect(ws);
  const uint32_t selected = ws.u32(frame + ctlframe::kObject);
  if (selected == 0) RaiseSystemError(ws);
  const CaseMatcher matches = ws.vocabulary().caseMatch;
  if (matches == nullptr) RaiseNonceError(ws);
  if (!matches(ws, selected, value, list && rankBytes == 4)) return NoMatchSearch(ws);
  SetCounter(ws, frame, 1);
  return EnterBody(ws);
}

// --- :Leave, :Continue, :GoTo, :Return ------------------------------------------------

// :Leave ends a loop, :Continue starts its next pass: the innermost loop, or
// the one opened on the line the argument names.
int LeaveOrContinue(Workspace& ws, bool leave) {
  const int16_t level = CurrentNestingLevel(ws);
  const uint32_t own = LocateControlFrame(ws);
  if (ws.u8(own + ctlframe::kTag) != ctlframe::kMark) RaiseStructuredControlError(ws);
  int32_t wanted = 0;
  if (!KeywordHasNoArgument(ws)) {
    wanted = SingleWholeNumber(ws, KeywordArgument(ws));
    if (wanted < 1) RaiseDomainError(ws);
    // In immediate execution only the loop of the keyword's own line, unnamed.
    if (IsImmediateFrame(own)) RaiseStructuredControlError(ws);
  }
  auto isTarget = [&](uint32_t frame) {
    return ctlkind::IsLoop(KindOf(ws, frame)) &&
           (wanted == 0 || ws.u16(frame + ctlframe::kLine) == uint16_t(wanted));
  };

  if (isTarget(own) && LineHoldsWholeStructure(ws)) {
    // The loop is a structure of this line: its closing statement follows.
    int32_t n = LineNumber(ws);
    const uint8_t token = ScanToNextKeyword(ws, &n);
    if (token != ctltoken::kEndWhile && token != ctltoken::kEndFor &&
        token != ctltoken::kEndRepeat && token != ctltoken::kEnd && token != ctltoken::kUntil)
      RaiseStructuredControlError(ws);
    if (!leave) return RunFound(ws, n);
    return EndStructureAt(ws, n);
  }
  if (IsImmediateFrame(own) || LineNumber(ws) < 1) RaiseStructuredControlError(ws);

  // The loop's frame: at this level or below (lower levels lie lower).
  auto frameOfLevel = [&](int32_t t) { return own - uint32_t(level - t) * ctlframe::kBytes; };
  int32_t target = level;
  while (target >= 0 && !isTarget(frameOfLevel(target))) --target;
  if (target < 0) RaiseStructuredControlError(ws);
  for (int32_t t = target + 1; t <= level; ++t) ClearControlFrame(ws, frameOfLevel(t));

  // The loop's closing line: the first line after this one at its level.
  int32_t n = LineNumber(ws);
  uint32_t line = FindFunctionLine(ws, n);
  if (line == 0) RaiseSystemError(ws);
  do {
    line = ws.u32(line + fnobj::kNextLine);
    ++n;
    if (line == 0) RaiseStructuredControlError(ws);
  } while (ws.i16(line + line::kNestingLevel) != target);
  PopToFrameMark(ws, 0);
  if (leave) {
    ClearControlFrame(ws, frameOfLevel(target));
    return ContinueAfterLine(ws, n);
  }
  // The closing line runs next: it takes the next pass or ends the loop.
  ws.setI32(hdr::kLineNumber, n - 1);
  return xstate::kEndLine;
}

int GoToKeyword(Workspace& ws) {
  const int32_t target = SingleWholeNumber(ws, KeywordArgument(ws));
  if (target < 0) RaiseDomainError(ws);
  PopToFrameMark(ws, 0);
  // In immediate execution the line just ends.
  if (RunningFunctionLine(ws)) ws.setI32(hdr::kLineNumber, target - 1);
  return xstate::kEndLine;
}

int ReturnKeyword(Workspace& ws) {
  RequireKeywordAlone(ws);
  PopToFrameMark(ws, 0);
  // The function is left as when its last line is passed; its frames go
  // with it.  In immediate execution the line just ends.
  if (RunningFunctionLine(ws)) ws.setI32(hdr::kLineNumber, -1);
  return xstate::kEndLine;
}

}  // namespace

int SkipToEndIf(Workspace& ws) {
  ws.setU8(hdr::kLineKeyword, 0);
  int32_t n = LineNumber(ws);
  uint8_t token;
  do token = ScanToNextKeyword(ws, &n);
  while (token == ctltoken::kElseIf || token == ctltoken::kOrIf || token == ctltoken::kAndIf ||
         token == ctltoken::kElse);
  if (token != ctltoken::kEndIf && token != ctltoken::kEnd) RaiseStructuredControlError(ws);
  return EndStructureAt(ws, n);
}

int DispatchControlKeyword(Workspace& ws) {
  const uint8_t token = uint8_t(ws.u32(StackPointer(ws) + entry::kValue));
  if (token == ctltoken::kBranch) return TakeBranch(ws);
  switch (kControlKeywordHandlerTable[token >> 1]) {
    case kIfKeyword: return IfKeyword(ws);
    case kElseIfKeyword: return ElseIfKeyword(ws);
    case kAndIfKeyword: return AndIfKeyword(ws);
    case kOrIfKeyword: return OrIfKeyword(ws);
    case kElseKeyword: return ElseKeyword(ws);
    case kWhileKeyword: return WhileKeyword(ws);
    case kRepeatKeyword: return RepeatKeyword(ws);
    case kUntilKeyword: return UntilKeyword(ws);
    case kInKeyword: return InKeyword(ws);
    case kEndKeyword: return EndKeyword(ws);
    case kSelectKeyword: return SelectKeyword(ws);
    case kCaseKeyword: return CaseKeyword(ws, false);
    case kCaseListKeyword: return CaseKeyword(ws, true);
    case kLeaveKeyword: return LeaveOrContinue(ws, true);
    case kContinueKeyword: return LeaveOrContinue(ws, false);
    case kGoToKeyword: return GoToKeyword(ws);
    case kReturnKeyword: return ReturnKeyword(ws);
    case kForKeyword: RaiseStructuredControlError(ws);  // a :For without :In
    default: RaiseSystemError(ws);
  }
}

}  // namespace zelk
