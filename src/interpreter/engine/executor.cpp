// The execution state machine: reading tokens right to left, the parse step
// over the binding-strength and reduction tables, the shift, lines and
// statements, and the end of a statement with its display.
#include "interpreter/engine/executor.h"

#include <algorithm>
#include <cstring>

#include "base/charset.h"
#include "interpreter/engine/array_values.h"
#include "interpreter/engine/assignment.h"
#include "interpreter/engine/branch.h"
#include "interpreter/engine/control_frames.h"
#include "interpreter/engine/control_keywords.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/display.h"
#include "interpreter/engine/error_processing.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/execute.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/niladic_names.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/engine/parse_tables.h"
#include "interpreter/engine/quad_input.h"
#include "interpreter/engine/quick_statements.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/tokenizer.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace {

// --- header places of this file ------------------------------------------------

constexpr int64_t kRegister = hdr::kResultRegister;
constexpr uint16_t kStatementPollBudget = 1024;
constexpr uint8_t kRightParenValueByte = 69;  // operand split: a made-up ) entry
constexpr uint8_t kLeftParenValueByte = 117;
constexpr uint8_t kSplittable = 0x40;          // tag bit: open strand

StackEntry Register(const ImageAccess& ws) { return ReadStackEntry(ws, uint32_t(kRegister)); }

// AddToTokenCounter.
inline void CountTokens(ImageAccess& image, int32_t delta) {
  image.setU32(hdr::kTokenCounter, image.u32(hdr::kTokenCounter) + uint32_t(delta));
}

// PollInterrupt, inline for the shift and the calls, which poll at every step.
inline void PollInterruptInline(Workspace& ws) {
  // Without a front end only an attention already counted can be acted on.
  if (ws.services != nullptr || ws.u16(host::kAttentionCount) != 0) PollHostInterrupt(ws);
  ws.setU16(hdr::kPollCountdown, ws.u16(hdr::kPollReload));
}

// The class of the entry at an offset; past the stack's end (an empty stack)
// there is nothing, which reads as class 0 like the zero word there.
uint8_t ClassAt(const ImageAccess& ws, uint64_t offset) {
  if (offset >= ws.size()) return 0;
  return ClassOf(ws.u8(offset));
}

// The classes of the two top entries, through one range check when both lie
// on the stack.
inline void TopTwoClasses(const ImageAccess& ws, uint32_t sp, uint8_t* c1, uint8_t* c2) {
  if (uint64_t(sp) + 2 * entry::kBytes <= ws.size()) {
    const uint8_t* top = ws.at(sp, 2 * entry::kBytes);
    *c1 = ClassOf(top[entry::kTag]);
    *c2 = ClassOf(top[entry::kBytes + entry::kTag]);
    return;
  }
  *c1 = ClassAt(ws, sp);
  *c2 = ClassAt(ws, uint64_t(sp) + entry::kBytes);
}

bool IsLongForm(const ImageAccess& ws, uint32_t line) {
  return ws.u16(line + line::kFirstRecord) == line::kLongRecord;
}

// --- tokens and the result register -------------------------------------------

// ClassOfTokenWord.
inline uint8_t ClassOfToken(const Vocabulary& vocabulary, const ImageAccess& image,
                            uint16_t tokenWord) {
  const uint8_t b = tokenWord & 0xFF;
  if (b & 1) return vocabulary.classBySymbol[b >> 1];
  const uint32_t records = symrec::kFixedRecordCount + image.u16(hdr::kUserRecordCount);
  if (tokenWord / 2 >= records) return syn::kForbidden;
  return kClassByKind[image.u8(RecordOfToken(tokenWord) + symrec::kKind) & symrec::kKindMask];
}

// Moves the register's entry `e` to the new top slot.
inline void MoveRegisterTo(ImageAccess& image, uint32_t slot, const StackEntry& e) {
  image.setU32(hdr::kStackPointer, slot);
  MoveEntryTo(image, slot, e);
  image.clearU8(kRegister + entry::kTag, entry::kOwns);
}

// PushResultRegister when the room must be made by compacting, which moves
// an object the register owns and updates the register: the entry is read
// again.
[[gnu::noinline]] uint32_t PushRegisterByCompacting(Workspace& ws) {
  const uint32_t slot = ReserveStackSlotByCompacting(ws);
  MoveRegisterTo(ws, slot, Register(ws));
  return slot;
}

// PushResultRegister, with `image` a copy of the task's accessor.  The copy is
// taken afresh after making room by compacting (the block stays where it is),
// so that it need not be kept across the call.
[[gnu::always_inline]] inline uint32_t PushRegisterEntry(Workspace& ws, ImageAccess& image) {
  const StackEntry e = ReadStackEntry(image, uint32_t(kRegister));
  const uint8_t cls = ClassOf(e.tag);
  if (!(e.tag & entry::kOwns) && (cls == syn::kValue || cls == syn::kLeftArgument) &&
      (image.u8(RecordOfToken(e.value & 0xFFFF) + symrec::kKind) & symrec::kKindMask) ==
          symkind::kUndefined)
    RaiseClassified(ws, 3, 1, errc::kValue);
  const uint32_t slot = FreeStackSlot(image);
  if (slot == 0) {
    const uint32_t made = PushRegisterByCompacting(ws);
    image = ws;
    return made;
  }
  MoveRegisterTo(image, slot, e);
  return slot;
}

// The name a selective assignment ending in brackets waits for has become
// the lookahead: the stand-in for its value takes its place.
[[gnu::noinline]] void PlaceSelectiveStandIn(Workspace& ws) {
  ws.clearU8(hdr::kSelectionFlags, selection::kStandInAwaited);
  RunSeam(ws, Seam::kPlaceSelectiveStandIn);
}

