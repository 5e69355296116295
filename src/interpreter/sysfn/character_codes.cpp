// ⎕UCS and ⎕AF.
#include "interpreter/sysfn/character_codes.h"

#include <array>
#include <cstring>

#include "base/unicode_map.h"
#include "interpreter/engine/array_values.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/attention_poll.h"

namespace zelk {

namespace {

constexpr int64_t kRight = hdr::kRightDescriptor;

uint32_t DataOffset(const Workspace& ws, uint32_t array) {
  return array + obj::kShape + ws.u16(array + obj::kRankBytes);
}

enum class CodeKind { kUnicode, kInternal };

// Element i of a numeric array as a whole number: DOMAIN ERROR when it is
// not one.
int64_t WholeElement(Workspace& ws, uint32_t array, uint8_t type, uint64_t i) {
  if (type == etype::kFloat) return FloatToInteger(ws, FloatElement(ws, array, i));
  return IntegerElement(ws, array, i);
}

void ConvertCodes(Workspace& ws, CodeKind kind) {
  const uint32_t right = DescribedObject(ws, kRight);
  const uint8_t type = ws.u8(right + obj::kType);
  if (type == etype::kNested) {
    if (kind == CodeKind::kUnicode) RaiseDomainError(ws);
    RaiseNonceError(ws);
  }
  const bool numeric = type == etype::kBoolean || type == etype::kInteger ||
                       type == etype::kFloat || type == etype::kIndexVector;
  if (!numeric && type != etype::kCharacter) RaiseDomainError(ws);

  const uint32_t rankBytes = ws.u16(right + obj::kRankBytes);
  const uint64_t n = ElementCount(ws, right);
  const uint8_t resultType = numeric ? etype::kCharacter : etype::kInteger;
  const uint32_t shape = AllocateArray(ws, int64_t(n), rankBytes, resultType);
  // The allocation may have moved the argument: read it afresh.
  const uint32_t source = DescribedObject(ws, kRight);
  for (uint32_t k = 0; k < rankBytes; k += 4) ws.setU32(shape + k, ws.u32(source + obj::kShape + k));
  const int64_t data = shape + rankBytes;
  const int64_t from = DataOffset(ws, source);

  // Nothing below allocates: the pointers stay good.  The elements are
  // converted a tick's worth at a time.
  AttentionTicker ticker(ws);
  if (!numeric) {
    const uint8_t* in = ws.at(from, int64_t(n));
    uint8_t* out = ws.at(data, int64_t(4 * n));
    ForEachTickedSlice(ticker, n, [&](uint64_t first, uint64_t end) {
      for (uint64_t i = first; i < end; ++i) {
        const int32_t v = kind == CodeKind::kUnicode ? InternalCharToUnicode(in[i]) : in[i];
        std::memcpy(out + 4 * i, &v, 4);
      }
    });
    return;
  }
  const int64_t limit = kind == CodeKind::kUnicode ? 0xFFFF : 0xFF;
  const std::array<uint8_t, 0x10000>& codes = UnicodeToInternalTable();
  uint8_t* out = ws.at(data, int64_t(n));
  ForEachTickedSlice(ticker, n, [&](uint64_t first, uint64_t end) {
    for (uint64_t i = first; i < end; ++i) {
      const int64_t v = WholeElement(ws, source, type, i);
      if (v < 0 || v > limit) RaiseDomainError(ws);
      out[i] = kind == CodeKind::kUnicode ? codes[size_t(v)] : uint8_t(v);
    }
  });
}

}  // namespace

void QuadUcs(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  ConvertCodes(ws, CodeKind::kUnicode);
}

void QuadAf(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  ConvertCodes(ws, CodeKind::kInternal);
}

}  // namespace zelk
