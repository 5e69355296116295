// Shape, reshape, ravel and the index generator.
#include "interpreter/structural/shape.h"

#include <algorithm>
#include <cstring>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/single_arguments.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/boolean_blocks.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/structural/axis.h"
#include "interpreter/structural/indexing_services.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;
constexpr uint32_t kMaxRank = 63;
constexpr uint8_t kBlank = 32;
// Cycle lengths that divide a 32-bit word (bit m set for m = 1, 2, 4, 8, 16).
constexpr uint32_t kWordDivisorMask = 0x10116;

// Compaction may move any object: an argument or the result is always read
uint32_t DataOffset(const Workspace& ws, uint32_t object) {
  return object + obj::kShape + ws.u16(object + obj::kRankBytes);
}

// The element count of a shape, or WS FULL when it reaches 2^31 without a
// zero among the shape words.
int64_t CheckedElementCount(Workspace& ws, int64_t shapeWords, uint32_t rank) {
  uint32_t product = 1;
  for (uint32_t k = 0; k < rank; ++k) {
    const uint32_t n = ws.u32(shapeWords + 4 * int64_t(k));
    uint32_t next;
    if (n == 0) return 0;
    if (__builtin_mul_overflow(product, n, &next) || next >= 0x80000000u) {
      for (uint32_t j = k + 1; j < rank; ++j)
        if (ws.u32(shapeWords + 4 * int64_t(j)) == 0) return 0;
      RaiseWsFull(ws);
    }
    product = next;
  }
  return product;
}

void CopyShapeFromBuffer(Workspace& ws, uint32_t shape, int64_t buffer, uint32_t rank) {
  if (rank != 0) std::memmove(ws.at(shape, 4 * rank), ws.at(buffer, 4 * rank), 4 * rank);
}

// The bytes of one tick of the attention poll in the fills below: a tick's
// worth of the widest elements.
constexpr uint64_t kFillBytesPerTick = uint64_t(kElementsPerPollTick) * 8;

// Copies `bytes` bytes from `source` to `target` (which do not overlap) a
// tick's worth at a time.
void CopyBytes(Workspace& ws, int64_t target, int64_t source, uint64_t bytes) {
  for (uint64_t done = 0; done < bytes; done += kFillBytesPerTick) {
    const uint64_t piece = std::min(bytes - done, kFillBytesPerTick);
    std::memcpy(ws.at(target + int64_t(done), int64_t(piece)),
                ws.at(source + int64_t(done), int64_t(piece)), piece);
    if (piece == kFillBytesPerTick) TickAttentionCountdown(ws);
  }
}

// Repeats the first `bytes` bytes at `data` until `total` bytes are filled;
// the same as a forward byte copy that reads what it has just written.  Each
// round doubles what is filled; a round's copy goes a tick's worth of bytes
// at a time.
void RepeatBytes(Workspace& ws, int64_t data, uint64_t bytes, uint64_t total) {
  uint64_t filled = bytes;
  while (filled < total) {
    const uint64_t chunk = std::min(filled, total - filled);
    for (uint64_t done = 0; done < chunk; done += kFillBytesPerTick) {
      const uint64_t piece = std::min(chunk - done, kFillBytesPerTick);
      std::memcpy(ws.at(data + int64_t(filled + done), int64_t(piece)),
                  ws.at(data + int64_t(done), int64_t(piece)), piece);
      if (piece == kFillBytesPerTick) TickAttentionCountdown(ws);
    }
    filled += chunk;
  }
}

// Cycles the m booleans at `source` through the n of `target` a word at a
// time, and leaves the bits after the last element zero.
void FillBooleans(Workspace& ws, int64_t target, int64_t source, uint64_t n, uint64_t m) {
  const int64_t words = BooleanWordCount(int64_t(n));
  uint8_t* to = ws.at(target, 4 * words);
  const uint8_t* from = ws.at(source, 4 * BooleanWordCount(int64_t(m)));
  if (m < 32 && ((kWordDivisorMask >> m) & 1)) {
    // One word holds whole cycles: build it once and store it everywhere.
    const uint32_t first = typed::LoadWord(from);
    uint32_t word = 0;
    for (uint32_t bit = 0; bit < 32; ++bit)
      if (BooleanBitOfWord(first, bit % m)) word |= BooleanBitMask(bit);
    constexpr int64_t kWordsPerTick = int64_t(kFillBytesPerTick) / 4;
    for (int64_t w = 0; w < words; w += kWordsPerTick) {
      FillWords(to + 4 * w, word, std::min(kWordsPerTick, words - w));
      TickAttentionCountdown(ws);
    }
  } else {
    // Each word gathers its 32 bits from the cycle in pieces that end at
    // the cycle's end: one or two pieces once the cycle spans a word.
    uint64_t position = 0;
    for (int64_t w = 0; w < words; ++w) {
      uint32_t word = 0;
      for (int filled = 0; filled < 32;) {
        const int take = int(std::min<uint64_t>(uint64_t(32 - filled), m - position));
        word |= LoadBitsAt(from, position, take) >> filled;
        filled += take;
        position += uint64_t(take);
        if (position == m) position = 0;
      }
      typed::StoreWord(to + 4 * w, word);
      if ((w + 1) % (kElementsPerPollTick / 32) == 0) TickAttentionCountdown(ws);
    }
  }
  ClearBitsAfterLast(to, int64_t(n));
}

