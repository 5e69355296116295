// Evaluating a name that takes no argument: the name is framed like a call
// with absent arguments, then a defined function is entered or a system
// name's niladic handler leaves its value on the stack.  And the lookup of a
// system name given as text.
#include "interpreter/engine/niladic_names.h"

#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/handler_codes.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace {

constexpr int64_t kRegister = hdr::kResultRegister;

const SystemNameRow& RowAt(Workspace& ws, uint32_t place) {
  const Vocabulary& vocabulary = ws.vocabulary();
  if (place >= uint32_t(vocabulary.systemNameCount)) RaiseReportedSystemError(ws);
  return vocabulary.systemNames[place];
}

// Moves the value on the stack top into `slot`, releasing what the slot
// owned before.
void MoveTopValueTo(Workspace& ws, uint32_t slot) {
  const StackEntry value = PopStackEntry(ws);
  const StackEntry old = ReadStackEntry(ws, slot);
  if ((old.tag & entry::kOwns) && old.value != 0) ReleaseObject(ws, old.value);
  MoveEntryTo(ws, slot, value);
}

}  // namespace

void PushNiladicValue(Workspace& ws, uint32_t code, uint32_t functionEntry) {
  if (code == handler::kNonce) RaiseNonceError(ws);
  // Every form the table names has a handler row (the vocabulary's check);
  // a code beyond them is reported, and the task goes on.
  if (code > 0xFFFF) RaiseReportedSystemError(ws);
  const PrimitiveHandler run = FindPrimitiveHandler(ws, uint16_t(code));
  if (run == nullptr) RaiseNonceError(ws);
  run(ws, 0, 0, functionEntry, 0);
}

int EvalQuadNiladic(Workspace& ws) {
  ws.setU16(hdr::kMonadicCall, 0);
  PushEmptyEntry(ws);
  const uint32_t functionEntry = PushResultRegister(ws);
  PushEmptyEntry(ws);
  AddToTokenCounter(ws, -1);
  const uint16_t name = uint16_t(ws.u32(functionEntry + entry::kValue) & 0xFFFF);
  const int64_t record = RecordOfToken(name);
  const uint8_t kind = ws.u8(record + symrec::kKind) & symrec::kKindMask;
  if (kind == symkind::kNiladicFunction) {
    if (ws.u8(hdr::kSelectionFlags) & selection::kInProgress) RaiseDomainError(ws);
    AddToTokenCounter(ws, 1);
    ws.setU32(hdr::kSymbolCode, 0);
    return EnterDefinedFunction(ws, record, name);
  }
  AddToTokenCounter(ws, 1);
  if (kind != symkind::kSystemNiladic) RaiseSystemError(ws);
  const uint32_t code4 = ws.u32(record + symrec::kValue);
  ws.setU32(hdr::kSymbolCode, code4);
  PushNiladicValue(ws, RowAt(ws, code4 / 4).niladic, functionEntry);
  PopIntoResultRegister(ws);
  for (int i = 0; i < 3; ++i) PopStackEntry(ws);
  return xstate::kParse;
}

uint32_t LookupQuadName(Workspace& ws, const uint8_t* name, uint32_t length) {
  const SystemNameMatch match = MatchSystemName(ws, name, length);
  const uint32_t reserved = StackEntryOffset(ws, 0);
  if (match.fixedRecord >= 0) {
    // The value is built in the result register: what the register holds
    // waits on the stack meanwhile, its owner there.
    PushStackEntry(ws, ReadStackEntry(ws, uint32_t(kRegister)));
    WriteStackEntry(ws, uint32_t(kRegister), StackEntry{});
    ReadFixedSystemVariable(ws, uint16_t(match.fixedRecord));
    PushStackEntry(ws, ReadStackEntry(ws, uint32_t(kRegister)));
    WriteStackEntry(ws, uint32_t(kRegister), StackEntry{});
    MoveTopValueTo(ws, reserved);
    MoveEntryTo(ws, uint32_t(kRegister), PopStackEntry(ws));
  } else {
    if (match.place < 0) return 0;
    const SystemNameRow& row = RowAt(ws, uint32_t(match.place));
    if (row.flags & quadflag::kFunction) return 0;
    PushNiladicValue(ws, row.niladic);
    MoveTopValueTo(ws, reserved);
  }
  CompactWorkspace(ws);
  return ws.u32(reserved + entry::kValue);
}

void LineCounter(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) { LineCounterValue(ws); }

}  // namespace zelk
