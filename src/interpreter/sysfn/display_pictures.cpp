// Display pictures of values, and ⎕DISPLAY.
#include "interpreter/sysfn/display_pictures.h"

#include <algorithm>
#include <cstring>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/format_matrix.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/scalar/attention_poll.h"

namespace zelk {

namespace {

// The picture's characters (internal codes).
constexpr uint8_t kBlank = 32;
constexpr uint8_t kCorner = 74;            // ∘
constexpr uint8_t kHorizontal = 95;        // -
constexpr uint8_t kVertical = 77;          // |
constexpr uint8_t kLastAxis = 93;          // →
constexpr uint8_t kEmptyLastAxis = 20;     // ⊖
constexpr uint8_t kLeadingAxis = 85;       // ↓
constexpr uint8_t kEmptyLeadingAxis = 18;  // ⌽
constexpr uint8_t kNestedMark = 69;        // ∊: items drawn in boxes of their own
constexpr uint8_t kMixedMark = 45;         // +: a nested value of simple scalars
constexpr uint8_t kCharacterMark = 95;     // -
constexpr uint8_t kNumericMark = 84;       // ~

constexpr uint32_t kCharacterMatrixHeader = 20;  // tag, size, type, rank, two shape words

// Boxes within boxes no deeper than the formatter lays values out.
constexpr uint32_t kDeepestNesting = cell::kNestingBudget;

// What a box shows of the value it frames.
struct Framed {
  uint8_t type = 0;
  uint32_t rank = 0;
  uint32_t shape[64] = {};
};

Framed FramedOf(const Workspace& ws, uint32_t value) {
  Framed f;
  f.type = ws.u8(value + obj::kType);
  f.rank = std::min<uint32_t>(ws.u16(value + obj::kRankBytes) / 4, 63);
  for (uint32_t axis = 0; axis < f.rank; ++axis) f.shape[axis] = ws.u32(value + obj::kShape + 4 * axis);
  return f;
}

uint8_t& At(DisplayPicture& p, uint32_t row, uint32_t column) {
  return p.text[size_t(row) * p.columns + column];
}

DisplayPicture BlankPicture(Workspace& ws, uint64_t rows, uint64_t columns) {
  // A picture larger than the whole workspace could never become a result.
  RequireFreeBytes(ws, rows * columns);
  DisplayPicture p;
  p.rows = uint32_t(rows);
  p.columns = uint32_t(columns);
  p.text.assign(size_t(rows * columns), kBlank);
  return p;
}

// The box around a formatted matrix `m` that shows the value `a`:
// leading-axis columns (one per axis before the last for rank 3 or more,
// else one), the matrix and a closing column, between a top and a bottom
// row.  The rows are copied a tick's worth at a time.
DisplayPicture Box(Workspace& ws, AttentionTicker& ticker, const CharacterMatrix& m, const Framed& a,
                   bool nested) {
  const uint32_t lead = a.rank >= 3 ? a.rank - 1 : 1;
  const uint32_t width = std::max<uint32_t>(m.width, 1);
  DisplayPicture p = BlankPicture(ws, uint64_t(m.lines) + 2, uint64_t(lead) + width + 1);
  const uint32_t last = p.rows - 1;
  for (uint32_t c = 0; c < p.columns; ++c) At(p, 0, c) = At(p, last, c) = kHorizontal;
  for (uint32_t c = 0; c < lead; ++c) At(p, 0, c) = At(p, last, c) = kCorner;
  At(p, 0, p.columns - 1) = At(p, last, p.columns - 1) = kCorner;
  if (a.rank > 0) At(p, 0, lead) = a.shape[a.rank - 1] == 0 ? kEmptyLastAxis : kLastAxis;
  for (uint32_t r = 0; r < m.lines; ++r) {
    for (uint32_t c = 0; c < lead; ++c) {
      uint8_t mark = kVertical;
      if (r == 0 && a.rank >= 2) mark = a.shape[c] == 0 ? kEmptyLeadingAxis : kLeadingAxis;
      At(p, r + 1, c) = mark;
    }
    ForEachTickedSlice(ticker, m.width, [&](uint64_t from, uint64_t to) {
      std::memcpy(&At(p, r + 1, lead) + from, m.text.data() + size_t(r) * m.width + from, to - from);
    });
    At(p, r + 1, p.columns - 1) = kVertical;
  }
  uint8_t type = kNumericMark;
  if (nested) type = kNestedMark;
  else if (a.type == etype::kNested) type = kMixedMark;
  else if (a.type == etype::kCharacter) type = kCharacterMark;
  At(p, last, lead) = type;
  return p;
}

// Every item drawn, picture laid out and row copied is reported to the
// attention's ticker as it is done: a display of a big nested array is
// millions of small pictures.
class PictureDrawer {
 public:
  PictureDrawer(Workspace& ws, int64_t holder) : ws_(ws), holder_(holder), ticker_(ws) {}

