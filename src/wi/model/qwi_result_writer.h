// A writer of large exchange-array results (the Tree's list and info
// tables, the Grid's cell reads): the same code measures a result (no
// destination) and then writes it into a buffer of the measured size, so a
// large result is built once, in place, without copies of its items.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/words.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object.h"

namespace zelk {

class QwiResultWriter {
 public:
  // Null destination: measure only.
  explicit QwiResultWriter(uint8_t* destination = nullptr) : base_(destination) {}

  uint64_t Used() const { return used_; }
  bool Measuring() const { return base_ == nullptr; }

  void Int(int32_t v) {
    if (base_) {
      Header(xarray::kIntegerScalarBytes, xarray::kInteger);
      StoreWord(At(12), uint32_t(v));
    }
    used_ += xarray::kIntegerScalarBytes;
  }

  void Float(double v) {
    if (base_) XArrayMakeFloat(At(0), v);
    used_ += xarray::kFloatScalarBytes;
  }

  // An integer array of the given shape (rank = shape size) from values.
  void Ints(std::initializer_list<uint32_t> shape, const int32_t* values) {
    uint64_t n = 1;
    for (uint32_t e : shape) n *= e;
    const uint64_t length = xarray::kHeaderBytes + 4 * shape.size() + 4 * n;
    if (base_) {
      Header(uint32_t(length), uint32_t(shape.size() * 4) << 16 | xarray::kInteger);
      uint8_t* p = At(12);
      for (uint32_t e : shape) StoreWord(p, e), p += 4;
      for (uint64_t i = 0; i < n; ++i) StoreWord(p + 4 * i, uint32_t(values[i]));
    }
    used_ += length;
  }

  // A float array of the given shape, the data right after the shape.
  void Floats(std::initializer_list<uint32_t> shape, const double* values) {
    uint64_t n = 1;
    for (uint32_t e : shape) n *= e;
    const uint64_t head = xarray::kHeaderBytes + 4 * shape.size();
    const uint64_t length = head + 8 * n;
    if (base_) {
      Header(uint32_t(length), uint32_t(shape.size() * 4) << 16 | xarray::kFloat);
      uint8_t* p = At(12);
      for (uint32_t e : shape) StoreWord(p, e), p += 4;
      std::memcpy(At(head), values, 8 * n);
    }
    used_ += length;
  }

  // A character vector of host text, translated to the internal set.
  void Text(const char* host) {
    if (host == nullptr) host = "";
    const uint64_t n = std::strlen(host);
    const uint64_t length = 16 + ((n + 3) & ~uint64_t(3));
    if (base_) XArrayMakeString(At(0), host, int64_t(length));
    used_ += length;
  }

  // A character vector of a control's text, held in the screen set: every
  // character, a NUL too.
  void ScreenText(std::string_view screen) {
    const std::string internal = ScreenToInternalString(screen);
    const uint64_t length = 16 + ((internal.size() + 3) & ~uint64_t(3));
    if (base_)
      XArrayMakeBytes(At(0), reinterpret_cast<const uint8_t*>(internal.data()), uint32_t(internal.size()),
                      int64_t(length));
    used_ += length;
  }

  // A nested array of the given shape: its header with room for the item
  // offsets; each item is written after Item(start, k) and the whole
  // closed by End(start).
  uint64_t BeginNested(std::initializer_list<uint32_t> shape) {
    const uint64_t start = used_;
    uint64_t n = 1;
    for (uint32_t e : shape) n *= e;
    if (base_) {
      Header(0, uint32_t(shape.size() * 4) << 16 | xarray::kNested);
      uint8_t* p = At(12);
      for (uint32_t e : shape) StoreWord(p, e), p += 4;
    }
    used_ += xarray::kHeaderBytes + 4 * shape.size() + 4 * n;
    ranks_.push_back(uint32_t(shape.size()));
    return start;
  }
  void Item(uint64_t start, uint64_t k) {
    if (base_)
      StoreWord(base_ + start + xarray::kHeaderBytes + 4 * ranks_.back() + 4 * k,
                uint32_t(used_ - start));
  }
  void End(uint64_t start) {
    if (base_) StoreWord(base_ + start + 4, uint32_t(used_ - start));
    ranks_.pop_back();
  }

 private:
  uint8_t* At(uint64_t offset) { return base_ + used_ + offset; }
  void Header(uint32_t length, uint32_t type) {
    StoreWord(At(0), 0);
    StoreWord(At(4), length);
    StoreWord(At(8), type);
  }

  uint8_t* base_;
  uint64_t used_ = 0;
  std::vector<uint32_t> ranks_;
};

// What ⎕WI makes of a member followed by several numbers is a nested
// vector of numeric scalars: such an argument is given back as one simple
// float vector (held in `storage`); any other argument as it is.
inline QwiArg QwiFlatNumbers(QwiArg argument, std::vector<uint8_t>& storage) {
  QwiArrayShape shape;
  std::vector<QwiArg> items;
  if (!QwiReadShape(argument, shape) || shape.type != xarray::kNested || shape.rank != 1 ||
      !QwiNestedItems(argument, items))
    return argument;
  std::vector<double> values;
  for (const QwiArg& item : items) {
    QwiArrayShape one;
    if (!QwiReadShape(item, one) || one.rank != 0 ||
        (one.type != xarray::kBoolean && one.type != xarray::kInteger && one.type != xarray::kFloat))
      return argument;
    bool failed = false;
    values.push_back(XArrayElementAsFloat(0, item.array, item.bytes, failed));
    if (failed) return argument;
  }
  storage.assign(16 + 8 * values.size() + 16, 0);
  XArrayMakeFloatVector(storage.data(), values.data(), values.size(), int64_t(storage.size()));
  return QwiArg{storage.data(), 16 + 8 * values.size()};
}

// A method's result built by `build` in a fresh large-result buffer: built
// once to measure it, then again into a buffer of that size.  4 for a
// result longer than a length word holds, 68 when the buffer cannot be had.
template <typename Build>
int WriteLargeResult(QwiObj* object, Build build) {
  QwiResultWriter measure;
  build(measure);
  if (measure.Used() > UINT32_MAX) return qwi_error::kWsFull;
  uint8_t* buffer = QwiAllocLargeResult(object, measure.Used());
  if (buffer == nullptr) return qwi_error::kFileIo;
  QwiResultWriter writer(buffer);
  build(writer);
  return 0;
}

}  // namespace zelk
