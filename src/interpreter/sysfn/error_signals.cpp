// ⎕ES and ⎕ERS: the arguments read, then the error state cleared or the
// error signalled in the caller's context.
#include "interpreter/sysfn/error_signals.h"

#include <string>

#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/sysfn/argument_checks.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;

// The error number of a message of the program's own, and the class and
// subcode of an error the table does not classify.
constexpr int32_t kOwnTextNumber = 15;
constexpr uint16_t kUnclassified = 0;
constexpr uint16_t kUnknownSubcode = 1;
constexpr int32_t kLargestErrorType = 0x7FFF;

void SetErrorType(Workspace& ws, uint16_t errorClass, uint16_t subcode) {
  ws.setU16(hdr::kErrorClass, errorClass);
  ws.setU16(hdr::kErrorSubcode, subcode);
}

// A zero signal: the last error is forgotten (⎕ET, ⎕LER, ⎕ERM and ⎕EM).
void ClearErrorState(Workspace& ws) {
  SetErrorType(ws, 0, 0);
  ws.setU32(hdr::kErrorNumber, 0);
  ws.setU16(hdr::kErrorLine, 0);
  ReleaseErrorMessage(ws);
  PushQuietEmptyVector(ws);
}

bool IsEmpty(const Workspace& ws, int64_t descriptor) {
  return ElementCount(ws, DescribedObject(ws, descriptor)) == 0;
}

bool IsCharacter(const Workspace& ws, int64_t descriptor) {
  return ws.u8(descriptor + desc::kType) == etype::kCharacter;
}

// A message text: a character scalar or vector (DOMAIN ERROR, RANK ERROR
// otherwise), copied out of the workspace at once.
std::string MessageText(Workspace& ws, int64_t descriptor) {
  const uint32_t length = CharacterVectorLength(ws, descriptor);
  const uint8_t* data = ws.at(ArgumentData(ws, descriptor), length);
  return std::string(reinterpret_cast<const char*>(data), length);
}

// The class and subcode of a numeric R of ⎕ES: a vector of two integers.
void ReadErrorType(Workspace& ws, int32_t* errorClass, int32_t* subcode) {
  if (ArrayRank(ws, DescribedObject(ws, kRight)) != 1) RaiseRankError(ws);
  if (ElementCount(ws, DescribedObject(ws, kRight)) != 2) RaiseLengthError(ws);
  *errorClass = NextElementAsInteger(ws, kRight);
  *subcode = NextElementAsInteger(ws, kRight);
  // Each is kept in 15 bits wherever a level saves the error state.
  if (*errorClass < 0 || *errorClass > kLargestErrorType || *subcode < 0 ||
      *subcode > kLargestErrorType)
    RaiseDomainError(ws);
}

// Raises error `number` as if it happened where the running function (or
// plain execute) was called: that level is left first, keeping the class and
// subcode already set.  A negative number shows no message line, one not in
// the table UNKNOWN ERROR TYPE; `text` stands in place of the message.
[[noreturn]] void SignalError(Workspace& ws, int32_t number, const std::string* text) {
  const uint16_t flags = ws.u16(hdr::kExecFlags);
  // The level of ⎕EA or ⎕EC stays: it is there to take the error.
  const uint8_t kind = ws.u8(hdr::kExecuteKind);
  const bool trappingExecute = (flags & exec::kExecuteInProgress) &&
                               (kind == nestedkind::kExecuteAlternate ||
                                kind == nestedkind::kExecuteControlled);
  if (!trappingExecute && ((flags & exec::kExecuteInProgress) || !(flags & exec::kImmediate))) {
    const uint16_t errorClass = ws.u16(hdr::kErrorClass);
    const uint16_t subcode = ws.u16(hdr::kErrorSubcode);
    PopToFrameMark(ws, 0);
    const uint32_t line = ws.u32(hdr::kCurrentLine);
    ws.setU32(hdr::kCurrentLine, 0);
    ReleaseObject(ws, line);
    ExitDefinedFunction(ws);
    SetErrorType(ws, errorClass, subcode);
  }
  if (number == 0) RaiseDomainError(ws);
  uint16_t code = 0;
  if (number > 0) {
    code = errc::kUnknownErrorType;
    for (int m = 1; m <= kErrorMessageCount; ++m) {
      if (ErrorNumberForCode(uint16_t(4 * m)) != number) continue;
      code = uint16_t(4 * m);
      break;
    }
  }
  if (text == nullptr) RaiseNumberedError(ws, code, number, nullptr, 0);
  RaiseNumberedError(ws, code, number, reinterpret_cast<const uint8_t*>(text->data()),
                     uint32_t(text->size()));
}

// ⎕ERS with its text (or none): the number is R's first item.
void SignalNumber(Workspace& ws, const std::string* text) {
  if (IsCharacter(ws, kRight)) RaiseDomainError(ws);
  if (ArrayRank(ws, DescribedObject(ws, kRight)) > 1) RaiseRankError(ws);
  if (IsEmpty(ws, kRight)) return PushQuietEmptyVector(ws);
  const int32_t number = NextElementAsInteger(ws, kRight);
  if (number == 0) return ClearErrorState(ws);
  SetErrorType(ws, kUnclassified, kUnknownSubcode);
  for (int row = 0; row < kErrorTypeRows; ++row) {
    const ErrorTypeRow& r = ErrorTypeTableRow(row);
    if (r.errorNumber != number) continue;
    SetErrorType(ws, uint16_t(r.errorClass), uint16_t(r.subcode));
    break;
  }
  SignalError(ws, number, text);
}

}  // namespace

void QuadEsMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  CompactWorkspace(ws);
  if (IsEmpty(ws, kRight)) return PushQuietEmptyVector(ws);
  if (IsCharacter(ws, kRight)) {
    const std::string text = MessageText(ws, kRight);
    SetErrorType(ws, kUnclassified, kUnknownSubcode);
    SignalError(ws, kOwnTextNumber, &text);
  }
  int32_t errorClass = 0;
  int32_t subcode = 0;
  ReadErrorType(ws, &errorClass, &subcode);
  if (errorClass == 0 && subcode == 0) return ClearErrorState(ws);
  SetErrorType(ws, uint16_t(errorClass), uint16_t(subcode));
  for (int row = 0; row < kErrorTypeRows; ++row) {
    const ErrorTypeRow& r = ErrorTypeTableRow(row);
    if (r.errorClass == errorClass && r.subcode == subcode)
      SignalError(ws, r.errorNumber, nullptr);
  }
  SignalError(ws, -1, nullptr);
}

void QuadEsDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  CompactWorkspace(ws);
  if (IsEmpty(ws, kRight)) return PushQuietEmptyVector(ws);
  if (IsCharacter(ws, kRight)) RaiseDomainError(ws);
  int32_t errorClass = 0;
  int32_t subcode = 0;
  ReadErrorType(ws, &errorClass, &subcode);
  if (errorClass == 0 && subcode == 0) return ClearErrorState(ws);
  // A left argument that is no text would show its raw bytes as the
  // message: it must be characters.
  const std::string text = MessageText(ws, kLeft);
  SetErrorType(ws, uint16_t(errorClass), uint16_t(subcode));
  SignalError(ws, kOwnTextNumber, &text);
}

void QuadErsMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  CompactWorkspace(ws);
  SignalNumber(ws, nullptr);
}

void QuadErsDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  CompactWorkspace(ws);
  const std::string text = MessageText(ws, kLeft);
  SignalNumber(ws, &text);
}

}  // namespace zelk