// FetchNextToken once the token is counted and the register is known to own
// nothing; returns the new lookahead's class.
[[gnu::always_inline]] inline uint8_t ReadNextToken(Workspace& ws, ImageAccess& image) {
  const uint32_t line = image.u32(hdr::kCurrentLine);
  uint32_t p = image.u32(hdr::kReadPosition) - 1;
  // A well-formed line always ends its leftward read at a start marker.
  if (line == 0 || p <= line + line::kFirstRecord) {
    WriteStackEntry(image, uint32_t(kRegister), StackEntry{});
    RaiseSystemError(ws);
  }
  const uint8_t* bytes = image.at(int64_t(p) - 1, 2);
  const uint8_t b = bytes[1];
  const uint16_t word = uint16_t(bytes[0] << 8 | b);
  if (!(b & 1)) --p;
  image.setU32(hdr::kReadPosition, p);
  if (b == token::kLineStart) {
    // The statement's start marker, which stands just before the record's
    // first token: the record is known again, whatever level ran meanwhile.
    const uint32_t firstToken = p + 1;
    ws.statementCursor = {line, firstToken - (IsLongForm(image, line) ? line::kLongFirstToken : line::kShortFirstToken)};
  }
  // The token becomes the lookahead, with no class while it has none.
  const uint8_t cls = ClassOfToken(ws.vocabulary(), image, word);
  WriteStackEntry(image, uint32_t(kRegister),
                  StackEntry{uint8_t(cls & syn::kForbidden ? 0 : cls), 0, word});
  if (cls & syn::kForbidden) RaiseSyntaxWrongClass(ws);
  if (!(b & 1) && (image.u8(hdr::kSelectionFlags) & selection::kStandInAwaited) &&
      p == ws.selectiveStandIn) [[unlikely]] {
    PlaceSelectiveStandIn(ws);
    image = ws;
  }
  return cls;
}

[[gnu::always_inline]] inline uint8_t ReadNextToken(Workspace& ws) {
  ImageAccess image = ws;
  return ReadNextToken(ws, image);
}

// The shift of a lookahead that is only pushed: it goes on the stack and the
// next token becomes the lookahead, whose class is returned.  The register
// owns nothing once pushed, so the fetch does not test it again.
[[gnu::always_inline]] inline uint8_t PushAndFetch(Workspace& ws, ImageAccess& image) {
  PushRegisterEntry(ws, image);
  CountTokens(image, 1);
  return ReadNextToken(ws, image);
}
[[gnu::noinline]] uint8_t PushAndFetch(Workspace& ws) {
  ImageAccess image = ws;
  return PushAndFetch(ws, image);
}

// The same shift in the parse loop, after what Shift does first for every
// lookahead: the host is polled and the scratch flag cleared.
[[gnu::noinline]] uint8_t ShiftPushAndFetch(Workspace& ws) {
  PollInterruptInline(ws);
  ImageAccess image = ws;
  image.clearU8(hdr::kModeFlags, mode::kScratchAllocation);
  return PushAndFetch(ws, image);
}

// --- the parse step and the shift --------------------------------------------

// Closing parentheses: the value between them becomes the lookahead.
int CloseParentheses(Workspace& ws) {
  const uint32_t sp = StackPointer(ws);
  const StackEntry paren = ReadStackEntry(ws, sp + entry::kBytes);
  if (IsStatementMark(paren)) RaiseSyntaxNotValue(ws);
  if (uint64_t(sp) + 3 * entry::kBytes <= ws.size() &&
      ws.u8(sp + 2 * entry::kBytes) == syn::kFrameWord) {
    const StackEntry top = ReadStackEntry(ws, sp);
    if (!(top.tag & entry::kOwns)) RaiseValueError(ws);
    // Completing a selective assignment belongs to the structural module.
    return RunSeam(ws, Seam::kResumeSuspendedParenthesis);
  }
  // A semicolon alone between them, as in "(;)", is no value: taken as the
  // lookahead it would end the statement as an empty list.
  if (ClassOf(ReadStackEntry(ws, sp).tag) == syn::kSemicolon) RaiseSyntaxNotValue(ws);
  if (Register(ws).tag & entry::kOwns) RaiseNonceError(ws);
  PopIntoResultRegister(ws);
  PopStackEntry(ws);  // the ) entry owns nothing
  // A function between parentheses followed by brackets, as in (⌽)[1] M:
  // the bracket list was pushed as an index before the function was known,
  // so what stands to its right is not reduced yet (M may still wait for a
  // function of its own).  Bind the list as the function's axis now, so
  // that the function with its axis is the lookahead, as after ⌽[1].
  const uint8_t lookahead = ClassOf(Register(ws).tag);
  if (ClassAt(ws, StackPointer(ws)) == syn::kBracketList &&
      ReductionAction(lookahead, syn::kBracketList) == handler::kApplyAxis) {
    PushResultRegister(ws);
    RunReductionAction(ws, handler::kApplyAxis);
    PopIntoResultRegister(ws);
  }
  return xstate::kParse;
}

// Algorithm 5b: a strand to the right of a defined dyadic operator gives its
// first element as the operator's right operand.
int SplitOperandConstant(Workspace& ws) {
  const uint32_t sp = StackPointer(ws);
  const StackEntry top = ReadStackEntry(ws, sp);
  if (!(top.tag & entry::kOwns)) return xstate::kShift;
  if (top.value == 0) RaiseValueError(ws);
  const bool open = ws.u8(top.value + obj::kTag) & kSplittable;
  if (!open || ArrayRank(ws, top.value) == 0) return xstate::kShift;
  RunSeam(ws, Seam::kSplitStrandForOperand);
  return xstate::kParse;
}

// What a parse step gives when it only shifts: nothing was run, the stack and
// the register are as they were.
constexpr int kPlainShift = -1;
// What it gives when it made the top entry a left argument: nothing else
// changed.
constexpr int kMarkedLeftArgument = -2;

