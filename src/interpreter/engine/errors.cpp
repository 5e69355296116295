// Error kinds: the message, error-number and error-type tables, and the
// raisers that record an error in the header and hand it to the error
// processor.
#include "interpreter/engine/errors.h"

#include <array>
#include <string>

#include "base/unicode_map.h"
#include "interpreter/engine/error_processing.h"
#include "interpreter/engine/error_undo.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/quad_input.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/task_services.h"

namespace zelk {

namespace {

// Stored in lower case: read as internal character codes these are capitals.
constexpr std::array<std::string_view, kErrorMessageCount + 1> kErrorMessages = {
    "",
    "ws full",
    "syntax error",
    "domain error",
    "rank error",
    "length error",
    "nonce error",
    "value error",
    "index error",
    "unauthorized file access",
    "file not in system",
    "component not in file",
    "file allocation exceeded",
    "file or component held",
    "file maintenance in progress",
    "user allocation exceeded",
    "file in existence",
    "file i/o error",
    "disk full",
    "user not in system",
    "data damaged",
    "file locked",
    "logical unit not found",
    "valence error",
    "axis error",
    "system error",
    "system limit",
    "symbol table full",
    "defn error",
    "unknown error type",
    "interrupt",
    "incorrect command",
    "structured control error",
};

// Error numbers by message number.
constexpr std::array<int32_t, kErrorMessageCount + 1> kErrorNumbers = {
    0,  1,  2,  11, 4,  5,  16, 6,  3,  19, 18, 20, 21, 24, 23, 28, 29,
    17, 40, 27, 26, 41, 42, 7,  8,  9,  10, 12, 14, 15, 13, 25, 43,
};

// Class, subcode and error number; searched from the top, so the order of
// rows decides which pair an error number maps back to.
constexpr std::array<ErrorTypeRow, kErrorTypeRows> kErrorTypes = {{
    {0, 0, 0},   {0, 1, 15},  {0, 2, 14},  {1, 1, 13},  {1, 2, 9},   {1, 3, 1},
    {1, 4, 12},  {1, 8, 10},  {1, 5, 10},  {1, 6, 10},  {1, 7, 10},  {1, 9, 10},
    {1, 10, 10}, {1, 11, 10}, {1, 12, 10}, {1, 13, 10}, {2, 2, 2},   {2, 1, 2},
    {2, 3, 2},   {2, 4, 2},   {2, 5, 2},   {2, 10, 43}, {3, 1, 6},   {3, 2, 6},
    {5, 1, 7},   {5, 2, 4},   {5, 3, 5},   {5, 4, 11},  {5, 5, 3},   {5, 6, 8},
    {6, 1, 19},  {6, 2, 18},  {6, 3, 20},  {6, 4, 21},  {6, 5, 24},  {6, 6, 23},
    {6, 7, 28},  {6, 8, 29},  {6, 9, 17},  {6, 10, 40}, {6, 11, 27}, {6, 12, 26},
    {6, 13, 41}, {6, 14, 42},
}};


void SetClassAndSubcode(Workspace& ws, uint16_t errorClass, uint16_t subcode) {
  ws.setU16(hdr::kErrorClass, errorClass);
  ws.setU16(hdr::kErrorSubcode, subcode);
}

// The common steps of every raiser after the class and subcode are set.
[[noreturn]] void RaiseRecorded(Workspace& ws, uint16_t code) {
  code &= uint16_t(~3u);
  RaiseNumberedError(ws, code, ErrorNumberForCode(code), nullptr, 0);
}

}  // namespace

std::string_view ErrorMessageText(int messageNumber) {
  if (messageNumber < 0 || messageNumber > kErrorMessageCount) return kErrorMessages[0];
  return kErrorMessages[messageNumber];
}

int32_t ErrorNumberForCode(uint16_t code) {
  if (code >= 132) return 15;
  return kErrorNumbers[code / 4];
}

const ErrorTypeRow& ErrorTypeTableRow(int row) { return kErrorTypes.at(row); }

void RaiseClassified(Workspace& ws, uint16_t errorClass, uint16_t subcode, uint16_t code) {
  SetClassAndSubcode(ws, errorClass, subcode);
  RaiseRecorded(ws, code);
}

void RaiseReportedSystemError(Workspace& ws) { RaiseClassified(ws, 1, 2, errc::kSystemError); }
void RaiseWsFull(Workspace& ws) { RaiseClassified(ws, 1, 3, errc::kWsFull); }
void RaiseSymbolTableFull(Workspace& ws) { RaiseClassified(ws, 1, 4, errc::kSymbolTableFull); }
void RaiseRankLimit(Workspace& ws) { RaiseClassified(ws, 1, 8, errc::kSystemLimit); }
void RaiseDepthLimit(Workspace& ws) { RaiseClassified(ws, 1, 10, errc::kSystemLimit); }
void RaiseSyntaxError(Workspace& ws) { RaiseClassified(ws, 2, 1, errc::kSyntax); }
void RaiseSyntaxNotValue(Workspace& ws) { RaiseClassified(ws, 2, 2, errc::kSyntax); }
void RaiseSyntaxWrongClass(Workspace& ws) { RaiseClassified(ws, 2, 3, errc::kSyntax); }
void RaiseSyntaxNotFunction(Workspace& ws) { RaiseClassified(ws, 2, 4, errc::kSyntax); }
void RaiseStructuredControlError(Workspace& ws) {
  RaiseClassified(ws, 2, 10, errc::kStructuredControl);
}
void RaiseNonceError(Workspace& ws) { RaiseClassified(ws, 2, 4, errc::kNonce); }
void RaiseValueError(Workspace& ws) { RaiseClassified(ws, 3, 2, errc::kValue); }
void RaiseValenceError(Workspace& ws) { RaiseClassified(ws, 5, 1, errc::kValence); }
void RaiseRankError(Workspace& ws) { RaiseClassified(ws, 5, 2, errc::kRank); }
void RaiseLengthError(Workspace& ws) { RaiseClassified(ws, 5, 3, errc::kLength); }
void RaiseDomainError(Workspace& ws) { RaiseClassified(ws, 5, 4, errc::kDomain); }
void RaiseIndexError(Workspace& ws) { RaiseClassified(ws, 5, 5, errc::kIndex); }
void RaiseAxisError(Workspace& ws) { RaiseClassified(ws, 5, 6, errc::kAxis); }

void RaiseInterrupt(Workspace& ws, uint16_t execFlags) {
  // An interrupt while evaluated input waits for its line (no line running,
  // no ⍞ read) asks for the input again instead of becoming an error; an
  // execute level never waits for input.
  if ((execFlags & exec::kNestedInput) && !(execFlags & quadio::kCharacterInput) &&
      !(execFlags & exec::kExecuteInProgress) &&
      ws.u32(hdr::kCurrentLine) == 0) {
    OutputChar(ws, outchar::kLineEnd);
    throw RecoveryJump{RecoveryPoint::Execution, ProtectedExecute(ws)};
  }
  // The error processor asks whether the traps may take it.
  ws.attentionTraps.raising = true;
  RaiseClassified(ws, 1, 1, errc::kInterrupt);
}

void RaiseError(Workspace& ws, uint16_t code) { RaiseRecorded(ws, code); }

void RaiseNumberedError(Workspace& ws, uint16_t code, int32_t number, const uint8_t* text,
                        uint32_t length) {
  // The text may lie in the workspace, which releasing the last message
  // changes.
  const std::string ownText =
      text != nullptr ? std::string(reinterpret_cast<const char*>(text), length) : std::string();
  ws.clearU8(hdr::kModeFlags, mode::kClearedByErrors);
  ws.clearU16(hdr::kExecFlags, exec::kFormattingCapture);
  // A formatting that showed control characters as blanks ends here too: the
  // report is written with its line ends.
  ws.clearU8(hdr::kStatusFlags, status::kControlsAsBlanks);
  ws.clearU8(hdr::kDisplayFlags, displayflag::kNoFinalLineEnd);
  if (text != nullptr)
    ws.orU8(hdr::kStatusFlags, status::kOwnErrorText);
  else
    ws.clearU8(hdr::kStatusFlags, status::kOwnErrorText);
  ws.setU16(hdr::kErrorLine, uint16_t(ws.u32(hdr::kLineNumber)));
  ws.setU16(hdr::kErrorCode, code);
  ReleaseErrorMessage(ws);
  if (ws.services) ws.services->EndOutputCapture();
  ws.setU32(hdr::kErrorNumber, uint32_t(number));
  ProcessError(ws, code, code, text != nullptr ? reinterpret_cast<const uint8_t*>(ownText.data()) : nullptr,
               uint32_t(ownText.size()));
}

void RaiseErrorByCode(Workspace& ws, uint16_t code) { RaiseClassified(ws, 0, 1, code); }

void RaiseErrorWithReason(Workspace& ws, uint16_t code, std::string_view reason) {
  switch (code) {
    case errc::kWsFull: SetClassAndSubcode(ws, 1, 3); break;
    case errc::kDomain: SetClassAndSubcode(ws, 5, 4); break;
    case errc::kRank: SetClassAndSubcode(ws, 5, 2); break;
    case errc::kLength: SetClassAndSubcode(ws, 5, 3); break;
    default: SetClassAndSubcode(ws, 0, 1); break;
  }
  const int message = code / 4;
  if (reason.empty() || code % 4 != 0 || message < 1 || message > kErrorMessageCount) RaiseRecorded(ws, code);
  std::string text(ErrorMessageText(message));
  text += char(UnicodeToInternalChar(':'));
  text += char(UnicodeToInternalChar(' '));
  text += reason;
  RaiseNumberedError(ws, code, ErrorNumberForCode(code), reinterpret_cast<const uint8_t*>(text.data()),
                     uint32_t(text.size()));
}

void RaiseRefusedByClient(Workspace& ws) {
  // The text is ASCII: each character is its own code point.
  std::string internal;
  for (const char c : std::string_view(kRefusedByClientText)) internal += char(UnicodeToInternalChar(uint8_t(c)));
  RaiseNumberedError(ws, errc::kNonce, ErrorNumberForCode(errc::kNonce),
                     reinterpret_cast<const uint8_t*>(internal.data()), uint32_t(internal.size()));
}

void RaiseInterruptedElsewhere(Workspace& ws) { RaiseInterrupt(ws, ws.u16(hdr::kExecFlags)); }

void RaiseSystemError(Workspace& ws) {
  // The dump shows the workspace as the inconsistency was met, and nothing
  // is put back into one about to be cleared.
  DisarmErrorUndos(ws);
  throw SystemErrorSignal{};
}

uint32_t ReleaseErrorMessage(Workspace& ws) {
  uint32_t old = ws.u32(hdr::kErrorMessage);
  if (old != 0) {
    ws.setU32(hdr::kErrorMessage, 0);
    ReleaseObject(ws, old);
  }
  return old;
}

}  // namespace zelk
