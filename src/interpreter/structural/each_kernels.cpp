// Each by typed kernels: (f/)¨ folds every item with the reduction loops and
// writes the simple result directly.
#include "interpreter/structural/each_kernels.h"

#include <cstring>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/scalar/array_drivers.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/reduction_loops.h"
#include "interpreter/scalar/typed_loop_support.h"
#include "interpreter/structural/reduce_internal.h"
#include "interpreter/structural/resume_frames.h"

namespace zelk {

namespace {

constexpr int64_t kRight = hdr::kRightDescriptor;

// The dyadic scalar primitive f of the derived function (f/)¨ (or (f⌿)¨)
// that the entry at `functionEntry` holds, with no axis anywhere: its token
// and property word.  False for any other function.
bool ReductionOfEach(Workspace& ws, uint32_t functionEntry, uint8_t& token, uint32_t& property) {
  const StackEntry function = ReadStackEntry(ws, functionEntry);
  if (ClassOf(function.tag) != syn::kDefinedFunction || function.aux != derived::kEach) return false;
  const uint32_t each = DerivedObjectOf(ws, functionEntry);
  if (IsSelfStandingDerived(ws, each)) return false;
  const StackEntry slash = ReadStackEntry(ws, each + uint32_t(derivedobj::kFirstOperand));
  if (slash.tag != derivedobj::kCopiedOperandTag || !(slash.aux & derived::kSlash) ||
      (slash.aux & ~(derived::kSlash | derived::kFirstAxis)) != 0)
    return false;
  const uint32_t reduction = each + slash.value;
  if (ws.u8(reduction + obj::kType) != 0 || IsSelfStandingDerived(ws, reduction) ||
      ws.u8(reduction + derivedobj::kAxisByte) != 0)
    return false;
  const StackEntry f = ReadStackEntry(ws, reduction + uint32_t(derivedobj::kFirstOperand));
  if (f.tag != syn::kPrimitive || f.aux != 0 || (f.value >> 16) != 0) return false;
  token = uint8_t(f.value);
  property = PrimitiveTableEntry(ws, token >> 1).property;
  return (property & prop::kDyadicScalar) != 0;
}

// One item's reduction: its value, and its type (boolean, integer or float).
struct ItemValue {
  uint8_t type = 0;
  int32_t integer = 0;
  double number = 0;
};

// f/ of one item at a time, as the reduction of the item alone gives it:
// one element is itself; more are folded by the loop for the item's type
// and the function's result type, in floats when an integer result
// overflows.  The loops are found once for the three item types.
class ItemReducer {
 public:
  ItemReducer(uint8_t token, uint32_t property) : symbolTimesFour_(4u * (token >> 1)) {
    for (const uint8_t type : {etype::kBoolean, etype::kInteger, etype::kFloat}) {
      Loops& loops = loops_[Index(type)];
      loops.resultType = (property & prop::kFloatResult)     ? etype::kFloat
                         : (property & prop::kBooleanResult) ? etype::kBoolean
                         : type > etype::kInteger            ? etype::kFloat
                                                             : etype::kInteger;
      loops.loop = ReductionLoopFor(type, loops.resultType);
      loops.inFloats = ReductionLoopFor(type, etype::kFloat);
    }
  }

  // The item at `at` within the argument's `size` bytes at `argument`: false
  // when it is not a simple numeric scalar or vector with elements, or no
  // loop serves it.
  bool Reduce(Workspace& ws, const uint8_t* argument, uint32_t size, uint32_t at,
              ItemValue& value) const {
    if (at < obj::kShape || uint64_t(at) + obj::kShape > size) return false;
    const uint8_t* item = argument + at;
    const uint8_t type = item[obj::kType];
    uint16_t rankBytes;
    std::memcpy(&rankBytes, item + obj::kRankBytes, 2);
    if ((type != etype::kBoolean && type != etype::kInteger && type != etype::kFloat) ||
        rankBytes > 4)
      return false;
    const uint64_t count = rankBytes == 0 ? 1 : typed::LoadWord(item + obj::kShape);
    const uint8_t* data = item + obj::kShape + rankBytes;
    if (count == 0 || uint64_t(at) + obj::kShape + rankBytes + ElementDataBytes(type, count) > size)
      return false;
    if (count == 1) {
      value.type = type;
      if (type == etype::kBoolean) value.integer = int32_t(typed::LoadWord(data) >> 31);
      else if (type == etype::kInteger) value.integer = typed::LoadInt(data);
      else value.number = typed::LoadDouble(data);
      return true;
    }
    const Loops& loops = loops_[Index(type)];
    uint8_t resultType = loops.resultType;
    ReductionLoop loop = loops.loop;
    for (;;) {
      if (loop == nullptr) return false;
      uint8_t result[8] = {};
      ReductionCall call;
      call.argument = data;
      call.result = result;
      call.length = int64_t(count);
      call.symbolTimesFour = symbolTimesFour_;
      const int status = loop(ws, call);
      if (status == typedloop::kNotHandled) return false;
      if (status != 0) {
        if (resultType != etype::kInteger) return false;
        resultType = etype::kFloat;
        loop = loops.inFloats;
        continue;
      }
      value.type = resultType;
      if (resultType == etype::kBoolean) value.integer = int32_t(typed::LoadWord(result) >> 31);
      else if (resultType == etype::kInteger) value.integer = typed::LoadInt(result);
      else value.number = typed::LoadDouble(result);
      return true;
    }
  }

