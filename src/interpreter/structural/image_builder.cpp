// Array images built outside the workspace, and their placing in the heap.
#include "interpreter/structural/image_builder.h"

#include <cstring>

#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"

namespace zelk {

ImageBuilder::ImageBuilder(Workspace& ws) : ws_(ws) {}

void ImageBuilder::Grow(size_t n) {
  if (bytes_.size() + n > ws_.size()) RaiseWsFull(ws_);
  bytes_.resize(bytes_.size() + n);
}

uint32_t ImageBuilder::Word(size_t at) const {
  uint32_t w;
  std::memcpy(&w, bytes_.data() + at, 4);
  return w;
}

void ImageBuilder::SetWord(size_t at, uint32_t value) {
  std::memcpy(bytes_.data() + at, &value, 4);
}

size_t ImageBuilder::Begin(uint32_t head, uint8_t type, const uint32_t* shape, uint32_t rank) {
  booleans_ = 0;
  const size_t start = bytes_.size();
  Grow(obj::kShape + 4 * size_t(rank));
  SetWord(start, head);
  bytes_[start + obj::kType] = type;
  bytes_[start + obj::kZero] = 0;
  const uint16_t rankBytes = uint16_t(4 * rank);
  std::memcpy(bytes_.data() + start + obj::kRankBytes, &rankBytes, 2);
  for (uint32_t k = 0; k < rank; ++k) SetWord(start + obj::kShape + 4 * k, shape[k]);
  return start;
}

size_t ImageBuilder::BeginLike(uint32_t head, uint8_t type, uint32_t like) {
  const uint32_t rank = ArrayRank(ws_, like);
  std::vector<uint32_t> shape(rank);
  for (uint32_t k = 0; k < rank; ++k) shape[k] = ws_.u32(like + obj::kShape + 4 * int64_t(k));
  return Begin(head, type, shape.data(), rank);
}

size_t ImageBuilder::ReserveItemWords(uint64_t n) {
  if (4 * n > ws_.size()) RaiseWsFull(ws_);
  const size_t at = bytes_.size();
  Grow(size_t(4 * n));
  return at;
}

void ImageBuilder::MarkItem(size_t start, size_t words, uint64_t k) {
  SetWord(words + 4 * size_t(k), uint32_t(bytes_.size() - start));
}

void ImageBuilder::End(size_t start) {
  booleans_ = 0;
  const size_t padded = (bytes_.size() + 3) & ~size_t(3);
  Grow(padded - bytes_.size());
  SetWord(start + obj::kSize, uint32_t(bytes_.size() - start));
}

void ImageBuilder::CopyObject(uint32_t object, uint32_t head) {
  const uint32_t bytes = ws_.u32(object + obj::kSize);
  const size_t at = bytes_.size();
  Grow(bytes);
  std::memcpy(bytes_.data() + at, ws_.at(object, bytes), bytes);
  SetWord(at, head);
}

void ImageBuilder::AppendBoolean(uint32_t bit) {
  if (booleans_ % 32 == 0) Grow(4);
  const size_t word = bytes_.size() - 4;
  if (bit) SetWord(word, Word(word) | BooleanBitMask(booleans_));
  ++booleans_;
}

void ImageBuilder::AppendInteger(int32_t value) {
  Grow(4);
  std::memcpy(bytes_.data() + bytes_.size() - 4, &value, 4);
}

void ImageBuilder::AppendFloat(double value) {
  Grow(8);
  std::memcpy(bytes_.data() + bytes_.size() - 8, &value, 8);
}

void ImageBuilder::AppendCharacter(uint8_t value) {
  Grow(1);
  bytes_.back() = value;
}

void ImageBuilder::AppendBytes(const uint8_t* data, size_t n) {
  const size_t at = bytes_.size();
  Grow(n);
  std::memcpy(bytes_.data() + at, data, n);
}

uint8_t* ImageBuilder::Extend(size_t n) {
  const size_t at = bytes_.size();
  Grow(n);
  return bytes_.data() + at;
}

uint32_t PushImage(Workspace& ws, const ImageBuilder& image) {
  const uint8_t* bytes = image.data();
  const uint8_t type = bytes[obj::kType];
  uint16_t rankBytes;
  std::memcpy(&rankBytes, bytes + obj::kRankBytes, 2);
  uint64_t count = 1;
  for (uint32_t k = 0; k < rankBytes / 4u; ++k) count *= image.Word(obj::kShape + 4 * k);
  const uint64_t tableEnd = obj::kShape + rankBytes + ElementDataBytes(type, count);
  const uint64_t extra = type == etype::kNested ? image.size() - tableEnd : 0;
  if (count > 0x7FFFFFFF || extra > ws.size()) RaiseWsFull(ws);
  const uint32_t object =
      AllocateArray(ws, int64_t(count), rankBytes, type, uint32_t(extra)) - obj::kShape;
  if (ws.u32(object + obj::kSize) != image.size()) RaiseSystemError(ws);
  const size_t body = image.size() - obj::kHeaderBytes;
  std::memcpy(ws.at(object + obj::kHeaderBytes, int64_t(body)), bytes + obj::kHeaderBytes, body);
  return object;
}

}  // namespace zelk
