// The stand-ins a selective assignment evaluates its expression on, and the
// rebuilding of a nested target once the selection is known.
//
// Tags: 0x80000000 + k names element k of the target's ravel, or, in a
// selection tree, simple element k of ∊A (its leaves, depth first, an
// object's items in ravel order).  The objects of A are numbered in
// pre-order: A itself 0, then each item before its own items.  In a
// selection tree every item's head word holds that number; an empty nested
// array gets the empty integer vector, numbered 0, as its prototype.
//
// Each routine reads the workspace and builds its result in the free space
// above the heap top, where it becomes one object owned by a new top stack
// entry.  SYSTEM LIMIT for a
// nesting deeper than the budget of 100; WS FULL when a result does not fit.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/structural/first_pick.h"

namespace zelk {

class Workspace;

constexpr uint32_t kTagBase = 0x80000000;

// The tag array of the array at `holder`: integers of its shape holding
// kTagBase, kTagBase + 1, …  Returns the number of tags.
uint64_t PushTagArray(Workspace& ws, int64_t holder);

// The selection tree of the nested array at `holder`.  Returns the number
// of tags (A's simple elements).
uint64_t PushTagTree(Workspace& ws, int64_t holder);

// With `tree`, whether `selection` is the selection tree of the object
// numbered `number` in the nested `array` (of all of `array` for 0);
// without, whether it is the whole tag array of `array` and `number` is 0.
bool SelectsNumberedObject(Workspace& ws, uint32_t array, int32_t number, uint32_t selection,
                           bool tree);

// A copy of the array at `holder` in which the object numbered `number` is
// replaced by the value at `valueHolder` (the value itself for 0).  A nested
// array that thereby holds only simple scalars of one kind becomes simple.
void PushWithNumberedObjectReplaced(Workspace& ws, int64_t holder, int32_t number,
                                    int64_t valueHolder);

// A copy of the nested array at `holder` whose simple parts are refilled, in
// order, from the elements (or scalar items) of the vector at `leavesHolder`:
// a part takes the leaves' type, or their common type when they are items,
// and stays nested when items are mixed or not simple scalars.
void PushRebuiltFromLeaves(Workspace& ws, int64_t holder, int64_t leavesHolder);

// A copy of the array at `holder` in which the array that `path`'s last step
// names (its holder, counted from the array's start) is replaced by the
// array at `replacementHolder`.  A nested array left holding only simple
// scalars of one kind becomes simple.
void PushWithPathReplaced(Workspace& ws, int64_t holder, const std::vector<LocatedElement>& path,
                          int64_t replacementHolder);

// Whether the item words on `path` (a pick's steps through the array at
// `holder`) each name an item no other word of its array reaches, so that
// the element can be written in place.  `throughLast` includes the item the
// last step names.
bool PathUnshared(Workspace& ws, int64_t holder, const std::vector<LocatedElement>& path,
                  bool throughLast);

// A nested scalar holding a copy of the value at `holder`.
void PushEnclosed(Workspace& ws, int64_t holder);

// A copy, as an array, of the object (an array or an item image) lying
// `distance` bytes into the array at `holder`.
void PushCopy(Workspace& ws, int64_t holder, uint32_t distance = 0);

}  // namespace zelk
