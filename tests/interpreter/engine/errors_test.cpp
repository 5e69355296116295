// The raisers: what each records in the header (code, class, subcode, error
// number, error line), what it clears and releases, and the general raisers'
// handling of class and subcode.
#include "interpreter/engine/errors.h"

#include <gtest/gtest.h>

#include "interpreter/engine/heap.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/task_services.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::MakeClearWorkspace;

struct Recorded {
  uint16_t code;
  uint16_t errorClass;
  uint16_t subcode;
  uint32_t errorNumber;
};

Recorded RecordedError(const Workspace& ws) {
  return {ws.u16(hdr::kErrorCode), ws.u16(hdr::kErrorClass), ws.u16(hdr::kErrorSubcode),
          ws.u32(hdr::kErrorNumber)};
}

// Runs a raiser and checks that it left for the execution recovery point.
void Raise(Workspace& ws, void (*raiser)(Workspace&)) {
  bool jumped = false;
  try {
    raiser(ws);
  } catch (const RecoveryJump& jump) {
    jumped = jump.point == RecoveryPoint::Execution;
  }
  EXPECT_TRUE(jumped);
}

TEST(Raisers, RecordCodeClassSubcodeAndErrorNumber) {
  struct Row {
    const char* name;
    void (*raiser)(Workspace&);
    Recorded expected;
  } rows[] = {
      {"WS FULL", RaiseWsFull, {4, 1, 3, 1}},
      {"SYMBOL TABLE FULL", RaiseSymbolTableFull, {108, 1, 4, 12}},
      {"SYSTEM LIMIT rank", RaiseRankLimit, {104, 1, 8, 10}},
      {"SYSTEM LIMIT depth", RaiseDepthLimit, {104, 1, 10, 10}},
      {"INTERRUPT", [](Workspace& ws) { RaiseInterrupt(ws, 0); }, {120, 1, 1, 13}},
      {"SYNTAX ERROR", RaiseSyntaxError, {8, 2, 1, 2}},
      {"SYNTAX ERROR not a value", RaiseSyntaxNotValue, {8, 2, 2, 2}},
      {"SYNTAX ERROR wrong class", RaiseSyntaxWrongClass, {8, 2, 3, 2}},
      {"SYNTAX ERROR not a function", RaiseSyntaxNotFunction, {8, 2, 4, 2}},
      {"STRUCTURED CONTROL ERROR", RaiseStructuredControlError, {128, 2, 10, 43}},
      {"NONCE ERROR reports 2 4", RaiseNonceError, {24, 2, 4, 16}},
      {"VALUE ERROR", RaiseValueError, {28, 3, 2, 6}},
      {"VALENCE ERROR", RaiseValenceError, {92, 5, 1, 7}},
      {"RANK ERROR", RaiseRankError, {16, 5, 2, 4}},
      {"LENGTH ERROR", RaiseLengthError, {20, 5, 3, 5}},
      {"DOMAIN ERROR", RaiseDomainError, {12, 5, 4, 11}},
      {"INDEX ERROR", RaiseIndexError, {32, 5, 5, 3}},
      {"AXIS ERROR", RaiseAxisError, {96, 5, 6, 8}},
      {"DEFN ERROR inline", [](Workspace& ws) { RaiseClassified(ws, 0, 2, errc::kDefn); },
       {112, 0, 2, 14}},
  };
  for (const Row& r : rows) {
    auto ws = MakeClearWorkspace();
    Raise(*ws, r.raiser);
    const Recorded got = RecordedError(*ws);
    EXPECT_EQ(got.code, r.expected.code) << r.name;
    EXPECT_EQ(got.errorClass, r.expected.errorClass) << r.name;
    EXPECT_EQ(got.subcode, r.expected.subcode) << r.name;
    EXPECT_EQ(got.errorNumber, r.expected.errorNumber) << r.name;
  }
}

TEST(Raisers, RaiseErrorKeepsTheClassAndSubcodeTheCallerSet) {
  auto ws = MakeClearWorkspace();
  ws->setU16(hdr::kErrorClass, 6);
  ws->setU16(hdr::kErrorSubcode, 9);
  Raise(*ws, [](Workspace& w) { RaiseError(w, errc::kDomain); });
  const Recorded got = RecordedError(*ws);
  EXPECT_EQ(got.errorClass, 6);
  EXPECT_EQ(got.subcode, 9);
  EXPECT_EQ(got.code, errc::kDomain);
  EXPECT_EQ(got.errorNumber, 11u);
}

TEST(Raisers, RaiseErrorByCodeSetsClass0Subcode1) {
  struct Row {
    uint16_t code;
    uint16_t recordedCode;
    uint32_t errorNumber;
  } rows[] = {
      {12, 12, 11},
      {15, 12, 11},     // the low two bits are cleared
      {36, 36, 19},     // UNAUTHORIZED FILE ACCESS
      {128, 128, 43},
      {132, 132, 15},   // past the message table
      {400, 400, 15},
  };
  for (const Row& r : rows) {
    auto ws = MakeClearWorkspace();
    ws->setU16(hdr::kErrorClass, 6);
    ws->setU16(hdr::kErrorSubcode, 9);
    bool jumped = false;
    try {
      RaiseErrorByCode(*ws, r.code);
    } catch (const RecoveryJump&) {
      jumped = true;
    }
    EXPECT_TRUE(jumped);
    const Recorded got = RecordedError(*ws);
    EXPECT_EQ(got.code, r.recordedCode) << r.code;
    EXPECT_EQ(got.errorClass, 0) << r.code;
    EXPECT_EQ(got.subcode, 1) << r.code;
    EXPECT_EQ(got.errorNumber, r.errorNumber) << r.code;
  }
}

