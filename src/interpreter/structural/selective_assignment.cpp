// Selective assignment: choosing the stand-in for the target, the frame on
// the stack while the expression runs, the checks of the selection and the
// value, and the stores: into A's elements or top-level items, into its
// leaves, over one item first or pick chose, and pick's direct path.
#include "interpreter/structural/selective_assignment.h"

#include <cstring>
#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/structural/assignment_store.h"
#include "interpreter/structural/enclose.h"
#include "interpreter/structural/resume_frames.h"
#include "interpreter/structural/selection_tree.h"
#include "interpreter/structural/shared_operations.h"

namespace zelk {

namespace {

// The frame a selective assignment keeps on the stack while its expression
// runs (three entries of the resume-frame tag, not a whole resume frame: it
// calls nothing), from its top F: the resume code, the number of tags, the
// mode, then the entries the assignment action left: the target name, ← and
// V.  Above F lie a resume link to F, a made-up ) that the expression's
// opening parenthesis closes over, and the stand-in for A.
namespace frame {
constexpr uint32_t kTagCount = 1 * entry::kBytes;
constexpr uint32_t kMode = 2 * entry::kBytes;
constexpr uint32_t kTarget = 3 * entry::kBytes;
constexpr uint32_t kValue = 5 * entry::kBytes;
// Mode bits.
constexpr uint32_t kTagTree = 0x01;     // the stand-in is A's selection tree
constexpr uint32_t kDirectPick = 0x02;  // the stand-in is A's name, for pick to store through
constexpr uint32_t kPickStored = 0x04;  // pick has stored V
constexpr uint32_t kIndexed = 0x08;     // the selection ends in brackets
}  // namespace frame
static_assert(frame::kTarget == resumeframe::kSelectionEntries * entry::kBytes,
              "the frame's words end where the target's entry begins");

// Symbol codes of the functions that choose how A stands in.
constexpr uint8_t kEnlistCode = 69;  // ∊
constexpr uint8_t kPickCode = 88;    // ⊃
constexpr uint8_t kFirstCode = 89;   // ↑

// --- reading the line leftward ------------------------------------------------------

// The syntactic class of the token that ends at `position` of the current
// line (the lookahead's own byte is at the read position).
uint8_t ClassBefore(const Workspace& ws, int64_t position) {
  const uint8_t b = ws.u8(position - 1);
  if (b & 1) return ws.vocabulary().classBySymbol[b >> 1];
  return ClassOfTokenWord(ws, uint16_t(ws.u8(position - 2) << 8 | b));
}

bool IsVariableName(const Workspace& ws, int64_t position) {
  const uint8_t b = ws.u8(position - 1);
  if (b & 1) return false;
  const uint16_t word = uint16_t(ws.u8(position - 2) << 8 | b);
  return ClassOfTokenWord(ws, word) == syn::kValue &&
         (SymbolKindOfToken(ws, word) & symrec::kKindMask) == symkind::kVariable;
}

// ⊃ right of the target name is pick on the direct path when what lies
// between it and the parenthesis that opens the target is one or more
// constants and variable names, grouped by parentheses or not: that left
// argument is known before pick runs, and pick is the expression's last
// function.  A ⊃ with no left argument there is disclose.
bool PickTakesDirectPath(Workspace& ws) {
  int64_t position = ws.u32(hdr::kReadPosition);
  uint32_t depth = 0;
  uint32_t operands = 0;
  for (;;) {
    const uint8_t cls = ClassBefore(ws, position);
    if (cls == syn::kConstant) {
      if (ws.u8(position - 1) == marker::kComment) return false;
      ++operands;
    } else if (cls == syn::kValue) {
      if (!IsVariableName(ws, position)) return false;
      ++operands;
    } else if (cls == syn::kRightParen) {
      ++depth;
    } else if (cls == syn::kLeftParen) {
      if (depth == 0) return operands > 0;
      --depth;
    } else {
      return false;
    }
    position = StepBackOverToken(ws, position);
  }
}

// ↑ right of the target name, with a primitive function, a slash or ¨
// further left (past closing parentheses and whole bracket groups), takes
// the selection tree: something goes on selecting inside the item first
// chooses.
bool FirstIsFollowed(Workspace& ws) {
  int64_t position = ws.u32(hdr::kReadPosition);
  uint32_t brackets = 0;
  for (;;) {
    const uint8_t cls = ClassBefore(ws, position);
    if (brackets > 0) {
      if (cls == syn::kRightBracket) ++brackets;
      if (cls == syn::kLeftBracket) --brackets;
      if (cls == syn::kLeftEnd || (cls & syn::kForbidden)) return false;
    } else if (cls == syn::kRightBracket) {
      brackets = 1;
    } else if (cls != syn::kRightParen) {
      return cls == syn::kPrimitive || cls == syn::kSlash || cls == syn::kEach;
    }
    position = StepBackOverToken(ws, position);
  }
}

// The selection ends in brackets, as in (A[I])←V or ((,A)[I;J])←V: the read
// position is just right of the lookahead ].  Past that bracket group, and
// past any closing parentheses and further bracket groups, the name the
// brackets index stands; answers the position its token ends at, or 0 when
// something else stands there.
int64_t IndexedTargetEnd(Workspace& ws) {
  int64_t position = ws.u32(hdr::kReadPosition);
  for (;;) {
    for (uint32_t brackets = 1; brackets > 0;) {
      const uint8_t cls = ClassBefore(ws, position);
      if (cls == syn::kLeftEnd || (cls & syn::kForbidden)) return 0;
      if (cls == syn::kRightBracket) ++brackets;
      if (cls == syn::kLeftBracket) --brackets;
      position = StepBackOverToken(ws, position);
    }
    uint8_t cls = ClassBefore(ws, position);
    while (cls == syn::kRightParen) {
      position = StepBackOverToken(ws, position);
      cls = ClassBefore(ws, position);
    }
    if (cls == syn::kValue) return position;
    if (cls != syn::kRightBracket) return 0;
    position = StepBackOverToken(ws, position);
  }
}

// The symbol code of the primitive function that ends at `position`, or 0.
uint8_t PrimitiveBefore(const Workspace& ws, int64_t position) {
  const uint8_t b = ws.u8(position - 1);
  if (!(b & 1) || ws.vocabulary().classBySymbol[b >> 1] != syn::kPrimitive) return 0;
  return b >> 1;
}

uint32_t ChooseMode(Workspace& ws, uint32_t array) {
  const StackEntry lookahead = ReadStackEntry(ws, uint32_t(hdr::kResultRegister));
  if (ClassOf(lookahead.tag) != syn::kPrimitive) return 0;
  const uint8_t code = (lookahead.value & 0xFF) >> 1;
  if (code == kPickCode && PickTakesDirectPath(ws)) return frame::kDirectPick;
  if (ws.u8(array + obj::kType) != etype::kNested) return 0;
  if (code == kEnlistCode || code == kPickCode) return frame::kTagTree;
  if (code == kFirstCode && FirstIsFollowed(ws)) return frame::kTagTree;
  return 0;
}

// --- the completion -----------------------------------------------------------------

// The word that holds V's object: its own entry's value word, or its name's.
int64_t ValueHolder(Workspace& ws, uint32_t valueSlot) {
  const StackEntry value = ReadStackEntry(ws, valueSlot);
  const uint8_t cls = ClassOf(value.tag);
  if (cls != syn::kValue && cls != syn::kLeftArgument) RaiseSyntaxNotValue(ws);
  ResolveEntryValue(ws, valueSlot);
  if (value.tag & entry::kOwns) return int64_t(valueSlot) + entry::kValue;
  return RecordOfToken(value.value & 0xFFFF) + symrec::kValue;
}

bool IsSimpleScalar(const Workspace& ws, uint32_t object) {
  return ws.u16(object + obj::kRankBytes) == 0 && ws.u8(object + obj::kType) != etype::kNested;
}

// Whether the simple array `array` holds the simple scalar `value` without
// a change of type: characters into characters, a number its type holds.
bool SimpleValueFits(Workspace& ws, uint32_t array, uint32_t value) {
  const uint8_t type = ws.u8(array + obj::kType);
  const uint8_t valueType = ws.u8(value + obj::kType);
  if (type == etype::kCharacter || valueType == etype::kCharacter || type == etype::kCell16 ||
      valueType == etype::kCell16)
    return type == valueType;
  return TypeHoldingValues(ws, value, type) == type;
}

// Turns the tags of the selection (owned by the entry at `slot`) into the
// positions they name, in place: DOMAIN ERROR for anything that is not a
// tag below the limit (a fill, a count, a computed number).
void TagsToPositions(Workspace& ws, uint32_t slot, uint64_t tags) {
  const uint32_t selection = ws.u32(slot + entry::kValue);
  if (ws.u8(selection + obj::kType) != etype::kInteger) RaiseDomainError(ws);
  const uint64_t count = ElementCount(ws, selection);
  const int64_t data = int64_t(selection) + obj::kShape + ws.u16(selection + obj::kRankBytes);
  uint8_t* words = ws.at(data, int64_t(4 * count));
  // Every tag is checked before any is changed.
  AttentionTicker ticker(ws);
  for (uint64_t k = 0; k < count; ++k) {
    uint32_t tag;
    std::memcpy(&tag, words + 4 * k, 4);
    if (tag - kTagBase >= tags) RaiseDomainError(ws);  // below the base wraps round
    if (k % kElementsPerPollTick == 0) ticker.Done(kElementsPerPollTick);
  }
  // The selection is the statement's working array: an attention while it
  // changes drops it.
  ForEachTickedSlice(ticker, count, [&](uint64_t k0, uint64_t k1) {
    for (uint64_t k = k0; k < k1; ++k) {
      uint32_t tag;
      std::memcpy(&tag, words + 4 * k, 4);
      tag -= kTagBase;
      std::memcpy(words + 4 * k, &tag, 4);
    }
  });
}

// V into A's leaves: ∊A is made a working copy, V is stored into it as
// into any array, and A is rebuilt with its own structure from the result.
void StoreIntoLeaves(Workspace& ws, const AssignmentTarget& target, int64_t valueHolder,
                     HeldPositions positions, const std::vector<uint32_t>& pending) {
  EnlistHeld(ws, uint32_t(target.holder));
  const uint32_t leavesSlot = StackPointer(ws);
  const AssignmentTarget leaves{int64_t(leavesSlot) + entry::kValue, obj::kOwnerStack, leavesSlot};
  StoreAtPositions(ws, leaves, valueHolder, positions, {});
  PushRebuiltFromLeaves(ws, target.holder, leaves.holder);
  ReplaceTargetValue(ws, target, pending);
}

// Pops everything above V, which is left as the statement's value, not
// displayed; the token before the parenthesis becomes the lookahead.
int Finish(Workspace& ws, uint32_t frameTop) {
  const uint32_t valueSlot = frameTop + frame::kValue;
  while (StackPointer(ws) < valueSlot) {
    const StackEntry e = PopStackEntry(ws);
    if ((e.tag & entry::kOwns) && e.value != 0) ReleaseObject(ws, e.value);
  }
  ws.setU8(valueSlot + entry::kAux, derived::kAssigned);
  FetchNextToken(ws);
  return xstate::kParse;
}

AssignmentTarget TargetOf(uint16_t token) {
  const int64_t record = RecordOfToken(token);
  return AssignmentTarget{record + symrec::kValue, obj::kOwnerSymbol, uint32_t(record)};
}

// The frame of a direct path whose name entry pick has as its right
// argument (the entry at `rightSlot`), or 0.
uint32_t DirectPathFrame(const Workspace& ws, uint32_t rightSlot) {
  const uint64_t link = uint64_t(rightSlot) + 2 * entry::kBytes;
  if (link + entry::kBytes > ws.size()) return 0;
  const StackEntry name = ReadStackEntry(ws, rightSlot);
  const StackEntry paren = ReadStackEntry(ws, rightSlot + entry::kBytes);
  const StackEntry linkEntry = ReadStackEntry(ws, uint32_t(link));
  if (name.tag != syn::kValue || paren.tag != syn::kRightParen ||
      (paren.value & 0xFF) != kMadeUpRightParen || linkEntry.tag != resumeframe::kTag)
    return 0;
  const uint32_t top = linkEntry.value;
  if (uint64_t(top) + frame::kValue + entry::kBytes > ws.size() || top <= link) return 0;
  if (ws.u8(top) != resumeframe::kTag ||
      FrameValue(ws, top, resumeframe::kCode) != resumecode::kSelectiveAssignment)
    return 0;
  if (!(FrameValue(ws, top, frame::kMode) & frame::kDirectPick)) return 0;
  if ((FrameValue(ws, top, frame::kTarget) & 0xFFFF) != (name.value & 0xFFFF)) return 0;
  return top;
}

// The target's symbol record: VALUE ERROR when the name has no value,
// SYNTAX ERROR when it names anything but a variable.
int64_t TargetRecord(Workspace& ws, uint16_t token) {
  const int64_t record = RecordOfToken(token);
  const uint8_t kind = ws.u8(record + symrec::kKind) & symrec::kKindMask;
  if (kind == symkind::kUndefined) RaiseValueError(ws);
  if (kind != symkind::kVariable) RaiseSyntaxWrongClass(ws);
  if (ws.u32(record + symrec::kValue) == 0) RaiseValueError(ws);
  return record;
}

// Starts the selection over the target name's entry on the stack top: the
// frame, its link and the made-up ) that the expression's opening
// parenthesis closes over.  Returns the frame's top.
uint32_t PushSelectionFrame(Workspace& ws, uint32_t mode) {
  ws.clearU8(hdr::kSelectionFlags, selection::kFirstOrPick | selection::kPickStores);
  ws.orU8(hdr::kSelectionFlags, selection::kInProgress);
  ws.setI32(hdr::kSelectedItem, 0);
  PushStackEntry(ws, StackEntry{resumeframe::kTag, 0, mode});
  PushStackEntry(ws, StackEntry{resumeframe::kTag, 0, 0});
  const uint32_t top =
      PushStackEntry(ws, StackEntry{resumeframe::kTag, 0, resumecode::kSelectiveAssignment});
  PushResumeLink(ws, top);
  PushStackEntry(ws, StackEntry{syn::kRightParen, 0, kMadeUpRightParen});
  return top;
}

// The stand-in for A's value at `holder`, marked, on the stack top; the
// number of its tags goes into the frame.
void PushStandIn(Workspace& ws, uint32_t top, int64_t holder, uint32_t mode) {
  const uint64_t tags = (mode & frame::kTagTree) ? PushTagTree(ws, holder) : PushTagArray(ws, holder);
  SetFrameValue(ws, top, frame::kTagCount, uint32_t(tags));
  ws.orU8(StackPointer(ws) + entry::kAux, derived::kSelectiveMark);
}

// The frame of the selection ending in brackets that waits for its target
// name: the nearest made-up ) below the stack top, over a link to it.
uint32_t AwaitingFrame(Workspace& ws) {
  const uint64_t bottom = ws.size() - 4;
  for (uint64_t at = StackPointer(ws); at + 2 * entry::kBytes <= bottom; at += entry::kBytes) {
    const StackEntry e = ReadStackEntry(ws, uint32_t(at));
    if (IsStatementMark(e)) break;
    if (e.tag != syn::kRightParen || (e.value & 0xFF) != kMadeUpRightParen) continue;
    const StackEntry link = ReadStackEntry(ws, uint32_t(at + entry::kBytes));
    if (link.tag != resumeframe::kTag) continue;
    const uint32_t top = link.value;
    if (uint64_t(top) + frame::kValue + entry::kBytes > ws.size() || top <= at) break;
    if (ws.u8(top) == resumeframe::kTag &&
        FrameValue(ws, top, resumeframe::kCode) == resumecode::kSelectiveAssignment &&
        (FrameValue(ws, top, frame::kMode) & frame::kIndexed))
      return top;
    break;
  }
  RaiseSystemError(ws);
}

}  // namespace

int BeginSelectiveAssignment(Workspace& ws) {
  const StackEntry name = ReadStackEntry(ws, StackPointer(ws));
  const uint16_t token = uint16_t(name.value & 0xFFFF);
  const int64_t record = TargetRecord(ws, token);
  const uint32_t mode = ChooseMode(ws, ws.u32(record + symrec::kValue));
  const uint32_t top = PushSelectionFrame(ws, mode);
  if (mode & frame::kDirectPick) {
    ws.orU8(hdr::kSelectionFlags, selection::kPickStores);
    PushStackEntry(ws, StackEntry{syn::kValue, 0, token});
    return xstate::kShift;
  }
  PushStandIn(ws, top, record + symrec::kValue, mode);
  return xstate::kShift;
}

int BeginIndexedSelectiveAssignment(Workspace& ws) {
  const int64_t nameEnd = IndexedTargetEnd(ws);
  if (nameEnd == 0) RaiseDomainError(ws);
  const uint16_t token = uint16_t(ws.u8(nameEnd - 2) << 8 | ws.u8(nameEnd - 1));
  TargetRecord(ws, token);
  PushStackEntry(ws, StackEntry{syn::kValue, 0, token});
  PushSelectionFrame(ws, frame::kIndexed);
  // The executor reads the index expressions first, with A's real value
  // wherever they name it; reading the name itself places the stand-in.
  ws.selectiveStandIn = uint32_t(nameEnd - 2);
  ws.orU8(hdr::kSelectionFlags, selection::kStandInAwaited);
  return xstate::kShift;
}

int PlaceSelectiveStandIn(Workspace& ws) {
  const uint32_t top = AwaitingFrame(ws);
  const uint16_t token = uint16_t(FrameValue(ws, top, frame::kTarget) & 0xFFFF);
  const StackEntry lookahead = ReadStackEntry(ws, uint32_t(hdr::kResultRegister));
  if ((lookahead.tag & entry::kOwns) || (lookahead.value & 0xFFFF) != token) RaiseSystemError(ws);
  // The index expressions may have erased A (⎕EX): it is looked at again.
  const int64_t record = TargetRecord(ws, token);
  uint32_t mode = FrameValue(ws, top, frame::kMode);
  // ∊, ⊃ or ↑ left of a nested A: the brackets select inside what they
  // give, among A's leaves.
  const uint8_t code = PrimitiveBefore(ws, ws.u32(hdr::kReadPosition));
  if (ws.u8(ws.u32(record + symrec::kValue) + obj::kType) == etype::kNested &&
      (code == kEnlistCode || code == kPickCode || code == kFirstCode))
    mode |= frame::kTagTree;
  SetFrameValue(ws, top, frame::kMode, mode);
  PushStandIn(ws, top, record + symrec::kValue, mode);
  PopIntoResultRegister(ws);
  return xstate::kParse;
}

int CompleteSelectiveAssignment(Workspace& ws) {
  const uint32_t sp = StackPointer(ws);
  const uint32_t top = ws.u32(sp + 2 * entry::kBytes + entry::kValue);
  if (uint64_t(top) + frame::kValue + entry::kBytes > ws.size() || top <= sp ||
      ws.u8(top) != resumeframe::kTag ||
      FrameValue(ws, top, resumeframe::kCode) != resumecode::kSelectiveAssignment)
    RaiseSyntaxNotValue(ws);
  const uint32_t mode = FrameValue(ws, top, frame::kMode);
  // Brackets end an indexed selection: they choose elements, whatever first
  // or pick chose inside.
  const bool firstOrPick =
      (ws.u8(hdr::kSelectionFlags) & selection::kFirstOrPick) && !(mode & frame::kIndexed);
  const int32_t item = ws.i32(hdr::kSelectedItem);
  ws.clearU8(hdr::kSelectionFlags, selection::kInProgress | selection::kFirstOrPick |
                                       selection::kPickStores | selection::kStandInAwaited);
  if (mode & frame::kDirectPick) {
    if (!(mode & frame::kPickStored)) RaiseDomainError(ws);
    return Finish(ws, top);
  }

  const StackEntry selected = ReadStackEntry(ws, sp);
  const uint16_t token = uint16_t(FrameValue(ws, top, frame::kTarget) & 0xFFFF);
  const AssignmentTarget target = TargetOf(token);
  const uint32_t valueSlot = top + frame::kValue;
  int64_t valueHolder = ValueHolder(ws, valueSlot);
  const bool tree = mode & frame::kTagTree;

  // First or pick chose a whole object of A (in the tree, any item; in the
  // tag array, A itself): V replaces it.
  if (firstOrPick && SelectsNumberedObject(ws, ws.u32(target.holder), item, selected.value, tree)) {
    const std::vector<uint32_t> pending = PendingReferences(ws, token, valueSlot);
    PushWithNumberedObjectReplaced(ws, target.holder, item, valueHolder);
    ReplaceTargetValue(ws, target, pending);
    return Finish(ws, top);
  }

  if (!(selected.aux & derived::kSelectiveMark)) RaiseDomainError(ws);
  if (ElementCount(ws, selected.value) == 0) return Finish(ws, top);
  TagsToPositions(ws, sp, FrameValue(ws, top, frame::kTagCount));
  const HeldPositions positions{sp};
  const std::vector<uint32_t> shape = ArrayShape(ws, selected.value);
  // One element chosen by first or pick receives V whole.
  if (firstOrPick && shape.empty() && !IsSimpleScalar(ws, ws.u32(valueHolder))) {
    PushEnclosed(ws, valueHolder);
    valueHolder = int64_t(StackPointer(ws)) + entry::kValue;
  }
  CheckValueShape(ws, shape, ws.u32(valueHolder));
  const std::vector<uint32_t> pending = PendingReferences(ws, token, valueSlot);
  if (tree) StoreIntoLeaves(ws, target, valueHolder, positions, pending);
  else StoreAtPositions(ws, target, valueHolder, positions, pending);
  return Finish(ws, top);
}

bool SelectiveAssignmentInProgress(const Workspace& ws) {
  return ws.u8(hdr::kSelectionFlags) & selection::kInProgress;
}

void NoteFirstOrPick(Workspace& ws, int32_t item) {
  ws.orU8(hdr::kSelectionFlags, selection::kFirstOrPick);
  ws.setI32(hdr::kSelectedItem, item);
}

bool PickStoresHere(Workspace& ws) {
  if (!(ws.u8(hdr::kSelectionFlags) & selection::kPickStores)) return false;
  ws.clearU8(hdr::kSelectionFlags, selection::kPickStores);
  return DirectPathFrame(ws, StackEntryOffset(ws, 2)) != 0;
}

void AssignPickedElement(Workspace& ws, const std::vector<LocatedElement>& path) {
  const uint32_t top = DirectPathFrame(ws, StackEntryOffset(ws, 2));
  if (top == 0) RaiseSystemError(ws);
  const uint16_t token = uint16_t(FrameValue(ws, top, frame::kTarget) & 0xFFFF);
  const AssignmentTarget target = TargetOf(token);
  const uint32_t valueSlot = top + frame::kValue;
  int64_t valueHolder = ValueHolder(ws, valueSlot);
  const std::vector<uint32_t> pending = PendingReferences(ws, token, valueSlot);
  const uint32_t work = StackPointer(ws);  // what this store pushes lies above

  if (path.empty()) {
    // An empty left argument picks all of A.
    PushCopy(ws, valueHolder);
    ReplaceTargetValue(ws, target, pending);
  } else {
    const LocatedElement& last = path.back();
    const uint32_t holder = ws.u32(target.holder) + last.holder;
    const uint32_t value = ws.u32(valueHolder);
    const bool nested = ws.u8(holder + obj::kType) == etype::kNested;
    const bool scalar = IsSimpleScalar(ws, value);
    const bool alone = pending.empty() && PathUnshared(ws, target.holder, path, nested);
    if (nested && !scalar && alone &&
        ws.u32(NestedItem(ws, holder, last.element) + obj::kSize) == ws.u32(value + obj::kSize)) {
      // An item replaced by a value of its very size: written over it.
      const uint32_t item = NestedItem(ws, holder, last.element);
      const uint32_t bytes = ws.u32(value + obj::kSize);
      std::memmove(ws.at(item + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
                   ws.at(value + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
                   bytes - obj::kHeaderBytes);
    } else if (!nested && scalar && alone && SimpleValueFits(ws, holder, value)) {
      StoreSimpleInPlace(ws, holder, value, {uint32_t(last.element)});
    } else {
      // The element (or item) takes V whole, as a scalar item or an item.
      if (!scalar) {
        PushEnclosed(ws, valueHolder);
        valueHolder = int64_t(StackPointer(ws)) + entry::kValue;
      }
      const std::vector<uint32_t> position{uint32_t(last.element)};
      if (path.size() == 1) {
        StoreAtPositions(ws, target, valueHolder, position, pending);
      } else {
        // The array that holds the element is changed as a copy of its own,
        // then A is rebuilt around it.
        PushCopy(ws, target.holder, last.holder);
        const uint32_t copySlot = StackPointer(ws);
        const AssignmentTarget copy{int64_t(copySlot) + entry::kValue, obj::kOwnerStack, copySlot};
        StoreAtPositions(ws, copy, valueHolder, position, {});
        PushWithPathReplaced(ws, target.holder, path, copy.holder);
        ReplaceTargetValue(ws, target, pending);
      }
    }
  }
  while (StackPointer(ws) < work) {
    const StackEntry e = PopStackEntry(ws);
    if ((e.tag & entry::kOwns) && e.value != 0) ReleaseObject(ws, e.value);
  }
  SetFrameValue(ws, top, frame::kMode, FrameValue(ws, top, frame::kMode) | frame::kPickStored);
}

}  // namespace zelk
