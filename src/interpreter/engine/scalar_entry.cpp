// The scalar-function entry: conformability, result type and shape, and the
// retry in floating point after an integer overflow.
#include "interpreter/engine/scalar_entry.h"

#include <cstring>

#include "interpreter/engine/assignment.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/single_arguments.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace {

// SingleScalarResultType for any argument types (or'ed), with the float
// exception of the monadic functions that give integers of floats.
uint8_t ResultType(uint32_t property, uint8_t argumentTypes, bool integerFromFloat) {
  if (property & prop::kFloatResult) return etype::kFloat;
  if (property & prop::kBooleanResult) return etype::kBoolean;
  if (argumentTypes > etype::kInteger && !integerFromFloat) return etype::kFloat;
  return etype::kInteger;
}

// Allocates the result shaped like the object the descriptor covers.
void AllocateShapedLike(Workspace& ws, int64_t descriptor, uint8_t type) {
  const uint32_t source = DescribedObject(ws, descriptor);
  const uint32_t rank = ArrayRank(ws, source);
  const uint64_t count = ElementCount(ws, source);
  const uint32_t shape = AllocateArray(ws, int64_t(count), 4 * rank, type);
  // The allocation may have moved the argument: read its shape afresh.
  const uint32_t moved = DescribedObject(ws, descriptor);
  for (uint32_t i = 0; i < rank; ++i)
    ws.setU32(shape + 4 * i, ws.u32(moved + obj::kShape + 4 * i));
}

// Runs the applier, redoing the whole application once in floating point
// when an integer result overflows.
int ApplyWithRetry(Workspace& ws, ScalarApplier apply, int64_t shapeSource, uint8_t type,
                   bool monadic) {
  if (apply == nullptr) RaiseNonceError(ws);
  AllocateShapedLike(ws, shapeSource, type);
  const bool empty = (ws.u8(hdr::kRightDescriptor + desc::kShapeFlags) & desc::kEmpty) ||
                     (!monadic && (ws.u8(hdr::kLeftDescriptor + desc::kShapeFlags) & desc::kEmpty));
  if (empty || apply(ws) == 0) return xstate::kCompleteApplication;
  DiscardResultAndRewind(ws);
  AllocateShapedLike(ws, shapeSource, etype::kFloat);
  if (apply(ws) != 0) RaiseDomainError(ws);
  return xstate::kCompleteApplication;
}

}  // namespace


int ApplySingleScalarDyadic(Workspace& ws, uint32_t property, uint32_t leftEntry,
                            uint32_t rightEntry) {
  const SingleScalarApplier apply = ws.vocabulary().scalarApplication.dyadicSingle;
  if (apply == nullptr) return kScalarShortWayDeclined;
  const SingleNumber left = SingleNumberOf(ws, leftEntry);
  if (left.object == 0) return kScalarShortWayDeclined;
  const SingleNumber right = SingleNumberOf(ws, rightEntry);
  if (right.object == 0) return kScalarShortWayDeclined;
  const uint8_t type = ResultType(property, uint8_t(left.type | right.type), false);
  // The element is written where the element loop keeps the result's value.
  const uint32_t out = uint32_t(hdr::kResultDescriptor + desc::kValueSlot);
  const SingleScalarPair pair{ws.u32(hdr::kSymbolCode), property, left.data, right.data, out,
                              left.type, right.type, left.flags, right.flags, type};
  if (apply(ws, pair) != 0) return kScalarShortWayDeclined;
  // Shaped like the argument of higher rank, the left one of two alike: every
  // axis 1.
  const uint32_t rank = left.rank < right.rank ? right.rank : left.rank;
  // Assigned at once to a name whose value is a simple array of the result's
  // size (I←I+1): the result goes into the name's object, as the assignment
  // would copy it there.
  if (ws.u8(hdr::kResultRegister + entry::kTag) == syn::kAssign) {
    const int64_t record = RecordAssignedFromCall(ws, rightEntry);
    if (record >= 0) {
      const uint32_t size = SingleNumberBytes(type, rank);
      const uint32_t target = ws.u32(record + symrec::kValue);
      uint8_t* head = ws.at(target, obj::kShape);
      uint32_t oldSize;
      std::memcpy(&oldSize, head + obj::kSize, 4);
      const uint8_t oldType = head[obj::kType];
      if (oldSize == size && size <= kInPlaceAssignmentBytes && head[obj::kFlags] == 0 &&
          (oldType == etype::kBoolean || oldType == etype::kInteger || oldType == etype::kFloat ||
           oldType == etype::kCharacter)) {
        PollBeforeReassignment(ws);
        uint8_t* object = ws.at(target, size);
        object[obj::kType] = type;
        object[obj::kZero] = 0;
        const uint16_t rankBytes = uint16_t(4 * rank);
        std::memcpy(object + obj::kRankBytes, &rankBytes, 2);
        constexpr uint32_t kUnit = 1;
        for (uint32_t i = 0; i < rank; ++i) std::memcpy(object + obj::kShape + 4 * i, &kUnit, 4);
        std::memcpy(object + obj::kShape + 4 * rank, ws.at(out, 8),
                    type == etype::kFloat ? 8 : 4);
        CountReassignment(ws, record);
        return CompleteReassignment(ws, rightEntry);
      }
    }
  }
  // An argument the stack owns (a constant, a result) of the result's size
  // and rank becomes the result instead of a new object.
  uint32_t data = 0;
  if (left.holder == leftEntry + entry::kValue && left.rank == rank)
    data = TakeAsSingleNumber(ws, left.holder, rank, type);
  if (data == 0 && right.holder == rightEntry + entry::kValue && right.rank == rank)
    data = TakeAsSingleNumber(ws, right.holder, rank, type);
  if (data == 0) data = AllocateSingleNumber(ws, rank, type);
  if (type == etype::kFloat)
    ws.setF64(data, ws.f64(out));
  else
    ws.setU32(data, ws.u32(out));
  return xstate::kCompleteApplication;
}

