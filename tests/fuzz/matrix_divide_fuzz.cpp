// Matrix divide and inverse on arbitrary small systems: scalars, vectors and
// matrices of booleans, integers or finite doubles, in any shapes.  Each call
// must end with a result of finite doubles and no negative zero, or with
// DOMAIN ERROR or LENGTH ERROR, and leave a sound heap and the stack as the
// dispatch expects it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/scalar/matrix_divide.h"
#include "interpreter/vocabulary/vocabulary.h"

namespace {

using namespace zelk;

constexpr size_t kBlockBytes = 256 * 1024;
constexpr uint8_t kDominoCode = 31;
constexpr uint32_t kDominoProperty = 0x370;
constexpr uint32_t kLargestSide = 7;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  double Double() {
    double v = 0;
    if (size >= 8) {
      std::memcpy(&v, data, 8);
      data += 8;
      size -= 8;
    } else {
      v = double(int8_t(Byte()));
    }
    // Arrays never hold a non-finite value or a negative zero.
    return std::isfinite(v) ? v + 0.0 : 0.0;
  }
};

// Pushes an array of rank 0 to 2 with elements of the chosen type; returns
// its holder (the new top entry's value word).
uint32_t PushArray(Workspace& ws, Input& in) {
  const uint32_t rank = in.Byte() % 3;
  uint32_t shape[2] = {1, 1};
  for (uint32_t k = 0; k < rank; ++k) shape[k] = in.Byte() % kLargestSide;
  const uint32_t count = rank == 0 ? 1 : rank == 1 ? shape[0] : shape[0] * shape[1];
  const uint8_t types[3] = {etype::kBoolean, etype::kInteger, etype::kFloat};
  const uint8_t type = types[in.Byte() % 3];
  const uint32_t at = AllocateArray(ws, count, 4 * rank, type);
  for (uint32_t k = 0; k < rank; ++k) ws.setU32(at + 4 * k, shape[k]);
  const int64_t data = at + 4 * rank;
  if (type == etype::kBoolean && count != 0)
    std::memset(ws.at(data, 4 * ((count + 31) / 32)), 0, 4 * ((count + 31) / 32));
  for (uint32_t i = 0; i < count; ++i) {
    if (type == etype::kBoolean) {
      if (in.Byte() & 1) ws.orU8(data + 4 * (i / 32) + 3 - (i % 32) / 8, uint8_t(0x80 >> (i % 8)));
    } else if (type == etype::kInteger) {
      ws.setI32(data + 4 * int64_t(i), int32_t(int8_t(in.Byte())));
    } else {
      ws.setF64(data + 8 * int64_t(i), in.Double());
    }
  }
  return ws.u32(hdr::kStackPointer) + entry::kValue;
}

void CheckResult(const Workspace& ws) {
  const uint32_t result = ws.u32(ws.u32(hdr::kStackPointer) + entry::kValue);
  Check(ws.u8(result + obj::kType) == etype::kFloat);
  const uint64_t count = ElementCount(ws, result);
  const int64_t data = result + obj::kShape + ws.u16(result + obj::kRankBytes);
  for (uint64_t i = 0; i < count; ++i) {
    const double v = ws.f64(data + 8 * int64_t(i));
    Check(std::isfinite(v));
    Check(!(v == 0.0 && std::signbit(v)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  auto ws = std::make_unique<Workspace>(kBlockBytes, InterpreterVocabulary());
  LayOutTask(*ws, TaskStartSettings{});
  BuildClearWorkspace(*ws);
  const bool monadic = in.Byte() & 1;
  try {
    const uint32_t rightHolder = PushArray(*ws, in);
    const uint32_t function = PushStackEntry(*ws, StackEntry{0, 0, 2u * kDominoCode});
    SetUpArgumentDescriptor(*ws, argmask::kRight, hdr::kRightDescriptor, rightHolder);
    if (monadic) {
      const uint32_t emptyLeft = PushEmptyEntry(*ws);
      MonadicDomino(*ws, 0, ws->u32(rightHolder), function, kDominoProperty);
      Check(ws->u32(hdr::kStackPointer) + entry::kBytes == emptyLeft);
    } else {
      const uint32_t leftHolder = PushArray(*ws, in);
      SetUpArgumentDescriptor(*ws, argmask::kLeft, hdr::kLeftDescriptor, leftHolder);
      DyadicDomino(*ws, ws->u32(leftHolder), ws->u32(rightHolder), function, kDominoProperty);
    }
    CheckResult(*ws);
  } catch (const RecoveryJump&) {
    const uint16_t code = ws->u16(hdr::kErrorCode);
    Check(code == errc::kDomain || code == errc::kLength);
  }
  Check(VerifyHeap(*ws).empty());
  return 0;
}