// A vector of n elements of the given type from the right argument's
// elements, cycled: the right descriptor's holder names the argument.
void MakeVectorByCycling(Workspace& ws, int32_t n, uint8_t type) {
  const uint32_t shape = AllocateArray(ws, n, 4, type);
  ws.setU32(shape, uint32_t(n));
  FillByCycling(ws, uint64_t(n));
}

}  // namespace

// --- ⍴ ---------------------------------------------------------------------

void Shape(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
           uint32_t functionEntry, uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  const uint32_t rank = ArrayRank(ws, DescribedObject(ws, kRight));
  const uint32_t shape = AllocateArray(ws, rank, 4, etype::kInteger);
  ws.setU32(shape, rank);
  const uint32_t right = DescribedObject(ws, kRight);
  for (uint32_t k = 0; k < rank; ++k)
    ws.setU32(shape + 4 + 4 * int64_t(k), ws.u32(right + obj::kShape + 4 * int64_t(k)));
}

// --- dyadic ⍴ ---------------------------------------------------------------

void Reshape(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
             uint32_t functionEntry, uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  const uint32_t left = DescribedObject(ws, kLeft);
  const uint8_t leftType = ws.u8(kLeft + desc::kType);
  if (leftType == etype::kNested) RaiseDomainError(ws);
  const uint32_t leftRank = ArrayRank(ws, left);
  if (leftRank >= 2) RaiseRankError(ws);
  const uint64_t words = leftRank == 0 ? 1 : ws.u32(left + obj::kShape);
  if (words > kMaxRank) RaiseRankLimit(ws);
  const uint8_t type = ws.u8(kRight + desc::kType);
  if (words == 1 && (leftType == etype::kInteger || leftType == etype::kBoolean) &&
      type != etype::kNested) {
    // One length, a boolean or an integer (as in a branch's B⍴L): read in
    // place, it needs neither the shape buffer nor the element reader.  The
    // result is the one the way below makes of the same length.
    const int32_t n = ValueToInteger(ws, leftType, int64_t(left) + obj::kShape + 4 * leftRank);
    if (n < 0) RaiseDomainError(ws);
    MakeVectorByCycling(ws, n, type);
    return;
  }
  const int64_t buffer = ScratchBufferAt(ws, scratchbuf::kShapeBuffer);
  const uint32_t rank = uint32_t(words);
  for (uint32_t k = 0; k < rank; ++k) {
    const int32_t n = NextElementAsInteger(ws, kLeft);
    if (n < 0) RaiseDomainError(ws);
    ws.setU32(buffer + 4 * int64_t(k), uint32_t(n));
  }
  const int64_t count = CheckedElementCount(ws, buffer, rank);
  if (type == etype::kNested) CompactWorkspace(ws);
  const uint32_t shape = AllocateArray(ws, count, 4 * rank, type);
  CopyShapeFromBuffer(ws, shape, buffer, rank);
  FillByCycling(ws, uint64_t(count));
}

int ReshapeSingleNumbers(Workspace& ws, uint32_t leftEntry, uint32_t rightEntry) {
  const SingleNumber length = SingleNumberOf(ws, leftEntry);
  if (length.object == 0 || length.rank > 1 || length.type == etype::kFloat)
    return kShortWayDeclined;
  const SingleNumber item = SingleNumberOf(ws, rightEntry);
  if (item.object == 0) return kShortWayDeclined;
  const int32_t n = ValueToInteger(ws, length.type, length.data);
  if (n < 0) return kShortWayDeclined;
  // The fill reads the right argument through the descriptor's holder only.
  ws.setU32(kRight + desc::kHolderPointer, item.holder);
  if (n != 1) {
    MakeVectorByCycling(ws, n, item.type);
    return xstate::kCompleteApplication;
  }
  // One element: the vector the fill would make, its element copied whole
  // (a boolean's word with the bits after it clear, as the fill leaves them).
  const uint32_t data = AllocateSingleNumber(ws, 1, item.type);
  const uint32_t source = DataOffset(ws, ws.u32(item.holder));  // the allocation may move it
  if (item.type == etype::kFloat)
    ws.setF64(data, ws.f64(source));
  else if (item.type == etype::kBoolean)
    ws.setU32(data, ws.u32(source) & 0x80000000u);
  else
    ws.setU32(data, ws.u32(source));
  return xstate::kCompleteApplication;
}

