// Catenate and laminate.  Two vectors (or scalars) of one type are joined by
// two block copies; everything else works on copies of the two shapes, which
// laminate and scalar extension adjust, and then fills the result in rounds:
// a run of the left argument, then a run of the right, for every
// combination of the axes before the catenation axis.
#include "interpreter/structural/catenate.h"

#include <algorithm>
#include <cstring>

#include "interpreter/engine/assignment.h"
#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/engine/work_buffers.h"
#include "interpreter/scalar/boolean_kernels.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/scalar/type_conversion.h"
#include "interpreter/scalar/typed_loop_support.h"
#include "interpreter/structural/element_runs.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;
constexpr uint32_t kMaxRank = scratchbuf::kWords;
// The room a nested result keeps below the stack while its items go in.
constexpr uint64_t kItemSlack = 1000;

// One argument as it takes part: its shape as adjusted, its extent along
// the catenation axis, and where its elements are.
struct Side {
  int64_t descriptor;
  uint32_t holder;  // the word holding the object's offset
  uint8_t type;
  bool single;      // one element, standing for every position it fills
  uint32_t rank;
  uint32_t shape[kMaxRank + 1];
  uint64_t extent = 0;

  Side(Workspace& ws, int64_t d) : descriptor(d) {
    holder = ws.u32(d + desc::kHolderPointer);
    const uint32_t object = ws.u32(holder);
    type = ws.u8(object + obj::kType);
    single = (ws.u8(d + desc::kShapeFlags) & desc::kSingle) != 0;
    rank = ArrayRank(ws, object);
    for (uint32_t k = 0; k < rank; ++k) shape[k] = ws.u32(object + obj::kShape + 4 * int64_t(k));
  }
  uint32_t object(const Workspace& ws) const { return ws.u32(holder); }
  uint64_t count() const {
    uint64_t n = 1;
    for (uint32_t k = 0; k < rank; ++k) n *= shape[k];
    return n;
  }
};

// The axis a call names: k, 0-based (−1 before the first axis), and whether
// it is fractional (laminate).
struct CallAxis {
  bool given = false;
  bool laminate = false;
  int64_t k = -1;
};

CallAxis ReadCallAxis(Workspace& ws, uint32_t functionEntry, uint32_t propertyWord) {
  CallAxis axis;
  uint32_t listOffset = 0;
  const uint32_t derivedObject = functionEntry - uint32_t(derivedobj::kFirstOperand);
  if (propertyWord & prop::kAsOperand) listOffset = ws.u32(derivedObject + derivedobj::kAxisList);
  if (listOffset != 0) {
    const int64_t list = int64_t(derivedObject) + listOffset;
    if (ws.u32(list) != 1) RaiseAxisError(ws);
    axis.given = true;
    axis.k = int64_t(ws.u32(list + 4)) - 1;
    return axis;
  }
  const uint8_t axisByte = ws.u8(functionEntry + entry::kValue + entry::kAxisByte);
  const uint8_t fraction = ws.u8(functionEntry + entry::kValue + entry::kFractionByte);
  if (axisByte == 0 && fraction == 0) return axis;
  axis.given = true;
  axis.laminate = fraction != 0;
  axis.k = int64_t(axisByte) - 1;
  return axis;
}

// The element type able to hold both arguments' elements.
uint8_t JoinedType(uint8_t left, uint8_t right) {
  const bool leftText = left == etype::kCharacter;
  const bool rightText = right == etype::kCharacter;
  if (leftText && rightText) return etype::kCharacter;
  if (leftText || rightText) return etype::kNested;
  return std::max(left, right);
}

// --- simple results ----------------------------------------------------------------

// Element i of a boolean, integer or float argument as a double or integer.
double NumberAt(ElementData d, uint64_t i) {
  switch (d.type) {
    case etype::kBoolean:
      return double(BooleanAt(d.data, i));
    case etype::kInteger:
      return double(typed::LoadInt(d.data + 4 * i));
    default: {
      double v;
      std::memcpy(&v, d.data + 8 * i, 8);
      return v;
    }
  }
}

// Moves n elements of `source` from `from` (or its one element n times) to
// `target` from `at`, widening booleans to integers or floats and integers
// to floats.
void MoveRun(ElementData target, uint64_t at, ElementData source, uint64_t from, uint64_t n,
             bool single) {
  if (source.type == target.type) {
    if (!single) {
      CopyElements(target, at, source, from, n);
      return;
    }
    CopyElements(target, at, source, 0, 1);
    RepeatElements(target, at, 1, n - 1);
    return;
  }
  for (uint64_t i = 0; i < n; ++i) {
    const double v = NumberAt(source, single ? 0 : from + i);
    if (target.type == etype::kInteger) {
      const int32_t integer = int32_t(v);
      std::memcpy(target.data + 4 * (at + i), &integer, 4);
    } else {
      std::memcpy(target.data + 8 * (at + i), &v, 8);
    }
  }
}

