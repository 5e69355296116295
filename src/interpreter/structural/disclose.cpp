// Disclose: the scan of the items (common type, rank, largest shape), the
// result's shape from the item axes' places, and the placing of every item
// element, into a simple result prefilled with fill, or as items appended
// after a nested result with fill items where an item is short.
#include "interpreter/structural/disclose.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/work_buffers.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/structural/element_runs.h"
#include "interpreter/structural/shared_operations.h"

namespace zelk {

namespace {

constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;
constexpr uint32_t kMaxRank = 63;
// Bytes kept free below the stack while items are appended after the result.
constexpr int64_t kItemAreaMargin = 500;
constexpr uint8_t kBlank = 32;

bool IsNumeric(uint8_t type) { return type != etype::kCharacter && type != etype::kNested; }

// What the items have in common.
struct ItemScan {
  bool any = false;
  uint8_t common = 0;
  bool rankFixed = false;
  uint32_t rank = 0;               // of every item that is not a scalar
  std::vector<uint32_t> largest;   // the longest item along each item axis
  bool numbersBesideCells = false; // a number that is no 16-byte cell
};

void ScanItem(Workspace& ws, ItemScan& scan, uint8_t type, const std::vector<uint32_t>& shape) {
  RequireKnownElementType(ws, type);
  if (!scan.any) {
    scan.common = type;
  } else if (scan.common == etype::kCharacter) {
    if (type != etype::kCharacter) scan.common = etype::kNested;
  } else if (IsNumeric(scan.common)) {
    scan.common = IsNumeric(type) ? std::max(scan.common, type) : etype::kNested;
  }
  scan.any = true;
  if (IsNumeric(type) && type != etype::kCell16) scan.numbersBesideCells = true;
  if (shape.empty()) return;
  if (!scan.rankFixed) {
    scan.rankFixed = true;
    scan.rank = uint32_t(shape.size());
    scan.largest = shape;
    return;
  }
  if (shape.size() != scan.rank) RaiseRankError(ws);
  for (size_t k = 0; k < shape.size(); ++k) scan.largest[k] = std::max(scan.largest[k], shape[k]);
}

// The items of the argument, or of an empty one the prototype it stores (the
// empty integer vector when it stores none).
ItemScan ScanItems(Workspace& ws, uint32_t argument) {
  ItemScan scan;
  const uint64_t count = ElementCount(ws, argument);
  if (count == 0) {
    const uint32_t stored = StoredPrototype(ws, argument);
    if (stored == 0) ScanItem(ws, scan, etype::kInteger, {0});
    else ScanItem(ws, scan, ws.u8(stored + obj::kType), ArrayShape(ws, stored));
  }
  AttentionTicker ticker(ws);
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t item = NestedItem(ws, argument, i);
    ScanItem(ws, scan, ws.u8(item + obj::kType), ArrayShape(ws, item));
    ticker.Done(1);
  }
  // 16-byte cells go whole into a simple result only beside one another.
  if (scan.common == etype::kCell16 && scan.numbersBesideCells) RaiseNonceError(ws);
  return scan;
}

// How items land in the result: the result's shape and strides, the item
// axes' strides, and the argument axes' strides.
struct Layout {
  std::vector<uint32_t> shape;
  std::vector<uint64_t> itemStrides;      // per item axis
  std::vector<uint64_t> argumentStrides;  // per argument axis
};

Layout LayOut(const std::vector<uint32_t>& argumentShape, const std::vector<uint32_t>& itemAxes,
              const std::vector<uint32_t>& largest) {
  const size_t rank = argumentShape.size() + itemAxes.size();
  Layout layout;
  std::vector<bool> isItemAxis(rank, false);
  layout.shape.assign(rank, 0);
  for (size_t k = 0; k < itemAxes.size(); ++k) {
    isItemAxis[itemAxes[k]] = true;
    layout.shape[itemAxes[k]] = largest[k];
  }
  for (size_t j = 0, a = 0; j < rank; ++j)
    if (!isItemAxis[j]) layout.shape[j] = argumentShape[a++];
  std::vector<uint64_t> strides(rank);
  uint64_t stride = 1;
  for (size_t j = rank; j-- > 0;) {
    strides[j] = stride;
    stride *= layout.shape[j];
  }
  for (uint32_t axis : itemAxes) layout.itemStrides.push_back(strides[axis]);
  for (size_t j = 0; j < rank; ++j)
    if (!isItemAxis[j]) layout.argumentStrides.push_back(strides[j]);
  return layout;
}

// An odometer over a shape that keeps the sum of index × stride.
class Odometer {
 public:
  Odometer(const std::vector<uint32_t>& lengths, const std::vector<uint64_t>& strides)
      : lengths_(lengths), strides_(strides), at_(lengths.size(), 0) {}
  uint64_t offset() const { return offset_; }
  uint32_t at(size_t k) const { return at_[k]; }
  void Reset() {
    std::fill(at_.begin(), at_.end(), 0);
    offset_ = 0;
  }
  void Step() {
    for (size_t k = at_.size(); k-- > 0;) {
      offset_ += strides_[k];
      if (++at_[k] < lengths_[k]) return;
      offset_ -= strides_[k] * lengths_[k];
      at_[k] = 0;
    }
  }

