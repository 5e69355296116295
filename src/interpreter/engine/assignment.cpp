// Assignment: the assignment action of the executor with its multiple
// assignment (A B C)←V, storing a value in a user name with the pending
// references of the names further right, and output assignment to ⎕ and ⍞.
#include "interpreter/engine/assignment.h"

#include <cstring>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/display.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/tokenizer.h"

namespace zelk {

namespace {

constexpr int64_t kRegister = hdr::kResultRegister;
constexpr int64_t kRightHolderPointer = hdr::kRightDescriptor + desc::kHolderPointer;  // 568

// Pops the ← and the value; the value's object, if any, now belongs to the
// name, so nothing is released.
int FinishAssignment(Workspace& ws, bool deferred) {
  if (deferred) return xstate::kShift;
  PopStackEntry(ws);
  PopStackEntry(ws);
  ws.setU8(kRegister + entry::kAux, derived::kAssigned);
  return xstate::kShift;
}


bool IsSimpleType(uint8_t type) {
  return type == etype::kBoolean || type == etype::kInteger || type == etype::kFloat ||
         type == etype::kCharacter;
}

// A small simple value the stack owns, assigned to a variable whose value is
// a simple array of the same size that no name further right still waits
// for, is copied into the variable's object; the new object is released, so
// that a loop's results die at the heap top instead of leaving holes.  The
// name ends exactly as a relink would leave it: the same bytes, the same
// reference count.  False (nothing done) when the value does not qualify.
bool StoreInPlace(Workspace& ws, int64_t record, uint32_t valueEntry, uint32_t object,
                  uint16_t targetToken, uint8_t localised) {
  const uint32_t old = ws.u32(record + symrec::kValue);
  if (old == 0 || old == object) return false;
  const uint8_t* from = ws.at(object, obj::kShape);
  const uint8_t* to = ws.at(old, obj::kShape);
  uint32_t size;
  uint32_t oldSize;
  std::memcpy(&size, from + obj::kSize, 4);
  std::memcpy(&oldSize, to + obj::kSize, 4);
  if (size != oldSize || size > kInPlaceAssignmentBytes || from[obj::kFlags] != 0 || to[obj::kFlags] != 0 ||
      to[obj::kTag] != obj::kOwnerSymbol || !IsSimpleType(from[obj::kType]) ||
      !IsSimpleType(to[obj::kType]))
    return false;
  // A pending reference further right takes the old object as it is.
  if (HandOldValueToPendingReference(ws, targetToken, old, valueEntry + entry::kBytes, false)) {
    ws.setU32(record + symrec::kValue, object);
    ws.setU32(object + obj::kBackPointer, uint32_t(record));
    ws.setU8(object + obj::kTag, obj::kOwnerSymbol);
  } else {
    // Word by word: a few words, each object checked whole.
    const uint8_t* source = ws.at(object, size);
    uint8_t* target = ws.at(old, size);
    for (uint32_t at = obj::kType; at < size; at += 4) {
      uint32_t word;
      std::memcpy(&word, source + at, 4);
      std::memcpy(target + at, &word, 4);
    }
    ws.setU32(valueEntry + entry::kValue, 0);
    ReleaseObject(ws, object);
  }
  // Unlinked and linked again: a count of 0 becomes 1, any other stays.
  if (!localised && ws.u16(record + symrec::kReferences) == 0)
    ws.setU16(record + symrec::kReferences, 1);
  return true;
}

// A new object holding a copy of `source`'s bytes, owned by symbol record
// `record`.  The source is re-read from its holder after the allocation.
uint32_t CopyValueForRecord(Workspace& ws, int64_t sourceHolder, int64_t record) {
  const uint32_t copy = CopyHeldObject(ws, sourceHolder);
  ws.setU32(copy + obj::kBackPointer, uint32_t(record));
  ws.setU8(copy + obj::kTag, obj::kOwnerSymbol);
  ws.setU32(record + symrec::kValue, copy);
  return copy;
}

// Item (or element) k of the value the right descriptor covers, as a new
// object owned by a new stack entry on top.
void PushPartOfValue(Workspace& ws, uint64_t k) {
  const uint32_t holder = ws.u32(kRightHolderPointer);
  const uint32_t value = ws.u32(holder);
  if (ws.u8(value + obj::kType) == etype::kNested) {
    const uint32_t slot = PushEmptyEntry(ws);
    const uint32_t bytes = ws.u32(NestedItem(ws, ws.u32(holder), k) + obj::kSize);
    const uint32_t copy = AllocateRawObject(ws, bytes - obj::kHeaderBytes);
    const uint32_t item = NestedItem(ws, ws.u32(holder), k);
    std::memmove(ws.at(copy + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
                 ws.at(item + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
                 bytes - obj::kHeaderBytes);
    WriteStackEntry(ws, slot, StackEntry{uint8_t(entry::kOwns | syn::kValue), 0, copy});
    ws.setU32(copy + obj::kBackPointer, slot);
    ws.setU8(copy + obj::kTag, obj::kOwnerStack);
    return;
  }
  uint8_t type = ws.u8(value + obj::kType);
  if (type == etype::kIndexVector) type = etype::kInteger;
  const uint32_t shape = AllocateArray(ws, 1, 0, type);
  CopyElementsAs(ws, ws.u32(holder), k, 1, shape - obj::kShape, 0);
}

// (A B C)←V: the lookahead is ), the top entry ←, the value below it.
int AssignNameList(Workspace& ws) {
  LoadArgument(ws, 0, hdr::kRightDescriptor, StackEntryOffset(ws, 1));
  uint32_t names = 0;
  for (;;) {
    FetchNextToken(ws);
    const StackEntry e = ReadStackEntry(ws, uint32_t(kRegister));
    const uint8_t cls = ClassOf(e.tag);
    if (cls == syn::kValue) {
      PushStackEntry(ws, e);
      ++names;
      continue;
    }
    if (cls == syn::kPrimitive || cls == syn::kRightBracket || cls == syn::kSlash) {
      if (names == 1) return RunSeam(ws, Seam::kBeginSelectiveAssignment);
      // Brackets before any name: the selection ends in indexing.
      if (names == 0 && cls == syn::kRightBracket)
        return RunSeam(ws, Seam::kBeginIndexedSelectiveAssignment);
      RaiseDomainError(ws);
    }
    if (cls == syn::kLeftParen) {
      if (names == 0) RaiseSyntaxNotValue(ws);
      break;
    }
    if (cls == syn::kEach) RaiseNonceError(ws);
    RaiseSyntaxWrongClass(ws);
  }
  if (names == 1) {
    PopIntoResultRegister(ws);
    return AssignName(ws, ws.u16(kRegister + entry::kValue), StackEntryOffset(ws, 1), 0, false);
  }

  const uint32_t base = StackEntryOffset(ws, 0);
  const uint32_t valueEntry = base + (names + 1) * entry::kBytes;
  const bool single = ws.u8(hdr::kRightDescriptor + desc::kShapeFlags) & desc::kSingle;
  if (!single) {
    const uint32_t value = ws.u32(ws.u32(kRightHolderPointer));
    if (ArrayRank(ws, value) != 1) RaiseRankError(ws);
    if (ElementCount(ws, value) != names) RaiseLengthError(ws);
  }
  for (uint32_t k = 0; k < names; ++k) {
    const uint16_t token = ws.u16(base + k * entry::kBytes + entry::kValue);
    PushPartOfValue(ws, single ? 0 : k);
    AssignName(ws, token, StackEntryOffset(ws, 0), valueEntry, true);
    PopStackEntry(ws);  // its object now belongs to the name
  }
  ws.setU32(hdr::kStackPointer, valueEntry);
  PopIntoResultRegister(ws);
  ws.setU8(kRegister + entry::kAux, derived::kAssigned);
  return xstate::kShift;
}

}  // namespace

// A name further right that has not been looked up yet keeps the value the
// name had: the first such entry takes over the old object.  While the names
// of (A B C)←V are assigned, the right descriptor still covers V; when V is
// the name's own old value, as in (V W)←V, it follows the object to its new
// holder, and any other V stays where it is.
namespace {

// The first entry from `from` up to the statement's mark that stands for the
// name `target` not yet looked up (a value or left-argument entry holding its
// token), or 0.
uint32_t PendingReference(const Workspace& ws, uint16_t target, uint32_t from) {
  const uint32_t bottom = ws.size() - 4;
  for (uint64_t at = from; at + entry::kBytes <= bottom; at += entry::kBytes) {
    const StackEntry e = ReadStackEntry(ws, uint32_t(at));
    if (IsStatementMark(e)) return 0;
    if ((e.tag == syn::kValue || e.tag == syn::kLeftArgument) && (e.value & 0xFFFF) == target)
      return uint32_t(at);
  }
  return 0;
}

// Whether the call whose right argument lies just above `from` is the
// statement's own: no resume entry (a frame or a link) lies between it and
// the statement's mark.  An operator that makes the calls of a primitive
// operand itself (each) stacks each call over its frame and the items made
// so far, not over a link, and the lookahead those calls see is still the
// statement's: their results are items, not the value the name is assigned.
bool CallBelongsToStatement(const Workspace& ws, uint32_t from) {
  const uint32_t bottom = ws.size() - 4;
  for (uint64_t at = from; at + entry::kBytes <= bottom; at += entry::kBytes) {
    const StackEntry e = ReadStackEntry(ws, uint32_t(at));
    if (IsStatementMark(e)) return true;
    if (e.tag == syn::kFrameWord) return false;
  }
  return true;
}

}  // namespace

bool HandOldValueToPendingReference(Workspace& ws, uint16_t target, uint32_t old,
                                    uint32_t from, bool deferred) {
  const uint32_t at = PendingReference(ws, target, from);
  if (at == 0) return false;
  const uint32_t valueWord = uint32_t(RecordOfToken(target) + symrec::kValue);
  WriteStackEntry(ws, at, StackEntry{uint8_t(entry::kOwns | syn::kValue), 0, old});
  ws.setU32(old + obj::kBackPointer, at);
  ws.setU8(old + obj::kTag, obj::kOwnerStack);
  if (deferred && ws.u32(kRightHolderPointer) == valueWord)
    ws.setU32(kRightHolderPointer, at + uint32_t(entry::kValue));
  return true;
}

int64_t RecordAssignedFromCall(Workspace& ws, uint32_t rightEntry) {
  if (ReadStackEntry(ws, uint32_t(kRegister)).tag != syn::kAssign) return -1;
  const uint16_t token = NameTokenBeforeLookahead(ws);
  if (token == 0 || token / 2 >= symrec::kFixedRecordCount + ws.u16(hdr::kUserRecordCount))
    return -1;
  const int64_t record = RecordOfToken(token);
  if ((ws.u8(record + symrec::kKind) & symrec::kKindMask) != symkind::kVariable) return -1;
  // The value belongs to the record alone (no open strand, no other owner).
  const uint32_t object = ws.u32(record + symrec::kValue);
  if (object == 0 || ws.u8(object + obj::kTag) != obj::kOwnerSymbol ||
      ws.u32(object + obj::kBackPointer) != record)
    return -1;
  // The call's completion must be the plain one: not a call an operator
  // makes for an item, not the end of an execute.
  const uint32_t below = rightEntry + uint32_t(entry::kBytes);
  if ((ws.u8(hdr::kStatusFlags) & status::kExecuteWaiting) || !CallBelongsToStatement(ws, below))
    return -1;
  // A reference further right would have kept the old value.
  if (PendingReference(ws, token, below) != 0) return -1;
  return record;
}

int64_t RecordReassignedFromLeftArgument(Workspace& ws, uint32_t leftEntry, uint32_t rightEntry) {
  const StackEntry left = ReadStackEntry(ws, leftEntry);
  const StackEntry right = ReadStackEntry(ws, rightEntry);
  const uint16_t token = left.value & 0xFFFF;
  if (left.tag != syn::kLeftArgument || ((right.tag & entry::kOwns) == 0 && (right.value & 0xFFFF) == token))
    return -1;
  const int64_t record = RecordAssignedFromCall(ws, rightEntry);
  return record == RecordOfToken(token) ? record : -1;
}

void CountReassignment(Workspace& ws, int64_t record) {
  // Unlinked and linked again: a count of 0 becomes 1, any other stays.
  if (!(ws.u8(record + symrec::kKind) & symrec::kLocalised) &&
      ws.u16(record + symrec::kReferences) == 0)
    ws.setU16(record + symrec::kReferences, 1);
}

int AssignName(Workspace& ws, uint16_t targetToken, uint32_t valueEntry, uint32_t scanStart,
               bool deferred) {
  const StackEntry value = ReadStackEntry(ws, valueEntry);
  const bool owned = value.tag & entry::kOwns;
  if (owned && value.value == 0) RaiseValueError(ws);
  if (!owned && (value.value & 0xFFFF) == targetToken) return FinishAssignment(ws, deferred);
  if (ClassOf(ws.u8(kRegister)) == syn::kSystemVariable) return AssignSystemVariable(ws);

  const int64_t record = RecordOfToken(targetToken);
  const uint8_t kind = ws.u8(record + symrec::kKind);
  const uint8_t localised = kind & symrec::kLocalised;
  switch (kind & symrec::kKindMask) {
    case symkind::kSystemNiladic:
      // A system name of the tokenizer: the value is discarded quietly.
      PopStackEntry(ws);
      ws.setU8(StackEntryOffset(ws, 0) + entry::kAux, derived::kAssigned);
      FetchNextToken(ws);
      return xstate::kParse;
    case symkind::kVariable: {
      if (owned && !deferred &&
          StoreInPlace(ws, record, valueEntry, value.value, targetToken, localised))
        return FinishAssignment(ws, false);
      if (!localised) {
        const uint16_t references = ws.u16(record + symrec::kReferences);
        if (references != 0) ws.setU16(record + symrec::kReferences, references - 1);
      }
      const uint32_t old = ws.u32(record + symrec::kValue);
      const uint32_t from = deferred ? scanStart : valueEntry + entry::kBytes;
      if (!HandOldValueToPendingReference(ws, targetToken, old, from, deferred))
        ReleaseObject(ws, old);
      ws.setU32(record + symrec::kValue, 0);
      ws.setU8(record + symrec::kKind, symkind::kUndefined | localised);
      break;
    }
    case symkind::kUndefined:
      break;
    default:
      RaiseSyntaxWrongClass(ws);
  }

  if (owned) {
    const uint32_t object = ws.u32(valueEntry + entry::kValue);
    ws.setU32(record + symrec::kValue, object);
    ws.setU32(object + obj::kBackPointer, uint32_t(record));
    ws.setU8(object + obj::kTag, obj::kOwnerSymbol);  // no longer an open strand
  } else {
    ResolveEntryValue(ws, valueEntry);
    const int64_t sourceHolder = RecordOfToken(value.value & 0xFFFF) + symrec::kValue;
    CopyValueForRecord(ws, sourceHolder, record);
  }
  if (!localised) {
    const uint16_t references = ws.u16(record + symrec::kReferences);
    if (references != symrec::kMaxReferences)
      ws.setU16(record + symrec::kReferences, references + 1);
  }
  ws.setU8(record + symrec::kKind, symkind::kVariable | localised);
  return FinishAssignment(ws, deferred);
}

int AssignSystemVariable(Workspace& ws) {
  PopStackEntry(ws);  // the ←
  const uint32_t valueEntry = StackEntryOffset(ws, 0);
  ws.setU8(valueEntry + entry::kAux, derived::kAssigned);
  ResolveEntryValue(ws, valueEntry);
  const uint8_t target = ws.u8(kRegister + entry::kValue);
  if (target != token::kQuad && target != token::kQuoteQuad) return AssignFixedSystemVariable(ws);
  if (target == token::kQuoteQuad) ws.orU8(hdr::kOutputFlags, outflag::kNoWrap);
  const StackEntry e = ReadStackEntry(ws, valueEntry);
  if (e.tag & entry::kOwns)
    DisplayResult(ws, valueEntry + entry::kValue);
  else
    DisplayResult(ws, uint32_t(RecordOfToken(e.value & 0xFFFF) + symrec::kValue));
  FetchNextToken(ws);
  return xstate::kParse;
}

int AssignAction(Workspace& ws) {
  if (ws.u8(hdr::kSelectionFlags) & selection::kInProgress) RaiseDomainError(ws);
  const StackEntry target = ReadStackEntry(ws, uint32_t(kRegister));
  const uint8_t cls = ClassOf(target.tag);
  if (cls == syn::kValue || cls == syn::kNiladic || cls == syn::kSystemVariable) {
    if (target.tag & entry::kOwns) RaiseSyntaxWrongClass(ws);
    return AssignName(ws, uint16_t(target.value & 0xFFFF), StackEntryOffset(ws, 1), 0, false);
  }
  if (target.tag == syn::kRightParen) return AssignNameList(ws);
  RaiseSyntaxWrongClass(ws);
}

}  // namespace zelk
