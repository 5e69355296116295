// ,/ over scalars and vectors in one pass: a plan of every result item (its
// length, its type and how each item goes in) from the items' heads, then
// the result written whole by the image builder.
#include "interpreter/structural/join_reduction.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/charset.h"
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

bool SimpleElements(uint8_t type) {
  return type == etype::kBoolean || type == etype::kInteger || type == etype::kFloat ||
         type == etype::kCharacter;
}

// One result item: how many elements (items, when nested) and of what type.
struct Joined {
  uint32_t count = 0;
  uint8_t type = 0;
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
  plan.count = uint32_t(total);
  plan.type = nested ? etype::kNested : total == 0 ? lastType : type;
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
  if (ws.u8(hdr::kOperandToken) != kCatenateToken ||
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
  std::vector<Joined> plans(size_t(shape.count), Joined{uint32_t(layout.length), argumentType});
  std::vector<uint8_t> ways;
  if (nested) {
    ways.resize(size_t(shape.count * layout.length));
    for (uint64_t o = 0, i = 0; o < layout.lead; ++o)
      for (uint64_t t = 0; t < layout.trail; ++t, ++i)
        if (!PlanJoin(ws, argument, layout, o, t, plans[size_t(i)],
                      ways.data() + i * layout.length))
          return false;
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
        const size_t item = out.Begin(0, plan.type, &plan.count, 1);
        const uint64_t first = o * layout.length * layout.trail + t;
        if (!nested) {
          AppendRun(out, DataOf(ws, array), first, layout.length, layout.trail, plan.type);
        } else if (plan.type == etype::kNested) {
          AppendItems(ws, out, array, first, layout, ways.data() + i * layout.length, item,
                      out.ReserveItemWords(plan.count));
        } else {
          for (uint64_t k = 0; k < layout.length; ++k) {
            const uint32_t part = NestedItem(ws, array, first + k * layout.trail);
            AppendRun(out, DataOf(ws, part), 0, ElementCount(ws, part), 1, plan.type);
          }
        }
        out.End(item);
        ticker.Count(plan.count + layout.length);
      }
    out.End(start);
  });
  return true;
}

}  // namespace zelk
