// Each over many small items without calls: where the operand applied to an
// item is a typed kernel, each runs that kernel on every item in place and
// writes the result itself, instead of copying each item, calling the
// operand through the executor and assembling the item results.  The
// results are those of the calls, to the bit.
#pragma once

namespace zelk {

class Workspace;

// What EachMonadicByKernel answers when it does not serve the call; nothing
// has changed then, and the calls go on as usual.
constexpr int kEachKernelDeclined = -1;

// f¨B as each's monadic seam receives it (the descriptors loaded, B not
// empty), for f a reduction f/ (or f⌿) by a dyadic scalar primitive and B's
// items simple numeric scalars and vectors, none empty: the reduction
// loops fold each item, and the result, shaped like B, is simple.  Returns
// state 2 with the result on top, or kEachKernelDeclined for any other
// operand or item, and for an item the loops do not serve.
int EachMonadicByKernel(Workspace& ws);

}  // namespace zelk
