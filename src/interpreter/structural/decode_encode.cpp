// Decode and encode: the checks and result shapes, and each computed twice
// over, in 32-bit integers first and, when a value does not fit, again in
// extended precision into a floating-point result.
#include "interpreter/structural/decode_encode.h"

#include <array>
#include <cstring>
#include <vector>

#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/scalar_entry.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/extended_steps.h"
#include "interpreter/scalar/integer_kernels.h"
#include "interpreter/structural/array_views.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr uint32_t kMaxRank = 63;

// A result's shape, gathered from the two arguments' shapes.
struct ResultShape {
  std::array<uint32_t, 2 * kMaxRank> extents{};
  uint32_t rank = 0;
  void Append(const ArrayView& v, uint32_t from, uint32_t to) {
    for (uint32_t k = from; k < to; ++k) extents[rank++] = ShapeWord(v, k);
  }
  // The element count; 0 when any extent is, however large the others.
  uint64_t Count() const {
    uint64_t count = 1;
    for (uint32_t k = 0; k < rank; ++k) {
      if (extents[k] == 0) return 0;
      count = count > (uint64_t(1) << 40) ? count : count * extents[k];
    }
    return count;
  }
};

uint64_t ProductOfExtents(const ArrayView& v, uint32_t from, uint32_t to) {
  uint64_t product = 1;
  for (uint32_t k = from; k < to; ++k) product *= ShapeWord(v, k);
  return product;
}

// Both arguments simple: nested arrays and 16-byte cells hold no numbers.
// Characters have been refused already unless empty, and then no element is
// read.
void RequireNumbers(Workspace& ws) {
  for (const int64_t d : {kLeft, kRight}) {
    const uint8_t type = ws.u8(d + desc::kType);
    if (type == etype::kNested || type == etype::kCell16) RaiseDomainError(ws);
  }
}

// Element i of a numeric argument (booleans and integers as integers).
int32_t IntegerAt(const ArrayView& v, uint64_t i) {
  if (v.type == etype::kBoolean) return int32_t(BooleanAt(v.data, v.first + i));
  int32_t n;
  std::memcpy(&n, v.data + 4 * i, 4);
  return n;
}

ExtendedValue ExtendedAt(const ArrayView& v, uint64_t i) {
  if (v.type != etype::kFloat) return IntegerToExtended(IntegerAt(v, i));
  double d;
  std::memcpy(&d, v.data + 8 * i, 8);
  return DoubleToExtendedValue(d);
}

