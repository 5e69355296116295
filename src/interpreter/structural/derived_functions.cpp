// Operator binding: each, reduce and scan, the products and defined operators
// build their derived functions here.
#include "interpreter/structural/derived_functions.h"

#include <cstring>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"

namespace zelk {

namespace {

constexpr uint8_t kDerivedTag = entry::kOwns | syn::kDefinedFunction;        // 0x95
constexpr uint8_t kBoundOperatorTag = entry::kOwns | syn::kMonadicOperator;  // 0x93
constexpr uint8_t kJotToken = 149;  // ∘
// Slash tokens (twice the symbol code plus one).
constexpr uint8_t kScanFirstToken = 53;  // ⍀
constexpr uint8_t kScanToken = 127;      // \ (backslash)
constexpr uint8_t kFirstAxisBelow = 56;  // ⌿ 55 and ⍀ 53 lie below
constexpr uint8_t kSlashFirstToken = 55;  // ⌿
constexpr uint8_t kSlashToken = 95;       // /

bool IsCopiedClass(uint8_t cls) { return cls == syn::kValue || cls == syn::kDefinedFunction; }

// The object a value or function entry stands for: its own, or the named
// symbol's value.  VALUE ERROR when there is none.
uint32_t OperandObject(Workspace& ws, const StackEntry& e) {
  uint32_t object;
  if (e.tag & entry::kOwns) {
    object = e.value;
  } else {
    const uint16_t token = e.value & 0xFFFF;
    if ((SymbolKindOfToken(ws, token) & symrec::kKindMask) == symkind::kUndefined)
      RaiseValueError(ws);
    object = ws.u32(RecordOfToken(token) + symrec::kValue);
  }
  if (object == 0) RaiseValueError(ws);
  return object;
}

void WriteOperandEntry(Workspace& ws, int64_t field, const StackEntry& e) {
  ws.setU8(field + entry::kTag, e.tag);
  ws.setU8(field + entry::kAux, e.aux);
  ws.setU32(field + entry::kValue, e.value);
}

StackEntry ReadOperandEntry(const Workspace& ws, int64_t field) {
  return StackEntry{ws.u8(field + entry::kTag), ws.u8(field + entry::kAux),
                    ws.u32(field + entry::kValue)};
}

// Copies an operand object into `object` at `at`; the copy is an embedded
// image and owns nothing.
void CopyOperandInto(Workspace& ws, uint32_t object, uint32_t at, uint32_t source) {
  const uint32_t bytes = ws.u32(source + obj::kSize);
  std::memmove(ws.at(int64_t(object) + at, bytes), ws.at(source, bytes), bytes);
  ws.setU8(int64_t(object) + at + obj::kTag, 0);
}

// Moves the top entry down over the entry beneath it, which owns nothing.
void MoveTopDownOne(Workspace& ws) {
  const StackEntry top = PopStackEntry(ws);
  MoveEntryTo(ws, StackPointer(ws), top);
}

}  // namespace

uint32_t BuildDerivedFunction(Workspace& ws, uint32_t slot, uint32_t extra) {
  const StackEntry e = ReadStackEntry(ws, slot);
  const bool copied = IsCopiedClass(ClassOf(e.tag));
  const uint32_t copyBytes = copied ? ws.u32(OperandObject(ws, e) + obj::kSize) : 0;
  const uint32_t object = AllocateRawObject(
      ws, derivedobj::kFixedBytes - uint32_t(obj::kHeaderBytes) + extra + copyBytes);
  std::memset(ws.at(object + obj::kHeaderBytes, derivedobj::kFixedBytes - obj::kHeaderBytes), 0,
              derivedobj::kFixedBytes - obj::kHeaderBytes);
  if (copied) {
    // The allocation may have moved the operand: find it again.
    const uint32_t source = OperandObject(ws, ReadStackEntry(ws, slot));
    CopyOperandInto(ws, object, derivedobj::kFixedBytes, source);
    WriteOperandEntry(ws, object + derivedobj::kFirstOperand,
                      StackEntry{derivedobj::kCopiedOperandTag, e.aux, derivedobj::kFixedBytes});
    if (e.tag & entry::kOwns) ReleaseObject(ws, source);
  } else {
    WriteOperandEntry(ws, object + derivedobj::kFirstOperand, e);
  }
  WriteStackEntry(ws, slot, StackEntry{kDerivedTag, 0, object});
  SetOwner(ws, object, obj::kOwnerStack, slot);
  return object;
}

int BuildEachDerived(Workspace& ws) {
  BuildDerivedFunction(ws, StackPointer(ws), 0);
  ws.orU8(StackPointer(ws) + entry::kAux, derived::kEach);
  MoveTopDownOne(ws);
  return xstate::kParse;
}

int BuildSlashDerived(Workspace& ws) {
  const uint32_t top = StackPointer(ws);
  const uint32_t slashSlot = top + entry::kBytes;
  const StackEntry slash = ReadStackEntry(ws, slashSlot);
  const uint8_t token = slash.value & 0xFF;
  const uint8_t axisByte = (slash.value >> 16) & 0xFF;
  if (((slash.value >> 24) & 0xFF) != 0) RaiseAxisError(ws);
  const uint64_t beneath = uint64_t(slashSlot) + entry::kBytes;
  const bool valueBeneath =
      beneath + entry::kBytes <= ws.size() && ClassOf(ws.u8(beneath)) == syn::kValue;
  if (ClassOf(ws.u8(top)) == syn::kValue && valueBeneath) {
    // A value on both sides: the slash is replicate or expand.
    ws.setU8(slashSlot + entry::kTag, 0);
    return xstate::kDispatchDyadicPrimitive;
  }
  const uint32_t object = BuildDerivedFunction(ws, top, 0);
  ws.setU8(object + derivedobj::kAxisByte, axisByte);
  uint8_t flags = derived::kSlash;
  if (token < kFirstAxisBelow) flags |= derived::kFirstAxis;
  if (token == kScanFirstToken || token == kScanToken) flags |= derived::kScan;
  ws.setU8(top + entry::kAux, flags);
  MoveTopDownOne(ws);
  return xstate::kParse;
}

int BuildProductDerived(Workspace& ws) {
  const uint32_t leftSlot = StackPointer(ws);
  const uint32_t rightSlot = leftSlot + 2 * entry::kBytes;
  const StackEntry left = ReadStackEntry(ws, leftSlot);
  if (left.tag == syn::kPrimitive && (left.value & 0xFF) == kJotToken) {
    if ((left.value >> 16) != 0) RaiseAxisError(ws);  // ∘[k].g
    const StackEntry right = ReadStackEntry(ws, rightSlot);
    if (!(ClassOf(right.tag) == syn::kDefinedFunction && right.aux == 0))
      BuildDerivedFunction(ws, rightSlot, 0);
    ws.orU8(rightSlot + entry::kAux, derived::kOuterProduct);
    PopStackEntry(ws);
    PopStackEntry(ws);
    return xstate::kParse;
  }
  // Inner product f.g: g is the first operand, f the second.
  const bool functionLeft = ClassOf(left.tag) == syn::kDefinedFunction;
  const uint32_t leftBytes = functionLeft ? ws.u32(OperandObject(ws, left) + obj::kSize) : 0;
  const uint32_t object = BuildDerivedFunction(ws, rightSlot, leftBytes);
  ws.setU8(object + derivedobj::kOperatorEntry, derivedobj::kInnerProductMark);
  if (!functionLeft) {
    WriteOperandEntry(ws, object + derivedobj::kSecondOperand, left);
  } else {
    const uint32_t size = ws.u32(object + obj::kSize);
    const uint32_t source = OperandObject(ws, ReadStackEntry(ws, leftSlot));
    CopyOperandInto(ws, object, size - leftBytes, source);
    WriteOperandEntry(ws, object + derivedobj::kSecondOperand,
                      StackEntry{derivedobj::kCopiedOperandTag, left.aux, size - leftBytes});
    if (left.tag & entry::kOwns) ReleaseObject(ws, source);
  }
  PopStackEntry(ws);
  PopStackEntry(ws);
  return xstate::kParse;
}

void RevertSlashToReplicate(Workspace& ws, uint32_t functionSlot) {
  const uint32_t leftSlot = functionSlot - entry::kBytes;
  const StackEntry function = ReadStackEntry(ws, functionSlot);
  uint32_t object = OperandObject(ws, function);
  const StackEntry operand = ReadOperandEntry(ws, object + derivedobj::kFirstOperand);
  if (operand.tag != derivedobj::kCopiedOperandTag) RaiseSystemError(ws);
  const uint32_t bytes = ws.u32(object + operand.value + obj::kSize);
  const uint32_t array = AllocateRawObject(ws, bytes - uint32_t(obj::kHeaderBytes));
  object = OperandObject(ws, ReadStackEntry(ws, functionSlot));  // it may have moved
  std::memmove(ws.at(array + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
               ws.at(object + operand.value + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
               bytes - obj::kHeaderBytes);
  WriteStackEntry(ws, leftSlot, StackEntry{uint8_t(entry::kOwns | syn::kValue), 0, array});
  SetOwner(ws, array, obj::kOwnerStack, leftSlot);
  const bool scan = function.aux & derived::kScan;
  const bool firstAxis = function.aux & derived::kFirstAxis;
  const uint8_t token = scan ? (firstAxis ? kScanFirstToken : kScanToken)
                             : (firstAxis ? kSlashFirstToken : kSlashToken);
  const uint32_t axisByte = ws.u8(object + derivedobj::kAxisByte);
  if (function.tag & entry::kOwns) ReleaseObject(ws, object);
  WriteStackEntry(ws, functionSlot,
                  StackEntry{syn::kPrimitive,
                             uint8_t(function.aux & ~(derived::kSlash | derived::kFirstAxis)),
                             token | axisByte << 16});
}

int BindMonadicOperator(Workspace& ws) {
  const uint32_t operandSlot = StackPointer(ws);
  const uint32_t operatorSlot = operandSlot + entry::kBytes;
  const StackEntry operand = ReadStackEntry(ws, operandSlot);
  const StackEntry op = ReadStackEntry(ws, operatorSlot);
  if (!(op.tag & entry::kOwns)) {
    // A defined monadic operator: its operand is the left one.
    const uint32_t object = BuildDerivedFunction(ws, operandSlot, 0);
    const StackEntry first = ReadOperandEntry(ws, object + derivedobj::kFirstOperand);
    WriteOperandEntry(ws, object + derivedobj::kSecondOperand, first);
    WriteOperandEntry(ws, object + derivedobj::kFirstOperand, StackEntry{});
    WriteOperandEntry(ws, object + derivedobj::kOperatorEntry, op);
    MoveTopDownOne(ws);
    return xstate::kParse;
  }
  if (!IsCopiedClass(ClassOf(operand.tag))) {
    // A dyadic operator with its right operand bound takes a primitive left.
    WriteOperandEntry(ws, op.value + derivedobj::kSecondOperand, operand);
    ws.setU8(operatorSlot + entry::kTag, kDerivedTag);
    PopStackEntry(ws);
    return xstate::kParse;
  }
  // The left operand is copied to the end of a larger copy of the object.
  const uint32_t operandBytes = ws.u32(OperandObject(ws, operand) + obj::kSize);
  const uint32_t oldSize = ws.u32(op.value + obj::kSize);
  const uint32_t object =
      AllocateRawObject(ws, oldSize - uint32_t(obj::kHeaderBytes) + operandBytes);
  const uint32_t old = ws.u32(operatorSlot + entry::kValue);
  std::memmove(ws.at(object + obj::kHeaderBytes, oldSize - obj::kHeaderBytes),
               ws.at(old + obj::kHeaderBytes, oldSize - obj::kHeaderBytes),
               oldSize - obj::kHeaderBytes);
  const uint32_t source = OperandObject(ws, ReadStackEntry(ws, operandSlot));
  CopyOperandInto(ws, object, oldSize, source);
  WriteOperandEntry(ws, object + derivedobj::kSecondOperand,
                    StackEntry{derivedobj::kCopiedOperandTag, operand.aux, oldSize});
  if (operand.tag & entry::kOwns) ReleaseObject(ws, source);
  ReleaseObject(ws, old);
  PopStackEntry(ws);
  WriteStackEntry(ws, operatorSlot, StackEntry{kDerivedTag, 0, object});
  SetOwner(ws, object, obj::kOwnerStack, operatorSlot);
  return xstate::kParse;
}

namespace {

// f OP a b c with the strand a b c ending the statement: the operator's
// right operand is a, and b c is the derived function's right argument.  The
// strand at the top is replaced by its first element (on top) over a vector
// of the others.
void SplitTrailingStrand(Workspace& ws) {
  const uint32_t strandSlot = StackPointer(ws);
  const StackEntry strand = ReadStackEntry(ws, strandSlot);
  if (strand.tag != (entry::kOwns | syn::kValue) || strand.value == 0) return;
  const uint64_t beneath = uint64_t(strandSlot) + entry::kBytes;
  if (beneath + entry::kBytes > ws.size() ||
      ws.u8(beneath + entry::kTag) != entry::kLineStartTag)
    return;
  if (!(ws.u8(strand.value + obj::kTag) & obj::kOpenStrand)) return;
  if (ArrayRank(ws, strand.value) == 0) return;
  const uint8_t type = ws.u8(strand.value + obj::kType);
  // A strand of arrays would need its first item as an operand array.
  if (type == etype::kNested) RaiseNonceError(ws);
  const uint64_t count = ElementCount(ws, strand.value);
  const uint32_t restShape = AllocateArray(ws, int64_t(count - 1), 4, type);
  ws.setU32(restShape, uint32_t(count - 1));
  CopyElementsAs(ws, ws.u32(strandSlot + entry::kValue), 1, count - 1,
                 restShape - uint32_t(obj::kShape), 0);
  const uint32_t firstShape = AllocateArray(ws, 1, 0, type);
  CopyElementsAs(ws, ws.u32(strandSlot + entry::kValue), 0, 1,
                 firstShape - uint32_t(obj::kShape), 0);
  // Stack: first, rest, strand.  Make it first, rest.
  ReleaseObject(ws, ws.u32(strandSlot + entry::kValue));
  const uint32_t firstSlot = strandSlot - 2 * entry::kBytes;
  const StackEntry first = ReadStackEntry(ws, firstSlot);
  const StackEntry rest = ReadStackEntry(ws, firstSlot + entry::kBytes);
  MoveEntryTo(ws, strandSlot, rest);
  MoveEntryTo(ws, strandSlot - entry::kBytes, first);
  ws.setU32(hdr::kStackPointer, strandSlot - entry::kBytes);
}

}  // namespace

int BindDyadicOperator(Workspace& ws) {
  // The operator leaves the stack but stays readable just above the new top.
  const StackEntry op = PopStackEntry(ws);
  SplitTrailingStrand(ws);
  const uint32_t operandSlot = StackPointer(ws);
  const uint32_t object = BuildDerivedFunction(ws, operandSlot, 0);
  WriteOperandEntry(ws, object + derivedobj::kOperatorEntry, op);
  ws.setU8(operandSlot + entry::kTag, kBoundOperatorTag);
  return xstate::kParse;
}

}  // namespace zelk
