// Error kinds of the interpreter: APL error codes, the message table, error
// numbers, the class/subcode table behind ⎕ET, and the raisers.  A raiser
// records the error in the header and hands over to the error processor; it
// never returns.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error_codes.h"

namespace zelk {

class Workspace;

constexpr int kErrorMessageCount = 32;

// Message number n (1 to 32) as stored: lower-case ASCII that reads as
// capitals in the internal character set.  Entry 0 is empty.
std::string_view ErrorMessageText(int messageNumber);

// The error number APL programs see for an error code (15 past the table).
int32_t ErrorNumberForCode(uint16_t code);

struct ErrorTypeRow {
  int32_t errorClass;
  int32_t subcode;
  int32_t errorNumber;
};
constexpr int kErrorTypeRows = 44;
// The rows of ⎕ET's table, searched from the top in both directions.
const ErrorTypeRow& ErrorTypeTableRow(int row);

// Kind-specific raisers.
[[noreturn]] void RaiseWsFull(Workspace& ws);
[[noreturn]] void RaiseSymbolTableFull(Workspace& ws);
[[noreturn]] void RaiseRankLimit(Workspace& ws);
[[noreturn]] void RaiseDepthLimit(Workspace& ws);
[[noreturn]] void RaiseInterrupt(Workspace& ws, uint16_t execFlags);
[[noreturn]] void RaiseSyntaxError(Workspace& ws);
[[noreturn]] void RaiseSyntaxNotValue(Workspace& ws);
[[noreturn]] void RaiseSyntaxWrongClass(Workspace& ws);
[[noreturn]] void RaiseSyntaxNotFunction(Workspace& ws);
[[noreturn]] void RaiseStructuredControlError(Workspace& ws);
[[noreturn]] void RaiseNonceError(Workspace& ws);
[[noreturn]] void RaiseValueError(Workspace& ws);
[[noreturn]] void RaiseValenceError(Workspace& ws);
[[noreturn]] void RaiseRankError(Workspace& ws);
[[noreturn]] void RaiseLengthError(Workspace& ws);
[[noreturn]] void RaiseDomainError(Workspace& ws);
[[noreturn]] void RaiseIndexError(Workspace& ws);
[[noreturn]] void RaiseAxisError(Workspace& ws);

// Raises with an explicit class and subcode: the inline raisers of the
// executor (VALUE ERROR subcode 1), the tokenizer (DEFN ERROR, SYSTEM LIMIT 13).
[[noreturn]] void RaiseClassified(Workspace& ws, uint16_t errorClass, uint16_t subcode,
                                  uint16_t code);
// Raises the error of a code, keeping the class and subcode already recorded.
[[noreturn]] void RaiseError(Workspace& ws, uint16_t code);
// The same, with class 0 subcode 1: codes returned by host services.
[[noreturn]] void RaiseErrorByCode(Workspace& ws, uint16_t code);
// The error of a code returned by a host service, with the reason the
// service gave (internal characters) after the code's message: "FILE NOT
// IN SYSTEM: reason".  WS FULL and the errors of an argument (DOMAIN, RANK,
// LENGTH) keep their own classes, any other code is class 0 subcode 1.
// Without a reason, or for a code that has no message, no text is added.
[[noreturn]] void RaiseErrorWithReason(Workspace& ws, uint16_t code, std::string_view reason);
// Raises the error of a code (0: no message line) with the error number a
// program sees given apart, keeping the class and subcode already recorded.
// With `text`, its `length` characters (internal codes) stand in the report
// in place of the code's message; they are copied before anything moves.
[[noreturn]] void RaiseNumberedError(Workspace& ws, uint16_t code, int32_t number,
                                     const uint8_t* text, uint32_t length);
// What a request the user's machine refused (the client of a server
// session, whose user has not allowed it) reports: NONCE ERROR with the
// reason, as an error or as a command's message.
inline constexpr char kRefusedByClientText[] = "NONCE ERROR: Refused by the client";
[[noreturn]] void RaiseRefusedByClient(Workspace& ws);
// INTERRUPT of a request whose box, dialog or question to the user went
// away before its answer at an interrupt or an ending (the window side's
// INTERRUPT code, TaskServices::kInterruptedElsewhere): an interrupt as a
// typed one is, which a trap of interrupts takes, never a refusal.
[[noreturn]] void RaiseInterruptedElsewhere(Workspace& ws);
// An internal inconsistency: the system-error dump and a clear workspace.
[[noreturn]] void RaiseSystemError(Workspace& ws);
// SYSTEM ERROR reported like any other error (class 1, subcode 2): a code
// that names nothing the task knows, where the workspace itself is sound.
[[noreturn]] void RaiseReportedSystemError(Workspace& ws);

// Releases the last error's message object (header 452), sets the word to 0
// and returns the old offset.
uint32_t ReleaseErrorMessage(Workspace& ws);

}  // namespace zelk