bool FitsInteger(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Stores an extended value as a double element: DOMAIN ERROR beyond the
// double range, and never a negative zero.
void StoreDouble(Workspace& ws, uint8_t* out, uint64_t i, const ExtendedValue& v) {
  double d = ExtendedToDouble(ws, v);
  if (d == 0.0) d = 0.0;
  std::memcpy(out + 8 * i, &d, 8);
}

void StoreInteger(uint8_t* out, uint64_t i, int32_t v) { std::memcpy(out + 4 * i, &v, 4); }

// Allocates the result with its shape, owned by a new stack entry; returns
// its data, to be written through a plain pointer until the next allocation.
uint8_t* AllocateResult(Workspace& ws, const ResultShape& shape, uint64_t count, uint8_t type) {
  const uint32_t at = AllocateArray(ws, int64_t(count), 4 * shape.rank, type);
  for (uint32_t k = 0; k < shape.rank; ++k) ws.setU32(at + 4 * int64_t(k), shape.extents[k]);
  const int64_t data = int64_t(at) + 4 * int64_t(shape.rank);
  return ws.at(data, int64_t(ElementDataBytes(type, count)));
}

// --- decode ----------------------------------------------------------------------

// Row i of A and column j of B, each `digits` long; a length of 1 stands
// for every position.
struct DecodeLayout {
  uint64_t rows;     // of A: the product of its lengths but the last
  uint64_t columns;  // of B: the product of its lengths but the first
  uint64_t digits;
  bool leftSingle;   // A's last length is 1
  bool rightSingle;  // B's first length is 1
  uint64_t leftRowLength;
  uint64_t Left(uint64_t i, uint64_t k) const { return i * leftRowLength + (leftSingle ? 0 : k); }
  uint64_t Right(uint64_t k, uint64_t j) const { return (rightSingle ? 0 : k) * columns + j; }
};

// The numbers of one row of A against every column of B: y = B[0;j], then
// y = y × A[i;k] + B[k;j] for k from 1.  Whether a product or a sum left 32
// bits (the row then holds nothing meaningful): the work stops there, since
// going on could take y past 64 bits.
template <typename Digit>
bool DecodeRow(AttentionTicker& ticker, uint8_t* row, const DecodeLayout& d,
               const std::vector<int64_t>& radices, Digit digit) {
  const uint64_t stride = d.Right(1, 0);  // B's row step: 0 when its first length is 1
  for (uint64_t j = 0; j < d.columns; ++j) {
    ticker.Done(int64_t(d.digits));
    uint64_t at = j;
    int64_t y = digit(at);
    for (uint64_t k = 1; k < d.digits; ++k) {
      at += stride;
      const int64_t product = y * radices[k];
      y = product + digit(at);
      if (!FitsInteger(product) || !FitsInteger(y)) return true;
    }
    StoreInteger(row, j, int32_t(y));
  }
  return false;
}

// The whole result in integers: false, with the result incomplete, when a
// value leaves 32 bits.  With no digits at all every number is 0.
bool DecodeIntegers(Workspace& ws, const ArrayView& a, const ArrayView& b, const DecodeLayout& d,
                    uint8_t* out) {
  if (d.digits == 0) {
    std::memset(out, 0, 4 * d.rows * d.columns);
    return true;
  }
  AttentionTicker ticker(ws);
  std::vector<int64_t> radices(d.digits);
  for (uint64_t i = 0; i < d.rows; ++i) {
    for (uint64_t k = 0; k < d.digits; ++k) radices[k] = IntegerAt(a, d.Left(i, k));
    uint8_t* row = out + 4 * i * d.columns;
    const bool overflow =
        b.type == etype::kInteger
            ? DecodeRow(ticker, row, d, radices,
                        [&](uint64_t at) {
                          int32_t v;
                          std::memcpy(&v, b.data + 4 * at, 4);
                          return int64_t(v);
                        })
            : DecodeRow(ticker, row, d, radices,
                        [&](uint64_t at) { return int64_t(BooleanAt(b.data, b.first + at)); });
    if (overflow) return false;
  }
  return true;
}

void DecodeFloats(Workspace& ws, const ArrayView& a, const ArrayView& b, const DecodeLayout& d,
                  uint8_t* out) {
  if (d.digits == 0) {
    std::memset(out, 0, 8 * d.rows * d.columns);  // +0.0 throughout
    return;
  }
  AttentionTicker ticker(ws);
  for (uint64_t i = 0; i < d.rows; ++i) {
    for (uint64_t j = 0; j < d.columns; ++j) {
      ticker.Done(int64_t(d.digits));
      ExtendedValue y = ExtendedAt(b, d.Right(0, j));
      for (uint64_t k = 1; k < d.digits; ++k)
        y = steps::Plus(ws, steps::Times(ws, y, ExtendedAt(a, d.Left(i, k))),
                        ExtendedAt(b, d.Right(k, j)));
      StoreDouble(ws, out, i * d.columns + j, y);
    }
  }
}

// --- encode ----------------------------------------------------------------------

// Column c of A (its first axis) against item x of B; digit k of it goes to
// result position (k, c, x).
struct EncodeLayout {
  uint64_t digits;   // A's first length
  uint64_t columns;  // the product of A's other lengths
  uint64_t items;    // B's element count
  uint64_t Radix(uint64_t k, uint64_t c) const { return k * columns + c; }
  uint64_t Place(uint64_t k, uint64_t c, uint64_t x) const { return (k * columns + c) * items + x; }
};

// Digits from the last: a radix of 0 takes what is left; a remainder of 0
// leaves zeros in the digits above.  False, with the result incomplete, when
// a value leaves 32 bits.
bool EncodeIntegers(Workspace& ws, const ArrayView& a, const ArrayView& b, const EncodeLayout& e,
                    uint8_t* out) {
  AttentionTicker ticker(ws);
  std::vector<int32_t> radices(e.digits);
  for (uint64_t c = 0; c < e.columns; ++c) {
    for (uint64_t k = 0; k < e.digits; ++k) radices[k] = IntegerAt(a, e.Radix(k, c));
    for (uint64_t x = 0; x < e.items; ++x) {
      ticker.Done(int64_t(e.digits));
      int32_t value = IntegerAt(b, x);
      uint64_t k = e.digits;
      while (k > 0) {
        --k;
        const int32_t radix = radices[k];
        if (radix == 0) {
          StoreInteger(out, e.Place(k, c, x), value);
          break;
        }
        int32_t digit = radix;
        if (IntegerResidueKernel(&digit, value) != intk::kDone) return false;
        StoreInteger(out, e.Place(k, c, x), digit);
        // Exact: the difference is a multiple of the radix.
        const int64_t rest = (int64_t(value) - digit) / radix;
        if (!FitsInteger(int64_t(value) - digit) || !FitsInteger(rest)) return false;
        value = int32_t(rest);
        if (value == 0) break;
      }
      while (k > 0) StoreInteger(out, e.Place(--k, c, x), 0);
    }
  }
  return true;
}

void EncodeFloats(Workspace& ws, const ArrayView& a, const ArrayView& b, const EncodeLayout& e,
                  uint8_t* out) {
  AttentionTicker ticker(ws);
  for (uint64_t c = 0; c < e.columns; ++c) {
    for (uint64_t x = 0; x < e.items; ++x) {
      ticker.Done(int64_t(e.digits));
      ExtendedValue value = ExtendedAt(b, x);
      uint64_t k = e.digits;
      while (k > 0) {
        --k;
        const ExtendedValue radix = ExtendedAt(a, e.Radix(k, c));
        if (steps::IsZeroValue(radix)) {
          StoreDouble(ws, out, e.Place(k, c, x), value);
          break;
        }
        const ExtendedValue digit = ResidueOf(ws, radix, value);
        StoreDouble(ws, out, e.Place(k, c, x), digit);
        value = steps::Over(ws, steps::Minus(ws, value, digit), radix);
        if (steps::IsZeroValue(value)) break;
      }
      while (k > 0) StoreDouble(ws, out, e.Place(--k, c, x), ext::kZero);
    }
  }
}

// The views of both arguments, taken again after an allocation.
struct Arguments {
  ArrayView left, right;
};
Arguments ViewArguments(Workspace& ws) {
  return {ViewArray(ws, DescribedObject(ws, kLeft)), ViewArray(ws, DescribedObject(ws, kRight))};
}

// Computes into a result of the scalar functions' type, and when an integer
// result cannot hold a value, discards it and computes it again in floating
// point.  `integers` and `floats` fill the result's data from the arguments.
template <typename Integers, typename Floats>
void ComputeResult(Workspace& ws, uint32_t propertyWord, const ResultShape& shape, uint64_t count,
                   Integers integers, Floats floats) {
  uint8_t type = ScalarResultType(ws, nullptr, uint8_t(propertyWord));
  for (;;) {
    uint8_t* out = AllocateResult(ws, shape, count, type);
    if (count == 0) return;
    const Arguments args = ViewArguments(ws);
    if (type == etype::kFloat) {
      floats(args, out);
      return;
    }
    if (integers(args, out)) return;
    DiscardResultAndRewind(ws);
    type = etype::kFloat;
  }
}

}  // namespace

