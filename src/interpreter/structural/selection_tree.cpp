// Tag arrays and selection trees, the numbering of a nested array's objects,
// and the rebuilding of a nested target from its leaves, with one numbered
// object replaced, or along a pick's path.
#include "interpreter/structural/selection_tree.h"

#include <algorithm>
#include <cstring>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/structural/image_builder.h"

namespace zelk {

namespace {

constexpr uint64_t kMostTags = 0x7FFFFFFF;

bool IsNested(const Workspace& ws, uint32_t object) {
  return ws.u8(object + obj::kType) == etype::kNested;
}

int64_t DataStart(const Workspace& ws, uint32_t object) {
  return int64_t(object) + obj::kShape + ws.u16(object + obj::kRankBytes);
}

// One more level of nesting: SYSTEM LIMIT past the budget.
void EnterLevel(Workspace& ws, int depth) {
  if (depth > kFreshNestingBudget) RaiseDepthLimit(ws);
}

bool SameShape(const Workspace& ws, uint32_t a, uint32_t b) {
  const uint16_t rankBytes = ws.u16(a + obj::kRankBytes);
  if (ws.u16(b + obj::kRankBytes) != rankBytes) return false;
  return std::memcmp(ws.at(a + obj::kShape, rankBytes), ws.at(b + obj::kShape, rankBytes),
                     rankBytes) == 0;
}

bool IsSimpleScalar(const Workspace& ws, uint32_t object) {
  const uint8_t type = ws.u8(object + obj::kType);
  return ws.u16(object + obj::kRankBytes) == 0 && type != etype::kNested;
}

// --- scalar items of an image or of the workspace -----------------------------

// The common simple type of scalar items of the given types: character when
// all are characters, the widest number when all are numbers, else nested.
struct CommonType {
  bool characters = false, numbers = false, other = false;
  uint8_t widest = etype::kBoolean;
  void Add(uint8_t type, bool scalar) {
    if (!scalar || type == etype::kNested || type == etype::kCell16) {
      other = true;
    } else if (type == etype::kCharacter) {
      characters = true;
    } else {
      numbers = true;
      widest = std::max(widest, type);
    }
  }
  uint8_t Result() const {
    if (other || (characters && numbers)) return etype::kNested;
    return characters ? etype::kCharacter : widest;
  }
};

// The data of a simple scalar image (8 bytes, zero beyond its own).
struct ScalarData {
  uint8_t bytes[8] = {};
  ScalarData(const uint8_t* image, uint8_t type) {
    std::memcpy(bytes, image + obj::kShape, type == etype::kFloat ? 8 : 4);
  }
};

// Appends the value of a simple scalar whose data lies at `data` (of
// `type`) as an element of `target` type (a type as wide or wider).
void AppendScalar(ImageBuilder& out, uint8_t type, const uint8_t* data, uint8_t target) {
  uint32_t word;
  std::memcpy(&word, data, 4);
  switch (target) {
    case etype::kCharacter:
      out.AppendCharacter(data[0]);
      return;
    case etype::kBoolean:
      out.AppendBoolean(BooleanBitOfWord(word, 0));
      return;
    case etype::kInteger:
      out.AppendInteger(type == etype::kBoolean ? int32_t(BooleanBitOfWord(word, 0)) : int32_t(word));
      return;
    default: {
      double v;
      if (type == etype::kFloat) std::memcpy(&v, data, 8);
      else if (type == etype::kBoolean) v = BooleanBitOfWord(word, 0);
      else v = double(int32_t(word));
      out.AppendFloat(v);
    }
  }
}

// The nested image at `start` holds only simple scalars of one kind: it is
// rewritten as a simple array of their type.
void SimplifyScalarItems(ImageBuilder& out, size_t start) {
  const uint16_t rankBytes = out.Half(start + obj::kRankBytes);
  const uint32_t rank = rankBytes / 4u;
  std::vector<uint32_t> shape(rank);
  uint64_t count = 1;
  for (uint32_t k = 0; k < rank; ++k) count *= shape[k] = out.Word(start + obj::kShape + 4 * k);
  if (count == 0) return;
  const size_t words = start + obj::kShape + rankBytes;
  CommonType common;
  for (uint64_t i = 0; i < count; ++i) {
    const size_t item = start + out.Word(words + 4 * size_t(i));
    common.Add(out.Byte(item + obj::kType), out.Half(item + obj::kRankBytes) == 0);
  }
  const uint8_t type = common.Result();
  if (type == etype::kNested) return;
  // The items' values, kept while the image is rewritten over them.
  std::vector<ScalarData> values;
  std::vector<uint8_t> types;
  for (uint64_t i = 0; i < count; ++i) {
    const size_t item = start + out.Word(words + 4 * size_t(i));
    types.push_back(out.Byte(item + obj::kType));
    const size_t bytes = obj::kShape + (types.back() == etype::kFloat ? 8 : 4);
    values.emplace_back(out.At(item, bytes), types.back());
  }
  out.Truncate(start);
  const size_t simple = out.Begin(0, type, shape.data(), rank);
  for (uint64_t i = 0; i < count; ++i) AppendScalar(out, types[i], values[i].bytes, type);
  out.End(simple);
}

// --- tags -----------------------------------------------------------------------

// Appends the tags first, first + 1, … for n elements.
void AppendTags(Workspace& ws, ImageBuilder& out, uint64_t first, uint64_t n) {
  if (first + n > kMostTags) RaiseWsFull(ws);
  uint8_t* data = out.Extend(size_t(4 * n));
  AttentionTicker ticker(ws);
  for (uint64_t k = 0; k < n; ++k) {
    const uint32_t tag = uint32_t(kTagBase + first + k);
    std::memcpy(data + 4 * k, &tag, 4);
    if (k % kElementsPerPollTick == 0) ticker.Done(kElementsPerPollTick);
  }
}

struct TreeState {
  uint32_t nextNumber = 1;  // A itself is 0
  uint64_t nextTag = 0;
};

void WriteTree(Workspace& ws, ImageBuilder& out, uint32_t x, uint32_t head, TreeState& state,
               int depth) {
  EnterLevel(ws, depth);
  const uint64_t n = ElementCount(ws, x);
  if (!IsNested(ws, x)) {
    const size_t start = out.BeginLike(head, etype::kInteger, x);
    AppendTags(ws, out, state.nextTag, n);
    state.nextTag += n;
    out.End(start);
    return;
  }
  const size_t start = out.BeginLike(head, etype::kNested, x);
  if (n == 0) {
    const uint32_t empty = 0;
    const size_t prototype = out.Begin(0, etype::kInteger, &empty, 1);
    out.End(prototype);
    out.End(start);
    return;
  }
  const size_t words = out.ReserveItemWords(n);
  for (uint64_t i = 0; i < n; ++i) {
    out.MarkItem(start, words, i);
    WriteTree(ws, out, NestedItem(ws, x, i), state.nextNumber++, state, depth + 1);
  }
  out.End(start);
}

// --- numbering --------------------------------------------------------------------

// The object numbered `number` at or below `x`, whose number is `counter`
// on entry; `leaves` counts the simple elements before it.  0 when it is not
// there.
uint32_t FindNumbered(Workspace& ws, uint32_t x, uint32_t number, uint32_t& counter,
                      uint64_t& leaves, int depth) {
  EnterLevel(ws, depth);
  if (counter++ == number) return x;
  const uint64_t n = ElementCount(ws, x);
  if (!IsNested(ws, x)) {
    leaves += n;
    return 0;
  }
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t found = FindNumbered(ws, NestedItem(ws, x, i), number, counter, leaves, depth + 1);
    if (found != 0) return found;
  }
  return 0;
}

// Whether `s` is the selection tree of `x` with its tags from `leaves` on.
bool MatchesTree(Workspace& ws, uint32_t s, uint32_t x, uint64_t& leaves, int depth) {
  EnterLevel(ws, depth);
  if (!SameShape(ws, s, x) || IsNested(ws, s) != IsNested(ws, x)) return false;
  const uint64_t n = ElementCount(ws, x);
  if (!IsNested(ws, x)) {
    if (ws.u8(s + obj::kType) != etype::kInteger) return false;
    const int64_t data = DataStart(ws, s);
    for (uint64_t k = 0; k < n; ++k)
      if (ws.u32(data + 4 * int64_t(k)) != uint32_t(kTagBase + leaves + k)) return false;
    leaves += n;
    return true;
  }
  for (uint64_t i = 0; i < n; ++i)
    if (!MatchesTree(ws, NestedItem(ws, s, i), NestedItem(ws, x, i), leaves, depth + 1)) return false;
  return true;
}

// --- rebuilding ---------------------------------------------------------------------

void WriteReplacing(Workspace& ws, ImageBuilder& out, uint32_t x, uint32_t number,
                    uint32_t& counter, uint32_t value, int depth) {
  EnterLevel(ws, depth);
  if (counter++ == number) {
    out.CopyObject(value, 0);
    return;
  }
  const uint64_t n = ElementCount(ws, x);
  if (!IsNested(ws, x) || n == 0) {
    out.CopyObject(x, 0);
    return;
  }
  const size_t start = out.BeginLike(0, etype::kNested, x);
  const size_t words = out.ReserveItemWords(n);
  bool scalarPlaced = false;
  for (uint64_t i = 0; i < n; ++i) {
    out.MarkItem(start, words, i);
    if (counter == number && IsSimpleScalar(ws, value)) scalarPlaced = true;
    WriteReplacing(ws, out, NestedItem(ws, x, i), number, counter, value, depth + 1);
  }
  out.End(start);
  if (scalarPlaced) SimplifyScalarItems(out, start);
}

bool AllSimpleScalarItems(const Workspace& ws, uint32_t nested) {
  const uint64_t n = ElementCount(ws, nested);
  for (uint64_t i = 0; i < n; ++i)
    if (!IsSimpleScalar(ws, NestedItem(ws, nested, i))) return false;
  return true;
}

// A simple part of the target: its shape from `x`, its n values the next
// leaves from `cursor`.
void WritePart(Workspace& ws, ImageBuilder& out, uint32_t x, uint32_t leavesArray, uint64_t cursor,
               uint64_t n) {
  const uint8_t type = ws.u8(leavesArray + obj::kType);
  const int64_t data = DataStart(ws, leavesArray);
  if (type != etype::kNested) {
    const size_t start = out.BeginLike(0, type, x);
    if (type == etype::kBoolean) {
      for (uint64_t k = 0; k < n; ++k) out.AppendBoolean(BooleanAt(ws, data, cursor + k));
    } else {
      const uint64_t size = ElementSizeOfType(type);
      out.AppendBytes(ws.at(data + int64_t(size * cursor), int64_t(size * n)), size_t(size * n));
    }
    out.End(start);
    return;
  }
  CommonType common;
  for (uint64_t k = 0; k < n; ++k) {
    const uint32_t item = NestedItem(ws, leavesArray, cursor + k);
    common.Add(ws.u8(item + obj::kType), ws.u16(item + obj::kRankBytes) == 0);
  }
  const uint8_t partType = common.Result();
  if (partType != etype::kNested) {
    const size_t start = out.BeginLike(0, partType, x);
    for (uint64_t k = 0; k < n; ++k) {
      const uint32_t item = NestedItem(ws, leavesArray, cursor + k);
      const uint8_t itemType = ws.u8(item + obj::kType);
      const int64_t bytes = obj::kShape + (itemType == etype::kFloat ? 8 : 4);
      AppendScalar(out, itemType, ScalarData(ws.at(item, bytes), itemType).bytes, partType);
    }
    out.End(start);
    return;
  }
  // A scalar part that receives a whole array becomes that array, as an
  // element of a simple array does when it is assigned one.
  if (ArrayRank(ws, x) == 0) {
    out.CopyObject(NestedItem(ws, leavesArray, cursor), 0);
    return;
  }
  const size_t start = out.BeginLike(0, etype::kNested, x);
  const size_t words = out.ReserveItemWords(n);
  for (uint64_t k = 0; k < n; ++k) {
    out.MarkItem(start, words, k);
    out.CopyObject(NestedItem(ws, leavesArray, cursor + k), 0);
  }
  out.End(start);
}

void WriteFromLeaves(Workspace& ws, ImageBuilder& out, uint32_t x, uint32_t leavesArray,
                     uint64_t& cursor, AttentionTicker& ticker, int depth) {
  EnterLevel(ws, depth);
  const uint64_t n = ElementCount(ws, x);
  if (n == 0) {
    out.CopyObject(x, 0);
    return;
  }
  if (IsNested(ws, x) && !AllSimpleScalarItems(ws, x)) {
    const size_t start = out.BeginLike(0, etype::kNested, x);
    const size_t words = out.ReserveItemWords(n);
    for (uint64_t i = 0; i < n; ++i) {
      out.MarkItem(start, words, i);
      WriteFromLeaves(ws, out, NestedItem(ws, x, i), leavesArray, cursor, ticker, depth + 1);
    }
    out.End(start);
    return;
  }
  if (cursor + n > ElementCount(ws, leavesArray)) RaiseSystemError(ws);
  WritePart(ws, out, x, leavesArray, cursor, n);
  cursor += n;
  ticker.Done(int64_t(n));
}

void WriteAlongPath(Workspace& ws, ImageBuilder& out, uint32_t x,
                    const std::vector<LocatedElement>& path, size_t level, uint32_t replacement) {
  EnterLevel(ws, int(level));
  if (level + 1 == path.size()) {
    out.CopyObject(replacement, 0);
    return;
  }
  const uint64_t n = ElementCount(ws, x);
  const size_t start = out.BeginLike(0, etype::kNested, x);
  const size_t words = out.ReserveItemWords(n);
  for (uint64_t i = 0; i < n; ++i) {
    out.MarkItem(start, words, i);
    const uint32_t item = NestedItem(ws, x, i);
    if (i == path[level].element) WriteAlongPath(ws, out, item, path, level + 1, replacement);
    else out.CopyObject(item, 0);
  }
  out.End(start);
  if (level + 2 == path.size() && IsSimpleScalar(ws, replacement)) SimplifyScalarItems(out, start);
}

// Whether item e of the nested array x shares no byte with another item.
bool ItemAlone(const Workspace& ws, uint32_t x, uint64_t e) {
  const uint64_t n = ElementCount(ws, x);
  const int64_t words = DataStart(ws, x);
  const uint64_t from = ws.u32(words + 4 * int64_t(e));
  const uint64_t to = from + ws.u32(x + from + obj::kSize);
  for (uint64_t j = 0; j < n; ++j) {
    if (j == e) continue;
    const uint64_t start = ws.u32(words + 4 * int64_t(j));
    const uint64_t end = start + ws.u32(x + start + obj::kSize);
    if (start < to && from < end) return false;
  }
  return true;
}

}  // namespace