  DisplayPicture Draw(std::vector<uint32_t>& path) {
    const uint32_t value = Locate(path);
    const uint64_t count = ElementCount(ws_, value);
    const uint8_t type = ws_.u8(value + obj::kType);
    if (type == etype::kNested && (count == 0 || !AllSimpleScalars(value, count)))
      return Nested(path);
    if (ws_.u16(value + obj::kRankBytes) == 0) return Scalar(path, false);
    if (count != 0) return Box(ws_, ticker_, Format(path, false), FramedOf(ws_, value), false);
    return Empty(path);
  }

 private:
  // The value at the end of a path of item indices from the root, found
  // afresh: making a nested array of pictures may have moved the root.
  uint32_t Locate(const std::vector<uint32_t>& path) const {
    uint32_t at = ws_.u32(holder_);
    for (uint32_t k : path) {
      const uint32_t data = at + obj::kShape + ws_.u16(at + obj::kRankBytes);
      // An empty nested array keeps its prototype where its items would be.
      at = ElementCount(ws_, at) == 0 ? data : at + ws_.u32(data + 4 * uint64_t(k));
    }
    return at;
  }

  bool AllSimpleScalars(uint32_t value, uint64_t count) {
    const uint32_t data = value + obj::kShape + ws_.u16(value + obj::kRankBytes);
    for (uint64_t k = 0; k < count; ++k) {
      const uint32_t item = value + ws_.u32(data + 4 * k);
      if (ws_.u16(item + obj::kRankBytes) != 0 || ws_.u8(item + obj::kType) == etype::kNested)
        return false;
      if ((k + 1) % uint64_t(kElementsPerPollTick) == 0) ticker_.Done(kElementsPerPollTick);
    }
    return true;
  }

  // The session's display of the value at a path.  The formatter reads the
  // value through a holder word: an entry pushed for the purpose, which owns
  // nothing (an item is part of its container).
  CharacterMatrix Format(const std::vector<uint32_t>& path, bool compact) {
    const uint32_t slot = PushEmptyEntry(ws_);
    ws_.setU32(slot + entry::kValue, Locate(path));
    CharacterMatrix m = FormatValueAsMatrix(ws_, slot + entry::kValue, compact);
    PopStackEntry(ws_);
    return m;
  }

  // A simple scalar with a blank frame: a row above and below, and on its
  // own a column at each side; a character has - under it.
  DisplayPicture Scalar(const std::vector<uint32_t>& path, bool item) {
    const bool character = ws_.u8(Locate(path) + obj::kType) == etype::kCharacter;
    const CharacterMatrix m = Format(path, false);
    const uint32_t side = item ? 0 : 1;
    DisplayPicture p = BlankPicture(ws_, uint64_t(m.lines) + 2, uint64_t(m.width) + 2 * side);
    for (uint32_t r = 0; r < m.lines; ++r)
      if (m.width != 0)
        std::memcpy(&At(p, r + 1, side), m.text.data() + size_t(r) * m.width, m.width);
    if (character && m.width != 0) At(p, p.rows - 1, side + m.width - 1) = kHorizontal;
    ticker_.Done(int64_t(p.text.size()) + 1);
    return p;
  }

  // An empty simple array, drawn through a model of its rank with every
  // empty axis made 1, of blanks or zeros.
  DisplayPicture Empty(const std::vector<uint32_t>& path) {
    const Framed a = FramedOf(ws_, Locate(path));
    const bool character = a.type == etype::kCharacter;
    uint64_t count = 1;
    for (uint32_t axis = 0; axis < a.rank; ++axis) count *= std::max<uint32_t>(a.shape[axis], 1);
    RequireFreeBytes(ws_, 4 * count);
    const uint32_t shape = AllocateArray(ws_, int64_t(count), 4 * a.rank,
                                         character ? etype::kCharacter : etype::kInteger);
    for (uint32_t axis = 0; axis < a.rank; ++axis)
      ws_.setU32(shape + 4 * axis, std::max<uint32_t>(a.shape[axis], 1));
    const uint32_t data = shape + 4 * a.rank;
    if (character) std::memset(ws_.at(data, int64_t(count)), kBlank, size_t(count));
    else std::memset(ws_.at(data, int64_t(4 * count)), 0, size_t(4 * count));
    const uint32_t slot = ws_.u32(hdr::kStackPointer);
    const CharacterMatrix m = FormatValueAsMatrix(ws_, slot + entry::kValue, false);
    PopEntriesTo(ws_, slot + entry::kBytes);
    return Box(ws_, ticker_, m, a, false);
  }