void FillByCycling(Workspace& ws, uint64_t n) {
  const uint32_t right = DescribedObject(ws, kRight);
  const uint32_t result = DescribedObject(ws, kResult);
  const uint8_t type = ws.u8(right + obj::kType);
  const uint64_t m = ElementCount(ws, right);
  const int64_t source = DataOffset(ws, right);
  const int64_t target = DataOffset(ws, result);
  if (n == 0) {
    if (type == etype::kNested) FinishNestedFromRight(ws);
    return;
  }
  if (m == 0) {
    if (type == etype::kNested) {
      // Every item is the prototype the empty argument stores after its shape
      // (or the default one, when it stores none).
      const uint32_t word = uint32_t(source - right);
      AttentionTicker ticker(ws);
      ForEachTickedSlice(ticker, n, [&](uint64_t from, uint64_t to) {
        for (uint64_t i = from; i < to; ++i) ws.setU32(target + 4 * int64_t(i), word);
      });
      FinishNestedFromRight(ws);
      return;
    }
    const uint64_t bytes = ElementDataBytes(type, n);
    uint8_t* data = ws.at(target, int64_t(bytes));
    const int fill = type == etype::kCharacter ? kBlank : 0;
    AttentionTicker ticker(ws);
    ForEachTickedSlice(ticker, bytes, [&](uint64_t from, uint64_t to) {
      std::memset(data + from, fill, to - from);
    });
    return;
  }
  if (type == etype::kBoolean) {
    FillBooleans(ws, target, source, n, m);
    return;
  }
  const uint64_t size = ElementSizeOfType(type);
  const uint64_t first = std::min(m, n) * size;
  CopyBytes(ws, target, source, first);
  RepeatBytes(ws, target, first, n * size);
  // The item words still name the argument's items: copy those in.
  if (type == etype::kNested) FinishNestedFromRight(ws);
}

// --- monadic , and ⍪ ----------------------------------------------------------

namespace {

// The shape of a ravel into the shape buffer; returns the new rank.
uint32_t RavelShape(Workspace& ws, uint32_t functionEntry, uint32_t propertyWord,
                    int64_t buffer) {
  const uint32_t right = DescribedObject(ws, kRight);
  const uint32_t rank = ArrayRank(ws, right);
  const int64_t shape = int64_t(right) + obj::kShape;
  auto shapeWord = [&](uint32_t k) { return ws.u32(shape + 4 * int64_t(k)); };
  auto copyShape = [&](uint32_t from, uint32_t to, int64_t at) {
    for (uint32_t k = from; k < to; ++k) ws.setU32(at + 4 * int64_t(k - from), shapeWord(k));
  };
  // A new axis of length 1 after the first p axes.
  auto insertUnitAxis = [&](uint32_t p) -> uint32_t {
    if (p > rank) RaiseAxisError(ws);
    if (rank + 1 > kMaxRank) RaiseRankLimit(ws);
    copyShape(0, p, buffer);
    ws.setU32(buffer + 4 * int64_t(p), 1);
    copyShape(p, rank, buffer + 4 * int64_t(p + 1));
    return rank + 1;
  };

  bool hasList = false;
  if (propertyWord & prop::kAsOperand) {
    const uint32_t derivedObject = functionEntry - uint32_t(derivedobj::kFirstOperand);
    hasList = ws.u32(derivedObject + derivedobj::kAxisList) != 0;
  }
  if (!hasList) {
    const uint8_t axisByte = ws.u8(functionEntry + entry::kValue + entry::kAxisByte);
    const uint8_t fraction = ws.u8(functionEntry + entry::kValue + entry::kFractionByte);
    if (fraction != 0) return insertUnitAxis(axisByte);
    if (axisByte == 0) {
      ws.setU32(buffer, uint32_t(ElementCount(ws, right)));
      return 1;
    }
    if (rank == 0 || uint32_t(axisByte - 1) >= rank) RaiseAxisError(ws);
    copyShape(0, rank, buffer);
    return rank;
  }

  uint32_t first = 0;
  uint32_t count = 0;
  ResolveAxes(ws, first, 4 * rank, count, propertyWord, functionEntry);
  if (count == 0) return insertUnitAxis(rank);
  if (rank == 0) RaiseAxisError(ws);
  const int64_t axes = ScratchBufferAt(ws, scratchbuf::kPickIndexBuffer);
  for (uint32_t i = 1; i < count; ++i)
    if (ws.u32(axes + 4 * int64_t(i)) != ws.u32(axes + 4 * int64_t(i - 1)) + 1)
      RaiseAxisError(ws);
  const uint32_t last = first + count - 1;
  if (last >= rank) RaiseAxisError(ws);
  // The joined axes' lengths multiply to at most the argument's count,
  // unless another axis is empty: then the joined axis may be longer than
  // any axis can be.
  uint64_t joined = 1;
  for (uint32_t k = first; k <= last; ++k) {
    joined *= shapeWord(k);
    if (joined > obj::kLargestExtent) RaiseWsFull(ws);
  }
  copyShape(0, first, buffer);
  ws.setU32(buffer + 4 * int64_t(first), uint32_t(joined));
  copyShape(last + 1, rank, buffer + 4 * int64_t(first + 1));
  return rank - count + 1;
}

}  // namespace

