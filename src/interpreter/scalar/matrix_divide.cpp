// Matrix divide and matrix inverse: argument checks, the result, the fast
// square path and the general least-squares method in extended precision.
#include "interpreter/scalar/matrix_divide.h"

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/extended_steps.h"
#include "interpreter/scalar/log_power.h"
#include "interpreter/scalar/square_solver.h"

namespace zelk {

namespace {

using steps::Minus;
using steps::Over;
using steps::Plus;
using steps::Times;

// 1E−13: the rank test refuses a pivot column whose largest magnitude is at
// most this fraction of the largest magnitude in R.
constexpr ExtendedValue kRankTolerance{0x3FD3, 0xE12E1342u, 0x4BB40E10u};

constexpr uint32_t kMaxRankBytes = 8;
constexpr int64_t kLargestCount = std::numeric_limits<int32_t>::max();
// Bytes of the general method's small work tables per row or column: an
// extended value, plus a 32-bit permutation entry per column.
constexpr uint64_t kTableBytesPerRow = ext::kBytes;
constexpr uint64_t kTableBytesPerColumn = 2 * ext::kBytes + 4;
constexpr uint64_t kTemporaryBytes = 8 * ext::kBytes;

uint32_t DataOffset(const Workspace& ws, uint32_t object) {
  return object + obj::kShape + ws.u16(object + obj::kRankBytes);
}

// An argument seen as a matrix: a scalar as 1 × 1, a vector of m as m × 1.
struct MatrixShape {
  uint32_t rankBytes;
  uint64_t rows;
  uint64_t columns;
  bool isMatrix() const { return rankBytes == kMaxRankBytes; }
};

MatrixShape ShapeAsMatrix(const Workspace& ws, uint32_t object) {
  const uint32_t rankBytes = ws.u16(object + obj::kRankBytes);
  MatrixShape s{rankBytes, 1, 1};
  if (rankBytes >= 4) s.rows = ws.u32(object + obj::kShape);
  if (rankBytes == kMaxRankBytes) s.columns = ws.u32(object + obj::kShape + 4);
  return s;
}

// Element `index` of a boolean, integer or float array, exactly.
ExtendedValue ElementAsExtended(const Workspace& ws, uint32_t object, uint64_t index) {
  const int64_t data = DataOffset(ws, object);
  switch (ws.u8(object + obj::kType)) {
    case etype::kBoolean:
      return BooleanAt(ws, data, index) ? ext::kOne
                                                                               : ext::kZero;
    case etype::kInteger:
      return IntegerToExtended(ws.i32(data + 4 * int64_t(index)));
    default:
      return DoubleToExtendedValue(ws.f64(data + 8 * int64_t(index)));
  }
}

// Nested arguments, and characters or any other non-numeric elements, are
// refused; an empty array of any simple type is as good as an empty number.
void RequireNumeric(Workspace& ws, uint32_t object) {
  const uint8_t type = ws.u8(object + obj::kType);
  if (type == etype::kNested) RaiseDomainError(ws);
  const bool numeric =
      type == etype::kBoolean || type == etype::kInteger || type == etype::kFloat;
  if (!numeric && ElementCount(ws, object) != 0) RaiseDomainError(ws);
}

uint64_t ContiguousFreeBytes(const Workspace& ws) {
  const uint64_t top = ws.u32(hdr::kHeapTop);
  const uint64_t stack = ws.u32(hdr::kStackPointer);
  return stack > top + kHeapMargin ? stack - top - kHeapMargin : 0;
}

// The result's data, found again through its stack entry.
uint32_t ResultData(const Workspace& ws, uint32_t resultEntry) {
  return DataOffset(ws, ws.u32(resultEntry + entry::kValue));
}

// The fast path ticks once per column, and polls the host from the second
// on; an attention it acts on leaves from here as INTERRUPT.
int PollForAttention(Workspace& ws) {
  TickAttentionCountdown(ws);
  return 0;
}

// The least-squares solution of R X = L (R m × n with m ≥ n, L m × p) by
// Householder QR in extended precision, written into the n × p doubles of the
// result owned by `resultEntry`.
class LeastSquaresSolver {
 public:
  LeastSquaresSolver(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                     const MatrixShape& right, uint64_t p, uint32_t resultEntry)
      : ws_(ws), m_(right.rows), n_(right.columns), p_(p), width_(n_ + p_),
        resultEntry_(resultEntry) {
    ReserveWorkArea();
    Load(leftObject, rightObject);
  }