class CaptureCounter : public TaskServices {
 public:
  void WriteSessionChar(uint8_t) override {}
  bool ReadTaskLine(std::string&) override { return false; }
  void EndOutputCapture() override { ++ended; }
  int ended = 0;
};

TEST(Raisers, ClearTheTransientFlagsRecordTheLineAndEndOutputCapture) {
  auto ws = MakeClearWorkspace();
  CaptureCounter services;
  ws->services = &services;
  ws->orU8(hdr::kModeFlags, mode::kClearedByErrors);
  ws->orU16(hdr::kExecFlags, exec::kFormattingCapture);
  ws->orU8(hdr::kDisplayFlags, 0x80);
  ws->orU8(hdr::kStatusFlags, 0x02);
  ws->setI32(hdr::kLineNumber, 0x00050003);

  Raise(*ws, RaiseLengthError);

  EXPECT_EQ(ws->u8(hdr::kModeFlags) & (mode::kClearedByErrors), 0);
  EXPECT_EQ(ws->u16(hdr::kExecFlags) & exec::kFormattingCapture, 0);
  EXPECT_EQ(ws->u8(hdr::kDisplayFlags) & 0x80, 0);
  EXPECT_EQ(ws->u8(hdr::kStatusFlags) & 0x02, 0);
  EXPECT_EQ(ws->u16(hdr::kErrorLine), 3) << "the low 16 bits of the line number";
  EXPECT_GE(services.ended, 1) << "output capture is ended";
}

TEST(Raisers, ReleaseErrorMessageFreesTheLastMessage) {
  auto ws = MakeClearWorkspace();
  EXPECT_EQ(ReleaseErrorMessage(*ws), 0u) << "nothing to release";
  AllocateRawObject(*ws, 16);  // keeps the message off the heap top
  const uint32_t message = AllocateRawObject(*ws, 16);
  AllocateRawObject(*ws, 16);
  ws->setU32(hdr::kErrorMessage, message);
  EXPECT_EQ(ReleaseErrorMessage(*ws), message);
  EXPECT_EQ(ws->u32(hdr::kErrorMessage), 0u);
  EXPECT_NE(ws->u8(message + obj::kTag) & obj::kFree, 0);
}

TEST(Raisers, ErrorLineIsZeroInImmediateExecution) {
  auto ws = MakeClearWorkspace();
  ws->setU16(hdr::kErrorLine, 77);
  Raise(*ws, RaiseDomainError);
  EXPECT_EQ(ws->u16(hdr::kErrorLine), 0);
}

TEST(Raisers, SystemErrorRecordsNothingAndSkipsTheErrorProcessor) {
  auto ws = MakeClearWorkspace();
  ws->setU16(hdr::kErrorCode, 20);
  ws->setU16(hdr::kErrorClass, 5);
  EXPECT_THROW(RaiseSystemError(*ws), SystemErrorSignal);
  EXPECT_EQ(ws->u16(hdr::kErrorCode), 20);
  EXPECT_EQ(ws->u16(hdr::kErrorClass), 5);
}

TEST(ErrorTables, MessagesAndNumbers) {
  EXPECT_EQ(ErrorMessageText(0), "");
  EXPECT_EQ(ErrorMessageText(1), "ws full");
  EXPECT_EQ(ErrorMessageText(3), "domain error");
  EXPECT_EQ(ErrorMessageText(32), "structured control error");
  EXPECT_EQ(ErrorMessageText(33), "");
  EXPECT_EQ(ErrorNumberForCode(errc::kDomain), 11);
  EXPECT_EQ(ErrorNumberForCode(errc::kIndex), 3);
  EXPECT_EQ(ErrorNumberForCode(errc::kStructuredControl), 43);
  EXPECT_EQ(ErrorNumberForCode(132), 15);
}

// The first row with a given error number, searched from the top as the
// error-signalling functions search it.
ErrorTypeRow FirstRowForNumber(int32_t number) {
  for (int row = 0; row < kErrorTypeRows; ++row)
    if (ErrorTypeTableRow(row).errorNumber == number) return ErrorTypeTableRow(row);
  return {-1, -1, -1};
}

TEST(ErrorTables, SearchByErrorNumberFindsTheRowsThatStandFirst) {
  struct Row {
    int32_t number;
    int32_t errorClass;
    int32_t subcode;
  } rows[] = {
      {10, 1, 8},   // SYSTEM LIMIT: subcode 8 stands before 5, 6 and 7
      {2, 2, 2},    // SYNTAX ERROR: subcode 2 stands before 1
      {6, 3, 1},    // VALUE ERROR
      {11, 5, 4},   // DOMAIN ERROR
      {43, 2, 10},  // STRUCTURED CONTROL ERROR
      {42, 6, 14},  // LOGICAL UNIT NOT FOUND, the last row
      {15, 0, 1},
  };
  for (const Row& r : rows) {
    const ErrorTypeRow found = FirstRowForNumber(r.number);
    EXPECT_EQ(found.errorClass, r.errorClass) << r.number;
    EXPECT_EQ(found.subcode, r.subcode) << r.number;
  }
  // No error has class 4.
  for (int row = 0; row < kErrorTypeRows; ++row) EXPECT_NE(ErrorTypeTableRow(row).errorClass, 4);
}

}  // namespace
}  // namespace zelk
