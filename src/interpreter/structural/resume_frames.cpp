// Resume frames: pushing a frame, its links and the calls of an operand, and
// assembling the item results into the operator's result.
#include "interpreter/structural/resume_frames.h"

#include <cstring>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/type_conversion.h"
#include "interpreter/structural/reduce_internal.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr uint8_t kValueTag = entry::kOwns | syn::kValue;
constexpr uint8_t kFunctionTag = entry::kOwns | syn::kDefinedFunction;
constexpr int16_t kFreshNestingBudget = 100;

// The offset of item k (0 the first) among the item results above a frame.
uint32_t ItemResultSlot(uint32_t frame, uint64_t k) {
  return frame - uint32_t(entry::kBytes * (k + 1));
}

// Pushes a new entry owning a copy of the whole object that lies `at` bytes
// into the object the word at `holder` holds (an embedded item or operand,
// or the object itself for 0).  Returns the entry's offset.
uint32_t PushCopyOf(Workspace& ws, uint32_t holder, uint32_t at, uint8_t tag, uint8_t aux) {
  const uint32_t slot = PushEmptyEntry(ws);
  const uint32_t bytes = ws.u32(ws.u32(holder) + at + obj::kSize);
  const uint32_t copy = AllocateRawObject(ws, bytes - uint32_t(obj::kHeaderBytes));
  // The allocation may have moved the source: find it again.
  const uint32_t source = ws.u32(holder) + at;
  std::memmove(ws.at(copy + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
               ws.at(source + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
               bytes - obj::kHeaderBytes);
  WriteStackEntry(ws, slot, StackEntry{tag, aux, copy});
  SetOwner(ws, copy, obj::kOwnerStack, slot);
  return slot;
}

// The argument whose owner slot a frame saved for a descriptor.
uint32_t OwnerSlot(const Workspace& ws, uint32_t frame, bool left) {
  return FrameValue(ws, frame, left ? resumeframe::kLeftOwner : resumeframe::kRightOwner);
}

// Pushes element n of the array the word at `holder` holds: a copy of a
// nested item, or a scalar of a simple array's type.
void PushElement(Workspace& ws, uint32_t holder, uint64_t n) {
  uint32_t array = ws.u32(holder);
  const uint8_t type = ws.u8(array + obj::kType);
  const uint32_t data = uint32_t(obj::kShape) + ws.u16(array + obj::kRankBytes);
  if (type == etype::kNested) {
    PushCopyOf(ws, holder, ws.u32(array + data + 4 * int64_t(n)), kValueTag, 0);
    return;
  }
  const uint32_t scalar = AllocateArray(ws, 1, 0, type);
  array = ws.u32(holder);  // the allocation may have moved it
  if (type == etype::kBoolean) {
    ws.setU32(scalar, BooleanAt(ws, array + data, n) ? 0x80000000u : 0);
    return;
  }
  const uint32_t size = ElementSizeOfType(type);
  std::memmove(ws.at(scalar, size), ws.at(array + data + int64_t(size * n), size), size);
}

// The next item of one argument, by the cursor saved in the frame.
void PushNextItem(Workspace& ws, uint32_t frame, bool left) {
  using namespace resumeframe;
  const uint32_t cursorAt = left ? kLeftCursor : kRightCursor;
  const uint32_t stepAt = left ? kLeftStep : kRightStep;
  const uint32_t bitsAt = left ? kLeftBits : kRightBits;
  const uint32_t bitsLeftAt = left ? kLeftBitsLeft : kRightBitsLeft;
  const uint32_t holder = OwnerSlot(ws, frame, left);
  const uint32_t array = ws.u32(holder);
  const uint8_t type = ws.u8(array + obj::kType);
  const uint32_t cursor = FrameValue(ws, frame, cursorAt);
  const uint32_t step = FrameValue(ws, frame, stepAt);
  if (type == etype::kNested) {
    PushCopyOf(ws, holder, ws.u32(array + cursor), kValueTag, 0);
    SetFrameValue(ws, frame, cursorAt, cursor + step);
    return;
  }
  if (type != etype::kBoolean) {
    const uint32_t size = ElementSizeOfType(type);
    // A number by the shorter way that leaves the same array.
    const uint32_t scalar = type == etype::kInteger || type == etype::kFloat
                                ? AllocateSingleNumber(ws, 0, type)
                                : AllocateArray(ws, 1, 0, type);
    std::memmove(ws.at(scalar, size), ws.at(ws.u32(holder) + cursor, size), size);
    SetFrameValue(ws, frame, cursorAt, cursor + step);
    return;
  }
  // Booleans come from the saved bit buffer, a word loaded when it is empty;
  // a single boolean stays in the buffer's top bit.
  uint32_t flagsAndBits = FrameValue(ws, frame, bitsLeftAt);
  uint32_t buffer = FrameValue(ws, frame, bitsAt);
  if ((flagsAndBits & 0xFFFF) == 0) {
    buffer = ws.u32(array + cursor);
    flagsAndBits = (flagsAndBits & 0xFFFF0000u) | 32;
    if (step != 0) SetFrameValue(ws, frame, cursorAt, cursor + 4);
  }
  const uint32_t scalar = AllocateSingleNumber(ws, 0, etype::kBoolean);
  ws.setU32(scalar, buffer & 0x80000000u);
  if (step != 0) {
    buffer <<= 1;
    --flagsAndBits;
  }
  SetFrameValue(ws, frame, bitsAt, buffer);
  SetFrameValue(ws, frame, bitsLeftAt, flagsAndBits);
}

// The prototype of the items of one argument; with `fill` kZeros its
// characters are zeros too.
void PushPrototypeItem(Workspace& ws, uint32_t frame, bool left, PrototypeFill fill) {
  const uint32_t holder = OwnerSlot(ws, frame, left);
  const uint32_t array = ws.u32(holder);
  const uint8_t type = ws.u8(array + obj::kType);
  if (type != etype::kNested) {
    const bool blank = type == etype::kCharacter && fill == PrototypeFill::kBlanks;
    const uint32_t scalar = AllocateArray(ws, 1, 0, blank ? etype::kCharacter : etype::kBoolean);
    ws.setU32(scalar, blank ? ' ' : 0);
    return;
  }
  const uint32_t data = uint32_t(obj::kShape) + ws.u16(array + obj::kRankBytes);
  uint32_t item = 0;
  if (ElementCount(ws, array) != 0) item = ws.u32(array + data);
  else if (ws.u32(array + obj::kSize) >= data + 12) item = data;  // the stored prototype
  if (item == 0) {
    const uint32_t scalar = AllocateArray(ws, 1, 0, etype::kBoolean);
    ws.setU32(scalar, 0);
    return;
  }
  const uint32_t slot = PushCopyOf(ws, holder, item, kValueTag, 0);
  ws.setI16(hdr::kNestingBudget, kFreshNestingBudget);
  PrototypeInPlace(ws, ws.u32(slot + entry::kValue), fill);
}

// Moves the entry at `from` (the stack top) to the slot `to`, its object's
// owner following, and makes `to` the stack top.
void MoveTopTo(Workspace& ws, uint32_t to) {
  const StackEntry e = PopStackEntry(ws);
  MoveEntryTo(ws, to, e);
  ws.setU32(hdr::kStackPointer, to);
}

}  // namespace

uint32_t FrameValue(const Workspace& ws, uint32_t frame, uint32_t at) {
  return ws.u32(int64_t(frame) + at + entry::kValue);
}

void SetFrameValue(Workspace& ws, uint32_t frame, uint32_t at, uint32_t value) {
  ws.setU32(int64_t(frame) + at + entry::kValue, value);
}

uint32_t PushResumeFrame(Workspace& ws, uint8_t code, uint32_t count, uint32_t initial) {
  auto push = [&](uint32_t value) { PushStackEntry(ws, StackEntry{resumeframe::kTag, 0, value}); };
  push(initial);
  push(initial);
  for (const int64_t d : {kLeft, kRight}) {
    push(ws.u16(d + desc::kBitsLeft) | uint32_t(ws.u8(d + desc::kShapeFlags)) << 16);
    push(ws.u32(d + desc::kBitBuffer));
    push(ws.u32(d + desc::kStride));
    push(ws.u32(d + desc::kFirstElement));
    push(ws.u32(d + desc::kCursor));
    push(ws.u32(d + desc::kHolderPointer));
  }
  push(0);
  push(count);
  push(code);
  return StackPointer(ws);
}

void PushResumeLink(Workspace& ws, uint32_t frame) {
  PushStackEntry(ws, StackEntry{resumeframe::kTag, 0, frame});
}

int PushOperandForCall(Workspace& ws, uint32_t frame, uint32_t& auxByte) {
  const uint32_t functionSlot = frame + resumeframe::kFunction;
  const StackEntry function = ReadStackEntry(ws, functionSlot);
  if (ClassOf(function.tag) != syn::kDefinedFunction) {
    // The primitive's own entry, carrying the operator's flags.
    auxByte = PushStackEntry(ws, StackEntry{function.tag, function.aux, function.value}) +
              uint32_t(entry::kAux);
    return 1;
  }
  const uint32_t object = DerivedObjectOf(ws, functionSlot);
  if (!(function.aux & (derived::kEach | derived::kSlash)) && IsSelfStandingDerived(ws, object)) {
    // The outer product only flagged it: a copy of the whole function, whose
    // flag the caller clears.
    auxByte = PushCopyOf(ws, DerivedObjectHolder(ws, functionSlot), 0, kFunctionTag, function.aux) +
              uint32_t(entry::kAux);
    return 1;
  }
  const StackEntry operand = ReadStackEntry(ws, object + derivedobj::kFirstOperand);
  if (operand.tag == derivedobj::kCopiedOperandTag) {
    // A defined or derived function copied into the derived one: a copy of
    // its own, which the executor calls by its own flags.
    auxByte = PushCopyOf(ws, DerivedObjectHolder(ws, functionSlot), operand.value, kFunctionTag,
                         operand.aux) +
              uint32_t(entry::kAux);
    return 0;
  }
  // A primitive (with its own axis, if any) or a name: its entry.
  auxByte = PushStackEntry(ws, operand) + uint32_t(entry::kAux);
  return 1;
}

void PushOperandAlone(Workspace& ws, uint32_t frame, uint8_t operatorFlags) {
  uint32_t aux = 0;
  if (PushOperandForCall(ws, frame, aux) == 1) ws.setU8(aux, uint8_t(ws.u8(aux) & ~operatorFlags));
}

bool IsSelfStandingDerived(const Workspace& ws, uint32_t object) {
  return ws.u8(object + derivedobj::kOperatorEntry) != 0 ||
         ws.u16(object + derivedobj::kOperatorValue) != 0 ||
         ws.u32(object + derivedobj::kAxisList) != 0;
}

int CallOperand(Workspace& ws, bool dyadic) {
  AddToTokenCounter(ws, 1);
  return dyadic ? xstate::kCallDyadicFunction : xstate::kCallMonadicFunction;
}

void ReturnedFromOperand(Workspace& ws) { AddToTokenCounter(ws, -1); }

void PushNextRightItem(Workspace& ws, uint32_t frame) { PushNextItem(ws, frame, false); }
void PushNextLeftItem(Workspace& ws, uint32_t frame) { PushNextItem(ws, frame, true); }

void PushRightElementAt(Workspace& ws, uint32_t frame, uint64_t n) {
  PushElement(ws, OwnerSlot(ws, frame, false), n);
}

void PushRightPrototypeItem(Workspace& ws, uint32_t frame, PrototypeFill fill) {
  PushPrototypeItem(ws, frame, false, fill);
}
void PushLeftPrototypeItem(Workspace& ws, uint32_t frame) {
  PushPrototypeItem(ws, frame, true, PrototypeFill::kBlanks);
}

uint32_t PopCallResult(Workspace& ws) {
  const uint32_t top = StackPointer(ws);
  const uint32_t link = top + uint32_t(entry::kBytes);
  if (ws.u8(link + entry::kTag) != resumeframe::kTag) RaiseSystemError(ws);
  const uint32_t frame = ws.u32(link + entry::kValue);
  MaterializeStackValue(ws, top);
  MoveTopTo(ws, link);
  return frame;
}

uint8_t ItemResultType(Workspace& ws, uint32_t frame, uint64_t count, uint32_t& itemBytes) {
  itemBytes = 0;
  for (uint64_t k = count; k-- > 0;) {
    if (ws.u32(ItemResultSlot(frame, k) + entry::kValue) != 0) continue;
    // A call that gave no value: so does the operator.
    for (uint64_t j = 0; j < count; ++j) {
      const StackEntry e = ReadStackEntry(ws, ItemResultSlot(frame, j));
      if ((e.tag & entry::kOwns) && e.value != 0) ReleaseObject(ws, e.value);
    }
    const uint32_t place = frame + resumeframe::kInitialAgain;
    WriteStackEntry(ws, place, StackEntry{kValueTag, derived::kAssigned, 0});
    ws.setU32(hdr::kStackPointer, place);
    return 0;
  }
  uint8_t type = 0;
  for (uint64_t k = 0; k < count; ++k) {
    const uint32_t item = ws.u32(ItemResultSlot(frame, k) + entry::kValue);
    itemBytes += ws.u32(item + obj::kSize);
    const uint8_t itemType = ws.u8(item + obj::kType);
    if (k == 0) type = itemType;
    if (ws.u16(item + obj::kRankBytes) != 0 || itemType == etype::kNested ||
        (itemType == etype::kCharacter) != (type == etype::kCharacter))
      type = etype::kNested;
    else if (type != etype::kNested && itemType > type)
      type = itemType;
  }
  return type;
}

void AssembleItemResults(Workspace& ws, uint8_t type, uint32_t frame, uint64_t count) {
  TickAttentionCountdown(ws);
  const uint32_t resultSlot = StackPointer(ws);
  if (type == etype::kNested) {
    const uint32_t result = ws.u32(resultSlot + entry::kValue);
    const uint32_t table = uint32_t(obj::kShape) + ws.u16(result + obj::kRankBytes);
    uint32_t at = table + uint32_t(4 * count);
    for (uint64_t k = 0; k < count; ++k) {
      const uint32_t item = ws.u32(ItemResultSlot(frame, k) + entry::kValue);
      const uint32_t bytes = ws.u32(item + obj::kSize);
      ws.setU32(result + table + 4 * int64_t(k), at);
      std::memmove(ws.at(int64_t(result) + at, bytes), ws.at(item, bytes), bytes);
      ws.setU8(int64_t(result) + at + obj::kTag, 0);
      ReleaseObject(ws, item);
      at += bytes;
    }
  } else if (type == etype::kBoolean || type == etype::kInteger || type == etype::kFloat ||
             type == etype::kCharacter) {
    // Simple scalars (ItemResultType found every item so), each taken up in
    // the result's type as the conversion would: booleans and integers
    // exactly into integers and doubles, characters as they are.
    const uint32_t result = ws.u32(resultSlot + entry::kValue);
    const int64_t data = int64_t(result) + obj::kShape + ws.u16(result + obj::kRankBytes);
    uint32_t bits = 0;
    for (uint64_t k = 0; k < count; ++k) {
      const uint32_t item = ws.u32(ItemResultSlot(frame, k) + entry::kValue);
      const uint8_t itemType = ws.u8(item + obj::kType);
      const int64_t element = int64_t(item) + obj::kShape;
      const auto integer = [&]() {
        return itemType == etype::kBoolean ? int32_t(ws.u32(element) >> 31) : ws.i32(element);
      };
      switch (type) {
        case etype::kBoolean:
          if (ws.u32(element) >> 31) bits |= BooleanBitMask(k);
          if (k % 32 == 31 || k + 1 == count) {
            ws.setU32(data + 4 * int64_t(k / 32), bits);
            bits = 0;
          }
          break;
        case etype::kInteger:
          ws.setI32(data + 4 * int64_t(k), integer());
          break;
        case etype::kFloat:
          ws.setF64(data + 8 * int64_t(k),
                    itemType == etype::kFloat ? ws.f64(element) : double(integer()));
          break;
        default:
          ws.setU8(data + int64_t(k), ws.u8(element));
          break;
      }
      ReleaseObject(ws, item);
    }
  } else {
    for (uint64_t k = 0; k < count; ++k) {
      const uint32_t slot = ItemResultSlot(frame, k);
      SetUpArgumentDescriptor(ws, argmask::kNone, kLeft, slot + uint32_t(entry::kValue));
      ConvertElementType(ws, 1, kLeft);
      ReleaseObject(ws, ws.u32(slot + entry::kValue));
    }
  }
  MoveTopTo(ws, frame + resumeframe::kInitialAgain);
}

int AssembleWithShape(Workspace& ws, uint32_t frame, uint64_t count, const uint32_t* shape,
                      uint32_t rank) {
  uint32_t itemBytes = 0;
  const uint8_t type = ItemResultType(ws, frame, count, itemBytes);
  if (type == 0) return xstate::kCompleteApplication;
  const uint32_t at = AllocateArray(ws, int64_t(count), 4 * rank, type,
                                    type == etype::kNested ? itemBytes : 0);
  for (uint32_t k = 0; k < rank; ++k) ws.setU32(at + 4 * int64_t(k), shape[k]);
  AssembleItemResults(ws, type, frame, count);
  return xstate::kCompleteApplication;
}

uint32_t FrameArgumentShapes(const Workspace& ws, uint32_t frame, uint32_t* shape) {
  uint32_t rank = 0;
  for (const bool left : {true, false}) {
    const uint32_t array = ws.u32(OwnerSlot(ws, frame, left));
    for (uint32_t k = 0; k < ArrayRank(ws, array); ++k)
      shape[rank++] = ws.u32(array + obj::kShape + 4 * int64_t(k));
  }
  return rank;
}

int FinishItemResults(Workspace& ws, uint32_t frame) {
  const uint32_t array = ws.u32(FrameValue(ws, frame, resumeframe::kInitial));
  const uint32_t rank = ArrayRank(ws, array);
  uint32_t shape[scratchbuf::kWords];
  for (uint32_t k = 0; k < rank; ++k) shape[k] = ws.u32(array + obj::kShape + 4 * int64_t(k));
  return AssembleWithShape(ws, frame, FrameValue(ws, frame, resumeframe::kCount), shape, rank);
}

void PrototypeInPlace(Workspace& ws, uint32_t array, PrototypeFill fill) {
  const uint8_t type = ws.u8(array + obj::kType);
  const uint32_t data = uint32_t(obj::kShape) + ws.u16(array + obj::kRankBytes);
  const uint32_t size = ws.u32(array + obj::kSize);
  if (type != etype::kNested) {
    const bool blanks = type == etype::kCharacter && fill == PrototypeFill::kBlanks;
    // Characters become boolean zeros in their own place: a byte for each
    // character holds at least the bit for each boolean (sizes are whole
    // words).
    if (type == etype::kCharacter && !blanks) ws.setU8(array + obj::kType, etype::kBoolean);
    if (size > data)
      std::memset(ws.at(int64_t(array) + data, size - data), blanks ? ' ' : 0, size - data);
    return;
  }
  const int16_t budget = ws.i16(hdr::kNestingBudget);
  if (budget < 1) RaiseDepthLimit(ws);
  ws.setI16(hdr::kNestingBudget, int16_t(budget - 1));
  const uint64_t count = ElementCount(ws, array);
  for (uint64_t i = 0; i < count; ++i)
    PrototypeInPlace(ws, array + ws.u32(array + data + 4 * int64_t(i)), fill);
  if (count == 0 && size >= data + 12) PrototypeInPlace(ws, array + data, fill);
  ws.setI16(hdr::kNestingBudget, budget);
  if (fill == PrototypeFill::kZeros && count != 0) {
    // Items that are all scalars now (characters mixed with numbers were)
    // are zeros of one kind: a simple array, which its item table holds.
    for (uint64_t i = 0; i < count; ++i) {
      const uint32_t item = array + ws.u32(array + data + 4 * int64_t(i));
      if (ws.u8(item + obj::kType) == etype::kNested || ArrayRank(ws, item) != 0) return;
    }
    ws.setU8(array + obj::kType, etype::kBoolean);
    std::memset(ws.at(int64_t(array) + data, size - data), 0, size - data);
  }
}

}  // namespace zelk
