// Nested arguments and results, and owned copies of exchange arrays.
#include "wi/model/qwi_arrays.h"

#include <cstring>

#include "host/exchange/exchange_arrays.h"
#include "interpreter/engine/element_types.h"

namespace zelk {

bool QwiReadShape(QwiArg argument, QwiArrayShape& shape) {
  if (!argument.Given() || argument.bytes < xarray::kHeaderBytes) return false;
  const uint8_t* a = argument.array;
  const uint64_t length = LoadWord(a + 4);
  const uint32_t typeWord = LoadWord(a + 8);
  const uint32_t rankBytes = typeWord >> 16;
  if (rankBytes % 4 != 0 || length > argument.bytes ||
      length < xarray::kHeaderBytes + uint64_t(rankBytes))
    return false;
  shape.type = uint8_t(typeWord);
  shape.rank = rankBytes / 4;
  shape.length = uint32_t(length);
  shape.shape.clear();
  shape.count = 1;
  for (uint32_t k = 0; k < shape.rank; ++k) {
    const uint32_t extent = LoadWord(a + 12 + 4 * k);
    shape.shape.push_back(extent);
    shape.count *= extent;
    if (shape.count > UINT32_MAX) return false;
  }
  return true;
}

bool QwiNestedItems(QwiArg argument, std::vector<QwiArg>& items) {
  items.clear();
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape) || shape.type != xarray::kNested) return false;
  const uint64_t offsets = xarray::kHeaderBytes + 4 * uint64_t(shape.rank);
  if (offsets + 4 * shape.count > shape.length) return false;
  for (uint64_t k = 0; k < shape.count; ++k) {
    const uint64_t offset = LoadWord(argument.array + offsets + 4 * k);
    if (offset < offsets || offset % 4 != 0 || offset + xarray::kHeaderBytes > shape.length)
      return false;
    const uint64_t itemLength = LoadWord(argument.array + offset + 4);
    if (itemLength < xarray::kHeaderBytes || offset + itemLength > shape.length) return false;
    items.push_back(QwiArg{argument.array + offset, itemLength});
  }
  return true;
}

std::unique_ptr<std::vector<uint8_t>> QwiCopyArray(QwiArg argument) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return nullptr;
  return std::make_unique<std::vector<uint8_t>>(argument.array, argument.array + shape.length);
}

int QwiCopyStoredArray(QwiObj* object, const std::vector<uint8_t>& array, uint8_t* result,
                       int64_t room) {
  if (int64_t(array.size()) > room) {
    if (object && object->ownerTask) object->ownerTask->SetPendingResult(uint32_t(array.size()));
    return qwi_error::kWsFull;
  }
  std::memcpy(result, array.data(), array.size());
  return qwi_error::kOk;
}

QwiNestedWriter::QwiNestedWriter(uint8_t* result, int64_t room,
                                 std::initializer_list<uint32_t> shape)
    : result_(result), room_(room), rank_(uint32_t(shape.size())) {
  count_ = 1;
  for (uint32_t extent : shape) count_ *= extent;
  used_ = xarray::kHeaderBytes + 4 * uint64_t(rank_) + 4 * count_;
  if (int64_t(used_) > room_) {
    status_ = qwi_error::kWsFull;
    return;
  }
  StoreWord(result_, 0);
  StoreWord(result_ + 4, uint32_t(used_));
  StoreWord(result_ + 8, (4 * rank_) << 16 | xarray::kNested);
  uint32_t k = 0;
  for (uint32_t extent : shape) StoreWord(result_ + 12 + 4 * k++, extent);
}

int QwiNestedWriter::Commit(int writerCode) {
  if (status_ != 0) return status_;
  if (writerCode != 0) return status_ = writerCode;
  const uint32_t length = LoadWord(Next() + 4);
  if (items_ >= count_ || int64_t(used_ + length) > room_) return status_ = qwi_error::kWsFull;
  StoreWord(result_ + xarray::kHeaderBytes + 4 * rank_ + 4 * items_, uint32_t(used_));
  used_ += length;
  ++items_;
  return 0;
}

int QwiNestedWriter::Finish() {
  if (status_ != 0) return status_;
  StoreWord(result_ + 4, uint32_t(used_));
  return 0;
}

int QwiReadMemberName(QwiArg argument, std::string& name, uint32_t limit) {
  std::vector<uint8_t> text(size_t(limit) + 1);
  if (XArrayGetRawString(argument.array, argument.bytes, text.data(), limit) != 0)
    return qwi_error::kDomain;
  name = reinterpret_cast<const char*>(text.data());
  for (char& c : name) c = char(uint8_t(c) & 0x7F);
  return 0;
}

int QwiRawText(uint8_t* result, std::string_view bytes, int64_t room) {
  return XArrayMakeBytes(result, reinterpret_cast<const uint8_t*>(bytes.data()),
                         uint32_t(bytes.size()), room);
}

}  // namespace zelk
