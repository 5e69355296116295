// Operator binding: the executor's actions that meet an operator with its
// operands and build a derived function, a heap object that records the
// operator and copies of its operands and takes their place on the stack
// (its layout is derivedobj of engine/header.h).
#pragma once

#include <cstdint>

#include "interpreter/engine/header.h"

namespace zelk {

class Workspace;

// Turns the entry at `slot` into a derived function holding it as its first
// operand (a value or function object is copied in, and released when the
// entry owned it), with `extra` more bytes at the end.  The entry becomes tag
// 0x95 with auxiliary byte 0.  Returns the new object.
uint32_t BuildDerivedFunction(Workspace& ws, uint32_t slot, uint32_t extra);

int BindMonadicOperator(Workspace& ws);  // 0F0D
int BindDyadicOperator(Workspace& ws);   // 0F0E
int BuildEachDerived(Workspace& ws);     // 0F0F
int BuildProductDerived(Workspace& ws);  // 0F11
int BuildSlashDerived(Workspace& ws);    // 0F12: state 3 for replicate or expand

// When the operand of a slash derived function (the entry at `functionSlot`)
// turns out at its call to be an array: the array becomes the left argument
// in the (empty) entry above the function, and the entry becomes the slash
// symbol again with its axis, so that state 3 applies replicate or expand.
void RevertSlashToReplicate(Workspace& ws, uint32_t functionSlot);

}  // namespace zelk