void Ravel(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
           uint32_t functionEntry, uint32_t propertyWord) {
  const int64_t buffer = ScratchBufferAt(ws, scratchbuf::kShapeBuffer);
  // The axes are read before anything is allocated: the derived object that
  // carries them may move.
  const uint32_t newRank = RavelShape(ws, functionEntry, propertyWord, buffer);
  uint32_t right = DescribedObject(ws, kRight);
  const uint8_t type = ws.u8(right + obj::kType);
  const uint32_t oldShapeBytes = ws.u16(right + obj::kRankBytes);
  const uint64_t count = ElementCount(ws, right);
  const uint64_t tableEnd = obj::kShape + oldShapeBytes + 4 * count;
  uint32_t extra = 0;
  uint64_t dataBytes = ElementDataBytes(type, count);
  if (type == etype::kNested) {
    // Items and a stored prototype follow the item table: they move along.
    extra = uint32_t(ws.u32(right + obj::kSize) - tableEnd);
    dataBytes = ws.u32(right + obj::kSize) - obj::kShape - oldShapeBytes;
  }
  const uint32_t shape = AllocateArray(ws, int64_t(count), 4 * newRank, type, extra);
  CopyShapeFromBuffer(ws, shape, buffer, newRank);
  right = DescribedObject(ws, kRight);
  const int64_t target = int64_t(shape) + 4 * newRank;
  CopyBytes(ws, target, DataOffset(ws, right), dataBytes);
  if (type == etype::kNested && 4 * newRank != oldShapeBytes) {
    // Item words are relative to the object's start, which is now nearer or
    // farther from the data.
    const uint32_t shift = 4 * newRank - oldShapeBytes;
    AttentionTicker ticker(ws);
    ForEachTickedSlice(ticker, count, [&](uint64_t from, uint64_t to) {
      for (uint64_t i = from; i < to; ++i)
        ws.setU32(target + 4 * int64_t(i), ws.u32(target + 4 * int64_t(i)) + shift);
    });
  }
}

// --- monadic ⍳ ------------------------------------------------------------------

void IndexGenerator(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
                    uint32_t functionEntry, uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  const uint8_t type = ws.u8(kRight + desc::kType);
  if (type == etype::kNested || type == etype::kCharacter) RaiseDomainError(ws);
  const uint32_t elements = ws.u32(kRight + desc::kCount);
  if (elements > 1) RaiseRankError(ws);
  if (elements == 0) RaiseLengthError(ws);
  const int32_t n = NextElementAsInteger(ws, kRight);
  if (n < 0) RaiseDomainError(ws);
  const uint16_t origin = IndexOrigin(ws);
  // :For I :In ⍳N reads the indices one by one: no need to make them.
  const StackEntry lookahead = ReadStackEntry(ws, uint32_t(hdr::kResultRegister));
  const bool forLoopSource = n > 0 && lookahead.tag == inkeyword::kTag &&
                             (lookahead.value & 0xFF) == inkeyword::kToken &&
                             IsLineStartBelow(ws, 3);
  if (forLoopSource) {
    const uint32_t shape = AllocateArray(ws, n, 4, etype::kIndexVector);
    ws.setU32(shape, uint32_t(n));
    ws.setU32(shape + 4, origin);
    return;
  }
  const uint32_t shape = AllocateArray(ws, n, 4, etype::kInteger);
  ws.setU32(shape, uint32_t(n));
  // A tick's worth of indices at a time, through one range check each.
  for (int32_t from = 0; from < n; from += int32_t(kElementsPerPollTick)) {
    const int32_t count = std::min<int32_t>(n - from, int32_t(kElementsPerPollTick));
    uint8_t* at = ws.at(shape + 4 + 4 * int64_t(from), 4 * int64_t(count));
    for (int32_t i = 0; i < count; ++i) {
      const int32_t index = int32_t(origin) + from + i;
      std::memcpy(at + 4 * int64_t(i), &index, 4);
    }
    TickAttentionCountdown(ws);
  }
}

}  // namespace zelk