int ApplyScalarFunctionWithAxis(Workspace& ws, uint32_t functionEntry) {
  const auto withAxis = ws.vocabulary().scalarApplication.withAxis;
  if (withAxis == nullptr) RaiseNonceError(ws);
  return withAxis(ws, functionEntry);
}

uint32_t DiscardResultAndRewind(Workspace& ws) {
  const uint32_t property = ws.u32(hdr::kPropertyWord) | prop::kFloatResult;
  ws.setU32(hdr::kPropertyWord, property);
  const StackEntry top = PopStackEntry(ws);
  if ((top.tag & entry::kOwns) && top.value != 0) ReleaseObject(ws, top.value);
  for (int64_t d : {hdr::kLeftDescriptor, hdr::kRightDescriptor}) {
    ws.setU32(d + desc::kBitsLeft, 0);
    ws.setU32(d + desc::kCursor, ws.u32(d + desc::kFirstElement));
  }
  return property;
}

int ApplyMonadicScalarFunction(Workspace& ws, uint32_t property) {
  const ScalarApplication& apply = ws.vocabulary().scalarApplication;
  const uint8_t type = ws.u8(hdr::kRightDescriptor + desc::kType);
  if (type == etype::kNested) {
    if (apply.monadicNested == nullptr) RaiseNonceError(ws);
    return apply.monadicNested(ws) == 0 ? xstate::kCompleteApplication
                                        : (RaiseDomainError(ws), 0);
  }
  const bool integerFromFloat = (property & prop::kIntegerFromFloat) &&
                                ws.u8(hdr::kLeftDescriptor + desc::kType) == 0;
  return ApplyWithRetry(ws, apply.monadic, hdr::kRightDescriptor,
                        ResultType(property, type, integerFromFloat), true);
}

int ApplyDyadicScalarFunction(Workspace& ws, uint32_t property) {
  const int64_t left = hdr::kLeftDescriptor;
  const int64_t right = hdr::kRightDescriptor;
  const uint8_t leftFlags = ws.u8(left + desc::kShapeFlags);
  const uint8_t rightFlags = ws.u8(right + desc::kShapeFlags);
  if (!(leftFlags & desc::kSingle) && !(rightFlags & desc::kSingle)) {
    const uint32_t l = DescribedObject(ws, left);
    const uint32_t r = DescribedObject(ws, right);
    const uint32_t rank = ArrayRank(ws, l);
    if (rank != ArrayRank(ws, r)) RaiseRankError(ws);
    for (uint32_t i = 0; i < rank; ++i)
      if (ws.u32(l + obj::kShape + 4 * i) != ws.u32(r + obj::kShape + 4 * i))
        RaiseLengthError(ws);
  }
  int64_t source = right;
  if ((rightFlags & desc::kSingle) && !(leftFlags & desc::kOwnItem)) {
    source = left;
    if ((leftFlags & desc::kSingle) && !(rightFlags & desc::kOwnItem)) {
      const bool rightHigher = ArrayRank(ws, DescribedObject(ws, right)) >
                               ArrayRank(ws, DescribedObject(ws, left));
      source = rightHigher ? right : left;
    }
  }
  const uint8_t leftType = ws.u8(left + desc::kType);
  const uint8_t rightType = ws.u8(right + desc::kType);
  const ScalarApplication& apply = ws.vocabulary().scalarApplication;
  if (leftType == etype::kNested || rightType == etype::kNested) {
    if (apply.dyadicNested == nullptr) RaiseNonceError(ws);
    CompactWorkspace(ws);
    return apply.dyadicNested(ws) == 0 ? xstate::kCompleteApplication
                                       : (RaiseDomainError(ws), 0);
  }
  return ApplyWithRetry(ws, apply.dyadic, source,
                        ResultType(property, uint8_t(leftType | rightType), false), false);
}

}  // namespace zelk