// What a parse step does, given the lookahead's class c0 and the classes c1
// and c2 of the two top entries.
enum class ParseMove : uint8_t {
  kPush,            // shift a lookahead that is only pushed (Shift's default)
  kShift,           // shift a lookahead Shift treats in its own way
  kReduce,          // run the reduction action of the two top entries
  kMarkLeftArgument,  // the reduction of a value under a function: it becomes its left argument
  kSplitOperand,    // a strand to the right of a defined dyadic operator
  kStrand,          // two values side by side
  kNotValue,        // SYNTAX ERROR
  kLeftBracket,     // the seam of a left bracket
  kLeftParen,       // the seam of a left parenthesis
  kCloseParen,      // parentheses round a value
  kEndStatement,    // the left end of a statement
};

// Whether shifting a lookahead of this class only pushes it and reads the
// next token (the default of Shift).
constexpr bool ShiftOnlyPushes(uint8_t c0) {
  return c0 != syn::kConstant && c0 != syn::kNiladic && c0 != syn::kSystemVariable &&
         c0 != syn::kMonadicOperator && c0 != syn::kDyadicOperator;
}

constexpr ParseMove DecideParseMove(uint8_t c0, uint8_t c1, uint8_t c2) {
  if (c1 == c2) {
    if (c0 == syn::kDyadicOperator) return ParseMove::kSplitOperand;
    if (c1 == syn::kValue) return ParseMove::kStrand;
  }
  // The second entry may be the all-ones mark of a nested input level below
  // the statement mark: it binds to nothing.
  if (c0 >= syn::kCount || c1 >= syn::kCount) return ParseMove::kNotValue;
  const ParseMove shift = ShiftOnlyPushes(c0) ? ParseMove::kPush : ParseMove::kShift;
  const int8_t left = BindingStrength(c0, c1);
  const int8_t right = BindingStrength(c1, c2);
  if (right > left)
    return ReductionAction(c1, c2) == handler::kMarkLeftArgument ? ParseMove::kMarkLeftArgument
                                                                 : ParseMove::kReduce;
  if (right < left || right != 0) return shift;
  if (c0 == syn::kLeftBracket) return ParseMove::kLeftBracket;
  if (c0 == syn::kLeftParen)
    return c2 == syn::kRightParen ? ParseMove::kCloseParen : ParseMove::kLeftParen;
  if (c1 == syn::kAssign) return ParseMove::kReduce;
  if (c0 == syn::kLeftEnd) return ParseMove::kEndStatement;
  if (c1 == syn::kLeftEnd) return ParseMove::kNotValue;
  return shift;
}

// DecideParseMove for every lookahead and top class below the class count and
// every third class of five bits: one load per parse step.
constexpr int kTableThirdClasses = 32;
using ParseMoveTable =
    std::array<std::array<std::array<ParseMove, kTableThirdClasses>, syn::kCount>, syn::kCount>;
constexpr ParseMoveTable BuildParseMoveTable() {
  ParseMoveTable table{};
  for (int c0 = 0; c0 < syn::kCount; ++c0)
    for (int c1 = 0; c1 < syn::kCount; ++c1)
      for (int c2 = 0; c2 < kTableThirdClasses; ++c2)
        table[c0][c1][c2] = DecideParseMove(uint8_t(c0), uint8_t(c1), uint8_t(c2));
  return table;
}
constexpr ParseMoveTable kParseMoveTable = BuildParseMoveTable();

inline ParseMove ParseMoveOf(uint8_t c0, uint8_t c1, uint8_t c2) {
  if (c0 < syn::kCount && c1 < syn::kCount && c2 < kTableThirdClasses)
    return kParseMoveTable[c0][c1][c2];
  return DecideParseMove(c0, c1, c2);
}

// One parse step: kPlainShift when the lookahead is only to be pushed,
// kMarkedLeftArgument when the top entry became a left argument, else the
// state of what the step ran (kShift for Shift's other lookaheads).
inline int ParseStep(Workspace& ws, uint8_t c0, uint8_t c1, uint8_t c2) {
  const ParseMove move = ParseMoveOf(c0, c1, c2);
  if (move == ParseMove::kPush) return kPlainShift;
  switch (move) {
    case ParseMove::kPush:
      return kPlainShift;
    case ParseMove::kShift:
      return xstate::kShift;
    case ParseMove::kReduce:
      return RunReduction(ws, c1, c2);
    case ParseMove::kMarkLeftArgument:
      // The engine's own action for this reduction, without the lookup.
      MarkLeftArgumentAction(ws);
      return kMarkedLeftArgument;
    case ParseMove::kSplitOperand:
      return SplitOperandConstant(ws);
    case ParseMove::kStrand:
      return StrandValues(ws);
    case ParseMove::kNotValue:
      RaiseSyntaxNotValue(ws);
    case ParseMove::kLeftBracket:
      return RunSeam(ws, Seam::kLeftBracket);
    case ParseMove::kLeftParen:
      return RunSeam(ws, Seam::kLeftParenthesis);
    case ParseMove::kCloseParen:
      return CloseParentheses(ws);
    case ParseMove::kEndStatement:
      return xstate::kEndStatement;
  }
  RaiseSystemError(ws);
}

// State 9: parse steps, and the shifts that only push the lookahead and read
// the next token, run here without going back to the machine.  After such a
// shift the three classes are known without reading the stack again: the
// pushed entry has the old lookahead's class, the one under it the old top's;
// so are they after a value under a function becomes its left argument.
// Everything else (a reduction, a seam, a shift of another kind) leaves with
// its state, except a step that asks for another parse step.
int Parse(Workspace& ws) {
  ImageAccess image = ws;
  uint8_t c0 = ClassOf(image.u8(kRegister));
  uint8_t c1 = 0;
  uint8_t c2 = 0;
  TopTwoClasses(image, StackPointer(image), &c1, &c2);
  for (;;) {
    const int state = ParseStep(ws, c0, c1, c2);
    if (state == kPlainShift) {
      // What Shift does first for every lookahead, then its default.
      c2 = c1;
      c1 = c0;
      c0 = ShiftPushAndFetch(ws);
      continue;
    }
    if (state == kMarkedLeftArgument) {
      c1 = syn::kLeftArgument;
      continue;
    }
    if (state != xstate::kParse) return state;
    // The step may have run anything, a command given to ⍎ that replaces the
    // task's block among it: the accessor is copied afresh.
    image = ws;
    c0 = ClassOf(image.u8(kRegister));
    TopTwoClasses(image, StackPointer(image), &c1, &c2);
  }
}

