// ,/ over simple scalars and vectors in one pass: a plan of every result
// item (its length and type) from the items' heads, then the result written
// whole by the image builder.
#include "interpreter/structural/join_reduction.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

// One result item: how many elements and of what type.
struct Joined {
  uint32_t count = 0;
  uint8_t type = 0;
};

// The item of a nested array at element i.
uint32_t ItemAt(const Workspace& ws, uint32_t array, uint64_t i) {
  const int64_t words = int64_t(array) + obj::kShape + ws.u16(array + obj::kRankBytes);
  return array + ws.u32(words + 4 * int64_t(i));
}

// What the catenations of one vector of items, right to left, end with: an
// empty item adds nothing and leaves the type alone, two nonempty ones join
// in the wider numeric type (or as characters); with no element at all the
// last item's type stays.  False where a call would make something else: an
// item that is not a simple scalar or vector, numbers meeting characters, or
// a result too long for an array.
bool PlanJoin(const Workspace& ws, uint32_t array, const AxisLayout& layout, uint64_t o,
              uint64_t t, Joined& plan) {
  uint64_t total = 0;
  uint8_t numbers = 0;
  bool text = false;
  uint8_t lastType = 0;
  for (uint64_t k = 0; k < layout.length; ++k) {
    const uint32_t item = ItemAt(ws, array, (o * layout.length + k) * layout.trail + t);
    const uint8_t type = ws.u8(item + obj::kType);
    if (!SimpleElements(type) || ArrayRank(ws, item) > 1) return false;
    lastType = type;
    const uint64_t count = ElementCount(ws, item);
    if (count == 0) continue;
    total += count;
    if (type == etype::kCharacter) text = true;
    else numbers = std::max(numbers, type);
  }
  if ((text && numbers != 0) || total > obj::kLargestExtent) return false;
  plan.count = uint32_t(total);
  plan.type = total == 0 ? lastType : text ? etype::kCharacter : numbers;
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
  if (nested)
    for (uint64_t o = 0, i = 0; o < layout.lead; ++o)
      for (uint64_t t = 0; t < layout.trail; ++t, ++i)
        if (!PlanJoin(ws, argument, layout, o, t, plans[size_t(i)])) return false;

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
        } else {
          for (uint64_t k = 0; k < layout.length; ++k) {
            const uint32_t part = ItemAt(ws, array, first + k * layout.trail);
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
