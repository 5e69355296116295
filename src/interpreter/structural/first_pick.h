// First (monadic ↑) and pick (dyadic ⊃), and the element locator that pick
// and squad share: a path of indices is followed into an array, and the
// element it reaches becomes the result.
//
// Locating and selecting are kept apart so that an assignment through a
// selection can find the element without making a result of it.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;

void First(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
           uint32_t propertyWord);
void Pick(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
          uint32_t propertyWord);

// An element found inside the right argument: the array that holds it, as
// its distance in bytes from the right argument's start (0 for the right
// argument itself), and the element's number in that array's ravel.
struct LocatedElement {
  uint32_t holder = 0;
  uint64_t element = 0;
};

// The ravel number of the element of `array` at `indices` (one per axis, in
// index origin ⎕IO).  INDEX ERROR for an index below ⎕IO or beyond its axis.
uint64_t ElementAtIndices(Workspace& ws, uint32_t array, const std::vector<int64_t>& indices);

// Follows pick's left argument (described by the left descriptor, not empty)
// into the right argument: each simple element, or each item of a nested
// left argument, selects one element one level deeper.  With `path`, every
// step is recorded there, the last being the element returned.  Allocates
// nothing.
LocatedElement LocatePick(Workspace& ws, std::vector<LocatedElement>* path = nullptr);

// Makes the result from a located element: an element of a simple array
// becomes a scalar of its type; an item of a nested array is copied out,
// and comes back enclosed when the squad-selection mode bit is set and it is
// not a simple scalar.
void SelectLocatedElement(Workspace& ws, const LocatedElement& located);

}  // namespace zelk