// Pushes the lookahead and reads the next token.
int PushLookahead(Workspace& ws) {
  PushAndFetch(ws);
  return xstate::kParse;
}

int ShiftConstant(Workspace& ws) {
  const uint32_t sp = StackPointer(ws);
  const uint8_t topClass = ClassAt(ws, sp);
  if (topClass == syn::kAssign) RaiseSyntaxNotValue(ws);
  if (topClass == syn::kBracketList) {
    const uint8_t markerByte = ws.u8(kRegister + entry::kValue);
    const bool allowed = (CharacterSet(ws) & charset::kIndexConstants) ||
                         markerByte == marker::kString;
    if (!allowed) {
      AddToTokenCounter(ws, -1);
      RaiseRankError(ws);
    }
  }
  LoadInlineConstant(ws);
  return xstate::kFirstToken;
}

int Shift(Workspace& ws) {
  PollInterruptInline(ws);
  ws.clearU8(hdr::kModeFlags, mode::kScratchAllocation);
  const uint8_t c0 = ClassOf(ws.u8(kRegister));
  const uint32_t sp = StackPointer(ws);
  switch (c0) {
    case syn::kConstant:
      return ShiftConstant(ws);
    case syn::kNiladic:
      if (ws.u8(sp) == syn::kAssign) return AssignAction(ws);
      return EvalQuadNiladic(ws);
    case syn::kSystemVariable:
      if (ClassAt(ws, sp) == syn::kAssign) return AssignAction(ws);
      if (ClassAt(ws, sp) == syn::kBracketList &&
          ws.u8(uint64_t(sp) + entry::kBytes) == syn::kAssign)
        return RunSeam(ws, Seam::kPrepareIndexedSystemVariable);
      return ReadSystemVariable(ws);
    case syn::kMonadicOperator:
    case syn::kDyadicOperator: {
      const uint8_t second = ClassAt(ws, uint64_t(sp) + entry::kBytes);
      if (ClassAt(ws, sp) == syn::kValue &&
          (second == syn::kPrimitive || second == syn::kSystemFunction ||
           second == syn::kDefinedFunction))
        return CloseRightOperand(ws);
      return PushLookahead(ws);
    }
    default:
      return PushLookahead(ws);
  }
}

// --- lines and statements ------------------------------------------------------

int BeginLine(Workspace& ws) {
  ws.setU8(hdr::kLineKeyword, 0);
  ws.orU16(hdr::kExecFlags, exec::kLineExecuting);
  const uint32_t line = ws.u32(hdr::kNextLine);
  if (line == 0) RaiseSystemError(ws);
  ws.setU32(hdr::kNextLine, 0);
  StartLine(ws, line);
  return xstate::kStartStatement;
}

// Whether the statement whose record spans [recordStart, recordEnd) begins
// with the symbol token `token`: its tokens are stepped over from the right,
// so the bytes of a constant's data are never taken for a token.
bool StatementLeadsWith(Workspace& ws, uint32_t firstToken, uint32_t recordEnd, uint8_t token) {
  int64_t position = recordEnd;
  int64_t lastStep = 0;
  while (position > firstToken) {
    const int64_t before = StepBackOverToken(ws, position);
    if (before >= position || before < firstToken) RaiseSystemError(ws);
    lastStep = position - before;
    position = before;
  }
  // A one-byte step over an odd byte is a symbol token, never constant data.
  return lastStep == 1 && ws.u8(firstToken) == token;
}

// Whether a statement that :ElseIf or :OrIf leads belongs to an :If
// structure whose branch has been chosen: then it is passed over unread.
bool PassesOverChosenBranch(Workspace& ws, uint8_t keyword, uint32_t line) {
  if ((keyword != ctltoken::kElseIf && keyword != ctltoken::kOrIf) || line == 0 ||
      ws.i16(line + line::kNestingLevel) < 0)
    return false;
  // The first token of the statement lies just after the start marker; the
  // read position is the end of its record.
  const uint32_t end = ws.u32(hdr::kReadPosition);
  const uint32_t header = StatementHeaderBefore(ws, end);
  const uint32_t firstToken =
      header + (IsLongForm(ws, line) ? line::kLongFirstToken : line::kShortFirstToken);
  if (!StatementLeadsWith(ws, firstToken, end, keyword)) return false;
  const uint32_t frame = LocateControlFrame(ws);
  return ws.u8(frame + ctlframe::kTag) == ctlframe::kMark &&
         ws.u8(frame + ctlframe::kKind) == ctlkind::kIf && ws.u32(frame + ctlframe::kCounter) != 0;
}

int StartStatement(Workspace& ws) {
  const uint8_t keyword = ws.u8(hdr::kLineKeyword);
  if (keyword != 0 && PassesOverChosenBranch(ws, keyword, ws.u32(hdr::kCurrentLine))) {
    WriteStackEntry(ws, uint32_t(kRegister), StackEntry{});
    if (keyword == ctltoken::kElseIf) return SkipToEndIf(ws);
    ws.setU8(hdr::kLineKeyword, 0);
    return PassOverStatement(ws);
  }
  ws.setU8(hdr::kLineKeyword, 0);
  // A pick that was to store for a selective assignment of an earlier
  // statement never does so in this one.
  ws.clearU8(hdr::kSelectionFlags, selection::kPickStores);
  ws.setU16(hdr::kPollCountdown, kStatementPollBudget);
  ws.setU16(hdr::kPollReload, kStatementPollBudget);
  const int quick = RunQuickStatement(ws);
  if (quick != kQuickStatementDeclined) return quick;
  FetchNextToken(ws);
  return xstate::kFirstToken;
}