// MoveRun a tick's worth of elements at a time, each slice counted.
void MoveRun(ElementTicker& ticker, ElementData target, uint64_t at, ElementData source,
             uint64_t from, uint64_t n, bool single) {
  for (uint64_t done = 0; done < n;) {
    const uint64_t slice = std::min<uint64_t>(n - done, uint64_t(kElementsPerPollTick));
    MoveRun(target, at + done, source, from + done, slice, single);
    done += slice;
    ticker.Count(slice);
  }
}

void FillSimpleRounds(Workspace& ws, const Side& left, const Side& right, uint64_t runLeft,
                      uint64_t runRight, uint64_t count) {
  const ElementData target = DataOf(ws, DescribedObject(ws, kResult));
  const ElementData fromLeft = DataOf(ws, left.object(ws));
  const ElementData fromRight = DataOf(ws, right.object(ws));
  ElementTicker ticker(ws);
  uint64_t at = 0, leftAt = 0, rightAt = 0;
  while (at < count) {
    MoveRun(ticker, target, at, fromLeft, leftAt, runLeft, left.single);
    at += runLeft;
    leftAt += runLeft;
    MoveRun(ticker, target, at, fromRight, rightAt, runRight, right.single);
    at += runRight;
    rightAt += runRight;
  }
}

// --- nested results ----------------------------------------------------------------

// Copies n items of the nested argument (its item `from` on, or its one item
// n times) into the nested result under construction, each whole after the
// items already there.
void AppendItems(Workspace& ws, const Side& side, uint64_t from, uint64_t n) {
  const uint32_t source = side.object(ws);
  const uint32_t result = DescribedObject(ws, kResult);
  const int64_t words = int64_t(source) + obj::kShape + ws.u16(source + obj::kRankBytes);
  uint32_t slot = ws.u32(kResult + desc::kCursor);
  uint32_t next = ws.u32(kResult + desc::kBitBuffer);
  const uint32_t remaining = ws.u32(kResult + desc::kCount);
  if (n > remaining) RaiseSystemError(ws);
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t item = source + ws.u32(words + 4 * int64_t(side.single ? 0 : from + i));
    const uint32_t bytes = ws.u32(item + obj::kSize);
    const uint64_t top = ws.u32(hdr::kScratchTop);
    if (top + bytes + kItemSlack > ws.u32(hdr::kSaveStackPointer)) RaiseWsFull(ws);
    std::memmove(ws.at(int64_t(result) + next, bytes), ws.at(item, bytes), bytes);
    ws.setU32(int64_t(result) + slot, next);
    ws.setU32(hdr::kScratchTop, uint32_t(top + bytes));
    slot += 4;
    next += bytes;
  }
  ws.setU32(kResult + desc::kCursor, slot);
  ws.setU32(kResult + desc::kBitBuffer, next);
  ws.setU32(kResult + desc::kCount, remaining - uint32_t(n));
}

void AppendRun(Workspace& ws, const Side& side, uint64_t& from, uint64_t n) {
  if (side.type == etype::kNested) AppendItems(ws, side, from, n);
  else ConvertElementType(ws, uint32_t(n), side.descriptor);
  from += n;
}

void FillNestedRounds(Workspace& ws, const Side& left, const Side& right, uint64_t runLeft,
                      uint64_t runRight, uint64_t count) {
  const uint32_t result = DescribedObject(ws, kResult);
  BeginScratchBuild(ws);
  ElementTicker ticker(ws);
  uint64_t leftAt = 0, rightAt = 0;
  // A long run a tick's worth of items at a time.
  const auto append = [&](const Side& side, uint64_t& from, uint64_t run) {
    for (uint64_t done = 0; done < run;) {
      const uint64_t slice = std::min<uint64_t>(run - done, uint64_t(kElementsPerPollTick));
      AppendRun(ws, side, from, slice);
      done += slice;
      ticker.Count(slice);
    }
  };
  for (uint64_t at = 0; at < count; at += runLeft + runRight) {
    append(left, leftAt, runLeft);
    append(right, rightAt, runRight);
  }
  EndScratchBuild(ws, result);
}

// --- an argument alone under the result's shape ---------------------------------------

