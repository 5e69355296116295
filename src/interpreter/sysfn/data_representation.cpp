// Dyadic ⎕DR.
#include "interpreter/sysfn/data_representation.h"

#include <cmath>
#include <cstring>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/attention_poll.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;

// The element type and width of a left argument 1 to 4, by code.
struct Representation {
  uint8_t type;
  uint32_t bits;
};
constexpr Representation kRepresentations[] = {
    {etype::kBoolean, 1}, {etype::kInteger, 32}, {etype::kFloat, 64}, {etype::kCharacter, 8}};

// The width of a source element; 0 for a type that has no representation.
uint32_t BitsOf(uint8_t type) {
  switch (type) {
    case etype::kBoolean: return 1;
    case etype::kInteger: return 32;
    case etype::kFloat: return 64;
    case etype::kCharacter: return 8;
    default: return 0;
  }
}

uint32_t DataOffset(const Workspace& ws, uint32_t array) {
  return array + obj::kShape + ws.u16(array + obj::kRankBytes);
}

// Byte k of the most-significant-first image of a source's data.
uint8_t ImageByte(const uint8_t* data, uint32_t bits, uint64_t k) {
  switch (bits) {
    case 8: return data[k];
    case 64: {
      uint64_t v;
      std::memcpy(&v, data + 8 * (k / 8), 8);
      return uint8_t(v >> (56 - 8 * (k % 8)));
    }
    default: {  // booleans by their words, integers
      uint32_t v;
      std::memcpy(&v, data + 4 * (k / 4), 4);
      return uint8_t(v >> (24 - 8 * (k % 4)));
    }
  }
}

uint32_t BitAt(const uint8_t* data, uint64_t i) {
  uint32_t w;
  std::memcpy(&w, data + 4 * (i / 32), 4);
  return (w >> (31 - i % 32)) & 1;
}

// The result's data, written as a most-significant-first image, turned into
// elements in the host's order: each word or double reversed.
void ImageToHostOrder(AttentionTicker& ticker, uint8_t* data, uint32_t bits, uint64_t bytes) {
  if (bits == 8) return;
  const uint64_t unit = bits == 64 ? 8 : 4;
  ForEachTickedSlice(ticker, bytes / unit, [&](uint64_t from, uint64_t to) {
    for (uint64_t at = unit * from; at < unit * to; at += unit)
      for (uint64_t a = at, b = at + unit - 1; a < b; ++a, --b) std::swap(data[a], data[b]);
  });
}

}  // namespace

void QuadDr(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  uint32_t right = DescribedObject(ws, kRight);
  const uint32_t left = DescribedObject(ws, kLeft);
  const uint8_t sourceType = ws.u8(right + obj::kType);
  const uint8_t leftType = ws.u8(left + obj::kType);
  if (sourceType == etype::kNested) RaiseDomainError(ws);
  if (leftType == etype::kCharacter || leftType == etype::kNested) RaiseDomainError(ws);
  if (ElementCount(ws, left) != 1) {
    if (ArrayRank(ws, left) > 1) RaiseRankError(ws);
    RaiseLengthError(ws);
  }
  const int32_t code = ValueToInteger(ws, leftType, DataOffset(ws, left));
  if (code < 1 || code > 4) RaiseDomainError(ws);
  const Representation target = kRepresentations[code - 1];
  const uint32_t sourceBits = BitsOf(sourceType);
  if (sourceBits == 0) RaiseDomainError(ws);

  // A scalar is a one-element vector.  n source elements along the last
  // axis make m target elements.
  const uint32_t rank = ArrayRank(ws, right);
  const uint64_t n = rank == 0 ? 1 : ws.u32(right + obj::kShape + 4 * int64_t(rank - 1));
  const uint64_t rowBits = n * sourceBits;
  const uint64_t m = (rowBits + target.bits - 1) / target.bits;
  // Rows are counted only when there are elements, so their product stays
  // within the element count.
  const uint64_t count = ElementCount(ws, right);
  const uint64_t rows = n == 0 ? 0 : count / n;
  const uint64_t total = rows * m;
  if (m > 0x7FFFFFFF || total > 0x7FFFFFFF) RaiseWsFull(ws);

  const uint32_t resultRank = rank == 0 ? 1 : rank;
  const uint32_t shape = AllocateArray(ws, int64_t(total), 4 * resultRank, target.type);
  right = DescribedObject(ws, kRight);  // the allocation may have moved it
  for (uint32_t k = 0; k + 1 < resultRank; ++k)
    ws.setU32(shape + 4 * k, ws.u32(right + obj::kShape + 4 * int64_t(k)));
  ws.setU32(shape + 4 * (resultRank - 1), uint32_t(m));

  const uint64_t resultBytes = ElementDataBytes(target.type, total);
  uint8_t* out = ws.at(shape + 4 * resultRank, int64_t(resultBytes));
  const uint8_t* in = ws.at(DataOffset(ws, right), int64_t(ElementDataBytes(sourceType, count)));
  // Every pass over the data ticks the attention, a slice of bytes (or of
  // bits) at a time.
  AttentionTicker ticker(ws);
  if (sourceBits == 1 && target.bits == 1) {
    ForEachTickedSlice(ticker, resultBytes, [&](uint64_t from, uint64_t to) {
      std::memcpy(out + from, in + from, to - from);  // the same packing
    });
    return;
  }
  ForEachTickedSlice(ticker, resultBytes,
                     [&](uint64_t from, uint64_t to) { std::memset(out + from, 0, to - from); });
  const uint64_t targetRowBytes = m * target.bits / 8;  // whole bytes: a byte-wide side
  for (uint64_t r = 0; r < rows; ++r) {
    uint8_t* row = out + r * targetRowBytes;
    if (sourceBits == 1) {
      const uint64_t first = r * n;
      ForEachTickedSlice(ticker, n, [&](uint64_t from, uint64_t to) {
        for (uint64_t i = from; i < to; ++i)
          if (BitAt(in, first + i)) row[i / 8] |= uint8_t(0x80 >> (i % 8));
      });
    } else {
      const uint64_t first = r * (rowBits / 8);
      ForEachTickedSlice(ticker, rowBits / 8, [&](uint64_t from, uint64_t to) {
        for (uint64_t k = from; k < to; ++k) row[k] = ImageByte(in, sourceBits, first + k);
      });
    }
  }
  ImageToHostOrder(ticker, out, target.bits == 1 ? 32 : target.bits, resultBytes);
  if (target.type == etype::kFloat) {
    ForEachTickedSlice(ticker, total, [&](uint64_t from, uint64_t to) {
      for (uint64_t i = from; i < to; ++i) {
        double v;
        std::memcpy(&v, out + 8 * i, 8);
        if (!std::isfinite(v)) RaiseDomainError(ws);
      }
    });
  }
}

}  // namespace zelk