uint64_t PushTagArray(Workspace& ws, int64_t holder) {
  uint64_t tags = 0;
  BuildImage(ws, [&](ImageBuilder& out) {
    const uint32_t array = ws.u32(holder);
    tags = ElementCount(ws, array);
    const size_t start = out.BeginLike(0, etype::kInteger, array);
    AppendTags(ws, out, 0, tags);
    out.End(start);
  });
  return tags;
}

uint64_t PushTagTree(Workspace& ws, int64_t holder) {
  uint64_t tags = 0;
  BuildImage(ws, [&](ImageBuilder& out) {
    TreeState state;
    WriteTree(ws, out, ws.u32(holder), 0, state, 0);
    tags = state.nextTag;
  });
  return tags;
}

bool SelectsNumberedObject(Workspace& ws, uint32_t array, int32_t number, uint32_t selection,
                           bool tree) {
  if (number < 0) return false;
  if (!tree) {
    if (number != 0 || !SameShape(ws, selection, array) ||
        ws.u8(selection + obj::kType) != etype::kInteger)
      return false;
    const uint64_t n = ElementCount(ws, array);
    const int64_t data = DataStart(ws, selection);
    for (uint64_t k = 0; k < n; ++k)
      if (ws.u32(data + 4 * int64_t(k)) != uint32_t(kTagBase + k)) return false;
    return true;
  }
  uint32_t counter = 0;
  uint64_t leaves = 0;
  const uint32_t x = FindNumbered(ws, array, uint32_t(number), counter, leaves, 0);
  return x != 0 && MatchesTree(ws, selection, x, leaves, 0);
}

