// Vector notation: two values written side by side (L R) are joined into one
// vector, simple when both are simple of one kind and L may still grow, else
// nested with the pieces as items.
#include <algorithm>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"

namespace zelk {

namespace {

// How a value enters the result: whole as one item, or its elements (the
// items of a nested value, the elements of a simple one as scalars).
enum class Piece { Whole, Elements };

struct Side {
  uint32_t entry;   // its stack entry; the object is re-read from it after allocations
  Piece piece;
};

uint32_t ValueOf(Workspace& ws, uint32_t entryOffset) {
  return ResolveEntryValue(ws, entryOffset);
}

uint64_t PieceItemCount(Workspace& ws, const Side& side) {
  const uint32_t v = ValueOf(ws, side.entry);
  return side.piece == Piece::Whole ? 1 : ElementCount(ws, v);
}

uint64_t PieceItemBytes(Workspace& ws, const Side& side) {
  const uint32_t v = ValueOf(ws, side.entry);
  if (side.piece == Piece::Whole) return ValueItemBytes(ws, v);
  const uint64_t n = ElementCount(ws, v);
  if (ws.u8(v + obj::kType) != etype::kNested) return n * ScalarItemBytes(ws.u8(v + obj::kType));
  uint64_t bytes = 0;
  for (uint64_t i = 0; i < n; ++i) bytes += ws.u32(NestedItem(ws, v, i) + obj::kSize);
  return bytes;
}

// Appends a side's items to the nested result being filled.
void AppendPiece(Workspace& ws, const Side& side, NestedBuilder& builder) {
  const uint32_t v = ValueOf(ws, side.entry);
  if (side.piece == Piece::Whole) {
    builder.AppendValue(v);
    return;
  }
  const uint64_t n = ElementCount(ws, v);
  const bool nested = ws.u8(v + obj::kType) == etype::kNested;
  for (uint64_t i = 0; i < n; ++i) {
    if (nested)
      builder.AppendCopy(NestedItem(ws, v, i));
    else
      builder.AppendScalar(v, i);
  }
}

// Builds the nested vector of the two pieces; its entry is left on top.
void BuildNestedStrand(Workspace& ws, const Side& left, const Side& right) {
  const uint64_t count = PieceItemCount(ws, left) + PieceItemCount(ws, right);
  const uint64_t bytes = PieceItemBytes(ws, left) + PieceItemBytes(ws, right);
  if (bytes + 4 * count > ws.size()) RaiseWsFull(ws);
  NestedBuilder builder(ws, count, uint32_t(bytes));
  AppendPiece(ws, left, builder);
  AppendPiece(ws, right, builder);
  builder.Finish();
}

uint8_t NumericRank(uint8_t type) {
  switch (type) {
    case etype::kBoolean: return 0;
    case etype::kInteger:
    case etype::kIndexVector: return 1;
    default: return 2;
  }
}

// The simple vector of L's elements followed by R's; its entry is left on top.
void BuildSimpleStrand(Workspace& ws, uint32_t leftEntry, uint32_t rightEntry) {
  uint32_t l = ValueOf(ws, leftEntry);
  uint32_t r = ValueOf(ws, rightEntry);
  const uint8_t lt = ws.u8(l + obj::kType);
  const uint8_t rt = ws.u8(r + obj::kType);
  uint8_t type = etype::kCharacter;
  if (lt != etype::kCharacter) {
    static constexpr uint8_t kByRank[] = {etype::kBoolean, etype::kInteger, etype::kFloat};
    type = kByRank[std::max(NumericRank(lt), NumericRank(rt))];
  }
  const uint64_t nl = ElementCount(ws, l);
  const uint64_t nr = ElementCount(ws, r);
  const uint32_t shape = AllocateArray(ws, int64_t(nl + nr), 4, type);
  ws.setU32(shape, uint32_t(nl + nr));
  // The allocation may have moved both arguments.
  l = ValueOf(ws, leftEntry);
  r = ValueOf(ws, rightEntry);
  const uint32_t result = shape - obj::kShape;
  CopyElementsAs(ws, l, 0, nl, result, 0);
  CopyElementsAs(ws, r, 0, nr, result, nl);
}

}  // namespace

int StrandValues(Workspace& ws) {
  ws.setU32(hdr::kPropertyWord, 0);
  ws.setU32(hdr::kTokenCounter, ws.u32(hdr::kTokenCounter) - 1);
  const uint32_t leftEntry = StackEntryOffset(ws, 0);
  const uint32_t rightEntry = StackEntryOffset(ws, 1);
  LoadArgument(ws, 0, hdr::kLeftDescriptor, leftEntry);
  LoadArgument(ws, 0, hdr::kRightDescriptor, rightEntry);

  const uint32_t l = ValueOf(ws, leftEntry);
  const uint32_t r = ValueOf(ws, rightEntry);
  // A value is open while vector notation may still extend it; testing the
  // bit clears it.
  const bool leftOpen = ws.u8(l + obj::kTag) & obj::kOpenStrand;
  const bool rightOpen = ws.u8(r + obj::kTag) & obj::kOpenStrand;
  ws.clearU8(l + obj::kTag, obj::kOpenStrand);
  ws.clearU8(r + obj::kTag, obj::kOpenStrand);
  const uint8_t lt = ws.u8(l + obj::kType);
  const uint8_t rt = ws.u8(r + obj::kType);
  const bool leftNested = lt == etype::kNested;
  const bool rightNested = rt == etype::kNested;
  const bool leftScalar = ArrayRank(ws, l) == 0;
  const bool rightScalar = ArrayRank(ws, r) == 0;
  const bool leftCharacter = lt == etype::kCharacter;
  const bool rightCharacter = rt == etype::kCharacter;

  const Side leftWhole{leftEntry, Piece::Whole};
  const Side leftElements{leftEntry, Piece::Elements};
  const Side rightWhole{rightEntry, Piece::Whole};
  const Side rightElements{rightEntry, Piece::Elements};

  if (!rightOpen && (rightNested || !rightScalar)) {
    BuildNestedStrand(ws, leftOpen && !leftScalar ? leftElements : leftWhole, rightWhole);
  } else if (!rightNested && (leftCharacter != rightCharacter || leftNested)) {
    if (leftOpen)
      BuildNestedStrand(ws, leftElements, rightElements);
    else
      BuildNestedStrand(ws, leftWhole, rightScalar ? rightWhole : rightElements);
  } else if (!rightNested && !leftOpen && !leftScalar) {
    BuildNestedStrand(ws, leftWhole, rightScalar ? rightWhole : rightElements);
  } else if (!rightNested) {
    BuildSimpleStrand(ws, leftEntry, rightEntry);
  } else {
    BuildNestedStrand(ws, leftOpen && !leftScalar ? leftElements : leftWhole, rightElements);
  }

  // The result replaces both sides in R's slot and may still grow.
  ws.setU32(hdr::kTokenCounter, ws.u32(hdr::kTokenCounter) + 1);
  const StackEntry result = PopStackEntry(ws);
  for (uint32_t slot : {leftEntry, rightEntry}) {
    const StackEntry e = ReadStackEntry(ws, slot);
    if ((e.tag & entry::kOwns) && e.value != 0) ReleaseObject(ws, e.value);
  }
  ws.setU32(hdr::kStackPointer, rightEntry);
  MoveEntryTo(ws, rightEntry, result);
  ws.orU8(result.value + obj::kTag, obj::kOpenStrand);
  return xstate::kParse;
}

}  // namespace zelk
