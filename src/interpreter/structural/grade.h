// Grade up (⍋) and grade down (⍒): the permutation that sorts the right
// argument's elements (a vector) or major cells (higher ranks), as indices
// from ⎕IO, equal items in order of position in both directions.  With a left
// argument both grade characters through a collating array, which ranks each
// character by where it first occurs in it.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// ⍋R and ⍒R: R simple (DOMAIN ERROR when nested), not a scalar (RANK ERROR);
// no axis (AXIS ERROR).
void GradeUp(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
             uint32_t propertyWord);
void GradeDown(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
               uint32_t propertyWord);

// C⍋R and C⍒R: C a non-empty character array of rank 1 or more, R a
// character array (DOMAIN ERROR otherwise), not a scalar (RANK ERROR).  A
// collating vector ranks each character by its first occurrence; a collating
// array of rank r by its first occurrence's position along each axis, cells
// compared first over the whole cell by the last axis, then by the axis
// before it, and so on.  Characters absent from C come after all others.
void CollatedGradeUp(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                     uint32_t functionEntry, uint32_t propertyWord);
void CollatedGradeDown(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                       uint32_t functionEntry, uint32_t propertyWord);

}  // namespace zelk