int FirstToken(Workspace& ws) {
  if (ClassOf(ws.u8(kRegister)) != syn::kLeftEnd) return xstate::kShift;
  if (!IsLineStartBelow(ws, 0)) RaiseSyntaxNotValue(ws);
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  if (line != 0 && (ws.u8(line + obj::kFlags) & line::kTraced)) {
    PrintTracePrefix(ws);
    OutputChar(ws, ch::kNewline);
  }
  PopToFrameMark(ws, 0);
  return xstate::kNextStatement;
}

namespace {

// In immediate execution an attention that marked the line acts where a
// statement ends, before its value is shown: what follows does not run, and
// the line ends with INTERRUPT instead of running on with its output held
// back.  (A function's line runs to its end, from where it can be resumed.)
void ActOnAttentionMarkedInImmediateLine(Workspace& ws) {
  if (ws.u16(host::kAttentionCount) != 0 && (ws.u16(hdr::kExecFlags) & exec::kImmediate))
    ActOnMarkedAttention(ws);
}

}  // namespace

int NextStatement(Workspace& ws) {
  CheckHeapIfEnabled(ws);
  ActOnAttentionMarkedInImmediateLine(ws);
  uint32_t position = 0;
  uint32_t length = 0;
  if (NextStatementOfLine(ws, &position, &length)) return xstate::kEndLine;
  ws.setU32(hdr::kReadPosition, position + length);
  ws.statementCursor = {ws.u32(hdr::kCurrentLine), position};
  // The statement mark is still in place just under the stack pointer.
  ws.setU32(hdr::kStackPointer, StackPointer(ws) - entry::kBytes);
  if (!IsLineStartBelow(ws, 0)) RaiseSystemError(ws);
  return xstate::kStartStatement;
}

int Stop(Workspace& ws) {
  ws.clearU16(hdr::kExecFlags, exec::kLineExecuting);
  EndOutputLine(ws);
  return xstate::kStop;
}

// Shows the value of e1 (a value entry) as a statement's result.
void DisplayEntry(Workspace& ws, uint32_t entryOffset) {
  const StackEntry e = ReadStackEntry(ws, entryOffset);
  if (e.tag & entry::kOwns) {
    if (e.value == 0) RaiseValueError(ws);
    DisplayResult(ws, entryOffset + entry::kValue);
    return;
  }
  ResolveEntryValue(ws, entryOffset);
  DisplayResult(ws, uint32_t(RecordOfToken(e.value & 0xFFFF) + symrec::kValue));
}

// A statement A;B;C shows its values left to right on one line.
int DisplayStatementList(Workspace& ws) {
  ws.orU8(hdr::kDisplayFlags, displayflag::kNoFinalLineEnd);
  for (;;) {
    const uint32_t sp = StackPointer(ws);
    const StackEntry e = ReadStackEntry(ws, sp);
    if (IsStatementMark(e)) break;
    if (e.tag != syn::kSemicolon) DisplayEntry(ws, sp);
    // The display may compact the heap: the entry is read again for its object.
    const StackEntry shown = PopStackEntry(ws);
    if (shown.tag & entry::kOwns) ReleaseObject(ws, shown.value);
  }
  OutputChar(ws, ch::kNewline);
  ws.clearU8(hdr::kDisplayFlags, displayflag::kNoFinalLineEnd);
  PopToFrameMark(ws, 0);
  return xstate::kNextStatement;
}

}  // namespace

// --- tables --------------------------------------------------------------------

uint32_t SymbolRecordOfToken(uint16_t token) { return uint32_t(RecordOfToken(token)); }

uint8_t SymbolKindOfToken(const Workspace& ws, uint16_t token) {
  return ws.u8(RecordOfToken(token) + symrec::kKind);
}

uint8_t ClassOfTokenWord(const Workspace& ws, uint16_t tokenWord) {
  return ClassOfToken(ws.vocabulary(), ws, tokenWord);
}

void AddToTokenCounter(Workspace& ws, int32_t delta) { CountTokens(ws, delta); }

// --- tokens and the result register -------------------------------------------

void FetchNextToken(Workspace& ws) {
  AddToTokenCounter(ws, 1);
  if (ws.u8(kRegister) & entry::kOwns) RaiseNonceError(ws);
  ReadNextToken(ws);
}

uint32_t PushResultRegister(Workspace& ws) {
  ImageAccess image = ws;
  return PushRegisterEntry(ws, image);
}

void PopIntoResultRegister(Workspace& ws) {
  if (ws.u8(kRegister) & entry::kOwns) RaiseNonceError(ws);
  const StackEntry e = PopStackEntry(ws);
  WriteStackEntry(ws, uint32_t(kRegister), e);
  if ((e.tag & entry::kOwns) && e.value != 0) {
    ws.setU32(e.value + obj::kBackPointer, uint32_t(kRegister));
    ws.setU8(e.value + obj::kTag, obj::kOwnerStack);
  }
}

uint32_t ResolveEntryValue(Workspace& ws, uint32_t entryOffset) {
  const StackEntry e = ReadStackEntry(ws, entryOffset);
  if (e.tag & entry::kOwns) {
    if (e.value == 0) RaiseValueError(ws);
    return e.value;
  }
  const uint16_t token = e.value & 0xFFFF;
  // An entry that owns nothing stands for a value only as a name token; any
  // other entry (a symbol, a mark) is no argument.
  const uint8_t cls = e.tag & entry::kClassMask;
  const uint32_t records = symrec::kFixedRecordCount + ws.u16(hdr::kUserRecordCount);
  if ((cls != syn::kValue && cls != syn::kLeftArgument && cls != syn::kSystemVariable) ||
      (token & 1) || token / 2 >= records)
    RaiseSyntaxError(ws);
  const uint8_t kind = SymbolKindOfToken(ws, token) & symrec::kKindMask;
  if (kind == symkind::kUndefined) RaiseClassified(ws, 3, 1, errc::kValue);
  // Variables and labels hold arrays.
  if (kind != symkind::kVariable && kind != symkind::kLabel) RaiseNonceError(ws);
  const uint32_t object = ws.u32(RecordOfToken(token) + symrec::kValue);
  if (object == 0) RaiseValueError(ws);
  return object;
}