 private:
  const std::vector<uint32_t>& lengths_;
  const std::vector<uint64_t>& strides_;
  std::vector<uint32_t> at_;
  uint64_t offset_ = 0;
};

// Element e of an item stored as element t of a simple result of a type at
// least as wide.
void StoreWidened(ElementData target, uint64_t t, ElementData source, uint64_t e) {
  if (target.type == source.type) {
    CopyElements(target, t, source, e, 1);
    return;
  }
  int32_t integer;
  if (source.type == etype::kBoolean) integer = int32_t(BooleanAt(source.data, e));
  else std::memcpy(&integer, source.data + 4 * e, 4);
  if (target.type == etype::kInteger) {
    std::memcpy(target.data + 4 * t, &integer, 4);
  } else {
    const double value = integer;
    std::memcpy(target.data + 8 * t, &value, 8);
  }
}

// Places every item of a simple result (prefilled with fill).
void PlaceSimple(Workspace& ws, uint32_t argument, ElementData target, const Layout& layout) {
  const std::vector<uint32_t> argumentShape = ArrayShape(ws, argument);
  Odometer outer(argumentShape, layout.argumentStrides);
  const uint64_t count = ElementCount(ws, argument);
  AttentionTicker ticker(ws);
  for (uint64_t i = 0; i < count; ++i, outer.Step()) {
    const uint32_t item = NestedItem(ws, argument, i);
    const ElementData source = DataOf(ws, item);
    const std::vector<uint32_t> itemShape = ArrayShape(ws, item);
    const uint64_t b = outer.offset();
    ticker.Done(int64_t(1 + ElementCount(ws, item)));
    if (itemShape.empty()) {
      StoreWidened(target, b, source, 0);
      continue;
    }
    const uint64_t elements = ElementCount(ws, item);
    if (elements == 0) continue;
    // Rows along the last item axis.
    const uint32_t rowLength = itemShape.back();
    const uint64_t lastStride = layout.itemStrides.back();
    std::vector<uint32_t> rowShape(itemShape.begin(), itemShape.end() - 1);
    std::vector<uint64_t> rowStrides(layout.itemStrides.begin(), layout.itemStrides.end() - 1);
    Odometer rows(rowShape, rowStrides);
    for (uint64_t e = 0; e < elements; e += rowLength, rows.Step()) {
      const uint64_t t = b + rows.offset();
      if (lastStride == 1 && source.type == target.type) {
        CopyElements(target, t, source, e, rowLength);
        continue;
      }
      for (uint32_t j = 0; j < rowLength; ++j) StoreWidened(target, t + j * lastStride, source, e + j);
    }
  }
}

// Appends item images after a nested result under construction.
class ItemArea {
 public:
  ItemArea(Workspace& ws, uint32_t result) : ws_(ws), result_(result) {
    inBuild_ = (ws.u8(hdr::kModeFlags) & mode::kScratchAllocation) != 0;
    at_ = int64_t(result) + ws.u32(result + obj::kSize);
    limit_ = int64_t(inBuild_ ? ws.u32(hdr::kSaveStackPointer) : ws.u32(hdr::kStackPointer)) -
             kItemAreaMargin;
  }
  // Room for `bytes` of item image; returns where the caller writes it.
  int64_t Append(int64_t bytes) {
    if (at_ + bytes > limit_) RaiseWsFull(ws_);
    const int64_t place = at_;
    at_ += bytes;
    return place;
  }
  // The same for the item that the result's item word `word` names.
  int64_t Next(int64_t word, int64_t bytes) {
    ws_.setU32(word, uint32_t(at_ - result_));
    return Append(bytes);
  }
  // The next item is the prototype of the array at `source`.
  void NextPrototype(int64_t word, uint32_t source) {
    if (at_ >= limit_) RaiseWsFull(ws_);
    ws_.setU32(word, uint32_t(at_ - result_));
    at_ = WritePrototype(ws_, at_, source, limit_ - at_);
  }
  // The default prototype as the next item.
  void NextDefaultPrototype(int64_t word) {
    WriteDefaultPrototype(ws_, Next(word, kDefaultPrototypeBytes));
  }
  // A copy of the array image at `source` (an empty result's prototype, which
  // no item word names), or the default prototype for 0.
  void AppendCopy(uint32_t source) {
    if (source == 0) {
      WriteDefaultPrototype(ws_, Append(kDefaultPrototypeBytes));
      return;
    }
    const uint32_t bytes = ws_.u32(source + obj::kSize);
    std::memmove(ws_.at(Append(bytes), bytes), ws_.at(source, bytes), bytes);
  }
  // The result covers the items; the heap (or scratch) top follows it.
  void Close() {
    ws_.setU32(result_ + obj::kSize, uint32_t(at_ - result_));
    if (inBuild_) ws_.setU32(hdr::kScratchTop, uint32_t(at_));
    else ws_.setU32(hdr::kHeapTop, uint32_t(at_ + 4));
  }

