// The ten fixed system variables (⎕LX ⎕IO ⎕PP ⎕PW ⎕RL ⎕CT ⎕HT ⎕FC ⎕PR
// ⎕CS): where each value lives, the fresh value a read builds, and the
// checks and side effects of an assignment.  A refused assignment raises its
// error before anything is stored, so the old value stays.
#pragma once

#include <cstdint>

#include "base/charset.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"

namespace zelk {

class Workspace;

// Indices of the fixed system-variable records; the name token of record i
// is 2 x i and the record lies at header offset 1016 + 16 x i.
namespace sysvar {
constexpr uint16_t kLatentExpression = 0;    // ⎕LX: object in the value word
constexpr uint16_t kIndexOrigin = 1;         // ⎕IO: u16 in the value word
constexpr uint16_t kPrintPrecision = 2;      // ⎕PP
constexpr uint16_t kPrintWidth = 3;          // ⎕PW
constexpr uint16_t kRandomLink = 4;          // ⎕RL: the seed at header 404
constexpr uint16_t kComparisonTolerance = 5; // ⎕CT: the extended value at header 378
constexpr uint16_t kTabStops = 6;            // ⎕HT: the host block's tab stops
constexpr uint16_t kFormatControl = 7;       // ⎕FC: object in the value word
constexpr uint16_t kPromptReplacement = 8;   // ⎕PR: u16, 0xFFFF none
constexpr uint16_t kCharacterSet = 9;        // ⎕CS
constexpr uint16_t kNamedCount = 10;

constexpr int64_t RecordOffset(uint16_t index) {
  return hdr::kFixedRecords + symrec::kRecordBytes * int64_t(index);
}

// The name word of fixed record `index` (below kNamedCount): ⎕ and two
// letters, whose lower-case ASCII codes are the internal capitals.
constexpr uint32_t FixedRecordNameWord(uint16_t index) {
  constexpr char kLetters[kNamedCount][2] = {{'l', 'x'}, {'i', 'o'}, {'p', 'p'}, {'p', 'w'},
                                             {'r', 'l'}, {'c', 't'}, {'h', 't'}, {'f', 'c'},
                                             {'p', 'r'}, {'c', 's'}};
  const uint8_t name[3] = {ch::kQuad, uint8_t(kLetters[index][0]), uint8_t(kLetters[index][1])};
  return PackNameWord(3, name);
}

constexpr uint16_t kNoPromptReplacement = 0xFFFF;
constexpr uint16_t kMaxPrintPrecision = 15;
constexpr uint16_t kMinPrintWidth = 40;
constexpr uint16_t kMaxPrintWidth = 390;
constexpr int32_t kMaxRandomLink = 2147483646;
constexpr int32_t kMaxCharacterSet = 7;
constexpr uint32_t kMaxFormatControl = 6;     // characters
constexpr int32_t kTabColumns = 160;
// ⎕FC when it was never set: . , * 0 _ ¯
inline constexpr uint8_t kDefaultFormatControl[kMaxFormatControl] = {
    ch::kFullStop, ch::kComma, 80 /* * */, ch::kDigitZero, ch::kUnderscore, ch::kHighMinus};
}  // namespace sysvar

// The values the interpreter reads as it works, one accessor each.
inline uint16_t IndexOrigin(const Workspace& ws) { return ws.u16(sysvalue::kIndexOrigin); }
inline uint16_t PrintPrecision(const Workspace& ws) { return ws.u16(sysvalue::kPrintPrecision); }
inline int16_t PrintWidth(const Workspace& ws) { return ws.i16(sysvalue::kPrintWidth); }
inline uint16_t CharacterSet(const Workspace& ws) { return ws.u16(sysvalue::kCharacterSet); }
// Formatting at another precision sets ⎕PP for the while.
inline void SetPrintPrecision(Workspace& ws, uint16_t digits) {
  ws.setU16(sysvalue::kPrintPrecision, digits);
}

// --- reads: each builds a new object at the heap top, owned by the result
// register (tag 0x81, auxiliary byte 0) ----------------------------------------

void ReadTabStops(Workspace& ws);
void ReadComparisonTolerance(Workspace& ws);
void ReadRandomLink(Workspace& ws);
// ⎕IO, ⎕PP, ⎕PW and ⎕CS: the record's u16 as an integer scalar.
void ReadSystemVariableNumber(Workspace& ws, uint16_t index);
void ReadPromptReplacement(Workspace& ws);
void ReadFormatControl(Workspace& ws);
void ReadLatentExpression(Workspace& ws);

// A copy of the value whose offset the word at `holder` holds becomes the
// value of fixed record `record` (owner kind 4); the record's previous
// object is released.
void StoreSystemVariableCopy(Workspace& ws, int64_t record, int64_t holder);

// Reads fixed record `index` into the result register.
void ReadFixedSystemVariable(Workspace& ws, uint16_t index);

// --- assignment checks: each takes the word holding the value's offset and
// stores the value when it passes ------------------------------------------------

void CheckIndexOrigin(Workspace& ws, int64_t holder);
void CheckPrintPrecision(Workspace& ws, int64_t holder);
void CheckPrintWidth(Workspace& ws, int64_t holder);
void CheckRandomLink(Workspace& ws, int64_t holder);
void AssignComparisonTolerance(Workspace& ws, int64_t holder);
void AssignTabStops(Workspace& ws, int64_t holder);
void AssignFormatControl(Workspace& ws, int64_t holder);
void AssignPromptReplacement(Workspace& ws, int64_t holder);
void CheckCharacterSet(Workspace& ws, int64_t holder);
void AssignLatentExpression(Workspace& ws, int64_t holder);
// A statement has assigned ⎕LX (whole or indexed): when it is a line the
// user typed in immediate execution, with nothing on the state indicator,
// the task's state hears that the user himself set it
// (TaskState::LatentExpressionSetByUser).  Not for a value another road
// brings (a transfer form, )IN).
void NoteLatentExpressionAssigned(Workspace& ws);

// Assigns the value whose offset the word at `holder` holds to fixed record
// `index` through its check.
void AssignFixedRecord(Workspace& ws, uint16_t index, int64_t holder);

// Sets the tab stop of a column (1 to 160) in a 36-byte tab-stop block at
// `block`: a negative column is DOMAIN ERROR, others are ignored.  Returns
// `result` unchanged.
int32_t SetTabStop(Workspace& ws, int32_t column, int32_t result, int64_t block);

}  // namespace zelk
