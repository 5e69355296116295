// Enclose, with and without an axis, and enlist.
#include "interpreter/structural/enclose.h"

#include <algorithm>
#include <cstring>

#include "base/charset.h"
#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/work_buffers.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/boolean_blocks.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/scalar/type_conversion.h"
#include "interpreter/structural/element_runs.h"
#include "interpreter/structural/shared_operations.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;
constexpr int16_t kFreshNestingBudget = 100;
constexpr uint32_t kMaxRank = scratchbuf::kWords;
constexpr uint64_t kLargestCount = 0x7FFFFFFF;
// The one item of a nested scalar follows its item word: 16 bytes from the
// object's start.
constexpr uint32_t kNestedScalarItem = 16;

// Whether the call names axes at all: a recorded axis, or an axis list on
// its derived function, even an empty one.
bool CallNamesAxes(const Workspace& ws, uint32_t functionEntry, uint32_t propertyWord) {
  if (RecordedAxis(ws, functionEntry) != 0) return true;
  if (!(propertyWord & prop::kAsOperand)) return false;
  const uint32_t derivedObject = functionEntry - uint32_t(derivedobj::kFirstOperand);
  return ws.u32(derivedObject + derivedobj::kAxisList) != 0;
}

int64_t DataStart(const Workspace& ws, uint32_t object) {
  return int64_t(object) + obj::kShape + ws.u16(object + obj::kRankBytes);
}

// The bytes after an empty nested array's shape hold its prototype when
// there are at least a header's worth of them.
bool HasStoredPrototype(const Workspace& ws, uint32_t object) {
  return int64_t(object) + ws.u32(object + obj::kSize) - DataStart(ws, object) >= 12;
}

// --- ⊂R ----------------------------------------------------------------------------

void EncloseWhole(Workspace& ws) {
  const uint32_t right = DescribedObject(ws, kRight);
  if (ws.u8(right + obj::kType) != etype::kNested && ArrayRank(ws, right) == 0) {
    // A simple scalar encloses to itself.
    uint8_t type;
    uint32_t copy;
    DuplicateRightArgument(ws, type, copy);
    return;
  }
  const uint32_t bytes = ws.u32(right + obj::kSize);
  const uint32_t itemWord = AllocateArray(ws, 1, 0, etype::kNested, bytes);
  ws.setU32(itemWord, kNestedScalarItem);
  const uint32_t source = DescribedObject(ws, kRight);
  // The argument's object is copied whole into the item, a tick's worth of
  // words at a time: a big argument answers an attention as it is copied.
  AttentionTicker ticker(ws);
  constexpr uint64_t kWordBytes = 4;
  const uint64_t words = (uint64_t(bytes) + kWordBytes - 1) / kWordBytes;
  ForEachTickedSlice(ticker, words, [&](uint64_t from, uint64_t to) {
    const int64_t first = int64_t(from * kWordBytes);
    const int64_t n = int64_t(std::min<uint64_t>(to * kWordBytes, bytes)) - first;
    std::memmove(ws.at(itemWord + 4 + first, n), ws.at(source + first, n), size_t(n));
  });
  ws.setU32(itemWord + 4, 0);  // tag, flags and line word of an item
}

// --- ⊂[K]R --------------------------------------------------------------------------

