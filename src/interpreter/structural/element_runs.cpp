// Moves of element runs between data areas, by element type.
#include "interpreter/structural/element_runs.h"

#include <algorithm>
#include <cstring>

#include "base/charset.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/work_buffers.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/boolean_blocks.h"
#include "interpreter/scalar/typed_loop_support.h"

namespace zelk {

namespace {

bool IsBoolean(ElementData d) { return d.type == etype::kBoolean; }

uint8_t* ElementAt(ElementData d, uint64_t index) {
  return d.data + index * ElementSizeOfType(d.type);
}

// Copies one element of `size` bytes; sizes known at compile time let the
// compiler make each a single load and store.
template <uint32_t kSize>
void GatherFixed(uint8_t* to, const uint8_t* from, uint64_t strideBytes, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) std::memcpy(to + kSize * i, from + strideBytes * i, kSize);
}

}  // namespace

void RequireKnownElementType(Workspace& ws, uint8_t type) {
  // Every type with an element size of its own, and booleans.
  if (type != etype::kBoolean && ElementSizeShift(type) < 0) RaiseNonceError(ws);
}

ElementData DataOf(Workspace& ws, uint32_t object) {
  const uint8_t type = ws.u8(object + obj::kType);
  const int64_t data = int64_t(object) + obj::kShape + ws.u16(object + obj::kRankBytes);
  const uint64_t bytes = ElementDataBytes(type, ElementCount(ws, object));
  return {ws.at(data, int64_t(bytes)), type};
}

void CopyElements(ElementData target, uint64_t to, ElementData source, uint64_t from,
                  uint64_t n) {
  if (n == 0) return;
  if (IsBoolean(target)) {
    CopyBits(target.data, to, source.data, from, n);
    return;
  }
  std::memmove(ElementAt(target, to), ElementAt(source, from), n * ElementSizeOfType(target.type));
}

void GatherElements(ElementData target, uint64_t to, ElementData source, uint64_t from,
                    uint64_t stride, uint64_t n) {
  if (stride == 1) {
    CopyElements(target, to, source, from, n);
    return;
  }
  if (IsBoolean(target)) {
    for (uint64_t i = 0; i < n; ++i) CopyBits(target.data, to + i, source.data, from + stride * i, 1);
    return;
  }
  const uint32_t size = ElementSizeOfType(target.type);
  uint8_t* out = ElementAt(target, to);
  const uint8_t* in = ElementAt(source, from);
  switch (size) {
    case 1: GatherFixed<1>(out, in, stride, n); return;
    case 4: GatherFixed<4>(out, in, 4 * stride, n); return;
    case 8: GatherFixed<8>(out, in, 8 * stride, n); return;
    default: GatherFixed<16>(out, in, 16 * stride, n); return;
  }
}

void FillElements(ElementData target, uint64_t to, uint64_t n, uint32_t fill) {
  if (n == 0) return;
  switch (target.type) {
    case etype::kBoolean:
      FillBits(target.data, to, n, fill != 0);
      return;
    case etype::kCharacter:
      std::memset(ElementAt(target, to), int(fill & 0xFF), n);
      return;
    case etype::kInteger:
    case etype::kNested: {
      uint8_t* out = ElementAt(target, to);
      if (fill == 0) {
        std::memset(out, 0, 4 * n);
        return;
      }
      for (uint64_t i = 0; i < n; ++i) std::memcpy(out + 4 * i, &fill, 4);
      return;
    }
    default:
      std::memset(ElementAt(target, to), 0, n * ElementSizeOfType(target.type));
      return;
  }
}

void RepeatElements(ElementData target, uint64_t at, uint64_t n, uint64_t times) {
  if (n == 0 || times == 0) return;
  if (n == 1 && !IsBoolean(target) && target.type != etype::kFloat &&
      target.type != etype::kCell16) {
    // One element of a byte or a word: a fill.
    uint32_t element = 0;
    std::memcpy(&element, ElementAt(target, at), ElementSizeOfType(target.type));
    FillElements(target, at + 1, times, element);
    return;
  }
  // Double what is written until the copies are all there.
  uint64_t done = n;
  const uint64_t total = n * (times + 1);
  while (done < total) {
    const uint64_t chunk = std::min(done, total - done);
    CopyElements(target, at + done, target, at, chunk);
    done += chunk;
  }
}

uint32_t SimpleFillOf(uint8_t type) { return type == etype::kCharacter ? ch::kBlank : 0; }

void ClearAfterLastElement(Workspace& ws, uint32_t object) {
  const uint8_t type = ws.u8(object + obj::kType);
  const uint64_t count = ElementCount(ws, object);
  const int64_t data = int64_t(object) + obj::kShape + ws.u16(object + obj::kRankBytes);
  const int64_t end = int64_t(object) + ws.u32(object + obj::kSize);
  if (type == etype::kBoolean && count % 32 != 0) {
    const int64_t last = data + 4 * int64_t(count / 32);
    ws.setU32(last, KeepFirstBits(ws.u32(last), int64_t(count % 32)));
  }
  const int64_t used = data + int64_t(ElementDataBytes(type, count));
  if (used < end) std::memset(ws.at(used, end - used), 0, size_t(end - used));
}

