// ⎕CONF.  Every check is made before the item changes.
#include "interpreter/sysfn/configuration.h"

#include <array>
#include <cstring>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/sysfn/argument_checks.h"
#include "interpreter/sysfn/result_arrays.h"

namespace zelk {

namespace {

constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr uint32_t kTableBytes = 128;   // items 0 to 2
constexpr uint32_t kLongestName = 255;  // item 8

bool IsCharacter(const Workspace& ws, int64_t descriptor) {
  return ws.u8(descriptor + desc::kType) == etype::kCharacter;
}
bool IsSingle(const Workspace& ws, int64_t descriptor) {
  return ws.u8(descriptor + desc::kShapeFlags) & desc::kSingle;
}
uint32_t Rank(const Workspace& ws, int64_t descriptor) {
  return ws.u16(DescribedObject(ws, descriptor) + obj::kRankBytes) / 4;
}
uint64_t Count(const Workspace& ws, int64_t descriptor) {
  return ElementCount(ws, DescribedObject(ws, descriptor));
}

// The right argument's characters.
std::vector<uint8_t> Characters(Workspace& ws) {
  const uint64_t n = Count(ws, kRight);
  const uint8_t* at = n ? ws.at(ArgumentData(ws, kRight), int64_t(n)) : nullptr;
  return {at, at + n};
}

// One number of a single-element right argument, 0 or 1.
int32_t SwitchSetting(Workspace& ws) {
  if (IsCharacter(ws, kRight)) RaiseDomainError(ws);
  if (!IsSingle(ws, kRight)) RaiseLengthError(ws);
  const int32_t value = NextElementAsInteger(ws, kRight);
  if (value != 0 && value != 1) RaiseDomainError(ws);
  return value;
}

void HostTables(Workspace& ws) {
  if (!IsCharacter(ws, kRight)) RaiseDomainError(ws);
  if (Rank(ws, kRight) != 1) RaiseRankError(ws);
  if (Count(ws, kRight) != kTableBytes) RaiseLengthError(ws);
  PushCharacters(ws, Characters(ws));
}

void AttentionSetting(Workspace& ws) {
  const int32_t setting = SwitchSetting(ws);
  const int32_t previous = ws.u16(hdr::kAttentionMode);
  ws.setU16(hdr::kAttentionMode, uint16_t(setting));
  SetInterruptMode(ws, int16_t(setting));
  PushIntegerScalar(ws, previous);
}

// Date style (0 to 4), clock (0 to 3) and whether the date comes first.
void TimeFormat(Workspace& ws) {
  if (IsCharacter(ws, kRight)) RaiseDomainError(ws);
  if (Count(ws, kRight) < 3) RaiseLengthError(ws);
  constexpr std::array<int32_t, 3> kHighest = {4, 3, 1};
  std::array<int32_t, 3> given{};
  for (size_t k = 0; k < 3; ++k) {
    given[k] = NextElementAsInteger(ws, kRight);
    if (given[k] < 0 || given[k] > kHighest[k]) RaiseDomainError(ws);
  }
  const uint16_t code = TimeFormatCode(ws, hdr::kTimeFormat);
  const int32_t previous[] = {code & 0xFF, (code >> 8) & 0x7F, code >> 15};
  PushIntegers(ws, previous);
  const uint16_t updated = uint16_t(given[0] | given[1] << 8 | given[2] << 15);
  StoreTimeFormatCode(ws, hdr::kTimeFormat, updated);
  SetHostTimeFormat(ws, updated);
}

void ProgramWord(Workspace& ws) {
  if (IsCharacter(ws, kRight)) RaiseDomainError(ws);
  if (!IsSingle(ws, kRight)) RaiseRankError(ws);
  const int32_t value = NextElementAsInteger(ws, kRight);
  const int32_t previous = ws.i32(hdr::kReservedPersisted);
  ws.setI32(hdr::kReservedPersisted, value);
  PushIntegerScalar(ws, previous);
}

void ContainerName(Workspace& ws) {
  const int64_t name = AplFileName(ws);
  const uint8_t length = ws.u8(name);
  std::vector<uint8_t> previous(length);
  if (length) std::memcpy(previous.data(), ws.at(name + 1, length), length);
  if (!IsCharacter(ws, kRight)) RaiseDomainError(ws);
  if (Rank(ws, kRight) != 1) RaiseRankError(ws);
  if (Count(ws, kRight) > kLongestName) RaiseLengthError(ws);
  const std::vector<uint8_t> given = Characters(ws);
  PushCharacters(ws, previous);
  ws.setU8(name, uint8_t(given.size()));
  if (!given.empty()) std::memcpy(ws.at(name + 1, int64_t(given.size())), given.data(), given.size());
}

}  // namespace

void QuadConf(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  if (IsCharacter(ws, kLeft)) RaiseDomainError(ws);
  if (!IsSingle(ws, kLeft)) RaiseLengthError(ws);
  const int32_t item = NextElementAsInteger(ws, kLeft);
  switch (item) {
    case 0:
    case 1:
    case 2:
      return HostTables(ws);
    case 3:
      return PushIntegerScalar(ws, SwitchSetting(ws));
    case 4:
      if (!IsCharacter(ws, kRight)) RaiseDomainError(ws);
      if (!IsSingle(ws, kRight)) RaiseLengthError(ws);
      return PushCharacters(ws, Characters(ws), true);
    case 5:
      return AttentionSetting(ws);
    case 6:
      return TimeFormat(ws);
    case 7:
      return ProgramWord(ws);
    case 8:
      return ContainerName(ws);
    default:
      RaiseDomainError(ws);
  }
}

}  // namespace zelk
