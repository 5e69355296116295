// Vector notation: two values written side by side (L R) are joined into one
// vector, simple when both are simple of one kind and L may still grow, else
// nested with the pieces as items.  Joined two at a time, a strand of n names
// would copy everything joined so far n times; the names of variables that
// follow on the left, which the executor would push and join one by one, are
// taken from the line and joined in one pass instead.
#include <algorithm>
#include <span>
#include <unordered_set>
#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/parse_tables.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"

namespace zelk {

namespace {

// How a value enters the result: whole as one item, or its elements (the
// items of a nested value, the elements of a simple one as scalars).
enum class Piece { Whole, Elements };

// A value and how it enters the result.  The value is held by a stack entry
// (an object it owns or the name it stands for) or, for a name taken from the
// line, by the variable's symbol record; it is read again after allocations.
struct Side {
  uint32_t holder;
  Piece piece;
  bool named = false;
};

uint32_t ValueOf(Workspace& ws, uint32_t entryOffset) {
  return ResolveEntryValue(ws, entryOffset);
}

uint32_t ValueOf(Workspace& ws, const Side& side) {
  return side.named ? ws.u32(side.holder + symrec::kValue) : ResolveEntryValue(ws, side.holder);
}

uint64_t PieceItemCount(Workspace& ws, const Side& side) {
  const uint32_t v = ValueOf(ws, side);
  return side.piece == Piece::Whole ? 1 : ElementCount(ws, v);
}

uint64_t PieceItemBytes(Workspace& ws, const Side& side) {
  const uint32_t v = ValueOf(ws, side);
  if (side.piece == Piece::Whole) return ValueItemBytes(ws, v);
  const uint64_t n = ElementCount(ws, v);
  if (ws.u8(v + obj::kType) != etype::kNested) return n * ScalarItemBytes(ws.u8(v + obj::kType));
  uint64_t bytes = 0;
  for (uint64_t i = 0; i < n; ++i) bytes += ws.u32(NestedItem(ws, v, i) + obj::kSize);
  return bytes;
}

// Appends a side's items to the nested result being filled.
void AppendPiece(Workspace& ws, const Side& side, NestedBuilder& builder) {
  const uint32_t v = ValueOf(ws, side);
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

// Builds the nested vector of the pieces, in order; its entry is left on top.
void BuildNestedStrand(Workspace& ws, std::span<const Side> sides) {
  uint64_t count = 0, bytes = 0;
  for (const Side& side : sides) {
    count += PieceItemCount(ws, side);
    bytes += PieceItemBytes(ws, side);
  }
  if (bytes + 4 * count > ws.size()) RaiseWsFull(ws);
  NestedBuilder builder(ws, count, uint32_t(bytes));
  for (const Side& side : sides) AppendPiece(ws, side, builder);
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

// The type of a simple join of L (of type lt) to R (of type rt).
uint8_t JoinedType(uint8_t lt, uint8_t rt) {
  if (lt == etype::kCharacter) return etype::kCharacter;
  static constexpr uint8_t kByRank[] = {etype::kBoolean, etype::kInteger, etype::kFloat};
  return kByRank[std::max(NumericRank(lt), NumericRank(rt))];
}

// The simple vector of the pieces' elements, in order, of the given type;
// its entry is left on top.
void BuildSimpleStrand(Workspace& ws, std::span<const Side> sides, uint8_t type) {
  uint64_t total = 0;
  for (const Side& side : sides) total += ElementCount(ws, ValueOf(ws, side));
  const uint32_t shape = AllocateArray(ws, int64_t(total), 4, type);
  ws.setU32(shape, uint32_t(total));
  const uint32_t result = shape - obj::kShape;
  // The allocation may have moved every piece: each is read again.
  uint64_t at = 0;
  for (const Side& side : sides) {
    const uint32_t v = ValueOf(ws, side);
    const uint64_t n = ElementCount(ws, v);
    CopyElementsAs(ws, v, 0, n, result, at);
    at += n;
  }
}

// The value just built (on top) takes the place of the strand at `slot`,
// whose object is released, and may still grow.
void ReplaceStrand(Workspace& ws, uint32_t slot) {
  const StackEntry result = PopStackEntry(ws);
  const StackEntry old = ReadStackEntry(ws, slot);
  if ((old.tag & entry::kOwns) && old.value != 0) ReleaseObject(ws, old.value);
  ws.setU32(hdr::kStackPointer, slot);
  MoveEntryTo(ws, slot, result);
  ws.orU8(result.value + obj::kTag, obj::kOpenStrand);
}

// --- names on the left, joined in one pass --------------------------------------

// The symbol record of a name token that stands for a variable (or label)
// with a value, which pushing it would neither refuse nor need to evaluate;
// 0 for any other token.
uint32_t VariableRecordOf(const Workspace& ws, uint16_t word) {
  if (word & 1) return 0;
  const uint32_t records = symrec::kFixedRecordCount + ws.u16(hdr::kUserRecordCount);
  if (word / 2 >= records) return 0;
  const uint32_t record = uint32_t(RecordOfToken(word));
  const uint8_t kind = ws.u8(record + symrec::kKind) & symrec::kKindMask;
  if (kind != symkind::kVariable && kind != symkind::kLabel) return 0;
  return ws.u32(record + symrec::kValue) != 0 ? record : 0;
}

// The token word to the left of the one read at `*position`, read as the
// executor's fetch reads it, without taking it: `*position` moves onto it.
// False at the start of the line's records.
bool PeekTokenLeftOf(const Workspace& ws, uint32_t* position, uint16_t* word) {
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  uint32_t p = *position - 1;
  if (line == 0 || p <= line + line::kFirstRecord) return false;
  const uint8_t high = ws.u8(p - 1);
  const uint8_t low = ws.u8(p);
  *word = uint16_t(high << 8 | low);
  if (!(low & 1)) --p;
  *position = p;
  return true;
}

// The names of variables that stand, one after another, to the left of the
// strand just made at `strandSlot`, each of which the executor would push and
// join to the strand at once (the lookahead is pushed: no reduction with what
// lies below the strand binds tighter; the token left of it is no dyadic
// operator, which would take the name as its operand, and may stand in an
// expression, else the fetch after the push raises the error), joined to it
// in one pass as the joins two at a time would do it: first a simple run
// (names that join simply to a simple strand, in the type the joins widen
// to), then, from the first name that makes it nested, a nested vector of
// every name's piece and the items of what was joined before.
//
// The run ends before the name whose joins two at a time might not have had
// room: from there they run as always, WS FULL included.  Each of them
// holds its result beside the one before, and neither is larger than the
// simple run and the nested result made here.
void JoinNamesOnTheLeft(Workspace& ws, uint32_t strandSlot) {
  if (uint64_t(strandSlot) + 2 * entry::kBytes > ws.size()) return;
  const uint8_t below = ClassOf(ws.u8(strandSlot + entry::kBytes));
  if (below >= syn::kCount || below == syn::kValue ||
      BindingStrength(syn::kValue, below) > BindingStrength(syn::kValue, syn::kValue))
    return;
  const StackEntry lookahead = ReadStackEntry(ws, uint32_t(hdr::kResultRegister));
  if ((lookahead.tag & entry::kOwns) || ClassOf(lookahead.tag) != syn::kValue) return;

  const uint32_t strand = ws.u32(strandSlot + entry::kValue);
  bool nested = ws.u8(strand + obj::kType) == etype::kNested;
  uint8_t type = ws.u8(strand + obj::kType);
  uint64_t simpleCount = nested ? 0 : ElementCount(ws, strand);
  // Bytes of the nested result's items and item words so far (an upper
  // bound: a nested value's items take no more than the value).
  uint64_t nestedBytes = nested ? ws.u32(strand + obj::kSize) : 0;
  uint64_t nestedCount = nested ? ElementCount(ws, strand) : 0;
  const uint64_t room = FreeWorkspaceBytes(ws);

  std::vector<uint32_t> names;    // their symbol records, right to left
  size_t simpleNames = 0;         // the first ones, joined simply
  std::vector<Side> nestedSides;  // the pieces of the others, right to left
  // A value already joined has had its open mark taken: a name repeated
  // counts as open only the first time.
  std::unordered_set<uint32_t> taken;
  uint16_t word = uint16_t(lookahead.value & 0xFFFF);
  uint32_t position = ws.u32(hdr::kReadPosition);
  for (;;) {
    const uint32_t record = VariableRecordOf(ws, word);
    if (record == 0) break;
    uint16_t left = 0;
    if (!PeekTokenLeftOf(ws, &position, &left)) break;
    const uint8_t leftClass = ClassOfTokenWord(ws, left);
    if (leftClass >= syn::kCount || leftClass == syn::kDyadicOperator) break;

    const uint32_t v = ws.u32(record + symrec::kValue);
    const bool open = (ws.u8(v + obj::kTag) & obj::kOpenStrand) && !taken.contains(v);
    const uint8_t vt = ws.u8(v + obj::kType);
    const bool vScalar = ArrayRank(ws, v) == 0;
    const bool vCharacter = vt == etype::kCharacter;
    uint8_t nextType = type;
    uint64_t nextSimpleCount = simpleCount;
    Side piece{record, Piece::Whole, true};
    bool turnsNested = false;
    if (nested) {
      if (open && !vScalar) piece.piece = Piece::Elements;
    } else if (vt == etype::kNested || vCharacter != (type == etype::kCharacter)) {
      if (open) piece.piece = Piece::Elements;
      turnsNested = true;
    } else if (!open && !vScalar) {
      turnsNested = true;
    } else {
      nextType = JoinedType(vt, type);
      nextSimpleCount += ElementCount(ws, v);
    }
    uint64_t nextNestedBytes = nestedBytes, nextNestedCount = nestedCount;
    if (turnsNested) {
      // What was joined simply becomes scalar items.
      nextNestedCount = simpleCount;
      nextNestedBytes = 16 + simpleCount * (4 + ScalarItemBytes(type));
    }
    if (nested || turnsNested) {
      const uint64_t pieceCount = piece.piece == Piece::Whole ? 1 : ElementCount(ws, v);
      const uint64_t pieceBytes = piece.piece == Piece::Whole || vt == etype::kNested
                                      ? ws.u32(v + obj::kSize)
                                      : pieceCount * ScalarItemBytes(vt);
      nextNestedCount += pieceCount;
      nextNestedBytes += pieceBytes + 4 * pieceCount;
    }
    const uint64_t simpleBytes = 16 + ElementDataBytes(nextType, nextSimpleCount);
    if (nextSimpleCount > obj::kLargestExtent || nextNestedCount > obj::kLargestExtent ||
        2 * (simpleBytes + nextNestedBytes) + 4096 > room)
      break;

    if (open) taken.insert(v);
    names.push_back(record);
    if (nested || turnsNested) nestedSides.push_back(piece);
    else ++simpleNames;
    nested = nested || turnsNested;
    type = nextType;
    simpleCount = nextSimpleCount;
    nestedBytes = nextNestedBytes;
    nestedCount = nextNestedCount;
    word = left;
  }
  if (names.empty()) return;

  // As the shifts of the names would: allocation leaves the scratch area,
  // and each value's open mark is taken.
  ws.clearU8(hdr::kModeFlags, mode::kScratchAllocation);
  for (const uint32_t record : names)
    ws.clearU8(ws.u32(record + symrec::kValue) + obj::kTag, obj::kOpenStrand);
  if (simpleNames > 0) {
    std::vector<Side> sides;
    for (size_t k = simpleNames; k-- > 0;) sides.push_back({names[k], Piece::Elements, true});
    sides.push_back({strandSlot, Piece::Elements});
    BuildSimpleStrand(ws, sides, type);
    ReplaceStrand(ws, strandSlot);
  }
  if (!nestedSides.empty()) {
    std::reverse(nestedSides.begin(), nestedSides.end());
    nestedSides.push_back({strandSlot, Piece::Elements});
    BuildNestedStrand(ws, nestedSides);
    ReplaceStrand(ws, strandSlot);
  }
  // The names are taken from the line as the shifts would take them.
  for (size_t k = 0; k < names.size(); ++k) FetchNextToken(ws);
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
    const Side pieces[] = {leftOpen && !leftScalar ? leftElements : leftWhole, rightWhole};
    BuildNestedStrand(ws, pieces);
  } else if (!rightNested && (leftCharacter != rightCharacter || leftNested)) {
    const Side pieces[] = {leftOpen ? leftElements : leftWhole,
                           leftOpen || !rightScalar ? rightElements : rightWhole};
    BuildNestedStrand(ws, pieces);
  } else if (!rightNested && !leftOpen && !leftScalar) {
    const Side pieces[] = {leftWhole, rightScalar ? rightWhole : rightElements};
    BuildNestedStrand(ws, pieces);
  } else if (!rightNested) {
    const Side pieces[] = {leftElements, rightElements};
    BuildSimpleStrand(ws, pieces, JoinedType(lt, rt));
  } else {
    const Side pieces[] = {leftOpen && !leftScalar ? leftElements : leftWhole, rightElements};
    BuildNestedStrand(ws, pieces);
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

  JoinNamesOnTheLeft(ws, rightEntry);
  return xstate::kParse;
}

}  // namespace zelk
