// Gauss-Jordan elimination with partial pivoting on [B | A] in doubles.
#include "interpreter/scalar/square_solver.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "interpreter/engine/element_types.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"

namespace zelk {

namespace {

constexpr uint32_t kMatrixRankBytes = 8;
constexpr uint32_t kVectorRankBytes = 4;

uint32_t DataOffset(const Workspace& ws, uint32_t object) {
  return object + obj::kShape + ws.u16(object + obj::kRankBytes);
}

bool SolvableType(uint8_t type) {
  return type == etype::kBoolean || type == etype::kInteger || type == etype::kFloat;
}

// Element `index` (from 0) of a boolean, integer or float run as a double.
// Booleans are packed row after row with no padding, first element in bit 31.
double ElementAsDouble(const uint8_t* data, uint8_t type, uint64_t index) {
  if (type == etype::kBoolean) {
    return BooleanAt(data, index) ? 1.0 : 0.0;
  }
  if (type == etype::kInteger) {
    int32_t v;
    std::memcpy(&v, data + 4 * index, 4);
    return double(v);
  }
  double v;
  std::memcpy(&v, data + 8 * index, 8);
  return v;
}

// Copies the rows × columns elements of an argument into the working matrix
// (each row of which is `width` doubles long), starting each row at column
// `firstColumn`.  Each double is created in place, so the scratch bytes
// become doubles before the elimination reads them.
void LoadBlock(double* matrix, uint64_t rows, uint64_t columns, uint64_t width,
               uint64_t firstColumn, const uint8_t* data, uint8_t type) {
  for (uint64_t i = 0; i < rows; ++i)
    for (uint64_t j = 0; j < columns; ++j)
      ::new (matrix + i * width + firstColumn + j)
          double(ElementAsDouble(data, type, i * columns + j));
}

// The row r from k down whose entry in column k has the largest magnitude.
uint64_t PivotRow(const double* matrix, uint64_t n, uint64_t width, uint64_t k) {
  uint64_t best = k;
  double largest = std::fabs(matrix[k * width + k]);
  for (uint64_t r = k + 1; r < n; ++r) {
    const double m = std::fabs(matrix[r * width + k]);
    if (m > largest) {
      largest = m;
      best = r;
    }
  }
  return best;
}

// One column of the elimination: the pivot row divided by the pivot, then
// its multiples taken from every other row.  Entries left of column k in the
// pivot row are already zero, so only columns k + 1 on are worked.
void EliminateColumn(double* matrix, uint64_t n, uint64_t width, uint64_t k) {
  double* pivotRow = matrix + k * width;
  const double pivot = pivotRow[k];
  pivotRow[k] = 1.0;
  for (uint64_t j = k + 1; j < width; ++j) pivotRow[j] /= pivot;
  for (uint64_t i = 0; i < n; ++i) {
    if (i == k) continue;
    double* row = matrix + i * width;
    const double factor = row[k];
    row[k] = 0.0;
    if (factor == 0.0) continue;
    for (uint64_t j = k + 1; j < width; ++j) row[j] -= factor * pivotRow[j];
  }
}

}  // namespace

int SolveSquareSystem(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                      uint32_t resultData, uint32_t scratch, uint64_t scratchBytes,
                      AttentionCheck attention) {
  const uint32_t leftRankBytes = ws.u16(leftObject + obj::kRankBytes);
  if (ws.u16(rightObject + obj::kRankBytes) != kMatrixRankBytes ||
      (leftRankBytes != kMatrixRankBytes && leftRankBytes != kVectorRankBytes))
    return solve::kNotMatrix;
  const uint64_t n = ws.u32(rightObject + obj::kShape);
  // A vector of n right-hand sides is solved as one column.
  const uint64_t p = leftRankBytes == kMatrixRankBytes ? ws.u32(leftObject + obj::kShape + 4) : 1;
  if (ws.u32(rightObject + obj::kShape + 4) != n || ws.u32(leftObject + obj::kShape) != n)
    return solve::kOrdersDiffer;
  // n, p < 2^32, so 8 n (n + p) + the spare fits in 64 bits.
  const uint64_t width = n + p;
  const uint64_t matrixBytes = 8 * n * width;
  if (matrixBytes + solve::kScratchSpare > scratchBytes) return solve::kNoRoom;
  const uint8_t leftType = ws.u8(leftObject + obj::kType);
  const uint8_t rightType = ws.u8(rightObject + obj::kType);
  if (!SolvableType(rightType) || !SolvableType(leftType)) return solve::kNotMatrix;
  if (n == 0 || p == 0) return solve::kDone;

  uint8_t* area = ws.at(scratch, int64_t(matrixBytes + solve::kScratchSpare));
  const uintptr_t misalignment = reinterpret_cast<uintptr_t>(area) % alignof(double);
  double* matrix = reinterpret_cast<double*>(area + (misalignment ? alignof(double) - misalignment : 0));
  const uint8_t* rightData = ws.at(DataOffset(ws, rightObject), int64_t(ElementDataBytes(rightType, n * n)));
  const uint8_t* leftData = ws.at(DataOffset(ws, leftObject), int64_t(ElementDataBytes(leftType, n * p)));
  LoadBlock(matrix, n, n, width, 0, rightData, rightType);
  LoadBlock(matrix, n, p, width, n, leftData, leftType);

  double largest = 0.0;
  for (uint64_t i = 0; i < n; ++i)
    for (uint64_t j = 0; j < n; ++j) largest = std::fmax(largest, std::fabs(matrix[i * width + j]));
  const double tolerance = solve::kPivotTolerance * largest;

  for (uint64_t k = 0; k < n; ++k) {
    if (attention != nullptr && attention(ws) != 0) return solve::kInterrupted;
    const uint64_t r = PivotRow(matrix, n, width, k);
    const double pivot = matrix[r * width + k];
    // The negated test also refuses a NaN.
    if (!(std::fabs(pivot) > tolerance) || !std::isfinite(pivot)) return solve::kSingular;
    if (r != k)
      for (uint64_t j = 0; j < width; ++j) std::swap(matrix[r * width + j], matrix[k * width + j]);
    EliminateColumn(matrix, n, width, k);
  }

  for (uint64_t i = 0; i < n; ++i)
    for (uint64_t j = 0; j < p; ++j)
      if (!std::isfinite(matrix[i * width + n + j])) return solve::kSingular;
  uint8_t* result = ws.at(resultData, int64_t(8 * n * p));
  for (uint64_t i = 0; i < n; ++i)
    for (uint64_t j = 0; j < p; ++j) {
      // Adding +0.0 turns a negative zero into a positive one.
      const double x = matrix[i * width + n + j] + 0.0;
      std::memcpy(result + 8 * (i * p + j), &x, 8);
    }
  return solve::kDone;
}

}  // namespace zelk