 private:
  Workspace& ws_;
  uint32_t result_;
  bool inBuild_ = false;
  int64_t at_ = 0;
  int64_t limit_ = 0;
};

// The fill of a short item in a nested result: for a nested item, the
// prototype of its first item (of the one it stores when empty); for a
// simple one, a blank or a boolean 0.
void AppendFill(Workspace& ws, ItemArea& area, int64_t word, uint32_t item) {
  const uint8_t type = ws.u8(item + obj::kType);
  if (type == etype::kCharacter) {
    const int64_t at = area.Next(word, kOneWordImageBytes);
    WriteOneWordImage(ws, at, etype::kCharacter, 0, 0);
    ws.setU8(at + obj::kShape, kBlank);
    return;
  }
  if (type != etype::kNested) {
    WriteOneWordImage(ws, area.Next(word, kOneWordImageBytes), etype::kBoolean, 0, 0);
    return;
  }
  ws.setI16(hdr::kNestingBudget, 100);
  if (ElementCount(ws, item) != 0) {
    area.NextPrototype(word, NestedItem(ws, item, 0));
    return;
  }
  const uint32_t stored = StoredPrototype(ws, item);
  if (stored == 0) area.NextDefaultPrototype(word);
  else area.NextPrototype(word, stored);
}

// A bound on the bytes of the items a nested result appends: each item's
// elements (whole items, or scalars) and a fill item per short position.
uint64_t NestedItemBytes(Workspace& ws, uint32_t argument, uint64_t cellCount) {
  uint64_t bytes = 0;
  const uint64_t count = ElementCount(ws, argument);
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t item = NestedItem(ws, argument, i);
    const uint8_t type = ws.u8(item + obj::kType);
    const uint64_t inside = std::min<uint64_t>(ElementCount(ws, item), cellCount);
    const uint64_t fills = cellCount - inside;
    if (type == etype::kNested)
      bytes += ItemAreaBytes(ws, item) + fills * LargestItemBytes(ws, item);
    else
      bytes += inside * ScalarItemBytes(type) + fills * kOneWordImageBytes;
  }
  return bytes;
}

// Places every item of a nested result, appending its items after it.
void PlaceNested(Workspace& ws, uint32_t argument, uint32_t result, const Layout& layout,
                 const std::vector<uint32_t>& largest) {
  const int64_t table = int64_t(result) + obj::kShape + ws.u16(result + obj::kRankBytes);
  ItemArea area(ws, result);
  const std::vector<uint32_t> argumentShape = ArrayShape(ws, argument);
  Odometer outer(argumentShape, layout.argumentStrides);
  Odometer cell(largest, layout.itemStrides);
  uint64_t cellCount = 1;
  for (uint32_t length : largest) cellCount *= length;
  const uint64_t count = ElementCount(ws, argument);
  AttentionTicker ticker(ws);
  for (uint64_t i = 0; i < count; ++i, outer.Step()) {
    const uint32_t item = NestedItem(ws, argument, i);
    const uint8_t itemType = ws.u8(item + obj::kType);
    ticker.Done(int64_t(cellCount));
    const std::vector<uint32_t> itemShape = ArrayShape(ws, item);
    uint64_t e = 0;
    cell.Reset();
    for (uint64_t p = 0; p < cellCount; ++p, cell.Step()) {
      const int64_t word = table + 4 * int64_t(outer.offset() + cell.offset());
      bool inside = itemShape.empty() ? p == 0 : true;
      for (size_t k = 0; k < itemShape.size() && inside; ++k) inside = cell.at(k) < itemShape[k];
      if (!inside) {
        AppendFill(ws, area, word, item);
        continue;
      }
      if (itemType == etype::kNested) {
        const uint32_t sub = NestedItem(ws, item, e);
        const uint32_t bytes = ws.u32(sub + obj::kSize);
        const int64_t at = area.Next(word, bytes);
        std::memmove(ws.at(at, bytes), ws.at(sub, bytes), bytes);
      } else {
        WriteScalarObject(ws, item, e, uint32_t(area.Next(word, ScalarItemBytes(itemType))));
      }
      ++e;
    }
  }
  area.Close();
}