void Decode(Workspace& ws, uint32_t, uint32_t, uint32_t functionEntry, uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  RequireNumbers(ws);
  const Arguments args = ViewArguments(ws);
  const ArrayView& a = args.left;
  const ArrayView& b = args.right;
  const uint64_t lastLeft = a.rank == 0 ? 1 : ShapeWord(a, a.rank - 1);
  const uint64_t firstRight = b.rank == 0 ? 1 : ShapeWord(b, 0);
  if (lastLeft != firstRight && lastLeft != 1 && firstRight != 1) RaiseLengthError(ws);
  const uint32_t leftAxes = a.rank == 0 ? 0 : a.rank - 1;
  const uint32_t rightAxes = b.rank == 0 ? 0 : b.rank - 1;
  if (leftAxes + rightAxes > kMaxRank) RaiseRankLimit(ws);
  ResultShape shape;
  shape.Append(a, 0, leftAxes);
  shape.Append(b, b.rank - rightAxes, b.rank);

  DecodeLayout d{};
  d.rows = ProductOfExtents(a, 0, leftAxes);
  d.columns = ProductOfExtents(b, b.rank - rightAxes, b.rank);
  d.digits = firstRight != 1 ? firstRight : lastLeft;
  d.leftSingle = lastLeft == 1;
  d.rightSingle = firstRight == 1;
  d.leftRowLength = lastLeft;
  ComputeResult(
      ws, propertyWord, shape, shape.Count(),
      [&](const Arguments& v, uint8_t* out) { return DecodeIntegers(ws, v.left, v.right, d, out); },
      [&](const Arguments& v, uint8_t* out) { DecodeFloats(ws, v.left, v.right, d, out); });
}

void Encode(Workspace& ws, uint32_t, uint32_t, uint32_t functionEntry, uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  RequireNumbers(ws);
  const Arguments args = ViewArguments(ws);
  const ArrayView& a = args.left;
  const ArrayView& b = args.right;
  if (a.rank + b.rank > kMaxRank) RaiseRankLimit(ws);
  ResultShape shape;
  shape.Append(a, 0, a.rank);
  shape.Append(b, 0, b.rank);

  EncodeLayout e{};
  e.digits = a.rank == 0 ? 1 : ShapeWord(a, 0);
  e.columns = ProductOfExtents(a, a.rank == 0 ? 0 : 1, a.rank);
  e.items = b.count;
  ComputeResult(
      ws, propertyWord, shape, shape.Count(),
      [&](const Arguments& v, uint8_t* out) { return EncodeIntegers(ws, v.left, v.right, e, out); },
      [&](const Arguments& v, uint8_t* out) { EncodeFloats(ws, v.left, v.right, e, out); });
}

}  // namespace zelk
