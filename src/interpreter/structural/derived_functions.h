// Operator binding: the executor's actions that meet an operator with its
// operands and build a derived function, a heap object that records the
// operator and copies of its operands and takes their place on the stack.
//
// Layout of a derived function object (offsets from its tag byte):
//   0 tag (owner kind: stack entry)   4 size
//   8 zero (a nonzero byte marks an object that is not a derived function)
//  12 operator entry (a defined operator's entry; 34 in its first byte for
//     an inner product)
//  18 first operand entry    24 second operand entry
//  30 axis byte of reduce and scan (the bracket axis + 1, 0 for none)
//  34 offset of an appended axis list, 0 for none
//  42 an optional copy of an operand object
// An operand entry is a primitive's own symbol entry, or tag 33 with the
// operand's auxiliary byte and the offset of its copy within the object, or
// any other stack entry as it stood.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

namespace derivedobj {
constexpr int64_t kOperatorEntry = 12;
constexpr int64_t kFirstOperand = 18;
constexpr int64_t kSecondOperand = 24;
constexpr int64_t kAxisByte = 30;
constexpr int64_t kAxisList = 34;
constexpr uint32_t kFixedBytes = 42;
constexpr uint8_t kCopiedOperandTag = 33;   // the operand is copied into the object
constexpr uint8_t kInnerProductMark = 34;   // first byte of the operator entry
}  // namespace derivedobj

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
