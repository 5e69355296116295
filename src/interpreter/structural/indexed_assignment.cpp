// Indexed assignment: the target and value checks before the shared store,
// and the indexed assignment of ⎕LX and ⎕FC through their own checks.
#include "interpreter/structural/indexed_assignment.h"

#include <vector>

#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/structural/assignment_store.h"
#include "interpreter/structural/indexing.h"
#include "interpreter/structural/indexing_internal.h"

namespace zelk {

namespace {

constexpr int64_t kRegister = hdr::kResultRegister;
// The name tokens of the two system variables that may be indexed-assigned.
constexpr uint16_t kLatentExpressionToken = 2 * sysvar::kLatentExpression;
constexpr uint16_t kFormatControlToken = 2 * sysvar::kFormatControl;
// INDEX ERROR's class and subcode for a system variable that may not be so
// assigned.
constexpr uint16_t kSystemVariableIndexClass = 5;
constexpr uint16_t kSystemVariableIndexSubcode = 5;

// The target of an indexed assignment to ⎕LX or ⎕FC: a fresh copy of the
// variable's value (its default when it has none), owned by a new top stack
// entry, on which the store works before the variable's own check takes it.
AssignmentTarget PushSystemVariableCopy(Workspace& ws, uint16_t index) {
  const StackEntry lookahead = ReadStackEntry(ws, uint32_t(kRegister));
  if (lookahead.tag & entry::kOwns) RaiseNonceError(ws);
  const uint32_t slot = PushEmptyEntry(ws);
  ReadFixedSystemVariable(ws, index);  // the copy goes to the result register
  MoveEntryTo(ws, slot, ReadStackEntry(ws, uint32_t(kRegister)));
  WriteStackEntry(ws, uint32_t(kRegister), lookahead);
  return AssignmentTarget{slot + entry::kValue, obj::kOwnerStack, slot};
}

}  // namespace

void IndexedAssignment(Workspace& ws) {
  const uint32_t targetSlot = ws.u32(hdr::kStackPointer);
  const uint32_t listSlot = targetSlot + entry::kBytes;
  const uint32_t valueSlot = listSlot + 2 * entry::kBytes;
  const StackEntry targetEntry = ReadStackEntry(ws, targetSlot);
  if (targetEntry.tag & entry::kOwns) RaiseSyntaxNotFunction(ws);
  const uint16_t token = uint16_t(targetEntry.value & 0xFFFF);
  const bool systemVariable = (targetEntry.tag & entry::kClassMask) == syn::kSystemVariable;
  const int64_t record = RecordOfToken(token);
  if (systemVariable) {
    if (token != kLatentExpressionToken && token != kFormatControlToken)
      RaiseClassified(ws, kSystemVariableIndexClass, kSystemVariableIndexSubcode, errc::kIndex);
  } else {
    const uint8_t kind = ws.u8(record + symrec::kKind) & symrec::kKindMask;
    if (kind == symkind::kUndefined) RaiseValueError(ws);
    if (kind != symkind::kVariable) RaiseSyntaxWrongClass(ws);
  }
  if (!systemVariable && ws.u32(record + symrec::kValue) == 0) RaiseValueError(ws);

  const StackEntry valueEntry = ReadStackEntry(ws, valueSlot);
  // What stands right of the arrow may be a function the parse has already
  // derived (0⍀ with nothing to its right): its object is no array to store.
  const uint8_t valueClass = valueEntry.tag & entry::kClassMask;
  if (valueClass != syn::kValue && valueClass != syn::kLeftArgument) RaiseSyntaxNotValue(ws);
  if ((valueEntry.tag & entry::kOwns) && valueEntry.value == 0) RaiseValueError(ws);
  ResolveEntryValue(ws, valueSlot);
  const int64_t valueHolder = (valueEntry.tag & entry::kOwns)
                                  ? int64_t(valueSlot) + entry::kValue
                                  : RecordOfToken(valueEntry.value & 0xFFFF) + symrec::kValue;

  // Every check before anything changes: the indices, V's shape.
  const AssignmentTarget target =
      systemVariable ? PushSystemVariableCopy(ws, uint16_t(token / 2))
                     : AssignmentTarget{record + symrec::kValue, obj::kOwnerSymbol, uint32_t(record)};
  const IndexSelection selection =
      PrepareSelection(ws, ws.u32(target.holder), IndexListObject(ws, listSlot));
  CheckValueShape(ws, selection.shape, ws.u32(valueHolder));

  const std::vector<uint32_t> pending =
      systemVariable || selection.count == 0 ? std::vector<uint32_t>{}
                                             : PendingReferences(ws, token, valueSlot);
  StoreAtPositions(ws, target, valueHolder, selection, pending);

  if (systemVariable) {
    // The variable's own check takes the new value or refuses it; either way
    // the working copy goes.
    AssignFixedRecord(ws, uint16_t(token / 2), target.holder);
    if (token == kLatentExpressionToken) NoteLatentExpressionAssigned(ws);
    const StackEntry work = PopStackEntry(ws);
    ReleaseObject(ws, work.value);
  }
  const StackEntry list = ReadStackEntry(ws, listSlot);
  if ((list.tag & entry::kOwns) && list.value != 0) ReleaseObject(ws, list.value);
  WriteStackEntry(ws, listSlot, StackEntry{});
  ws.setU32(hdr::kStackPointer, valueSlot);
  ws.setU8(valueSlot + entry::kAux, derived::kAssigned);
}

// ⎕LX[I]← and ⎕FC[I]← may go on (⎕LX only when it has a value); any other
// system variable, ⎕ or ⍞ is an INDEX ERROR.  The name is then pushed.
int PrepareIndexedSystemVariable(Workspace& ws) {
  const uint16_t word = ws.u16(kRegister + entry::kValue);
  const bool allowed =
      (word & 1) == 0 && (word == kFormatControlToken ||
                          (word == kLatentExpressionToken &&
                           ws.u32(RecordOfToken(kLatentExpressionToken) + symrec::kValue) != 0));
  if (!allowed)
    RaiseClassified(ws, kSystemVariableIndexClass, kSystemVariableIndexSubcode, errc::kIndex);
  PushResultRegister(ws);
  FetchNextToken(ws);
  return xstate::kParse;
}

}  // namespace zelk