namespace {

// Releases the object a popped entry owned; false when it owned none.
bool ReleasePoppedEntry(Workspace& ws, const StackEntry& e) {
  if (!(e.tag & entry::kOwns) || e.value == 0) return false;
  ReleaseObject(ws, e.value);
  return true;
}

}  // namespace

uint32_t PopToFrameMark(Workspace& ws, uint32_t value, uint32_t floor) {
  uint32_t last = value;
  const uint32_t bottom = floor != 0 ? std::min(floor, ws.size() - 4) : ws.size() - 4;
  for (;;) {
    const uint32_t sp = StackPointer(ws);
    if (sp + entry::kBytes > bottom) break;  // no mark: the stack is empty
    const StackEntry e = PopStackEntry(ws);
    if (IsStatementMark(e)) break;
    if (ReleasePoppedEntry(ws, e)) last = e.value;
  }
  const StackEntry reg = Register(ws);
  if ((reg.tag & entry::kOwns) && reg.value != 0) {
    ReleaseObject(ws, reg.value);
    last = reg.value;
  }
  ws.setU8(kRegister + entry::kTag, 0);
  ws.setU8(kRegister + entry::kAux, 0);
  return last;
}

void PopEntriesTo(Workspace& ws, uint32_t base) {
  while (uint64_t(StackPointer(ws)) + entry::kBytes <= base) ReleasePoppedEntry(ws, PopStackEntry(ws));
}

void PollInterrupt(Workspace& ws) { PollInterruptInline(ws); }

// --- constants -----------------------------------------------------------------

uint8_t LoadInlineConstant(Workspace& ws) {
  const uint32_t markerAt = ws.u32(hdr::kReadPosition);
  const uint8_t m = ws.u8(markerAt);
  uint64_t count = ws.u16(markerAt - 2);
  uint32_t dataEnd = markerAt - 2;
  if (count == 0xFFFF) {
    count = ws.u32(markerAt - 6);
    dataEnd = markerAt - 6;
  }
  ws.setU32(hdr::kReadPosition, dataEnd);
  if (m == marker::kComment) {
    const uint32_t line = ws.u32(hdr::kCurrentLine);
    if (count > dataEnd || dataEnd - count <= uint64_t(line) + line::kFirstRecord) RaiseSystemError(ws);
    ws.setU32(hdr::kReadPosition, uint32_t(dataEnd - count));
    FetchNextToken(ws);
    return marker::kComment;
  }
  const uint8_t type = m == marker::kDoubleQuoted ? etype::kCharacter : m;
  if (type != etype::kBoolean && type != etype::kInteger && type != etype::kFloat &&
      type != etype::kCharacter)
    RaiseSystemError(ws);
  const uint64_t dataBytes = ElementDataBytes(type, count);
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  if (dataBytes >= dataEnd || dataEnd - dataBytes <= uint64_t(line) + line::kFirstRecord)
    RaiseSystemError(ws);
  const uint32_t shapeBytes = count == 1 ? 0 : 4;
  const uint32_t object = AllocateRawObject(ws, uint32_t(4 + shapeBytes + dataBytes));
  // The allocation may have moved the line: take the data's place afresh.
  const uint32_t source = ws.u32(hdr::kReadPosition) - uint32_t(dataBytes);
  const StackEntry reg = Register(ws);
  WriteStackEntry(ws, uint32_t(kRegister),
                  StackEntry{uint8_t(entry::kOwns | syn::kValue), reg.aux, object});
  ws.setU8(object + obj::kType, type);
  ws.setU8(object + obj::kZero, 0);
  ws.setU16(object + obj::kRankBytes, uint16_t(shapeBytes));
  // Numbers written side by side join a strand element by element; ⍬ (no
  // elements) stands as one item of a strand, as a string does.
  if (type != etype::kCharacter && count != 0) ws.orU8(object + obj::kTag, obj::kOpenStrand);
  if (shapeBytes) ws.setU32(object + obj::kShape, uint32_t(count));
  const uint32_t data = object + obj::kShape + shapeBytes;
  // Numbers are stored most significant byte first in a line: each element
  // of 4 (booleans, integers) or 8 bytes (floats) is turned round; characters
  // are bytes.
  const uint8_t* from = ws.at(source, int64_t(dataBytes));
  uint8_t* to = ws.at(data, int64_t(dataBytes));
  if (type == etype::kCharacter) {
    std::memcpy(to, from, dataBytes);
  } else if (type == etype::kFloat) {
    for (uint64_t i = 0; i < dataBytes; i += 8) {
      uint64_t word;
      std::memcpy(&word, from + i, 8);
      word = __builtin_bswap64(word);
      std::memcpy(to + i, &word, 8);
    }
  } else {
    for (uint64_t i = 0; i < dataBytes; i += 4) {
      uint32_t word;
      std::memcpy(&word, from + i, 4);
      word = __builtin_bswap32(word);
      std::memcpy(to + i, &word, 4);
    }
  }
  // The next token lies before the constant's data.
  ws.setU32(hdr::kReadPosition, source);
  return type;
}

// --- applications ---------------------------------------------------------------