  void Solve() {
    for (uint64_t k = 0; k < n_; ++k) EliminateStep(k);
    for (uint64_t q = 0; q < p_; ++q) BackSubstitute(q);
    for (uint64_t q = 0; q < p_; ++q) Unscale(q);
  }

 private:
  ExtendedValue& At(uint64_t i, uint64_t j) { return work_[i * width_ + j]; }

  // The work areas must fit in the free space, as if they lay there.
  void ReserveWorkArea() {
    const uint64_t bytes = m_ * width_ * ext::kBytes + m_ * kTableBytesPerRow +
                           n_ * kTableBytesPerColumn + kTemporaryBytes;
    if (bytes > ContiguousFreeBytes(ws_)) RaiseWsFull(ws_);
    work_.resize(m_ * width_);
    columnScale_.resize(n_);
    permutation_.resize(n_);
    for (uint64_t j = 0; j < n_; ++j) permutation_[j] = j;
  }

  // Row maxima, column scales and the working matrix [R ÷ scales | L].  A
  // zero row has no maximum to scale by and is left out of the scales; a zero
  // column keeps scale 0 and zeros in the matrix, and fails the rank test.
  void Load(uint32_t leftObject, uint32_t rightObject) {
    std::vector<ExtendedValue> rowMaximum(m_, ext::kZero);
    ExtendedValue largest = ext::kZero;
    for (uint64_t i = 0; i < m_; ++i) {
      for (uint64_t j = 0; j < n_; ++j) {
        At(i, j) = ElementAsExtended(ws_, rightObject, i * n_ + j);
        const ExtendedValue magnitude = ExtendedMagnitude(At(i, j));
        if (MagnitudeBelow(rowMaximum[i], magnitude)) rowMaximum[i] = magnitude;
      }
      if (MagnitudeBelow(largest, rowMaximum[i])) largest = rowMaximum[i];
    }
    for (uint64_t j = 0; j < n_; ++j) {
      ExtendedValue scale = ext::kZero;
      for (uint64_t i = 0; i < m_; ++i) {
        if (steps::IsZeroValue(rowMaximum[i])) continue;
        const ExtendedValue ratio = Over(ws_, ExtendedMagnitude(At(i, j)), rowMaximum[i]);
        if (MagnitudeBelow(scale, ratio)) scale = ratio;
      }
      columnScale_[j] = scale;
      for (uint64_t i = 0; i < m_; ++i)
        At(i, j) = steps::IsZeroValue(scale) ? ext::kZero : Over(ws_, At(i, j), scale);
    }
    for (uint64_t i = 0; i < m_; ++i)
      for (uint64_t q = 0; q < p_; ++q) At(i, n_ + q) = ElementAsExtended(ws_, leftObject, i * p_ + q);
    tolerance_ = Times(ws_, kRankTolerance, largest);
  }

  // The largest magnitude in column j from row k down, and its row.
  ExtendedValue ColumnMaximum(uint64_t k, uint64_t j, uint64_t* row) {
    ExtendedValue largest = ext::kZero;
    *row = k;
    for (uint64_t i = k; i < m_; ++i) {
      const ExtendedValue magnitude = ExtendedMagnitude(At(i, j));
      if (MagnitudeBelow(largest, magnitude)) {
        largest = magnitude;
        *row = i;
      }
    }
    return largest;
  }

  void EliminateStep(uint64_t k) {
    TickAttentionCountdown(ws_);
    uint64_t column = k;
    uint64_t unusedRow = k;
    ExtendedValue largest = ColumnMaximum(k, k, &unusedRow);
    for (uint64_t j = k + 1; j < n_; ++j) {
      const ExtendedValue candidate = ColumnMaximum(k, j, &unusedRow);
      if (MagnitudeBelow(largest, candidate)) {
        largest = candidate;
        column = j;
      }
    }
    // Rank test: nothing in the remaining columns stands out of the noise.
    if (CompareExtended(tolerance_, largest) >= 0) RaiseDomainError(ws_);
    if (column != k) {
      for (uint64_t i = 0; i < m_; ++i) std::swap(At(i, k), At(i, column));
      std::swap(permutation_[k], permutation_[column]);
    }
    uint64_t pivotRow = k;
    ColumnMaximum(k, k, &pivotRow);
    if (pivotRow != k)
      for (uint64_t j = 0; j < width_; ++j) std::swap(At(k, j), At(pivotRow, j));
    Reflect(k);
  }

