// Array images built in the free space above the heap top, and their
// becoming heap objects.
#include "interpreter/structural/image_builder.h"

#include <cstring>
#include <vector>

#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"

namespace zelk {

ImageBuilder::ImageBuilder(Workspace& ws) : ws_(ws), ticker_(ws) {
  // In heap-check mode every hole is closed first, so that an offset kept
  // across a build shows at once.
  if (ws.heapCheck && ws.i32(hdr::kHoleBytes) != 0) ForceCompaction(ws);
  slot_ = PushEmptyEntry(ws);
  base_ = ws.u32(hdr::kHeapTop);
  // The object, its back-pointer word after it and the heap's margin must
  // stay below the stack.
  const int64_t room = int64_t(ws.u32(hdr::kStackPointer)) - base_ - 4 - kHeapMargin;
  limit_ = room > 0 ? size_t(room) : 0;
}

int64_t ImageBuilder::Grow(size_t n) {
  if (n > limit_ - size_) throw NoRoom{};
  const int64_t at = base_ + int64_t(size_);
  Fill(at, nullptr, n);
  size_ += n;
  return at;
}

void ImageBuilder::Fill(int64_t at, const uint8_t* from, size_t n) {
  constexpr size_t kWordBytes = 4;
  constexpr size_t kSliceBytes = kWordBytes * size_t(kElementsPerPollTick);
  for (size_t done = 0; done < n;) {
    const size_t take = n - done < kSliceBytes ? n - done : kSliceBytes;
    uint8_t* to = ws_.at(at + int64_t(done), int64_t(take));
    if (from)
      std::memmove(to, from + done, take);
    else
      std::memset(to, 0, take);
    done += take;
    ticker_.Done(int64_t((take + kWordBytes - 1) / kWordBytes));
  }
}

uint8_t ImageBuilder::Byte(size_t at) const { return ws_.u8(base_ + int64_t(at)); }
uint16_t ImageBuilder::Half(size_t at) const { return ws_.u16(base_ + int64_t(at)); }
uint32_t ImageBuilder::Word(size_t at) const { return ws_.u32(base_ + int64_t(at)); }
void ImageBuilder::SetWord(size_t at, uint32_t value) { ws_.setU32(base_ + int64_t(at), value); }
const uint8_t* ImageBuilder::At(size_t at, size_t n) const {
  return ws_.at(base_ + int64_t(at), int64_t(n));
}

void ImageBuilder::Truncate(size_t at) {
  size_ = at;
  booleans_ = 0;
}

size_t ImageBuilder::Begin(uint32_t head, uint8_t type, const uint32_t* shape, uint32_t rank) {
  booleans_ = 0;
  const size_t start = size_;
  const int64_t at = Grow(obj::kShape + 4 * size_t(rank));
  ws_.setU32(at, head);
  ws_.setU8(at + obj::kType, type);
  ws_.setU16(at + obj::kRankBytes, uint16_t(4 * rank));
  for (uint32_t k = 0; k < rank; ++k) ws_.setU32(at + obj::kShape + 4 * k, shape[k]);
  return start;
}

size_t ImageBuilder::BeginLike(uint32_t head, uint8_t type, uint32_t like) {
  const uint32_t rank = ArrayRank(ws_, like);
  std::vector<uint32_t> shape(rank);
  for (uint32_t k = 0; k < rank; ++k) shape[k] = ws_.u32(like + obj::kShape + 4 * int64_t(k));
  return Begin(head, type, shape.data(), rank);
}

size_t ImageBuilder::ReserveItemWords(uint64_t n) {
  if (4 * n > limit_) throw NoRoom{};
  const size_t at = size_;
  Grow(size_t(4 * n));
  return at;
}

void ImageBuilder::MarkItem(size_t start, size_t words, uint64_t k) {
  SetWord(words + 4 * size_t(k), uint32_t(size_ - start));
}

void ImageBuilder::End(size_t start) {
  booleans_ = 0;
  Grow(((size_ + 3) & ~size_t(3)) - size_);
  SetWord(start + obj::kSize, uint32_t(size_ - start));
}

void ImageBuilder::CopyObject(uint32_t object, uint32_t head) {
  const uint32_t bytes = ws_.u32(object + obj::kSize);
  if (bytes > limit_ - size_) throw NoRoom{};
  const int64_t at = base_ + int64_t(size_);
  // The object lies below the heap top, apart from the image.
  Fill(at, ws_.at(object, bytes), bytes);
  size_ += bytes;
  ws_.setU32(at, head);
}

void ImageBuilder::AppendBoolean(uint32_t bit) {
  if (booleans_ % 32 == 0) Grow(4);
  const size_t word = size_ - 4;
  if (bit) SetWord(word, Word(word) | BooleanBitMask(booleans_));
  ++booleans_;
}

void ImageBuilder::AppendInteger(int32_t value) { ws_.setI32(Grow(4), value); }
void ImageBuilder::AppendFloat(double value) { ws_.setF64(Grow(8), value); }
void ImageBuilder::AppendCharacter(uint8_t value) { ws_.setU8(Grow(1), value); }

void ImageBuilder::AppendBytes(const uint8_t* data, size_t n) {
  if (n > limit_ - size_) throw NoRoom{};
  Fill(base_ + int64_t(size_), data, n);
  size_ += n;
}

uint8_t* ImageBuilder::Extend(size_t n) { return ws_.at(Grow(n), int64_t(n)); }

uint32_t ImageBuilder::Place() {
  const uint32_t object = uint32_t(base_);
  if (size_ < obj::kShape || Word(obj::kSize) != size_) RaiseSystemError(ws_);
  ws_.setU32(object + obj::kBackPointer, slot_);
  ws_.setU8(object + obj::kTag, obj::kOwnerStack);
  ws_.setU8(object + obj::kFlags, 0);
  ws_.setU16(object + obj::kLineWord, 0);
  ws_.setU32(hdr::kHeapTop, uint32_t(base_ + int64_t(size_) + 4));
  WriteStackEntry(ws_, slot_, StackEntry{uint8_t(entry::kOwns | syn::kValue), 0, object});
  return object;
}

void MakeRoomForImage(Workspace& ws, bool retried) {
  PopStackEntry(ws);  // the builder's entry, which owns nothing yet
  if (retried || ws.i32(hdr::kHoleBytes) == 0) RaiseWsFull(ws);
  ForceCompaction(ws);
}

}  // namespace zelk