namespace {

// The result (on top), the left argument, the function and the right
// argument become the result alone in the right argument's slot: what the
// three owned goes, an index vector becomes the integers it stands for.
// With `slide`, a small result made just above an argument takes the
// argument's place.  Returns the slot.
[[gnu::always_inline]] inline uint32_t FoldApplication(Workspace& ws, ImageAccess& image,
                                                       bool slide) {
  const uint32_t sp = StackPointer(image);
  // The four entries through one range check.
  const uint8_t* entries = image.at(sp, 4 * entry::kBytes);
  const StackEntry result = StackEntryFromBytes(entries);
  const StackEntry left = StackEntryFromBytes(entries + entry::kBytes);
  const StackEntry function = StackEntryFromBytes(entries + 2 * entry::kBytes);
  const StackEntry right = StackEntryFromBytes(entries + 3 * entry::kBytes);
  const uint32_t slot = sp + 3 * entry::kBytes;
  // A result that slides is read again from its entry, still on the stack.
  for (const StackEntry& e : {function, left, right})
    if ((e.tag & entry::kOwns) && e.value != 0 && !(slide && ReleaseUnderSmallTopObject(ws, e.value)))
      ReleaseObject(ws, e.value);
  const uint32_t object = slide ? image.u32(sp + entry::kValue) : result.value;
  image.setU32(hdr::kStackPointer, slot);
  WriteStackEntry(image, slot,
                  StackEntry{result.tag, uint8_t(result.aux | (right.aux & 0x02)), object});
  if ((result.tag & entry::kOwns) && object != 0) {
    image.setU32(object + obj::kBackPointer, slot);
    image.setU8(object + obj::kTag, obj::kOwnerStack);
    // An index vector leaves the primitive that made it as the integers it
    // stands for, except the one made for :In, which its loop reads lazily.
    if (image.u8(object + obj::kType) == etype::kIndexVector) {
      const StackEntry lookahead = Register(image);
      const bool forLoopSource = ClassOf(lookahead.tag) == syn::kBranch &&
                                 uint8_t(lookahead.value) == ctltoken::kIn &&
                                 IsLineStartBelow(image, 1);
      if (!forLoopSource) MaterializeIndexVector(ws, slot);
    }
  }
  return slot;
}

}  // namespace

int CompleteApplication(Workspace& ws) {
  ImageAccess image = ws;
  if (image.u8(hdr::kStatusFlags) & status::kExecuteWaiting) {
    image.clearU8(hdr::kStatusFlags, status::kExecuteWaiting);
    return xstate::kBeginLine;
  }
  const uint32_t slot = FoldApplication(ws, image, false);
  CountTokens(image, 1);
  if (uint64_t(slot) + 2 * entry::kBytes <= image.size() &&
      image.u8(slot + entry::kBytes) == syn::kFrameWord)
    return ResumeAfterCall(ws);
  return xstate::kParse;
}

uint32_t FoldApplicationInPlace(Workspace& ws) {
  ImageAccess image = ws;
  return FoldApplication(ws, image, true);
}

uint16_t NameTokenBeforeLookahead(const Workspace& ws) {
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  const uint32_t p = ws.u32(hdr::kReadPosition) - 1;
  // As ReadNextToken reads it: a symbol when the byte at the read position's
  // left is odd, else a name of two bytes.
  if (line == 0 || p <= line + line::kFirstRecord) return 0;
  const uint8_t* bytes = ws.at(int64_t(p) - 1, 2);
  if (bytes[1] & 1) return 0;
  return uint16_t(bytes[0] << 8 | bytes[1]);
}

void PollBeforeReassignment(Workspace& ws) {
  // The call's token is counted again, as its completion would, so that an
  // attention taken here shows where it would have.
  AddToTokenCounter(ws, 1);
  PollInterruptInline(ws);
  AddToTokenCounter(ws, -1);
}

int CompleteReassignment(Workspace& ws, uint32_t rightEntry) {
  const uint32_t sp = StackPointer(ws);
  ws.setU32(hdr::kStackPointer, rightEntry + uint32_t(entry::kBytes));
  for (uint32_t at = sp; at <= rightEntry; at += entry::kBytes) {
    const StackEntry e = ReadStackEntry(ws, at);
    if ((e.tag & entry::kOwns) && e.value != 0) ReleaseObject(ws, e.value);
  }
  // The call's completion counts its token again; the shift of ← counts one.
  ws.clearU8(hdr::kModeFlags, mode::kScratchAllocation);
  AddToTokenCounter(ws, 2);
  ReadNextToken(ws);
  ws.setU8(kRegister + entry::kAux, derived::kAssigned);
  return xstate::kShift;
}

namespace {

// What the statement walks need of the current line: where it is, where it
// ends, and whether its records have long length fields.
struct CurrentLineShape {
  uint32_t line;
  uint32_t end;
  bool longForm;
};

[[gnu::always_inline]] inline CurrentLineShape ShapeOfCurrentLine(Workspace& ws) {
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  if (line == 0) RaiseSystemError(ws);
  const uint8_t* head = ws.at(line, line::kFirstRecord + 2);
  uint32_t size;
  std::memcpy(&size, head + obj::kSize, 4);
  uint16_t first;
  std::memcpy(&first, head + line::kFirstRecord, 2);
  return CurrentLineShape{line, line + size, first == line::kLongRecord};
}

// The length of the record whose header is at `header` (nonzero), from the
// length field of the line's form.
inline uint32_t RecordLength(const Workspace& ws, const CurrentLineShape& shape, uint32_t header) {
  return shape.longForm ? ws.u32(header + 2) : ws.u16(header);
}

[[gnu::always_inline]] inline uint32_t StatementHeaderIn(Workspace& ws,
                                                         const CurrentLineShape& shape,
                                                         uint32_t readPosition) {
  // Within a statement the read position never passes its start marker;
  // the header sits just before the marker.  The walk starts at the
  // statement cursor when it lies in this line before the read position,
  // else at the first record.
  const Workspace::StatementCursor cursor = ws.statementCursor;
  uint32_t header = shape.line + line::kFirstRecord;
  if (cursor.line == shape.line && cursor.header > header && cursor.header < readPosition)
    header = cursor.header;
  for (;;) {
    const uint32_t length = RecordLength(ws, shape, header);
    if (length == 0 || uint64_t(header) + length > shape.end) RaiseSystemError(ws);
    if (readPosition <= header + length) {
      ws.statementCursor = {shape.line, header};
      return header;
    }
    header += length;
  }
}

}  // namespace

