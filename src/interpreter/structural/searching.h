// The searching primitives: index-of (L⍳R), membership (L∊R), without (L~R)
// and find (L⍷R).  Each compares as match does (numbers under ⎕CT, items by
// the deep comparison) and gives the same answer by whatever method it runs.
//
// Primitive handlers of the mixed-functions module: they receive the
// argument objects with the descriptors loaded and leave their result owned
// by a new stack entry.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// For each element of R the position of its first equal in the vector L,
// counted from ⎕IO, or ⎕IO + ≢L; an integer array of R's shape.
void IndexOf(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
             uint32_t propertyWord);
// For each element of L whether it equals some element of R; a boolean array
// of L's shape.
void Membership(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
                uint32_t propertyWord);
// The elements of the vector or scalar L that equal no element of R, in
// order.
void Without(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
             uint32_t propertyWord);
// Where the pattern L begins as a block of R; a boolean array of R's shape.
void Find(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
          uint32_t propertyWord);

}  // namespace zelk
