// Evaluating a name that takes no argument: the name is framed like a call
// with absent arguments, then a defined function is entered or a system
// name's niladic handler leaves its value on the stack.
#include "interpreter/engine/niladic_names.h"

#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/handler_codes.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace {


}  // namespace

int EvalQuadNiladic(Workspace& ws) {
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
    return EnterDefinedFunction(ws, record, name);
  }
  AddToTokenCounter(ws, 1);
  if (kind != symkind::kSystemNiladic) RaiseSystemError(ws);
  const uint32_t place = ws.u32(record + symrec::kValue) / 4;
  const Vocabulary& vocabulary = ws.vocabulary();
  if (place >= uint32_t(vocabulary.systemNameCount)) RaiseSystemError(ws);
  const uint32_t code = vocabulary.systemNames[place].niladic;
  const PrimitiveHandler run = code > 0xFFFF ? nullptr : FindPrimitiveHandler(ws, uint16_t(code));
  if (run == nullptr) RaiseNonceError(ws);
  run(ws, 0, 0, functionEntry, 0);
  PopIntoResultRegister(ws);
  for (int i = 0; i < 3; ++i) PopStackEntry(ws);
  return xstate::kParse;
}

void LineCounter(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) { LineCounterValue(ws); }

}  // namespace zelk