void PushWithNumberedObjectReplaced(Workspace& ws, int64_t holder, int32_t number,
                                    int64_t valueHolder) {
  BuildImage(ws, [&](ImageBuilder& out) {
    uint32_t counter = 0;
    WriteReplacing(ws, out, ws.u32(holder), uint32_t(number), counter, ws.u32(valueHolder), 0);
  });
}

void PushRebuiltFromLeaves(Workspace& ws, int64_t holder, int64_t leavesHolder) {
  BuildImage(ws, [&](ImageBuilder& out) {
    uint64_t cursor = 0;
    AttentionTicker ticker(ws);
    WriteFromLeaves(ws, out, ws.u32(holder), ws.u32(leavesHolder), cursor, ticker, 0);
  });
}

void PushWithPathReplaced(Workspace& ws, int64_t holder, const std::vector<LocatedElement>& path,
                          int64_t replacementHolder) {
  BuildImage(ws, [&](ImageBuilder& out) {
    WriteAlongPath(ws, out, ws.u32(holder), path, 0, ws.u32(replacementHolder));
  });
}

bool PathUnshared(Workspace& ws, int64_t holder, const std::vector<LocatedElement>& path,
                  bool throughLast) {
  const uint32_t array = ws.u32(holder);
  const size_t steps = throughLast ? path.size() : path.size() - 1;
  for (size_t k = 0; k < steps; ++k) {
    const uint32_t x = array + path[k].holder;
    if (!IsNested(ws, x) || !ItemAlone(ws, x, path[k].element)) return false;
  }
  return true;
}

void PushEnclosed(Workspace& ws, int64_t holder) {
  BuildImage(ws, [&](ImageBuilder& out) {
    const size_t start = out.Begin(0, etype::kNested, nullptr, 0);
    const size_t words = out.ReserveItemWords(1);
    out.MarkItem(start, words, 0);
    out.CopyObject(ws.u32(holder), 0);
    out.End(start);
  });
}

void PushCopy(Workspace& ws, int64_t holder, uint32_t distance) {
  BuildImage(ws, [&](ImageBuilder& out) { out.CopyObject(ws.u32(holder) + distance, 0); });
}

}  // namespace zelk
