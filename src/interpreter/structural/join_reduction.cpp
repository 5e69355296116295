// ,/ over scalars and vectors (or simple scalars, vectors and matrices), and
// ⍪/ over simple scalars, vectors and matrices, in one pass: a plan of every result item (its shape, its type
// and how each item goes in) from the items' heads, then the result written
// whole by the image builder.
#include "interpreter/structural/join_reduction.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/array_values.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/scalar/typed_loop_support.h"
#include "interpreter/structural/element_runs.h"
#include "interpreter/structural/image_builder.h"

namespace zelk {

namespace {

constexpr uint8_t kCatenateToken = 2 * ch::kComma + 1;
// ⍪, catenate along the first axis.
constexpr uint8_t kCatenateFirstToken = 2 * 125 + 1;

bool SimpleElements(uint8_t type) {
  return type == etype::kBoolean || type == etype::kInteger || type == etype::kFloat ||
         type == etype::kCharacter;
}

// One result item: its shape (a vector, or a matrix when stacked) and its
// element type.
struct Joined {
  uint32_t rank = 1;
  uint32_t shape[2] = {0, 0};
  uint8_t type = 0;
  uint64_t count() const { return rank == 1 ? shape[0] : uint64_t(shape[0]) * shape[1]; }
};

// How an item along the axis goes into a nested result item: not at all
// (empty), its items copied (nested), or each element as a scalar of the
// type given.
constexpr uint8_t kLeftOut = 0, kItsItems = etype::kNested;

// What the catenations of one vector of items, right to left, end with,
// following catenate's rules: an empty side is left out, the other kept as
// it is; two simple sides of one kind join in the wider numeric type (or as
// characters); otherwise the result is nested, a nested side giving its
// items and a simple one each of its elements as a scalar of its type (for
// what was joined before, the type it was joined in).  With no element at
// all, simple items give the last item's type.  `ways` receives, for each
// item, how it goes into a nested result.  False where the calls are left
// to do it: an item of rank 2 or more or of another type, nothing at all
// where an item is nested (its prototype would count), or a result too long
// for an array.
bool PlanJoin(const Workspace& ws, uint32_t array, const AxisLayout& layout, uint64_t o,
              uint64_t t, Joined& plan, uint8_t* ways) {
  uint64_t total = 0;
  bool nested = false, anyNested = false;
  uint8_t type = 0;        // of the simple join so far
  uint64_t pending = 0;    // the items joined in it (after the last nested one)
  uint8_t lastType = 0;
  for (uint64_t k = layout.length; k-- > 0;) {
    const uint32_t item = NestedItem(ws, array, (o * layout.length + k) * layout.trail + t);
    const uint8_t itemType = ws.u8(item + obj::kType);
    if ((!SimpleElements(itemType) && itemType != etype::kNested) || ArrayRank(ws, item) > 1)
      return false;
    if (k == layout.length - 1) lastType = itemType;
    anyNested = anyNested || itemType == etype::kNested;
    ways[k] = kLeftOut;
    const uint64_t count = ElementCount(ws, item);
    if (count == 0) continue;
    const bool joinsSimply = itemType != etype::kNested && !nested &&
                             (total == 0 || (type == etype::kCharacter) == (itemType == etype::kCharacter));
    if (joinsSimply) {
      type = total == 0 ? itemType : std::max(type, itemType);
      ways[k] = itemType;
      ++pending;
    } else {
      // The join so far becomes items of its type, and stays nested.
      for (uint64_t j = k + 1; pending > 0; ++j)
        if (ways[j] != kLeftOut) {
          ways[j] = type;
          --pending;
        }
      nested = true;
      ways[k] = itemType;
    }
    total += count;
  }
  if (total > obj::kLargestExtent || (total == 0 && anyNested)) return false;
  plan.shape[0] = uint32_t(total);
  plan.type = nested ? etype::kNested : total == 0 ? lastType : type;
  return true;
}

// An array of rank 2 or less as catenate sees it: its shape (rows first) and
// its element type.
struct Stacked {
  uint32_t rank = 0;
  uint64_t shape[2] = {0, 0};
  uint8_t type = 0;
};

// What the catenations along the first axis (⍪) or, with `lastAxis`, along
// the last axis (,) of one vector of items, right to left, end with,
// following catenate's rules: the higher rank's shape; a scalar beside a
// matrix stands for a whole row (a whole column along the last axis), a
// vector for one row of the matrix's width (one column of its height); two
// scalars make a vector; a side that reaches nowhere along the axis is left
// out and its type with it, and an empty result has the right side's type;
// otherwise the wider numeric type, or characters.  `repeats` receives, for
// each item, how many times it goes in along the first axis (a scalar once
// per column of the matrix it joins; anything else once).  False where the
// calls are left to do it: an item of rank 3 or more or not simple, a
// LENGTH ERROR, characters with numbers (the result would be nested), or a
// result too large for an array.
bool PlanStack(const Workspace& ws, uint32_t array, const AxisLayout& layout, uint64_t o,
               uint64_t t, bool lastAxis, Joined& plan, uint32_t* repeats) {
  Stacked joined;
  for (uint64_t k = layout.length; k-- > 0;) {
    const uint32_t item = NestedItem(ws, array, (o * layout.length + k) * layout.trail + t);
    Stacked left;
    left.type = ws.u8(item + obj::kType);
    left.rank = ArrayRank(ws, item);
    if (!SimpleElements(left.type) || left.rank > 2) return false;
    for (uint32_t j = 0; j < left.rank; ++j) left.shape[j] = ws.u32(item + obj::kShape + 4 * j);
    repeats[k] = 1;
    if (k == layout.length - 1) {
      joined = left;
      continue;
    }
    Stacked result;
    uint64_t leftExtent = 1, rightExtent = 1;
    uint32_t along = 0;
    if (left.rank == 0 && joined.rank == 0) {
      result.rank = 1;
      result.shape[0] = 2;
    } else {
      const bool leftHigher = left.rank >= joined.rank;
      const Stacked& higher = leftHigher ? left : joined;
      const Stacked& lower = leftHigher ? joined : left;
      result = higher;
      along = lastAxis && higher.rank == 2 ? 1 : 0;
      const uint32_t across = 1 - along;
      uint64_t lowerExtent = 1;
      if (lower.rank == higher.rank) {
        if (higher.rank == 2 && lower.shape[across] != higher.shape[across]) return false;
        lowerExtent = lower.shape[along];
      } else if (lower.rank != 0 && lower.shape[0] != higher.shape[across]) {
        return false;
      }
      leftExtent = leftHigher ? higher.shape[along] : lowerExtent;
      rightExtent = leftHigher ? lowerExtent : higher.shape[along];
      result.shape[along] = leftExtent + rightExtent;
    }
    const uint64_t across = result.rank == 2 ? result.shape[1 - along] : 1;
    if (result.shape[along] > obj::kLargestExtent ||
        result.shape[along] * across > obj::kLargestExtent)
      return false;
    if (leftExtent == 0 || (rightExtent != 0 && result.shape[along] * across == 0)) {
      result.type = joined.type;
    } else if (rightExtent == 0) {
      result.type = left.type;
    } else {
      if ((left.type == etype::kCharacter) != (joined.type == etype::kCharacter)) return false;
      result.type = std::max(left.type, joined.type);
    }
    if (left.rank == 0) repeats[k] = uint32_t(across);
    // The last item alone takes its place in the first catenation.
    if (joined.rank == 0) repeats[k + 1] = uint32_t(across);
    joined = result;
  }
  plan.rank = joined.rank;
  plan.shape[0] = uint32_t(joined.shape[0]);
  plan.shape[1] = uint32_t(joined.shape[1]);
  plan.type = joined.type;
  return true;
}

// Appends n elements of `source`, `step` apart from `from`, as elements of
// `type` (booleans widen to integers or floats, integers to floats).
void AppendRun(ImageBuilder& out, ElementData source, uint64_t from, uint64_t n, uint64_t step,
               uint8_t type) {
  if (source.type == type && step == 1 && type != etype::kBoolean) {
    const uint64_t size = ElementSizeOfType(type);
    out.AppendBytes(source.data + size * from, size_t(size * n));
    return;
  }
  for (uint64_t k = 0; k < n; ++k) {
    const uint64_t i = from + k * step;
    switch (source.type) {
      case etype::kBoolean: {
        const uint32_t bit = BooleanAt(source.data, i);
        if (type == etype::kBoolean) out.AppendBoolean(bit);
        else if (type == etype::kInteger) out.AppendInteger(int32_t(bit));
        else out.AppendFloat(double(bit));
        break;
      }
      case etype::kInteger: {
        const int32_t value = typed::LoadInt(source.data + 4 * i);
        if (type == etype::kInteger) out.AppendInteger(value);
        else out.AppendFloat(double(value));
        break;
      }
      case etype::kFloat:
        out.AppendFloat(typed::LoadDouble(source.data + 8 * i));
        break;
      default:
        out.AppendCharacter(source.data[i]);
        break;
    }
  }
}

// The rows of a matrix that ,/ joins along the last axis, one after the
// other.  The items up to the last matrix each join the result as it stands
// at their turn and give every row something: a matrix its row, a vector its
// element for the row, a scalar itself.  The items after the last matrix
// were joined first, into one vector as long as a column (or one scalar, when
// a scalar stands alone there), and give each row its next element.
void AppendColumns(Workspace& ws, ImageBuilder& out, uint32_t array, uint64_t first,
                   const AxisLayout& layout, uint8_t type, uint32_t rows) {
  const auto itemAt = [&](uint64_t k) { return NestedItem(ws, array, first + k * layout.trail); };
  uint64_t last = layout.length - 1;
  while (last > 0 && ArrayRank(ws, itemAt(last)) != 2) --last;
  const bool scalarAfter = last + 2 == layout.length && ArrayRank(ws, itemAt(last + 1)) == 0;
  uint64_t after = last + 1, element = 0;
  for (uint64_t r = 0; r < rows; ++r) {
    for (uint64_t k = 0; k <= last; ++k) {
      const uint32_t part = itemAt(k);
      const ElementData data = DataOf(ws, part);
      const uint32_t rank = ArrayRank(ws, part);
      if (rank == 2) {
        const uint64_t width = ws.u32(part + obj::kShape + 4);
        AppendRun(out, data, r * width, width, 1, type);
      } else {
        AppendRun(out, data, rank == 0 ? 0 : r, 1, 1, type);
      }
    }
    if (scalarAfter) {
      AppendRun(out, DataOf(ws, itemAt(after)), 0, 1, 1, type);
      continue;
    }
    while (after < layout.length && element >= ElementCount(ws, itemAt(after))) {
      ++after;
      element = 0;
    }
    if (after < layout.length) AppendRun(out, DataOf(ws, itemAt(after)), element++, 1, 1, type);
  }
}

// The items of a nested result item: each item along the axis as `ways`
// says.  A simple element goes in as catenate converts it: a float's zero
// without its sign.
void AppendItems(Workspace& ws, ImageBuilder& out, uint32_t array, uint64_t first,
                 const AxisLayout& layout, const uint8_t* ways, size_t start, size_t words) {
  uint64_t next = 0;
  for (uint64_t k = 0; k < layout.length; ++k) {
    if (ways[k] == kLeftOut) continue;
    const uint32_t part = NestedItem(ws, array, first + k * layout.trail);
    const uint64_t count = ElementCount(ws, part);
    for (uint64_t e = 0; e < count; ++e) {
      out.MarkItem(start, words, next++);
      if (ways[k] == kItsItems) {
        const uint32_t item = NestedItem(ws, part, e);
        out.CopyObject(item, ws.u32(item));
        continue;
      }
      const size_t scalar = out.Begin(0, ways[k], nullptr, 0);
      const ElementData data = DataOf(ws, part);
      if (data.type == etype::kFloat) out.AppendFloat(typed::LoadDouble(data.data + 8 * e) + 0.0);
      else AppendRun(out, data, e, 1, 1, ways[k]);
      out.End(scalar);
    }
  }
}

}  // namespace

bool ReduceByJoining(Workspace& ws, const ReduceShape& shape) {
  const uint8_t token = ws.u8(hdr::kOperandToken);
  const bool stacking = token == kCatenateFirstToken;
  if ((token != kCatenateToken && !stacking) ||
      !(ws.u32(hdr::kPropertyWord) & prop::kAsOperand) ||
      ws.u8(hdr::kWindowMode) != window::kNone ||
      (ws.u8(hdr::kSelectionFlags) & selection::kInProgress) || shape.count == 0)
    return false;
  const uint32_t argument = DescribedObject(ws, hdr::kRightDescriptor);
  const uint8_t argumentType = ws.u8(argument + obj::kType);
  const AxisLayout layout = LayoutAlongAxis(ws, argument, ws.u16(hdr::kAxisTimesFour) / 4);
  const bool nested = argumentType == etype::kNested;
  if ((!nested && !SimpleElements(argumentType)) || layout.length < 2) return false;

  // A simple argument's vectors join to themselves.
  std::vector<Joined> plans(size_t(shape.count),
                            Joined{1, {uint32_t(layout.length), 0}, argumentType});
  std::vector<uint8_t> ways;
  std::vector<uint32_t> repeats;
  // Per result item of ,/: whether a matrix among its items makes it a
  // matrix joined along the last axis.
  std::vector<uint8_t> byColumns;
  if (nested) {
    repeats.resize(size_t(shape.count * layout.length));
    if (!stacking) {
      ways.resize(size_t(shape.count * layout.length));
      byColumns.resize(size_t(shape.count));
    }
    for (uint64_t o = 0, i = 0; o < layout.lead; ++o)
      for (uint64_t t = 0; t < layout.trail; ++t, ++i) {
        bool columns = false;
        if (!stacking)
          for (uint64_t k = 0; k < layout.length && !columns; ++k)
            columns = ArrayRank(ws, NestedItem(ws, argument, (o * layout.length + k) * layout.trail + t)) == 2;
        const bool planned =
            stacking || columns
                ? PlanStack(ws, argument, layout, o, t, columns, plans[size_t(i)],
                            repeats.data() + i * layout.length)
                : PlanJoin(ws, argument, layout, o, t, plans[size_t(i)],
                           ways.data() + i * layout.length);
        if (!planned) return false;
        if (columns) byColumns[size_t(i)] = 1;
      }
  }

  BuildImage(ws, [&](ImageBuilder& out) {
    const uint32_t array = DescribedObject(ws, hdr::kRightDescriptor);
    ElementTicker ticker(ws);
    const size_t start = out.Begin(0, etype::kNested, shape.words.data(), shape.rank);
    const size_t words = out.ReserveItemWords(shape.count);
    for (uint64_t o = 0, i = 0; o < layout.lead; ++o)
      for (uint64_t t = 0; t < layout.trail; ++t, ++i) {
        const Joined& plan = plans[size_t(i)];
        out.MarkItem(start, words, i);
        const size_t item = out.Begin(0, plan.type, plan.shape, plan.rank);
        const uint64_t first = o * layout.length * layout.trail + t;
        if (!nested) {
          AppendRun(out, DataOf(ws, array), first, layout.length, layout.trail, plan.type);
        } else if (!byColumns.empty() && byColumns[size_t(i)]) {
          AppendColumns(ws, out, array, first, layout, plan.type, plan.shape[0]);
        } else if (plan.type == etype::kNested) {
          AppendItems(ws, out, array, first, layout, ways.data() + i * layout.length, item,
                      out.ReserveItemWords(plan.count()));
        } else {
          // Each item whole; a stacked scalar once per column.
          for (uint64_t k = 0; k < layout.length; ++k) {
            const uint32_t part = NestedItem(ws, array, first + k * layout.trail);
            const uint32_t times = stacking ? repeats[size_t(i * layout.length + k)] : 1;
            for (uint32_t r = 0; r < times; ++r)
              AppendRun(out, DataOf(ws, part), 0, ElementCount(ws, part), 1, plan.type);
          }
        }
        out.End(item);
        ticker.Count(plan.count() + layout.length);
      }
    out.End(start);
  });
  return true;
}

}  // namespace zelk