// The prototype of an empty nested result: taken from the item the argument
// stores first (its prototype when it is empty), which must be nested; the
// result's prototype is that item's first item, or the prototype it stores.
void StoreEmptyPrototype(Workspace& ws, uint32_t argument, uint32_t result) {
  const uint32_t x = ElementCount(ws, argument) != 0 ? NestedItem(ws, argument, 0)
                                               : StoredPrototype(ws, argument);
  if (x == 0 || ws.u8(x + obj::kType) != etype::kNested) RaiseDomainError(ws);
  ItemArea area(ws, result);
  area.AppendCopy(ElementCount(ws, x) != 0 ? NestedItem(ws, x, 0) : StoredPrototype(ws, x));
  area.Close();
}

}  // namespace

void Disclose(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
              uint32_t functionEntry, uint32_t propertyWord) {
  const bool listed = CallHasAxisSpecification(ws, functionEntry, propertyWord);
  std::vector<uint32_t> itemAxes;
  if (listed) {
    // Item axes may go to any result axis below the rank limit.
    uint32_t first = 0;
    uint32_t count = 0;
    ResolveAxes(ws, first, 4 * kMaxRank, count, propertyWord, functionEntry);
    const int64_t buffer = ScratchBufferAt(ws, scratchbuf::kPickIndexBuffer);
    for (uint32_t i = 0; i < count; ++i) itemAxes.push_back(ws.u32(buffer + 4 * int64_t(i)));
  }
  uint32_t argument = DescribedObject(ws, kRight);
  if (ws.u8(argument + obj::kType) != etype::kNested) {
    if (!itemAxes.empty()) RaiseAxisError(ws);
    CopyRightAsResult(ws);
    return;
  }

  const ItemScan scan = ScanItems(ws, argument);
  const std::vector<uint32_t> argumentShape = ArrayShape(ws, argument);
  const uint32_t argumentRank = uint32_t(argumentShape.size());
  if (!listed)
    for (uint32_t k = 0; k < scan.rank; ++k) itemAxes.push_back(argumentRank + k);
  if (itemAxes.size() != scan.rank) RaiseAxisError(ws);
  const uint32_t rank = argumentRank + scan.rank;
  if (rank > kMaxRank) RaiseRankLimit(ws);
  for (uint32_t axis : itemAxes)
    if (axis >= rank) RaiseAxisError(ws);

  const Layout layout = LayOut(argumentShape, itemAxes, scan.largest);
  const uint8_t type = scan.common;
  if (type == etype::kNested) {
    // Items may be far smaller than the largest item shape: a bound only
    // where the count is sure to fit (the allocation checks it).
    uint64_t positions = 1;
    for (uint32_t length : layout.shape) positions = std::min<uint64_t>(positions * length, 1u << 31);
    if (positions < (1u << 31)) {
      uint64_t cellCount = 1;
      for (uint32_t length : scan.largest) cellCount *= length;
      CompactForRoom(ws, NestedItemBytes(ws, argument, cellCount) + 4 * positions + 4 * rank +
                             kItemAreaMargin + kStackMargin);
    }
  }
  // The largest item shape may make the count far larger than any item's:
  // WS FULL beyond 31 bits unless a length is 0.
  const uint64_t count = AllocateWithShape(ws, layout.shape.data(), rank, type);
  const uint32_t result = DescribedObject(ws, kResult);
  argument = DescribedObject(ws, kRight);
  if (count == 0) {
    if (type == etype::kNested) StoreEmptyPrototype(ws, argument, result);
    return;
  }
  TickAttentionCountdown(ws);
  if (type == etype::kNested) {
    PlaceNested(ws, argument, result, layout, scan.largest);
    return;
  }
  const ElementData target = DataOf(ws, result);
  FillElements(target, 0, count, SimpleFillOf(type));
  PlaceSimple(ws, argument, target, layout);
  ClearAfterLastElement(ws, result);
}

}  // namespace zelk
