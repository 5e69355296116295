// ⎕MOUNT.  The table is exchanged through the host block's accessor: the
// first bytes replaced, then all of it copied out.
#include "interpreter/sysfn/mount_table.h"

#include <cstring>
#include <vector>

#include "base/charset.h"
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
constexpr uint32_t kRows = 10;
constexpr uint32_t kWidth = uint32_t(MountRowWidth());
constexpr uint32_t kTableBytes = kRows * kWidth;
constexpr uint32_t kWords = kRows * (kWidth / 4);  // 630

static_assert(kTableBytes == kMountTableBytes);

std::vector<uint8_t> Exchange(Workspace& ws, const std::vector<uint8_t>& replacement, uint32_t count) {
  std::vector<uint8_t> table(kTableBytes);
  ExchangeMountTable(ws, count, replacement.data(), table.data());
  return table;
}

void MountRows(Workspace& ws, uint32_t array) {
  const uint32_t rank = ArrayRank(ws, array);
  if (rank > 2) RaiseRankError(ws);
  const uint32_t rows = rank == 2 ? ws.u32(array + obj::kShape) : 1;
  const uint32_t columns = rank == 0 ? 1 : ws.u32(array + obj::kShape + 4 * (rank - 1));
  if (rows > kRows || columns > kWidth) RaiseLengthError(ws);
  std::vector<uint8_t> replacement(kTableBytes, ch::kBlank);
  const int64_t data = ArgumentData(ws, kRight);
  for (uint32_t r = 0; r < rows && columns != 0; ++r)
    std::memcpy(replacement.data() + r * kWidth, ws.at(data + int64_t(r) * columns, columns), columns);
  const std::vector<uint8_t> table = Exchange(ws, replacement, columns == 0 ? 0 : rows * kWidth);
  PushCharacterMatrix(ws, table, kRows, kWidth);
}

void MountWords(Workspace& ws, uint32_t array) {
  if (ArrayRank(ws, array) > 1) RaiseRankError(ws);
  const uint64_t n = ElementCount(ws, array);
  if (n > kWords) RaiseLengthError(ws);
  std::vector<uint8_t> replacement(4 * n);
  for (uint64_t i = 0; i < n; ++i) {
    const int32_t word = NextElementAsInteger(ws, kRight);
    std::memcpy(replacement.data() + 4 * i, &word, 4);
  }
  const std::vector<uint8_t> table = Exchange(ws, replacement, uint32_t(4 * n));
  std::vector<int32_t> words(kWords);
  std::memcpy(words.data(), table.data(), 4 * kWords);
  PushIntegers(ws, words);
}

}  // namespace

void QuadMount(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const uint32_t array = DescribedObject(ws, kRight);
  const uint8_t type = ws.u8(array + obj::kType);
  if (type == etype::kCharacter) return MountRows(ws, array);
  if (type == etype::kNested) RaiseDomainError(ws);
  MountWords(ws, array);
}

}  // namespace zelk