namespace {

// a × b, or UINT64_MAX when that does not fit.
uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

}  // namespace

AxisLayout LayoutAlongAxis(const Workspace& ws, uint32_t object, uint32_t axis) {
  AxisLayout layout;
  layout.rank = ArrayRank(ws, object);
  if (layout.rank == 0) return layout;
  layout.axis = axis;
  for (uint32_t k = 0; k < layout.rank; ++k) {
    const uint64_t n = ws.u32(object + obj::kShape + 4 * int64_t(k));
    if (k < axis) layout.lead = SaturatingProduct(layout.lead, n);
    else if (k == axis) layout.length = n;
    else layout.trail = SaturatingProduct(layout.trail, n);
  }
  return layout;
}

uint64_t AllocateWithShape(Workspace& ws, const uint32_t* shape, uint32_t rank, uint8_t type) {
  constexpr uint64_t kLimit = 0x7FFFFFFF;
  uint64_t count = 1;
  bool empty = false;
  for (uint32_t k = 0; k < rank; ++k) {
    if (shape[k] > obj::kLargestExtent) RaiseWsFull(ws);
    empty = empty || shape[k] == 0;
    count = SaturatingProduct(count, shape[k]);
  }
  if (empty) count = 0;
  else if (count > kLimit) RaiseWsFull(ws);
  if (rank > scratchbuf::kWords) RaiseRankLimit(ws);
  if (type == etype::kNested) CompactWorkspace(ws);
  const uint32_t at = AllocateArray(ws, int64_t(count), 4 * rank, type);
  for (uint32_t k = 0; k < rank; ++k) ws.setU32(at + 4 * int64_t(k), shape[k]);
  return count;
}

uint64_t AllocateWithAxisExtent(Workspace& ws, uint32_t objectHolder, const AxisLayout& layout,
                                uint64_t extent, uint8_t type) {
  if (extent > obj::kLargestExtent) RaiseWsFull(ws);
  uint32_t shape[scratchbuf::kWords];
  const uint32_t rank = layout.rank == 0 ? 1 : layout.rank;
  const uint32_t object = ws.u32(objectHolder);
  for (uint32_t k = 0; k < rank; ++k)
    shape[k] = k == layout.axis ? uint32_t(extent) : ws.u32(object + obj::kShape + 4 * int64_t(k));
  return AllocateWithShape(ws, shape, rank, type);
}

IntegersByPosition::IntegersByPosition(Workspace& ws, int64_t descriptor) : ws_(ws) {
  type_ = ws.u8(descriptor + desc::kType);
  size_ = ws.u32(descriptor + desc::kCount);
  const int64_t data =
      int64_t(DescribedObject(ws, descriptor)) + ws.u32(descriptor + desc::kFirstElement);
  data_ = ws.at(data, int64_t(ElementDataBytes(type_, size_)));
}

int32_t IntegersByPosition::operator[](uint64_t i) const {
  switch (type_) {
    case etype::kBoolean:
      return int32_t(BooleanAt(data_, i));
    case etype::kInteger:
      return typed::LoadInt(data_ + 4 * i);
    case etype::kFloat: {
      double value;
      std::memcpy(&value, data_ + 8 * i, 8);
      return FloatToInteger(ws_, value);
    }
    default:
      RaiseDomainError(ws_);
  }
}

void ElementTicker::Count(uint64_t elements) {
  if (int64_t(elements) > ws_.largestAttentionStep) ws_.largestAttentionStep = int64_t(elements);
  pending_ += elements;
  while (pending_ >= uint64_t(kElementsPerPollTick)) {
    pending_ -= uint64_t(kElementsPerPollTick);
    TickAttentionCountdown(ws_);
  }
}

namespace {

template <typename Tick>
void CopyElementsInSlices(Tick tick, ElementData target, uint64_t to, ElementData source,
                          uint64_t from, uint64_t n) {
  for (uint64_t done = 0; done < n;) {
    const uint64_t slice = std::min<uint64_t>(n - done, uint64_t(kElementsPerPollTick));
    CopyElements(target, to + done, source, from + done, slice);
    done += slice;
    tick(slice);
  }
}

}  // namespace

void CopyElements(ElementTicker& ticker, ElementData target, uint64_t to, ElementData source,
                  uint64_t from, uint64_t n) {
  CopyElementsInSlices([&](uint64_t slice) { ticker.Count(slice); }, target, to, source, from, n);
}

void CopyElements(AttentionTicker& ticker, ElementData target, uint64_t to, ElementData source,
                  uint64_t from, uint64_t n) {
  CopyElementsInSlices([&](uint64_t slice) { ticker.Done(int64_t(slice)); }, target, to, source,
                       from, n);
}

void FillElements(ElementTicker& ticker, ElementData target, uint64_t to, uint64_t n,
                  uint32_t fill) {
  for (uint64_t done = 0; done < n;) {
    const uint64_t slice = std::min<uint64_t>(n - done, uint64_t(kElementsPerPollTick));
    FillElements(target, to + done, slice, fill);
    done += slice;
    ticker.Count(slice);
  }
}

}  // namespace zelk