  // The Householder reflection that zeroes column k below row k, applied to
  // every later column of R and to every column of L.
  void Reflect(uint64_t k) {
    const ExtendedValue a = At(k, k);
    ExtendedValue sumOfSquares = ext::kZero;
    for (uint64_t i = k; i < m_; ++i)
      sumOfSquares = Plus(ws_, sumOfSquares, Times(ws_, At(i, k), At(i, k)));
    const ExtendedValue root = SquareRootOf(ws_, sumOfSquares);
    // σ takes the sign opposite to a's, so that a − σ does not cancel.
    const ExtendedValue sigma = a.negative() ? root : ExtendedNegated(root);
    const ExtendedValue beta =
        ReciprocalOf(ws_, Minus(ws_, sumOfSquares, Times(ws_, a, sigma)));
    At(k, k) = Minus(ws_, a, sigma);  // the reflection vector v, in place
    for (uint64_t c = k + 1; c < width_; ++c) {
      TickAttentionCountdown(ws_);
      ExtendedValue dot = ext::kZero;
      for (uint64_t i = k; i < m_; ++i) dot = Plus(ws_, dot, Times(ws_, At(i, k), At(i, c)));
      const ExtendedValue factor = Times(ws_, beta, dot);
      for (uint64_t i = k; i < m_; ++i)
        At(i, c) = Minus(ws_, At(i, c), Times(ws_, factor, At(i, k)));
    }
    At(k, k) = sigma;
  }

  void StoreResult(uint64_t row, uint64_t q, double x) {
    x += 0.0;  // never a negative zero
    ws_.setF64(ResultData(ws_, resultEntry_) + 8 * int64_t(row * p_ + q), x);
  }
  double LoadResult(uint64_t row, uint64_t q) {
    return ws_.f64(ResultData(ws_, resultEntry_) + 8 * int64_t(row * p_ + q));
  }

  // Each unknown is stored as a double as soon as it is known, and later rows
  // use that stored double.
  void BackSubstitute(uint64_t q) {
    std::vector<ExtendedValue> known(n_);
    for (uint64_t k = n_; k-- > 0;) {
      ExtendedValue sum = ext::kZero;
      for (uint64_t j = k + 1; j < n_; ++j) sum = Plus(ws_, sum, Times(ws_, At(k, j), known[j]));
      const ExtendedValue x = Over(ws_, Minus(ws_, At(k, n_ + q), sum), At(k, k));
      const double stored = ExtendedToDouble(ws_, x);
      StoreResult(k, q, stored);
      known[k] = DoubleToExtendedValue(stored + 0.0);
    }
  }

  // Puts each unknown back in its own row and undoes its column scale.
  void Unscale(uint64_t q) {
    TickAttentionCountdown(ws_);
    std::vector<double> solved(n_);
    for (uint64_t k = 0; k < n_; ++k) solved[permutation_[k]] = LoadResult(k, q);
    for (uint64_t j = 0; j < n_; ++j) {
      const ExtendedValue x = Over(ws_, DoubleToExtendedValue(solved[j]), columnScale_[j]);
      StoreResult(j, q, ExtendedToDouble(ws_, x));
    }
  }