  // A nested array: the pictures of its items (or of its prototype, in
  // every place of an empty one) laid out by the formatter as the items of
  // a nested array of the value's shape, empty axes made 1, then boxed.
  DisplayPicture Nested(std::vector<uint32_t>& path) {
    if (path.size() >= kDeepestNesting) RaiseDepthLimit(ws_);
    const uint32_t value = Locate(path);
    const Framed a = FramedOf(ws_, value);
    const uint64_t count = ElementCount(ws_, value);
    uint64_t places = 1;
    for (uint32_t axis = 0; axis < a.rank; ++axis) places *= std::max<uint32_t>(a.shape[axis], 1);

    std::vector<DisplayPicture> pictures;
    if (count == 0) {
      const uint32_t size = ws_.u32(value + obj::kSize);
      // The prototype must lie within the array; an empty nested array that
      // carries none is drawn around an empty numeric vector.
      if (size < obj::kShape + 4 * a.rank + obj::kShape) {
        pictures.push_back(EmptyVectorPicture());
      } else {
        path.push_back(0);
        pictures.push_back(Draw(path));
        path.pop_back();
      }
    } else {
      pictures.reserve(size_t(count));
      for (uint64_t k = 0; k < count; ++k) {
        const uint32_t container = Locate(path);
        const uint32_t item = container + ws_.u32(container + obj::kShape + 4 * a.rank + 4 * k);
        const bool simpleScalar = ws_.u16(item + obj::kRankBytes) == 0 &&
                                  ws_.u8(item + obj::kType) != etype::kNested;
        path.push_back(uint32_t(k));
        pictures.push_back(simpleScalar ? Scalar(path, true) : Draw(path));
        path.pop_back();
      }
    }
    const CharacterMatrix m = FormatPictures(a, places, pictures);
    return Box(ws_, ticker_, m, a, true);
  }

  DisplayPicture EmptyVectorPicture() {
    Framed empty;
    empty.type = etype::kInteger;
    empty.rank = 1;
    CharacterMatrix zero;
    zero.lines = 1;
    zero.width = 1;
    zero.text = {'0'};
    return Box(ws_, ticker_, zero, empty, false);
  }

  // Formats a nested array of the pictures (one for every place when there
  // is only one) in the compact layout, which leaves out the blank lines
  // between rows of items; the array is gone again afterwards.
  CharacterMatrix FormatPictures(const Framed& a, uint64_t places,
                                 const std::vector<DisplayPicture>& pictures) {
    uint64_t itemBytes = 0;
    for (const DisplayPicture& p : pictures)
      itemBytes += kCharacterMatrixHeader + ((uint64_t(p.rows) * p.columns + 3) & ~uint64_t(3));
    const bool shared = pictures.size() == 1 && places > 1;
    RequireFreeBytes(ws_, itemBytes + 4 * places);
    const uint32_t shape = AllocateArray(ws_, int64_t(places), 4 * a.rank, etype::kNested,
                                         uint32_t(itemBytes));
    const uint32_t object = shape - obj::kShape;
    for (uint32_t axis = 0; axis < a.rank; ++axis)
      ws_.setU32(shape + 4 * axis, std::max<uint32_t>(a.shape[axis], 1));
    uint32_t at = uint32_t(obj::kShape + 4 * a.rank + 4 * places);
    const uint32_t table = shape + 4 * a.rank;
    for (uint64_t k = 0; k < places; ++k) {
      const DisplayPicture& p = pictures[shared ? 0 : size_t(k)];
      // One copy of a shared picture, which every place names.
      if (shared && k > 0) {
        ws_.setU32(table + 4 * k, ws_.u32(table));
        ticker_.Done(1);
        continue;
      }
      const uint32_t bytes =
          uint32_t(kCharacterMatrixHeader + ((uint64_t(p.rows) * p.columns + 3) & ~uint64_t(3)));
      const uint32_t item = object + at;
      std::memset(ws_.at(item, bytes), 0, bytes);
      ws_.setU32(item + obj::kSize, bytes);
      ws_.setU8(item + obj::kType, etype::kCharacter);
      ws_.setU16(item + obj::kRankBytes, 8);
      ws_.setU32(item + obj::kShape, p.rows);
      ws_.setU32(item + obj::kShape + 4, p.columns);
      uint8_t* text = p.text.empty() ? nullptr : ws_.at(item + kCharacterMatrixHeader, p.text.size());
      ForEachTickedSlice(ticker_, p.text.size(), [&](uint64_t from, uint64_t to) {
        std::memcpy(text + from, p.text.data() + from, to - from);
      });
      ws_.setU32(table + 4 * k, at);
      at += bytes;
      ticker_.Done(1);
    }
    const uint32_t slot = ws_.u32(hdr::kStackPointer);
    const CharacterMatrix m = FormatValueAsMatrix(ws_, slot + entry::kValue, true);
    PopEntriesTo(ws_, slot + entry::kBytes);
    return m;
  }

  Workspace& ws_;
  int64_t holder_;
  AttentionTicker ticker_;
};

}  // namespace

DisplayPicture DrawDisplayPicture(Workspace& ws, int64_t holder) {
  std::vector<uint32_t> path;
  return PictureDrawer(ws, holder).Draw(path);
}

void QuadDisplay(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  CompactWorkspace(ws);
  const DisplayPicture p =
      DrawDisplayPicture(ws, ws.u32(hdr::kRightDescriptor + desc::kHolderPointer));
  const uint32_t shape = AllocateArray(ws, int64_t(uint64_t(p.rows) * p.columns), 8, etype::kCharacter);
  ws.setU32(shape, p.rows);
  ws.setU32(shape + 4, p.columns);
  if (!p.text.empty()) std::memcpy(ws.at(shape + 8, p.text.size()), p.text.data(), p.text.size());
}

}  // namespace zelk