// The prototype item of an empty ⊂[K] result, after the result's shape:
// shaped like an item, of blanks for characters and integer zeros for other
// simple arguments.  For a nested argument every element is the prototype of
// the argument's elements (its stored prototype, one copy shared by all).
void StorePrototypeItem(Workspace& ws, uint32_t right, const uint32_t* itemShape,
                        uint32_t itemRank, uint64_t itemCount) {
  const uint8_t rightType = ws.u8(right + obj::kType);
  uint8_t type = rightType == etype::kCharacter ? etype::kCharacter : etype::kInteger;
  if (rightType == etype::kNested && HasStoredPrototype(ws, right)) type = etype::kNested;
  const uint32_t shape = AllocateArray(ws, int64_t(itemCount), 4 * itemRank, type);
  for (uint32_t k = 0; k < itemRank; ++k) ws.setU32(shape + 4 * int64_t(k), itemShape[k]);
  const uint32_t item = shape - obj::kShape;
  const ElementData data = DataOf(ws, item);
  if (type != etype::kNested) {
    FillElements(data, 0, itemCount, SimpleFillOf(type));
    ClearAfterLastElement(ws, item);
    return;
  }
  const int64_t stored = DataStart(ws, right);
  const uint32_t bytes = ws.u32(stored + obj::kSize);
  const uint32_t copy = ScratchAllocate(ws, bytes - uint32_t(obj::kHeaderBytes));
  std::memmove(ws.at(copy, bytes), ws.at(stored, bytes), bytes);
  FillElements(data, 0, itemCount, copy - item);
  ws.setU32(item + obj::kSize, ws.u32(hdr::kScratchTop) - item);
}

void EncloseAlongAxes(Workspace& ws, uint32_t functionEntry, uint32_t propertyWord) {
  uint32_t right = DescribedObject(ws, kRight);
  const uint32_t rank = ArrayRank(ws, right);
  const uint8_t type = ws.u8(right + obj::kType);
  uint32_t first = 0;
  uint32_t itemRank = 0;
  ResolveAxes(ws, first, 4 * rank, itemRank, propertyWord, functionEntry);
  if (itemRank == 0 && type != etype::kNested) {
    uint8_t copyType;
    uint32_t copy;
    DuplicateRightArgument(ws, copyType, copy);
    return;
  }
  if (rank == 0) RaiseRankError(ws);

  // The item axes in the order named, the others in the argument's order.
  uint32_t lengths[kMaxRank];
  uint64_t strides[kMaxRank];
  uint64_t stride = 1;
  for (uint32_t k = rank; k-- > 0;) {
    lengths[k] = ws.u32(right + obj::kShape + 4 * int64_t(k));
    strides[k] = stride;
    stride *= lengths[k] == 0 ? 1 : lengths[k];  // an empty argument's strides are never used
  }
  const int64_t axes = ScratchBufferAt(ws, scratchbuf::kPickIndexBuffer);
  bool isItemAxis[kMaxRank] = {};
  uint32_t itemShape[kMaxRank];
  uint64_t itemStrides[kMaxRank];
  uint64_t itemCount = 1;
  for (uint32_t i = 0; i < itemRank; ++i) {
    const uint32_t k = ws.u32(axes + 4 * int64_t(i));
    isItemAxis[k] = true;
    itemShape[i] = lengths[k];
    itemStrides[i] = strides[k];
    if (__builtin_mul_overflow(itemCount, uint64_t(lengths[k]), &itemCount)) itemCount = UINT64_MAX;
  }
  // An empty result still makes one item, its prototype.
  if (itemCount > kLargestCount) RaiseWsFull(ws);
  uint32_t resultShape[kMaxRank];
  uint64_t resultStrides[kMaxRank];
  uint32_t resultRank = 0;
  for (uint32_t k = 0; k < rank; ++k) {
    if (isItemAxis[k]) continue;
    resultShape[resultRank] = lengths[k];
    resultStrides[resultRank++] = strides[k];
  }

  const uint64_t count = AllocateWithShape(ws, resultShape, resultRank, etype::kNested);
  const uint32_t resultSlot = ws.u32(hdr::kStackPointer);
  BeginScratchBuild(ws);
  // From here on nothing moves: the items go to the scratch top.
  const uint32_t result = ws.u32(resultSlot + entry::kValue);
  right = DescribedObject(ws, kRight);
  if (count == 0) {
    StorePrototypeItem(ws, right, itemShape, itemRank, itemCount);
    EndScratchBuild(ws, result);
    return;
  }

  const ElementData source = DataOf(ws, right);
  const int64_t itemWords = DataStart(ws, result);
  // Items are gathered a row at a time along the last item axis.
  const uint32_t rowLength = itemRank == 0 ? 1 : itemShape[itemRank - 1];
  const uint64_t rowStride = itemRank == 0 ? 1 : itemStrides[itemRank - 1];
  const uint32_t outerItemRank = itemRank == 0 ? 0 : itemRank - 1;
  ElementTicker ticker(ws);
  Odometer position(resultShape, resultStrides, resultRank);
  for (uint64_t i = 0; i < count; ++i) {
    ws.setU32(itemWords + 4 * int64_t(i), ws.u32(hdr::kScratchTop) - result);
    const uint32_t shape = AllocateArray(ws, int64_t(itemCount), 4 * itemRank, type);
    for (uint32_t k = 0; k < itemRank; ++k) ws.setU32(shape + 4 * int64_t(k), itemShape[k]);
    const uint32_t item = shape - obj::kShape;
    if (itemCount != 0) {
      const ElementData target = DataOf(ws, item);
      Odometer row(itemShape, itemStrides, outerItemRank);
      uint64_t written = 0;
      do {
        GatherElements(target, written, source, position.offset() + row.offset(), rowStride,
                       rowLength);
        written += rowLength;
      } while (row.Next());
    }
    if (type == etype::kNested) FinishNestedFromRight(ws);
    else ClearAfterLastElement(ws, item);
    ticker.Count(itemCount + 1);
    position.Next();
  }
  EndScratchBuild(ws, result);
}

