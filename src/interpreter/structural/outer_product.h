// Outer product: A∘.g B applies g between every item of A and every item of
// B; the result has shape (⍴A),⍴B, all pairs with the first item of A first.
// A dyadic scalar primitive g on simple arguments runs a row at a time on the
// typed loops (one left element against the whole right argument), or pair
// by pair through the value slots where no typed loop serves; any other g is
// called once per pair through a resume frame (code 8).
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The seam of the derived function of ∘.g: the dispatch hands over with the
// left argument on top, the function entry and the right argument beneath,
// and both descriptors loaded.  Returns state 2, or 0 when a call is pending.
int OuterProduct(Workspace& ws);

// Resume code 8: the call of one pair returned.
int OuterProductContinue(Workspace& ws);

}  // namespace zelk