// The result is one argument's elements (the other fills no position): a
// copy of its data, its one element repeated, or its items.
void CopyWhole(Workspace& ws, const Side& side, const uint32_t* shape, uint32_t rank) {
  const uint64_t count = AllocateWithShape(ws, shape, rank, side.type);
  const uint32_t result = DescribedObject(ws, kResult);
  if (count != 0) {
    const ElementData target = DataOf(ws, result);
    const ElementData source = DataOf(ws, side.object(ws));
    // Item words are copied as they stand: they name the argument's items,
    // which FinishNestedResult copies in.
    ElementTicker ticker(ws);
    MoveRun(ticker, target, 0, source, 0, count, side.single);
  }
  if (side.type == etype::kNested) FinishNestedResult(ws, side.holder);
  else ClearAfterLastElement(ws, result);
}

// --- the checks ---------------------------------------------------------------------

// Inside a selective assignment catenate refuses the target as its right
// argument, although its property word lets it take part.
void CheckSelectiveTarget(Workspace& ws) {
  if (!(ws.u8(hdr::kSelectionFlags) & selection::kInProgress)) return;
  if (ws.u8(StackEntryOffset(ws, 2) + entry::kAux) & derived::kSelectiveMark) RaiseDomainError(ws);
}

bool SameShape(const Side& a, const Side& b) {
  return a.rank == b.rank && std::equal(a.shape, a.shape + a.rank, b.shape);
}

// Whether `lower` has the shape of `higher` without axis k.
bool ShapeWithoutAxis(const Side& lower, const Side& higher, uint32_t k) {
  if (lower.rank + 1 != higher.rank) return false;
  for (uint32_t j = 0, i = 0; j < higher.rank; ++j) {
    if (j == k) continue;
    if (lower.shape[i++] != higher.shape[j]) return false;
  }
  return true;
}

// Laminate: both arguments take part with a new axis of length 1 at p.
void InsertUnitAxis(Workspace& ws, Side& left, Side& right, uint32_t p) {
  if (left.rank != 0 && right.rank != 0) {
    if (left.rank != right.rank) RaiseRankError(ws);
    if (!SameShape(left, right)) RaiseLengthError(ws);
  }
  const Side& model = left.rank != 0 ? left : right;
  if (model.rank + 1 > kMaxRank) RaiseRankLimit(ws);
  uint32_t shape[kMaxRank];
  std::copy(model.shape, model.shape + p, shape);
  shape[p] = 1;
  std::copy(model.shape + p, model.shape + model.rank, shape + p + 1);
  const uint32_t rank = model.rank + 1;
  for (Side* side : {&left, &right}) {
    if (side->rank == 0) continue;
    side->rank = rank;
    std::copy(shape, shape + rank, side->shape);
  }
}

// Two vectors or scalars of one type, no axis: two block copies.
bool JoinVectors(Workspace& ws, const Side& left, const Side& right) {
  if (left.type != right.type || left.rank > 1 || right.rank > 1) return false;
  if (left.type == etype::kNested) return false;
  const uint64_t leftCount = left.count();
  const uint64_t total = leftCount + right.count();
  if (total > obj::kLargestExtent) RaiseWsFull(ws);
  const uint32_t shape = AllocateArray(ws, int64_t(total), 4, left.type);
  ws.setU32(shape, uint32_t(total));
  const ElementData target = DataOf(ws, shape - obj::kShape);
  ElementTicker ticker(ws);
  CopyElements(ticker, target, 0, DataOf(ws, left.object(ws)), 0, leftCount);
  CopyElements(ticker, target, leftCount, DataOf(ws, right.object(ws)), 0, right.count());
  ClearAfterLastElement(ws, shape - obj::kShape);
  return true;
}

// --- a name's value growing at its end ------------------------------------------------

// The head of a simple array: its type, rank, size and element count, and
// its shape (up to the rank the short way serves), read through one range
// check.
struct SimpleHead {
  static constexpr uint32_t kMaxRank = 8;
  uint8_t type = 0;
  uint32_t rank = 0;
  uint32_t size = 0;
  uint64_t count = 1;
  uint32_t shape[kMaxRank] = {};
};

bool IsSimpleType(uint8_t type) {
  return type == etype::kBoolean || type == etype::kInteger || type == etype::kFloat ||
         type == etype::kCharacter;
}

// False for an array that is not simple or has a higher rank.
bool ReadSimpleHead(const Workspace& ws, uint32_t object, SimpleHead& head) {
  const uint8_t* bytes = ws.at(object, obj::kShape);
  head.type = bytes[obj::kType];
  uint16_t rankBytes;
  std::memcpy(&rankBytes, bytes + obj::kRankBytes, 2);
  std::memcpy(&head.size, bytes + obj::kSize, 4);
  head.rank = rankBytes / 4u;
  if (!IsSimpleType(head.type) || head.rank > SimpleHead::kMaxRank) return false;
  std::memcpy(head.shape, ws.at(int64_t(object) + obj::kShape, rankBytes), rankBytes);
  for (uint32_t k = 0; k < head.rank; ++k) head.count *= head.shape[k];
  return true;
}