 private:
  struct Loops {
    uint8_t resultType = 0;
    ReductionLoop loop = nullptr;
    ReductionLoop inFloats = nullptr;
  };
  static int Index(uint8_t type) { return (type - etype::kBoolean) / 2; }
  uint32_t symbolTimesFour_;
  Loops loops_[3];
};

// Allocates a simple result of `type` shaped like the array the word at
// `holder` holds; returns the offset of its data.
uint32_t AllocateShapedLike(Workspace& ws, uint32_t holder, uint64_t count, uint8_t type) {
  const uint32_t rank = ArrayRank(ws, ws.u32(holder));
  const uint32_t shape = AllocateArray(ws, int64_t(count), 4 * rank, type);
  const uint32_t source = ws.u32(holder);  // the allocation may have moved it
  std::memmove(ws.at(shape, 4 * int64_t(rank)), ws.at(int64_t(source) + obj::kShape, 4 * int64_t(rank)),
               4 * size_t(rank));
  return shape + 4 * rank;
}

// The entry on top takes the place of the one below it, whose object goes.
void ReplaceEntryBelowTop(Workspace& ws) {
  const StackEntry top = PopStackEntry(ws);
  const uint32_t below = StackPointer(ws);
  const StackEntry old = ReadStackEntry(ws, below);
  if ((old.tag & entry::kOwns) && old.value != 0) ReleaseObject(ws, old.value);
  MoveEntryTo(ws, below, top);
}

// Drops the result begun on top when the kernel declines after all.
int Decline(Workspace& ws) {
  const StackEntry top = PopStackEntry(ws);
  if ((top.tag & entry::kOwns) && top.value != 0) ReleaseObject(ws, top.value);
  return kEachKernelDeclined;
}

}  // namespace

int EachMonadicByKernel(Workspace& ws) {
  if (ws.u8(hdr::kModeFlags) & kForceElementLoop) return kEachKernelDeclined;
  uint8_t token = 0;
  uint32_t property = 0;
  if (!ReductionOfEach(ws, StackEntryOffset(ws, 1), token, property)) return kEachKernelDeclined;
  const uint32_t holder = ws.u32(kRight + desc::kHolderPointer);
  if (ws.u8(ws.u32(holder) + obj::kType) != etype::kNested) return kEachKernelDeclined;
  const uint64_t count = ElementCount(ws, ws.u32(holder));
  const uint32_t rank = ArrayRank(ws, ws.u32(holder));
  // The results go in as integers (booleans as 0 and 1) until one is a
  // float: from then on all are floats, those before converted.  Nothing
  // allocates but those two results, so the argument's bytes, read in place,
  // hold between them.
  uint32_t data = AllocateShapedLike(ws, holder, count, etype::kInteger);
  uint8_t type = etype::kBoolean;
  const ItemReducer reducer(token, property);
  AttentionTicker ticker(ws);
  uint32_t argument = ws.u32(holder);
  uint32_t size = ws.u32(argument + obj::kSize);
  const uint8_t* bytes = ws.at(argument, size);
  uint8_t* out = ws.at(data, int64_t(4 * count));
  const uint32_t table = uint32_t(obj::kShape) + 4 * rank;
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t at = typed::LoadWord(bytes + table + 4 * i);
    ItemValue value;
    if (!reducer.Reduce(ws, bytes, size, at, value)) return Decline(ws);
    ticker.Done(1);
    if (value.type == etype::kFloat && type != etype::kFloat) {
      const uint32_t floats = AllocateShapedLike(ws, holder, count, etype::kFloat);
      const uint32_t integers =
          ws.u32(StackEntryOffset(ws, 1) + entry::kValue) + uint32_t(obj::kShape) + 4 * rank;
      for (uint64_t k = 0; k < i; ++k) ws.setF64(floats + 8 * k, double(ws.i32(integers + 4 * k)));
      ReplaceEntryBelowTop(ws);
      data = floats;
      type = etype::kFloat;
      // The allocation may have moved the argument.
      argument = ws.u32(holder);
      bytes = ws.at(argument, size);
      out = ws.at(data, int64_t(8 * count));
    } else if (value.type > type) {
      type = value.type;
    }
    if (type == etype::kFloat)
      typed::StoreDouble(out + 8 * i, value.type == etype::kFloat ? value.number : double(value.integer));
    else
      typed::StoreInt(out + 4 * i, value.integer);
  }
  if (type == etype::kBoolean) {
    // Every item gave a boolean: the result is boolean.
    const uint32_t bits = AllocateShapedLike(ws, holder, count, etype::kBoolean);
    const uint32_t integers =
        ws.u32(StackEntryOffset(ws, 1) + entry::kValue) + uint32_t(obj::kShape) + 4 * rank;
    for (uint64_t w = 0; w < (count + 31) / 32; ++w) {
      uint32_t word = 0;
      for (uint64_t k = 32 * w; k < count && k < 32 * w + 32; ++k)
        word |= uint32_t(ws.i32(integers + 4 * k) & 1) << (31 - k % 32);
      ws.setU32(bits + 4 * w, word);
    }
    ReplaceEntryBelowTop(ws);
  }
  return xstate::kCompleteApplication;
}

}  // namespace zelk