// --- ∊R -----------------------------------------------------------------------------

// Simple elements of a nested array by element type.
struct SimpleCounts {
  uint64_t booleans = 0, integers = 0, floats = 0, characters = 0, cells = 0;
  uint64_t total() const { return booleans + integers + floats + characters + cells; }
  uint64_t numbers() const { return booleans + integers + floats; }
};

// Adds the simple elements of the items of `nested` to the counts, each level
// of nesting taking one unit of the nesting budget.
void CountSimpleElements(Workspace& ws, uint32_t nested, SimpleCounts& counts,
                         AttentionTicker& ticker) {
  const uint64_t n = ElementCount(ws, nested);
  const int64_t words = DataStart(ws, nested);
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t item = nested + ws.u32(words + 4 * int64_t(i));
    const uint64_t elements = ElementCount(ws, item);
    ticker.Done(1);
    switch (ws.u8(item + obj::kType)) {
      case etype::kBoolean: counts.booleans += elements; break;
      case etype::kInteger: counts.integers += elements; break;
      case etype::kFloat: counts.floats += elements; break;
      case etype::kCharacter: counts.characters += elements; break;
      case etype::kCell16: counts.cells += elements; break;
      case etype::kNested: {
        if (elements == 0) break;
        const int16_t budget = ws.i16(hdr::kNestingBudget);
        if (budget < 1) RaiseDepthLimit(ws);
        ws.setI16(hdr::kNestingBudget, int16_t(budget - 1));
        CountSimpleElements(ws, item, counts, ticker);
        ws.setI16(hdr::kNestingBudget, budget);
        break;
      }
      default:
        RaiseSystemError(ws);
    }
  }
}

// Appends the simple elements of the items of `nested`, depth first in ravel
// order, to the result under construction.  A boolean result is written bit
// by bit from `bit`; any other through the result descriptor.
void CopySimpleElements(Workspace& ws, uint32_t nested, ElementData booleans, uint64_t& bit,
                        AttentionTicker& ticker) {
  const uint64_t n = ElementCount(ws, nested);
  const int64_t words = DataStart(ws, nested);
  const uint8_t resultType = ws.u8(kResult + desc::kType);
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t item = nested + ws.u32(words + 4 * int64_t(i));
    const uint8_t type = ws.u8(item + obj::kType);
    const uint64_t elements = ElementCount(ws, item);
    ticker.Done(int64_t(1 + elements));
    if (elements == 0) continue;
    if (type == etype::kNested) {
      CopySimpleElements(ws, item, booleans, bit, ticker);
    } else if (resultType == etype::kBoolean) {
      CopyElements(booleans, bit, DataOf(ws, item), 0, elements);
      bit += elements;
    } else if (type == resultType) {
      // The same type: one block move at the result's cursor.
      const uint64_t bytes = ElementDataBytes(type, elements);
      const uint32_t result = DescribedObject(ws, kResult);
      const uint32_t cursor = ws.u32(kResult + desc::kCursor);
      std::memmove(ws.at(int64_t(result) + cursor, int64_t(bytes)),
                   ws.at(DataStart(ws, item), int64_t(bytes)), bytes);
      ws.setU32(kResult + desc::kCursor, uint32_t(cursor + bytes));
      ws.setU32(kResult + desc::kCount, uint32_t(ws.u32(kResult + desc::kCount) - elements));
    } else {
      ws.setU32(hdr::kLeftHolder, item);
      SetUpArgumentDescriptor(ws, argmask::kNone, kLeft, uint32_t(hdr::kLeftHolder));
      ConvertElementType(ws, uint32_t(elements), kLeft);
    }
  }
}