// The simple array a right argument's entry stands for, or 0: its own object,
// or the value of the variable it names.
uint32_t RightArgumentOf(const Workspace& ws, uint32_t entryOffset) {
  const StackEntry e = ReadStackEntry(ws, entryOffset);
  if (e.tag & entry::kOwns) return e.value;
  const uint16_t token = e.value & 0xFFFF;
  if ((e.tag != syn::kValue && e.tag != syn::kLeftArgument) || (token & 1) ||
      token / 2 >= symrec::kFixedRecordCount + ws.u16(hdr::kUserRecordCount) ||
      (ws.u8(RecordOfToken(token) + symrec::kKind) & symrec::kKindMask) != symkind::kVariable)
    return 0;
  return ws.u32(RecordOfToken(token) + symrec::kValue);
}

// How a right argument joins a name's value along its first axis: the rows
// and elements it adds and whether its one element fills a whole new row.
struct Growth {
  uint64_t rows = 0;
  uint64_t elements = 0;
  bool single = false;
};

// The growth of a value by a right argument when catenate along the first
// axis would give an array of the value's type and trailing shape with more
// rows: both nonempty, the right argument a scalar, a row, or rows of the
// value's length.  No rows for anything else, errors included.
Growth GrowthAlongFirstAxis(const SimpleHead& value, const SimpleHead& right) {
  if (JoinedType(value.type, right.type) != value.type || value.rank == 0 || value.count == 0 ||
      right.count == 0)
    return {};
  if (right.rank == 0) return {1, value.count / value.shape[0], true};
  if (right.rank != value.rank && right.rank + 1 != value.rank) return {};
  const uint32_t skip = value.rank - right.rank;  // 1: the right argument is one row
  for (uint32_t k = 1; k < value.rank; ++k)
    if (value.shape[k] != right.shape[k - skip]) return {};
  return {skip == 1 ? 1 : right.shape[0], right.count, false};
}

// Zeros what lies after the last of `count` elements up to the end of the
// data's last word: the bits after the last boolean, the bytes after the
// last character.
void ClearAfterCount(uint8_t* data, uint8_t type, uint64_t count) {
  if (type == etype::kBoolean && count % 32 != 0) {
    uint8_t* last = data + 4 * (count / 32);
    uint32_t word;
    std::memcpy(&word, last, 4);
    word = KeepFirstBits(word, int64_t(count % 32));
    std::memcpy(last, &word, 4);
  } else if (type == etype::kCharacter && count % 4 != 0) {
    std::memset(data + count, 0, 4 - count % 4);
  }
}

}  // namespace

int CatenateToAssignedName(Workspace& ws, uint32_t leftEntry, uint32_t rightEntry) {
  const int64_t record = RecordReassignedFromLeftArgument(ws, leftEntry, rightEntry);
  if (record < 0) return kShortWayDeclined;
  const int64_t holder = record + symrec::kValue;
  const uint32_t right = RightArgumentOf(ws, rightEntry);
  SimpleHead value, added;
  if (right == 0 || !ReadSimpleHead(ws, ws.u32(holder), value) || !ReadSimpleHead(ws, right, added))
    return kShortWayDeclined;
  // , joins along the last axis: the first only for a vector.
  if (value.rank != 1 && !(ws.u32(hdr::kPropertyWord) & prop::kFirstAxis)) return kShortWayDeclined;
  const Growth growth = GrowthAlongFirstAxis(value, added);
  if (growth.rows == 0) return kShortWayDeclined;
  const uint64_t rows = value.shape[0] + growth.rows;
  const uint64_t total = value.count + growth.elements;
  const uint32_t dataStart = uint32_t(obj::kShape) + 4 * value.rank;
  const uint64_t dataBytes = ElementDataBytes(value.type, total);
  const uint64_t newSize = (dataStart + dataBytes + 3) & ~uint64_t(3);
  // What the general way would refuse (too long), and a value whose object is
  // not of its exact size, go the general way.
  if (rows > obj::kLargestExtent || total > obj::kLargestExtent || newSize > ws.size() ||
      value.size != ((dataStart + ElementDataBytes(value.type, value.count) + 3) & ~uint64_t(3)))
    return kShortWayDeclined;
  PollBeforeReassignment(ws);
  if (!ExtendHeldObject(ws, holder, uint32_t(newSize))) return kShortWayDeclined;
  // The extension may have moved both: found again through their holders.
  const uint32_t object = ws.u32(holder);
  const uint32_t from = RightArgumentOf(ws, rightEntry);
  ws.setU32(object + obj::kShape, uint32_t(rows));
  uint8_t* data = ws.at(int64_t(object) + dataStart, int64_t(dataBytes));
  const ElementData source{
      ws.at(int64_t(from) + obj::kShape + 4 * added.rank,
            int64_t(ElementDataBytes(added.type, added.count))),
      added.type};
  MoveRun(ElementData{data, value.type}, value.count, source, 0, growth.elements, growth.single);
  ClearAfterCount(data, value.type, total);
  CountReassignment(ws, record);
  return CompleteReassignment(ws, rightEntry);
}

