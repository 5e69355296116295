// Scan and reverse: both walk every vector along one axis of the argument
// into a result of its shape.  A scan gives at each position the reduction
// of the items up to and including it; monadic ⌽ and ⊖ reverse the order of
// the items along the axis.
//
// Associative functions scan in one pass, on the typed scan loops or their
// generic forms; the others reduce every prefix again, right to left as
// reduction does.  An operand that is not a dyadic scalar primitive, and a
// nested argument, are called through the executor (resume code 16).
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// ⌽B ⌽[k]B ⊖B ⊖[k]B: the handler of monadic ⌽ and ⊖ (0F13).
void Reverse(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
             uint32_t propertyWord);

// Scans (reverse false) or reverses the right argument along the axis of the
// axis registers; for a scan the property word and function code name the
// operand.  Returns the executor state: 2 with the result on the stack top,
// or the state of the first call of a called scan.  With mode flag 0x02 set a
// scan runs its generic loops only.
int ScanOrReverse(Workspace& ws, bool reverse);

// Resume code 16: a called scan goes on after a call of its operand.
int ScanResume(Workspace& ws);

}  // namespace zelk
