// Inner product: A f.g B combines the last axis of A with the first axis of
// B; each result element is the f-reduction, right to left, of g applied to
// corresponding items of a row of A and a column of B.  When f and g are
// both dyadic scalar primitives and the arguments simple, the product runs on
// kernels (loops of their own for +.× and other common pairs, the value
// slots otherwise); any other product is computed by calls, as
// f/¨(⊂[⍴⍴A]A)∘.g(⊂[1]B), through resume codes 20, 24 and 28.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The seam of the derived function f.g: the dispatch hands over with the
// left argument on top, the function entry (an inner product's derived
// function) and the right argument beneath, and both descriptors loaded.
// Returns state 2, or 1 when the called path starts.
int InnerProduct(Workspace& ws);

// The called path: code 20 after ⊂[1]B, code 24 after ⊂[⍴⍴A]A, code 28
// after the outer product of the two.
int InnerResumeEncloseLeft(Workspace& ws);
int InnerResumeOuter(Workspace& ws);
int InnerResumeReduceEach(Workspace& ws);

}  // namespace zelk
