// The fixed system variables: fresh values for reads, and for assignments
// the checks that run before anything is stored, then the store and its
// side effects on the host block.
#include "interpreter/engine/system_variables.h"

#include <cmath>
#include <cstring>

#include "base/charset.h"
#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/quad_input.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/shared_variables.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/task_state.h"
#include "interpreter/engine/tokenizer.h"

namespace zelk {

namespace {

constexpr int64_t kRegister = hdr::kResultRegister;
constexpr int64_t kNewTabStops = hdr::kWorkArea;  // header 56-91 while ⎕HT is assigned
constexpr int64_t kTabStopBlockBytes = 36;
constexpr int64_t kTabStopWords = 4;               // the bits start at byte 4
constexpr uint8_t kOwnsValue = entry::kOwns | 1;   // tag 0x81: owns, class 1

using sysvar::kDefaultFormatControl;

int64_t ValueWord(uint16_t index) { return sysvar::RecordOffset(index) + symrec::kValue; }

uint32_t DataOffset(const Workspace& ws, uint32_t array) {
  return array + obj::kShape + ws.u16(array + obj::kRankBytes);
}

// A new array of `count` elements at the heap top, rank 0 or 1.  Its back
// pointer names the result register; the caller stores its offset in the
// owner slot.
uint32_t NewArray(Workspace& ws, uint8_t type, uint32_t rank, uint32_t count) {
  const uint64_t bytes = 4 + 4 * uint64_t(rank) + ElementDataBytes(type, count);
  const uint32_t array = AllocateRawObject(ws, uint32_t(bytes));
  ws.setU8(array + obj::kType, type);
  ws.setU8(array + obj::kZero, 0);
  ws.setU16(array + obj::kRankBytes, uint16_t(4 * rank));
  if (rank == 1) ws.setU32(array + obj::kShape, count);
  return array;
}

// The same, owned by the result register.
uint32_t NewRegisterArray(Workspace& ws, uint8_t type, uint32_t rank, uint32_t count) {
  const uint32_t array = NewArray(ws, type, rank, count);
  WriteStackEntry(ws, uint32_t(kRegister), StackEntry{kOwnsValue, 0, array});
  return array;
}

// Makes `object` the value of the fixed record at `record` and releases the
// record's old object.
void GiveObjectToRecord(Workspace& ws, int64_t record, uint32_t object) {
  const uint32_t old = ws.u32(record + symrec::kValue);
  ws.setU32(record + symrec::kValue, object);
  ws.setU32(object + obj::kBackPointer, uint32_t(record));
  ws.setU8(object + obj::kTag, obj::kOwnerSymbol);
  ReleaseObject(ws, old);
}

void NewIntegerScalar(Workspace& ws, int32_t value) {
  const uint32_t array = NewRegisterArray(ws, etype::kInteger, 0, 1);
  ws.setI32(DataOffset(ws, array), value);
}

void NewCharacterVector(Workspace& ws, const uint8_t* text, uint32_t count) {
  const uint32_t array = NewRegisterArray(ws, etype::kCharacter, 1, count);
  if (count > 0) std::memcpy(ws.at(DataOffset(ws, array), count), text, count);
}

// A copy of the object a record owns, into the result register; the record
// is re-read after the allocation, which may move its object.
void CopyRecordObject(Workspace& ws, uint16_t index) {
  const uint32_t copy = CopyHeldObject(ws, ValueWord(index));
  WriteStackEntry(ws, uint32_t(kRegister), StackEntry{kOwnsValue, 0, copy});
}

// --- shapes of assigned values ---------------------------------------------------

uint32_t ValueOf(const Workspace& ws, int64_t holder) { return ws.u32(holder); }

uint32_t RankOf(const Workspace& ws, uint32_t value) {
  return ws.u16(value + obj::kRankBytes) / 4;
}

uint32_t ShapeWord(const Workspace& ws, uint32_t value, uint32_t axis) {
  return ws.u32(value + obj::kShape + 4 * axis);
}

// The first shape word that is not 1, or 1 when every one is (a single value).
uint32_t FirstShapeWordNotOne(const Workspace& ws, uint32_t value) {
  const uint32_t rank = RankOf(ws, value);
  for (uint32_t axis = 0; axis < rank; ++axis)
    if (ShapeWord(ws, value, axis) != 1) return ShapeWord(ws, value, axis);
  return 1;
}

// A single value (every shape word 1) as an integer: LENGTH ERROR for any
// other shape, DOMAIN ERROR for characters, nested values and fractions.
int32_t SingleInteger(Workspace& ws, int64_t holder) {
  return SingleValueToInteger(ws, ValueOf(ws, holder));
}

void SetRecordNumber(Workspace& ws, uint16_t index, uint16_t value) {
  ws.setU16(ValueWord(index), value);
}

// Element i of a tab-stop value as a column number.  A double counts as the
// integer it lies within the integral tolerance of (tiny magnitudes as 0);
// a fraction or a magnitude of 2^31 or more is DOMAIN ERROR.
int32_t TabColumn(Workspace& ws, uint32_t value, uint32_t i) {
  const uint32_t data = DataOffset(ws, value);
  switch (ws.u8(value + obj::kType)) {
    case etype::kBoolean:
      return int32_t((ws.u32(data + 4 * (i / 32)) << (i % 32)) >> 31);
    case etype::kInteger:
      return ws.i32(data + 4 * i);
    case etype::kIndexVector:
      return int32_t(int64_t(ws.i32(data)) + i);
    case etype::kFloat:
      return FloatToInteger(ws, ws.f64(data + 8 * i));
    default:
      RaiseDomainError(ws);
  }
}

}  // namespace

// --- reads ---------------------------------------------------------------------------

void ReadTabStops(Workspace& ws) {
  const int64_t block = HostTabStops(ws);
  uint8_t columns[sysvar::kTabColumns];
  uint32_t count = 0;
  if (ws.u8(block) != 0) {
    for (int32_t k = 1; k <= sysvar::kTabColumns; ++k) {
      const uint32_t word = ws.u32(block + kTabStopWords + 4 * ((k - 1) / 32));
      if (word & (1u << ((k - 1) % 32))) columns[count++] = uint8_t(k);
    }
  }
  const uint32_t array = NewRegisterArray(ws, etype::kInteger, 1, count);
  const uint32_t data = DataOffset(ws, array);
  for (uint32_t i = 0; i < count; ++i) ws.setI32(data + 4 * i, columns[i]);
}

void ReadComparisonTolerance(Workspace& ws) {
  const double tolerance = GetComparisonTolerance(ws);
  const uint32_t array = NewRegisterArray(ws, etype::kFloat, 0, 1);
  ws.setF64(DataOffset(ws, array), tolerance);
}

void ReadRandomLink(Workspace& ws) { NewIntegerScalar(ws, int32_t(ws.u32(hdr::kRandomSeed))); }

void ReadSystemVariableNumber(Workspace& ws, uint16_t index) {
  NewIntegerScalar(ws, int32_t(ws.u16(ValueWord(index))));
}

void ReadPromptReplacement(Workspace& ws) {
  const uint16_t value = ws.u16(ValueWord(sysvar::kPromptReplacement));
  if (value == sysvar::kNoPromptReplacement) {
    NewCharacterVector(ws, nullptr, 0);
    return;
  }
  const uint8_t character = uint8_t(value);
  NewCharacterVector(ws, &character, 1);
}

void ReadFormatControl(Workspace& ws) {
  if (ws.u32(ValueWord(sysvar::kFormatControl)) == 0) {
    NewCharacterVector(ws, kDefaultFormatControl, sysvar::kMaxFormatControl);
    return;
  }
  CopyRecordObject(ws, sysvar::kFormatControl);
}

void ReadLatentExpression(Workspace& ws) {
  if (ws.u32(ValueWord(sysvar::kLatentExpression)) == 0) {
    NewCharacterVector(ws, nullptr, 0);
    return;
  }
  CopyRecordObject(ws, sysvar::kLatentExpression);
}

void ReadFixedSystemVariable(Workspace& ws, uint16_t index) {
  switch (index) {
    case sysvar::kLatentExpression:
      return ReadLatentExpression(ws);
    case sysvar::kIndexOrigin:
    case sysvar::kPrintPrecision:
    case sysvar::kPrintWidth:
    case sysvar::kCharacterSet:
      return ReadSystemVariableNumber(ws, index);
    case sysvar::kRandomLink:
      return ReadRandomLink(ws);
    case sysvar::kComparisonTolerance:
      return ReadComparisonTolerance(ws);
    case sysvar::kTabStops:
      return ReadTabStops(ws);
    case sysvar::kFormatControl:
      return ReadFormatControl(ws);
    case sysvar::kPromptReplacement:
      return ReadPromptReplacement(ws);
    default:
      // The six free records never hold a name.
      RaiseSystemError(ws);
  }
}

void StoreSystemVariableCopy(Workspace& ws, int64_t record, int64_t holder) {
  const uint32_t copy = CopyHeldObject(ws, holder);
  GiveObjectToRecord(ws, record, copy);
}

// --- assignment checks ------------------------------------------------------------------

void CheckIndexOrigin(Workspace& ws, int64_t holder) {
  const int32_t v = SingleInteger(ws, holder);
  if (v != 0 && v != 1) RaiseDomainError(ws);
  SetRecordNumber(ws, sysvar::kIndexOrigin, uint16_t(v));
}

void CheckPrintPrecision(Workspace& ws, int64_t holder) {
  int32_t v = SingleInteger(ws, holder);
  if (v < 1) RaiseDomainError(ws);
  if (v > sysvar::kMaxPrintPrecision) v = sysvar::kMaxPrintPrecision;
  SetRecordNumber(ws, sysvar::kPrintPrecision, uint16_t(v));
}

void CheckPrintWidth(Workspace& ws, int64_t holder) {
  const int32_t v = SingleInteger(ws, holder);
  if (v < sysvar::kMinPrintWidth || v > sysvar::kMaxPrintWidth) RaiseDomainError(ws);
  SetRecordNumber(ws, sysvar::kPrintWidth, uint16_t(v));
  SetHostPrintWidth(ws, uint16_t(v));
}

void CheckRandomLink(Workspace& ws, int64_t holder) {
  const int32_t v = SingleInteger(ws, holder);
  if (v < 1 || v > sysvar::kMaxRandomLink) RaiseDomainError(ws);
  ws.setU32(hdr::kRandomSeed, uint32_t(v));
}

void CheckCharacterSet(Workspace& ws, int64_t holder) {
  const int32_t v = SingleInteger(ws, holder);
  if (v < 0 || v > sysvar::kMaxCharacterSet) RaiseDomainError(ws);
  SetRecordNumber(ws, sysvar::kCharacterSet, uint16_t(v));
}

void AssignComparisonTolerance(Workspace& ws, int64_t holder) {
  const uint32_t value = ValueOf(ws, holder);
  if (FirstShapeWordNotOne(ws, value) != 1) RaiseLengthError(ws);
  const uint32_t data = DataOffset(ws, value);
  ExtendedValue tolerance;  // zero
  switch (ws.u8(value + obj::kType)) {
    case etype::kBoolean:
      if (ws.u32(data) >> 31) RaiseDomainError(ws);
      break;
    case etype::kInteger:
    case etype::kIndexVector:
      if (ws.i32(data) != 0) RaiseDomainError(ws);
      break;
    case etype::kFloat: {
      const double v = ws.f64(data);
      // A set sign bit is refused, negative zero included.
      if (std::signbit(v) || !(v < 1.0)) RaiseDomainError(ws);
      tolerance = DoubleToExtendedValue(v);
      break;
    }
    default:
      RaiseDomainError(ws);
  }
  WriteExtended(ws, hdr::kComparisonTolerance, tolerance);
}

int32_t SetTabStop(Workspace& ws, int32_t column, int32_t result, int64_t block) {
  if (column < 0) RaiseDomainError(ws);
  if (column >= 1 && column <= sysvar::kTabColumns) {
    const int64_t word = block + kTabStopWords + 4 * ((column - 1) / 32);
    ws.setU32(word, ws.u32(word) | (1u << ((column - 1) % 32)));
    ws.setU8(block, 1);
  }
  return result;
}

void AssignTabStops(Workspace& ws, int64_t holder) {
  const uint32_t value = ValueOf(ws, holder);
  const uint32_t rank = RankOf(ws, value);
  uint32_t count = 1;
  if (rank == 1) {
    count = ShapeWord(ws, value, 0);
  } else if (rank >= 2 && FirstShapeWordNotOne(ws, value) != 1) {
    RaiseRankError(ws);
  }
  std::memset(ws.at(kNewTabStops, kTabStopBlockBytes), 0, kTabStopBlockBytes);
  if (count > 0) {
    // Characters and nested values hold no column numbers.
    const uint8_t type = ws.u8(value + obj::kType);
    if (type == etype::kCharacter || type == etype::kNested) RaiseDomainError(ws);
    for (uint32_t i = 0; i < count; ++i)
      SetTabStop(ws, TabColumn(ws, value, i), 0, kNewTabStops);
  }
  std::memmove(ws.at(HostTabStops(ws), kTabStopBlockBytes),
               ws.at(kNewTabStops, kTabStopBlockBytes), kTabStopBlockBytes);
}

void AssignFormatControl(Workspace& ws, int64_t holder) {
  const uint32_t value = ValueOf(ws, holder);
  const uint32_t rank = RankOf(ws, value);
  if (ws.u8(value + obj::kType) != etype::kCharacter || rank > 1) RaiseDomainError(ws);
  if (rank == 0) {
    // A single character is kept as a one-character vector, so that ⎕FC
    // always reads as a vector.
    const uint8_t character = ws.u8(DataOffset(ws, value));
    const uint32_t vector = NewArray(ws, etype::kCharacter, 1, 1);
    ws.setU8(DataOffset(ws, vector), character);
    GiveObjectToRecord(ws, sysvar::RecordOffset(sysvar::kFormatControl), vector);
    return;
  }
  if (ShapeWord(ws, value, 0) > sysvar::kMaxFormatControl) RaiseLengthError(ws);
  StoreSystemVariableCopy(ws, sysvar::RecordOffset(sysvar::kFormatControl), holder);
}

void AssignPromptReplacement(Workspace& ws, int64_t holder) {
  const uint32_t value = ValueOf(ws, holder);
  if (ws.u8(value + obj::kType) != etype::kCharacter) RaiseDomainError(ws);
  const uint32_t extent = FirstShapeWordNotOne(ws, value);
  if (extent > 1) RaiseLengthError(ws);
  const uint16_t character =
      extent == 0 ? sysvar::kNoPromptReplacement : uint16_t(ws.u8(DataOffset(ws, value)));
  SetRecordNumber(ws, sysvar::kPromptReplacement, character);
  SetHostPromptReplacement(ws, character);
}

namespace {

// Whether the line running is one the user typed in immediate execution,
// with nothing on the state indicator (no function, suspended or running,
// no execute, no evaluated input).
bool UserTypedLineRuns(const Workspace& ws) {
  const uint16_t flags = ws.u16(hdr::kExecFlags);
  return (flags & exec::kImmediate) && !(flags & (exec::kExecuteInProgress | exec::kNestedInput)) &&
         ws.u16(hdr::kRunningSymbol) == 0 && !FunctionFramesExist(ws);
}

}  // namespace

void AssignLatentExpression(Workspace& ws, int64_t holder) {
  StoreSystemVariableCopy(ws, sysvar::RecordOffset(sysvar::kLatentExpression), holder);
}

void NoteLatentExpressionAssigned(Workspace& ws) {
  if (!UserTypedLineRuns(ws)) return;
  for (size_t slot = 0; slot < kTaskStateSlots; ++slot)
    if (const std::unique_ptr<TaskState>& state = ws.taskState(TaskStateSlot(slot))) state->LatentExpressionSetByUser();
}

void AssignFixedRecord(Workspace& ws, uint16_t index, int64_t holder) {
  switch (index) {
    case sysvar::kLatentExpression:
      return AssignLatentExpression(ws, holder);
    case sysvar::kIndexOrigin:
      return CheckIndexOrigin(ws, holder);
    case sysvar::kPrintPrecision:
      return CheckPrintPrecision(ws, holder);
    case sysvar::kPrintWidth:
      return CheckPrintWidth(ws, holder);
    case sysvar::kRandomLink:
      return CheckRandomLink(ws, holder);
    case sysvar::kComparisonTolerance:
      return AssignComparisonTolerance(ws, holder);
    case sysvar::kTabStops:
      return AssignTabStops(ws, holder);
    case sysvar::kFormatControl:
      return AssignFormatControl(ws, holder);
    case sysvar::kPromptReplacement:
      return AssignPromptReplacement(ws, holder);
    case sysvar::kCharacterSet:
      return CheckCharacterSet(ws, holder);
    default:
      RaiseSystemError(ws);
  }
}

// --- the executor's entries ---------------------------------------------------------

namespace {

constexpr int64_t kSharedProcessor = 8;  // words of a shared variable's value object
constexpr int64_t kSharedHandle = 12;
constexpr uint32_t kSharedReadMargin = 100;

bool IsSharedVariable(const Workspace& ws, uint16_t token) {
  return (ws.u8(RecordOfToken(token) + symrec::kKind) & symrec::kKindMask) ==
         symkind::kSystemClassVariable;
}

// A shared variable's current value, written by its processor at the heap
// top and taken over by the result register.
void ReadSharedValue(Workspace& ws, uint16_t token) {
  CompactWorkspace(ws);
  const int64_t room = int64_t(ws.u32(hdr::kStackPointer)) - int64_t(ws.u32(hdr::kHeapTop));
  if (room < int64_t(kSharedReadMargin)) RaiseWsFull(ws);
  const uint32_t share = ws.u32(RecordOfToken(token) + symrec::kValue);
  const uint32_t top = ws.u32(hdr::kHeapTop);
  const uint16_t code =
      ReadSharedVariable(ws, ws.u32(share + kSharedProcessor), ws.u32(share + kSharedHandle), top,
                         uint32_t(room - kSharedReadMargin));
  if (code != 0) RaiseErrorByCode(ws, code);
  // What a processor wrote comes into the workspace only once it is known
  // to be an array the workspace can hold.
  const uint32_t written = uint32_t(room - kSharedReadMargin);
  if (TakeExchangeArray(ws.at(top, written), written) != ArrayConversion::kDone)
    RaiseDomainError(ws);
  const uint32_t size = (ws.u32(top + obj::kSize) + 3) & ~3u;
  if (size < obj::kHeaderBytes + 4 || size > room - kSharedReadMargin) RaiseSystemError(ws);
  ws.setU32(top + obj::kSize, size);
  ws.setU32(top + obj::kBackPointer, uint32_t(kRegister));
  // The whole tag word: the processor may have left any bits in it.
  ws.setU32(top + obj::kTag, obj::kOwnerStack);
  ws.setU32(hdr::kHeapTop, top + size + 4);
  WriteStackEntry(ws, uint32_t(kRegister), StackEntry{kOwnsValue, 0, top});
}

void WriteSharedValue(Workspace& ws, uint16_t token, uint32_t value) {
  const uint32_t share = ws.u32(RecordOfToken(token) + symrec::kValue);
  const uint16_t code = WriteSharedVariable(ws, ws.u32(share + kSharedProcessor),
                                            ws.u32(share + kSharedHandle), value);
  if (code != 0) RaiseErrorByCode(ws, code);
}

}  // namespace

int ReadSystemVariable(Workspace& ws) {
  const uint8_t symbol = ws.u8(kRegister + entry::kValue);
  if (symbol == token::kQuad) return ReadQuadInput(ws);
  if (symbol == token::kQuoteQuad) return ReadQuoteQuadInput(ws);
  const uint16_t token = ws.u16(kRegister + entry::kValue);
  if (IsSharedVariable(ws, token))
    ReadSharedValue(ws, token);
  else
    ReadFixedSystemVariable(ws, uint16_t(token / 2));
  return xstate::kShift;
}

int AssignFixedSystemVariable(Workspace& ws) {
  // The ← is gone; the value entry is on top and stays as the statement's
  // (undisplayed) value.
  const uint32_t valueEntry = StackEntryOffset(ws, 0);
  const StackEntry e = ReadStackEntry(ws, valueEntry);
  const int64_t holder = (e.tag & entry::kOwns)
                             ? int64_t(valueEntry) + entry::kValue
                             : RecordOfToken(e.value & 0xFFFF) + symrec::kValue;
  const uint16_t token = ws.u16(kRegister + entry::kValue);
  if (IsSharedVariable(ws, token)) {
    WriteSharedValue(ws, token, ws.u32(holder));
  } else {
    AssignFixedRecord(ws, uint16_t(token / 2), holder);
    if (token / 2 == sysvar::kLatentExpression) NoteLatentExpressionAssigned(ws);
  }
  FetchNextToken(ws);
  return xstate::kParse;
}

}  // namespace zelk
