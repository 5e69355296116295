// The values of the niladic system names built here.
#include "interpreter/sysfn/niladic_values.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/error_processing.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/time_stamp.h"
#include "interpreter/sysfn/result_arrays.h"

namespace zelk {

namespace {

// --- new arrays on the stack top -------------------------------------------------

// A matrix of names stored as blank-padded rows of lower-case ASCII, which
// reads as capitals in the internal character set.
void PushNameMatrix(Workspace& ws, std::string_view rows, uint32_t width) {
  PushCharacterMatrix(ws, {reinterpret_cast<const uint8_t*>(rows.data()), rows.size()},
                      uint32_t(rows.size()) / width, width);
}

constexpr std::string_view kMonthNames =
    "january  february march    april    may      june     july     august   september"
    "october  november december ";
constexpr std::string_view kDayNames =
    "sunday   monday   tuesday  wednesdaythursday friday   saturday ";
constexpr uint32_t kNameWidth = 9;
static_assert(kMonthNames.size() == 12 * kNameWidth);
static_assert(kDayNames.size() == 7 * kNameWidth);

// --- the character constants -------------------------------------------------------

struct CharacterConstant {
  uint16_t code;
  bool scalar;
  std::vector<uint8_t> codes;
};

std::vector<uint8_t> Run(uint8_t from, uint8_t to) {
  std::vector<uint8_t> codes;
  for (int c = from; c <= to; ++c) codes.push_back(uint8_t(c));
  return codes;
}

const std::vector<CharacterConstant>& CharacterConstants() {
  using namespace handler;
  static const std::vector<CharacterConstant> constants = [] {
    std::vector<uint8_t> control = Run(128, 159);
    control.push_back(255);
    return std::vector<CharacterConstant>{
        {kQuadCapitalA, false, Run(ch::kCapitalA, ch::kCapitalZ)},
        {kQuadSmallA, false, Run(ch::kSmallA, ch::kSmallZ)},
        {kQuadCapitalB, true, {8}},
        {kQuadSmallB, true, {136}},
        {kQuadC, false, control},
        {kQuadD, false, Run(ch::kDigitZero, ch::kDigitNine)},
        {kQuadCapitalI, true, {0}},
        {kQuadSmallI, true, {128}},
        {kQuadL, true, {10}},
        {kQuadR, true, {13}},
        {kQuadT, true, {137}},
        {kQuadN, true, {1}},
        {kQuadSmallY, false, {5, 6}},
        {kQuadTc, false, {8, 13, 10}},
        {kQuadTcbel, true, {135}},
        {kQuadTcbs, true, {8}},
        {kQuadTcdel, true, {255}},
        {kQuadTcesc, true, {155}},
        {kQuadTcff, true, {140}},
        {kQuadTclf, true, {10}},
        {kQuadTcnl, true, {13}},
        {kQuadTcnul, true, {0}},
        {kQuadTcht, true, {137}},
    };
  }();
  return constants;
}

}  // namespace

void PushCharacterConstant(Workspace& ws, uint16_t code) {
  for (const CharacterConstant& c : CharacterConstants())
    if (c.code == code) return PushCharacters(ws, {c.codes.data(), c.codes.size()}, c.scalar);
  RaiseSystemError(ws);
}

void QuadTs(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  int32_t words[kTimeStampWords];
  TimeStampWords(ReadClock(ws), words);
  PushIntegers(ws, {words, size_t(kTimeStampWords)});
}

void QuadTime(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  // The reading is also the workspace's last time stamp (the one SAVE
  // overwrites); the text keeps the reading's full year.
  const ClockReading now = StampWorkspaceTime(ws);
  const std::string text = TimeStampText(now, TimeFormatCode(ws, hdr::kTimeFormat));
  PushCharacters(ws, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void QuadAi(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  uint32_t info[7];
  FillAccountInfo(ws, info);
  int32_t words[7];
  for (int i = 0; i < 7; ++i) words[i] = int32_t(info[i]);
  PushIntegers(ws, {words, 7});
}

void QuadUl(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  PushIntegerScalar(ws, HostUserLoad(ws));
}

void QuadTt(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  PushIntegerScalar(ws, int32_t(HostTerminalType(ws)));
}

void QuadId(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  PushIntegerScalar(ws, int32_t(HostSessionId(ws)));
}

void QuadWa(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  PushIntegerScalar(ws, int32_t(FreeWorkspaceBytes(ws)));
}

void QuadWssize(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  PushIntegerScalar(ws, int32_t(ws.u32(hdr::kWorkspaceSize)));
}

void QuadSymb(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const int32_t figures[2] = {int32_t(CountUsedSymbols(ws)), ws.u16(hdr::kUserRecordCount)};
  PushIntegers(ws, {figures, 2});
}

void QuadEt(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const int32_t type[2] = {ws.u16(hdr::kErrorClass), ws.u16(hdr::kErrorSubcode)};
  PushIntegers(ws, {type, 2});
}

void QuadLer(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const int32_t last[2] = {ws.i32(hdr::kErrorNumber), ws.u16(hdr::kErrorLine)};
  PushIntegers(ws, {last, 2});
}

void QuadErm(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const uint32_t message = ws.u32(hdr::kErrorMessage);
  const uint32_t length = message ? ws.u32(message + obj::kShape) : 0;
  const uint32_t shape = AllocateArray(ws, length, 4, etype::kCharacter);
  ws.setU32(shape, length);
  // The allocation may have moved the message: read it afresh.
  if (length != 0)
    std::memmove(ws.at(shape + 4, length), ws.at(ws.u32(hdr::kErrorMessage) + obj::kShape + 4, length),
                 length);
}

void QuadEmValue(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  CompactWorkspace(ws);
  QuadEm(ws, hdr::kErrorMessage);
}

void QuadCl(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  PushIntegerScalar(ws, ws.i32(hdr::kLineNumber));
}

void QuadAv(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  std::array<uint8_t, 256> codes;
  for (int c = 0; c < 256; ++c) codes[c] = uint8_t(c);
  PushCharacters(ws, {codes.data(), 256});
}

void QuadMonths(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  PushNameMatrix(ws, kMonthNames, kNameWidth);
}

void QuadWeekdays(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  PushNameMatrix(ws, kDayNames, kNameWidth);
}

}  // namespace zelk
