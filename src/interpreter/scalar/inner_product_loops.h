// The inner product's loops for common pairs of scalar functions: each result
// element [i;j] is the f-reduction, right to left, of L[i;k] g R[k;j] over
// k, that is acc = t[n−1], then acc = t[k] f acc for k from n−2 down to 0.
// The loops walk a result row at a time and for each row take k from n−1
// down to 0 across the whole row, so that every element gets exactly the
// steps, in the same order, of the reduction of its own products: the
// answer is the same to the last bit as f/¨ of the products computes it.
//
// The left argument is `rows` vectors of `leftLength` elements (the last
// axis), the right one `rightLength` rows of `columns` elements (the first
// axis, then the rest); an argument whose inner length is 1 contributes its
// one element at every k.  Every loop ticks the attention countdown once per
// 65536 steps.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

struct InnerProductCall {
  const uint8_t* left = nullptr;   // packed booleans from bit 31 of the first word
  const uint8_t* right = nullptr;
  uint8_t* result = nullptr;
  uint8_t leftType = 0;
  uint8_t rightType = 0;
  int64_t rows = 0;
  int64_t columns = 0;
  int64_t inner = 1;               // n, at least 1
  int64_t leftLength = 1;          // 1 or n
  int64_t rightLength = 1;         // 1 or n
  uint32_t fTimesFour = 0;         // four times the symbol codes of f and g
  uint32_t gTimesFour = 0;
};

// +.× of integers (or booleans and integers) into doubles: every product
// and sum in double precision; DOMAIN ERROR for an infinite or undefined
// value; a zero result is +0.
void InnerProductDoubleLoop(Workspace& ws, const InnerProductCall& call);

// +.× of integers into integers, every product and partial sum checked:
// false at the first that does not fit in 32 bits (the caller redoes the
// product with a float result).
bool InnerProductIntegerSumLoop(Workspace& ws, const InnerProductCall& call);

// Any f and g with integer kernels on booleans and integers, into integers:
// false when a step's value does not fit, as the scalar function decides it.
bool InnerProductIntegerLoop(Workspace& ws, const InnerProductCall& call);

// f.g of booleans with f and g among the comparisons and logical functions,
// packed booleans, 32 columns of a row at a time through the functions'
// word formulas; false, with nothing written, for any other pair.
bool InnerProductBooleanLoop(Workspace& ws, const InnerProductCall& call);

// ^.= of characters: 1 where a row and a column match throughout, packed
// booleans; a pair stops at its first mismatch.
void InnerProductMatchLoop(Workspace& ws, const InnerProductCall& call);

// >.> of integers, packed booleans; a pair whose first comparison fails is 0
// at once.
void InnerProductGreaterLoop(Workspace& ws, const InnerProductCall& call);

}  // namespace zelk
