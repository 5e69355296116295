// Decode (A⊥B) and encode (A⊤B): numbers from their digits in a mixed radix
// and back.  Both work on 32-bit integers while every value fits, and redo
// the whole result in floating point (extended precision, rounded once to a
// double per element) when one does not.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// A⊥B: each column of B (along its first axis) evaluated in the radix of
// each row of A (along its last axis); a length of 1 on either side extends.
// AXIS ERROR with an axis, DOMAIN ERROR for nested arguments, LENGTH ERROR
// when the lengths differ and neither is 1, SYSTEM LIMIT for a result of
// rank above 63.
void Decode(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
            uint32_t propertyWord);

// A⊤B: each item of B as its digits in the radix of each column of A (along
// A's first axis); a radix of 0 takes all that is left.  The result's shape
// is (⍴A),⍴B.  AXIS ERROR, DOMAIN ERROR and SYSTEM LIMIT as for decode.
void Encode(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
            uint32_t propertyWord);

}  // namespace zelk