bool NextStatementOfLine(Workspace& ws, uint32_t* position, uint32_t* length) {
  const CurrentLineShape shape = ShapeOfCurrentLine(ws);
  const uint32_t header = StatementHeaderIn(ws, shape, ws.u32(hdr::kReadPosition));
  // The walk has checked the record: nonzero and within the line.
  const uint64_t next = uint64_t(header) + RecordLength(ws, shape, header);
  if (next + 2 > shape.end) RaiseSystemError(ws);
  uint32_t nextLength = ws.u16(next);
  uint32_t firstToken = uint32_t(next) + line::kShortFirstToken;
  if (nextLength == line::kLongRecord) {
    nextLength = ws.u32(next + 2);
    firstToken = uint32_t(next) + line::kLongFirstToken;
  }
  if (nextLength == 0) return true;
  if (next + nextLength > shape.end) RaiseSystemError(ws);
  *position = uint32_t(next);
  *length = nextLength;
  ws.setU8(hdr::kLineKeyword, ws.u8(firstToken));
  return false;
}

uint32_t StatementHeaderBefore(Workspace& ws, uint32_t readPosition) {
  return StatementHeaderIn(ws, ShapeOfCurrentLine(ws), readPosition);
}

int EndStatement(Workspace& ws) {
  ActOnAttentionMarkedInImmediateLine(ws);
  const uint32_t sp = StackPointer(ws);
  const StackEntry e1 = ReadStackEntry(ws, sp);
  if (e1.tag == syn::kBranch) return DispatchControlKeyword(ws);
  // Execute and evaluated input are nested input levels.
  if (ws.u16(hdr::kExecFlags) & exec::kNestedInput) {
    if (EndsExecute(ws)) return AnswerExecute(ws);
    if (EndsEvaluatedInput(ws)) return AnswerEvaluatedInput(ws);
  }
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  const bool traced = line != 0 && (ws.u8(line + obj::kFlags) & line::kTraced);
  if (traced) PrintTracePrefix(ws);
  if (!traced && ClassOf(e1.tag) == syn::kValue && IsLineStartBelow(ws, 1)) {
    if (e1.aux != 0) {
      PopStackEntry(ws);
      PopStackEntry(ws);
      if ((e1.tag & entry::kOwns) && e1.value != 0) ReleaseObject(ws, e1.value);
      return xstate::kNextStatement;
    }
    DisplayEntry(ws, sp);
    PopToFrameMark(ws, 0);
    return xstate::kNextStatement;
  }
  for (uint32_t at = sp;; at += entry::kBytes) {
    if (uint64_t(at) + entry::kBytes > ws.size()) RaiseSyntaxNotValue(ws);
    const StackEntry e = ReadStackEntry(ws, at);
    if (IsStatementMark(e)) return DisplayStatementList(ws);
    if (e.tag != (entry::kOwns | syn::kValue) && e.tag != syn::kValue &&
        e.tag != syn::kSemicolon)
      RaiseSyntaxNotValue(ws);
  }
}

int EndLine(Workspace& ws) {
  ws.clearU16(hdr::kExecFlags, exec::kLineStarted);
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  ws.setU32(hdr::kCurrentLine, 0);
  const uint16_t flags = ws.u16(hdr::kExecFlags);
  if (!(flags & exec::kImmediate)) return NextFunctionLineAfter(ws, line);
  ReleaseObject(ws, line);
  if (!(flags & exec::kNestedInput)) return xstate::kStop;
  if (flags & exec::kExecuteInProgress) return EndExecuteLine(ws);
  return EndNestedInput(ws);
}

void PrintTracePrefix(Workspace& ws) {
  if (ws.u8(hdr::kOutputFlags) & outflag::kTraced) {
    ws.clearU8(hdr::kOutputFlags, outflag::kTraced);
    PrintErrorHeader(ws);
    return;
  }
  if (ws.u16(hdr::kOutputColumn) != 0) return;
  static constexpr uint8_t kDiamondIndent[] = {ch::kDiamond, 32, 32, 32, 32, 32};
  OutputChars(ws, kDiamondIndent, sizeof kDiamondIndent);
}

// --- the machine ---------------------------------------------------------------

void ExecStateMachine(Workspace& ws, int state) {
  for (;;) {
    switch (state) {
      case xstate::kCallDyadicFunction:
        PollInterruptInline(ws);
        state = CallDyadicFunction(ws);
        break;
      case xstate::kCallMonadicFunction:
        PollInterruptInline(ws);
        state = CallMonadicFunction(ws);
        break;
      case xstate::kCompleteApplication:
        state = CompleteApplication(ws);
        break;
      case xstate::kDispatchDyadicPrimitive:
        state = CallDyadicPrimitive(ws, 0, StackEntryOffset(ws, 1));
        break;
      case xstate::kNextFunctionLine:
        state = NextFunctionLine(ws);
        break;
      case xstate::kBeginLine:
        state = BeginLine(ws);
        break;
      case xstate::kEndLine:
        state = EndLine(ws);
        break;
      case xstate::kStop:
        Stop(ws);
        return;
      // The usual order of states from the end of one statement to the parse
      // of the next: each follows without coming back here.
      case xstate::kEndStatement:
        state = EndStatement(ws);
        if (state != xstate::kNextStatement) break;
        [[fallthrough]];
      case xstate::kNextStatement:
        state = NextStatement(ws);
        if (state != xstate::kStartStatement) break;
        [[fallthrough]];
      case xstate::kStartStatement:
        state = StartStatement(ws);
        if (state != xstate::kFirstToken) break;
        [[fallthrough]];
      case xstate::kFirstToken:
        state = FirstToken(ws);
        if (state != xstate::kShift) break;
        [[fallthrough]];
      case xstate::kShift:
        state = Shift(ws);
        if (state != xstate::kParse) break;
        [[fallthrough]];
      case xstate::kParse:
        state = Parse(ws);
        break;
      default:
        RaiseSystemError(ws);
    }
  }
}

}  // namespace zelk