void EnlistNested(Workspace& ws) {
  SimpleCounts counts;
  ws.setI16(hdr::kNestingBudget, kFreshNestingBudget);
  AttentionTicker ticker(ws);
  CountSimpleElements(ws, DescribedObject(ws, kRight), counts, ticker);
  // What no conversion can join: cells with other elements.
  if (counts.cells != 0 && counts.cells != counts.total()) RaiseNonceError(ws);
  uint8_t type = etype::kBoolean;
  uint64_t itemBytes = 0;
  if (counts.characters != 0 && counts.numbers() != 0) {
    type = etype::kNested;
    itemBytes = 16 * (counts.booleans + counts.integers + counts.characters) + 20 * counts.floats;
  } else if (counts.characters != 0) {
    type = etype::kCharacter;
  } else if (counts.cells != 0) {
    type = etype::kCell16;
  } else if (counts.floats != 0) {
    type = etype::kFloat;
  } else if (counts.integers != 0) {
    type = etype::kInteger;
  }
  const uint64_t total = counts.total();
  if (total > 0x7FFFFFFF || itemBytes > ws.size()) RaiseWsFull(ws);
  const uint32_t shape = AllocateArray(ws, int64_t(total), 4, type, uint32_t(itemBytes));
  ws.setU32(shape, uint32_t(total));
  const uint32_t result = shape - obj::kShape;
  if (total != 0) {
    uint64_t bit = 0;
    CopySimpleElements(ws, DescribedObject(ws, kRight), DataOf(ws, result), bit, ticker);
  }
  if (type != etype::kNested) ClearAfterLastElement(ws, result);
}

// ∊ of the array the right descriptor covers.
void EnlistDescribed(Workspace& ws) {
  const uint32_t right = DescribedObject(ws, kRight);
  const uint8_t type = ws.u8(right + obj::kType);
  if (type == etype::kNested) {
    EnlistNested(ws);
    return;
  }
  // A simple array: its data area under the shape of a vector.
  const uint64_t count = ElementCount(ws, right);
  const uint32_t shape = AllocateArray(ws, int64_t(count), 4, type);
  ws.setU32(shape, uint32_t(count));
  const uint32_t source = DescribedObject(ws, kRight);
  const uint64_t bytes = ElementDataBytes(type, count);
  std::memmove(ws.at(shape + 4, int64_t(bytes)), ws.at(DataStart(ws, source), int64_t(bytes)),
               bytes);
  ClearAfterLastElement(ws, shape - obj::kShape);
}

}  // namespace

void Enclose(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
             uint32_t functionEntry, uint32_t propertyWord) {
  if (CallNamesAxes(ws, functionEntry, propertyWord)) EncloseAlongAxes(ws, functionEntry, propertyWord);
  else EncloseWhole(ws);
}

void Enlist(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
            uint32_t functionEntry, uint32_t propertyWord) {
  if (CallNamesAxes(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  EnlistDescribed(ws);
}

void EnlistHeld(Workspace& ws, uint32_t holder) {
  SetUpArgumentDescriptor(ws, argmask::kNone, kRight, holder);
  EnlistDescribed(ws);
}

}  // namespace zelk