void Catenate(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
              uint32_t functionEntry, uint32_t propertyWord) {
  CheckSelectiveTarget(ws);
  Side left(ws, kLeft);
  Side right(ws, kRight);
  CallAxis axis = ReadCallAxis(ws, functionEntry, propertyWord);
  if (!axis.given && JoinVectors(ws, left, right)) return;

  const uint32_t r = std::max(left.rank, right.rank);
  if (!axis.given) axis.k = r == 0 ? -1 : (propertyWord & prop::kFirstAxis) ? 0 : int64_t(r) - 1;
  const bool inRange = r == 0 ? axis.k == -1 && (axis.laminate || !axis.given)
                              : axis.k < int64_t(r) && (axis.k >= 0 || axis.laminate);
  if (!inRange) RaiseAxisError(ws);
  uint32_t k = uint32_t(axis.k + 1);  // laminate: the new axis's place
  if (axis.laminate) InsertUnitAxis(ws, left, right, k);
  else if (r != 0) k = uint32_t(axis.k);

  // The result's shape, and how far along the axis each argument reaches.
  uint32_t shape[kMaxRank];
  uint32_t rank;
  if (left.rank == 0 && right.rank == 0) {
    rank = 1;
    k = 0;
    shape[0] = 2;
    left.extent = right.extent = 1;
  } else {
    const bool leftHigher = left.rank >= right.rank;
    Side& higher = leftHigher ? left : right;
    Side& lower = leftHigher ? right : left;
    rank = higher.rank;
    std::copy(higher.shape, higher.shape + rank, shape);
    higher.extent = higher.shape[k];
    if (lower.rank == 0) {
      lower.extent = 1;
    } else if (higher.rank - lower.rank > 1) {
      RaiseRankError(ws);
    } else if (higher.rank != lower.rank) {
      if (!ShapeWithoutAxis(lower, higher, k)) RaiseLengthError(ws);
      lower.extent = 1;
    } else {
      for (uint32_t j = 0; j < rank; ++j)
        if (j != k && left.shape[j] != right.shape[j]) RaiseLengthError(ws);
      lower.extent = lower.shape[k];
    }
    const uint64_t extent = left.extent + right.extent;
    if (extent > obj::kLargestExtent) RaiseWsFull(ws);
    shape[k] = uint32_t(extent);
  }

  // One argument alone fills the result.
  if (left.extent == 0) {
    CopyWhole(ws, right, shape, rank);
    return;
  }
  if (right.extent == 0) {
    CopyWhole(ws, left, shape, rank);
    return;
  }

  uint64_t trail = 1;
  bool empty = false;
  for (uint32_t j = 0; j < rank; ++j) {
    empty = empty || shape[j] == 0;
    if (j > k) trail *= shape[j];
  }
  if (empty) {
    // No element: the right argument's type, and a nested one's prototype.
    AllocateWithShape(ws, shape, rank, right.type);
    if (right.type == etype::kNested) FinishNestedResult(ws, right.holder);
    return;
  }
  const uint8_t type = JoinedType(left.type, right.type);
  // No conversion reaches 16-byte cells from another type, nor back.
  if ((left.type == etype::kCell16 || right.type == etype::kCell16) && left.type != right.type)
    RaiseNonceError(ws);
  const uint64_t count = AllocateWithShape(ws, shape, rank, type);
  const uint64_t runLeft = left.extent * trail;
  const uint64_t runRight = right.extent * trail;
  if (type == etype::kNested) {
    FillNestedRounds(ws, left, right, runLeft, runRight, count);
    return;
  }
  FillSimpleRounds(ws, left, right, runLeft, runRight, count);
  ClearAfterLastElement(ws, DescribedObject(ws, kResult));
}

}  // namespace zelk
