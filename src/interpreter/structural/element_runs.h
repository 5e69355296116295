// Runs of elements in the data areas of simple arrays (and of the item-word
// tables of nested ones), addressed by element index: the moves with which
// catenate, replicate, expand, partition and enclose fill their results.
//
// Every move keeps the element type: booleans move as bits a word at a time,
// the other types as whole elements of their size (item words of nested
// arrays as 4-byte words, 16-byte cells whole).  The data pointers come from
// Workspace::at over the whole area, taken when nothing more will allocate.
#pragma once

#include <cstdint>

#include "interpreter/engine/work_buffers.h"

namespace zelk {

class AttentionTicker;
class Workspace;

// NONCE ERROR for an element type these moves do not know (anything but
// boolean, integer, float, character, 16-byte cells and nested).
void RequireKnownElementType(Workspace& ws, uint8_t type);

struct ElementData {
  uint8_t* data;  // the first element
  uint8_t type;   // element type: 5 7 9 11 13, or 15 for item words
};

// The data area of the array at `object` (nothing may allocate while the
// pointer is in use).
ElementData DataOf(Workspace& ws, uint32_t object);

// Copies elements from..from+n-1 of `source` to to..to+n-1 of `target`, both
// of one type.
void CopyElements(ElementData target, uint64_t to, ElementData source, uint64_t from, uint64_t n);

// Copies n elements of `source` taken `stride` elements apart from `from` on
// to consecutive positions from `to` of `target`.
void GatherElements(ElementData target, uint64_t to, ElementData source, uint64_t from,
                    uint64_t stride, uint64_t n);

// Writes `n` copies of one element from `to` on: `fill` is a boolean 0 or 1,
// a character's code, or a 4-byte word (an integer, an item word); floats and
// 16-byte cells are filled with zero bytes whatever `fill` says.
void FillElements(ElementData target, uint64_t to, uint64_t n, uint32_t fill);

// The n elements from `at` written again `times` more times right after them.
void RepeatElements(ElementData target, uint64_t at, uint64_t n, uint64_t times);

// The fill element of a simple array of the type: a blank for characters,
// else 0.
uint32_t SimpleFillOf(uint8_t type);

// Clears what lies between the last element of the simple array at `object`
// and the end of the object (the bits after the last boolean, the bytes after
// the last character), so that no stale byte stays in it.
void ClearAfterLastElement(Workspace& ws, uint32_t object);

// The right argument seen along one axis: `lead` slabs of `length` positions
// of `trail` elements each (a scalar counts as a vector of one element).
struct AxisLayout {
  uint32_t axis = 0;    // 0-based
  uint32_t rank = 0;    // the argument's rank
  uint64_t length = 1;  // positions along the axis
  uint64_t lead = 1;    // product of the lengths before the axis
  uint64_t trail = 1;   // product of the lengths after it
};
AxisLayout LayoutAlongAxis(const Workspace& ws, uint32_t object, uint32_t axis);

// Allocates a result of `type` with the given shape, owned by a new stack
// entry, and writes the shape; returns its element count.  WS FULL for a
// count of 2^31 or more (a zero length empties the result whatever the other
// lengths).  A nested result is preceded by a compaction, so that its items
// can follow it.
uint64_t AllocateWithShape(Workspace& ws, const uint32_t* shape, uint32_t rank, uint8_t type);

// Allocates a result of `type` shaped like the array at `object` with the
// layout's axis given the length `extent` (a scalar gives a vector), owned by
// a new stack entry, and copies its shape; returns its element count.  WS
// FULL for an extent or an element count of 2^31 or more (an empty result
// may have any extent below 2^31).
uint64_t AllocateWithAxisExtent(Workspace& ws, uint32_t objectHolder, const AxisLayout& layout,
                                uint64_t extent, uint8_t type);

// The elements of a simple numeric argument (boolean, integer or float) read
// by position as integers; a float that is no integer is a DOMAIN ERROR.
// Made once nothing more allocates.
class IntegersByPosition {
 public:
  IntegersByPosition(Workspace& ws, int64_t descriptor);
  uint64_t size() const { return size_; }
  uint8_t type() const { return type_; }
  const uint8_t* data() const { return data_; }
  int32_t operator[](uint64_t i) const;

 private:
  Workspace& ws_;
  uint8_t type_;
  uint64_t size_;
  const uint8_t* data_;
};

// An odometer over some axes of an array: the counters run in row-major
// order over the given lengths, and `offset` follows the element index that
// the counters times the strides add up to.
class Odometer {
 public:
  Odometer(const uint32_t* lengths, const uint64_t* strides, uint32_t axes)
      : lengths_(lengths), strides_(strides), axes_(axes) {}
  uint64_t offset() const { return offset_; }
  // Steps to the next position; false after the last.
  bool Next() {
    for (uint32_t k = axes_; k-- > 0;) {
      offset_ += strides_[k];
      if (++counters_[k] < lengths_[k]) return true;
      offset_ -= strides_[k] * counters_[k];
      counters_[k] = 0;
    }
    return false;
  }

 private:
  const uint32_t* lengths_;
  const uint64_t* strides_;
  uint32_t axes_;
  uint32_t counters_[scratchbuf::kWords] = {};
  uint64_t offset_ = 0;
};

// Ticks the attention countdown once for every 65536 elements counted.  A
// loop counts as it goes (a long run a slice at a time): the elements it
// moves before it counts are work an attention waits for.  The largest
// count is kept as AttentionTicker's reports are.
class ElementTicker {
 public:
  explicit ElementTicker(Workspace& ws) : ws_(ws) {}
  void Count(uint64_t elements);

 private:
  Workspace& ws_;
  uint64_t pending_ = 0;
};

// CopyElements and FillElements a tick's worth of elements at a time, each
// slice counted by the ticker (either kind).
void CopyElements(ElementTicker& ticker, ElementData target, uint64_t to, ElementData source,
                  uint64_t from, uint64_t n);
void FillElements(ElementTicker& ticker, ElementData target, uint64_t to, uint64_t n,
                  uint32_t fill);
void CopyElements(AttentionTicker& ticker, ElementData target, uint64_t to, ElementData source,
                  uint64_t from, uint64_t n);

}  // namespace zelk