  Workspace& ws_;
  const uint64_t m_, n_, p_, width_;
  const uint32_t resultEntry_;
  std::vector<ExtendedValue> work_;
  std::vector<ExtendedValue> columnScale_;  // by original column
  std::vector<uint64_t> permutation_;       // the original column now at each place
  ExtendedValue tolerance_ = ext::kZero;
};

// L⌹R with the arguments held in the words at the two holders; the result is
// left owned by a new top stack entry.
void DivideInto(Workspace& ws, uint32_t leftHolder, uint32_t rightHolder) {
  CompactWorkspace(ws);
  // Compaction may move the arguments: read them through their holders.
  uint32_t left = ws.u32(leftHolder);
  uint32_t right = ws.u32(rightHolder);
  if (ws.u16(right + obj::kRankBytes) > kMaxRankBytes) RaiseRankError(ws);
  if (ws.u16(left + obj::kRankBytes) > kMaxRankBytes) RaiseRankError(ws);
  const MatrixShape r = ShapeAsMatrix(ws, right);
  const MatrixShape l = ShapeAsMatrix(ws, left);
  if (l.rows != r.rows) RaiseLengthError(ws);
  if (r.rows < r.columns) RaiseDomainError(ws);

  const uint32_t shapeBytes = (r.isMatrix() ? 4 : 0) + (l.isMatrix() ? 4 : 0);
  const uint64_t count = r.columns * l.columns;
  if (count > uint64_t(kLargestCount)) RaiseWsFull(ws);
  uint32_t shape = AllocateArray(ws, int64_t(count), shapeBytes, etype::kFloat);
  if (r.isMatrix()) ws.setU32(shape, uint32_t(r.columns));
  if (l.isMatrix()) ws.setU32(shape + (r.isMatrix() ? 4 : 0), uint32_t(l.columns));
  if (count == 0) return;
  const uint32_t resultEntry = ws.u32(hdr::kStackPointer);
  // The allocation may have compacted: read the arguments again.
  left = ws.u32(leftHolder);
  right = ws.u32(rightHolder);

  const int answer = SolveSquareSystem(ws, left, right, ResultData(ws, resultEntry),
                                       ws.u32(hdr::kHeapTop), ContiguousFreeBytes(ws),
                                       PollForAttention);
  if (answer == solve::kDone) return;
  if (answer == solve::kInterrupted) RaiseInterrupt(ws, ws.u16(hdr::kExecFlags));
  LeastSquaresSolver(ws, left, right, r, l.columns, resultEntry).Solve();
}

void CheckCall(Workspace& ws, uint32_t functionEntry, uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
}

}  // namespace

void DyadicDomino(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                  uint32_t functionEntry, uint32_t propertyWord) {
  RequireNumeric(ws, leftObject);
  RequireNumeric(ws, rightObject);
  CheckCall(ws, functionEntry, propertyWord);
  DivideInto(ws, ws.u32(hdr::kLeftDescriptor + desc::kHolderPointer),
             ws.u32(hdr::kRightDescriptor + desc::kHolderPointer));
}

void MonadicDomino(Workspace& ws, uint32_t /*leftObject*/, uint32_t rightObject,
                   uint32_t functionEntry, uint32_t propertyWord) {
  RequireNumeric(ws, rightObject);
  CheckCall(ws, functionEntry, propertyWord);
  const uint32_t rankBytes = ws.u16(rightObject + obj::kRankBytes);
  if (rankBytes > kMaxRankBytes) RaiseRankError(ws);
  const uint32_t rightHolder = ws.u32(hdr::kRightDescriptor + desc::kHolderPointer);

  // The identity of the order of the first axis: the integer scalar 1 for a
  // scalar argument.
  const uint64_t order = rankBytes == 0 ? 1 : ws.u32(rightObject + obj::kShape);
  const uint64_t count = order * order;
  if (count > uint64_t(kLargestCount)) RaiseWsFull(ws);
  const uint32_t identityShapeBytes = rankBytes == 0 ? 0 : kMaxRankBytes;
  const uint32_t shape = AllocateArray(ws, int64_t(count), identityShapeBytes, etype::kInteger);
  if (rankBytes != 0) {
    ws.setU32(shape, uint32_t(order));
    ws.setU32(shape + 4, uint32_t(order));
  }
  const int64_t data = int64_t(shape) + identityShapeBytes;
  if (count != 0) std::memset(ws.at(data, int64_t(4 * count)), 0, 4 * count);
  for (uint64_t i = 0; i < order; ++i) ws.setI32(data + 4 * int64_t(i * order + i), 1);
  const uint32_t identityEntry = ws.u32(hdr::kStackPointer);

  DivideInto(ws, identityEntry + entry::kValue, rightHolder);

  // The result sits above the identity: give the identity back and leave the
  // result on the top.
  const StackEntry result = PopStackEntry(ws);
  const StackEntry identity = PopStackEntry(ws);
  ReleaseObject(ws, identity.value);
  PushStackEntry(ws, result);
}

}  // namespace zelk
