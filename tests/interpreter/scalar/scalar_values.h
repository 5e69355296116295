// Building APL values in a test workspace and reading them back as text, for
// the tests of the scalar functions.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "interpreter/engine/header.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/scalar_tables.h"
#include "support/property_words.h"

namespace zelk::test {

struct Value {
  uint8_t type = etype::kInteger;
  std::vector<uint32_t> shape;  // empty: a scalar
  std::vector<int32_t> ints;    // booleans and integers
  std::vector<double> floats;
  std::string chars;
  std::vector<Value> items;
};

inline Value Ints(std::vector<int32_t> v) {
  Value x;
  x.shape = {uint32_t(v.size())};
  x.ints = std::move(v);
  return x;
}
inline Value Int(int32_t v) {
  Value x;
  x.ints = {v};
  return x;
}
inline Value Bools(std::vector<int32_t> v) {
  Value x = Ints(std::move(v));
  x.type = etype::kBoolean;
  return x;
}
inline Value Bool(int32_t v) {
  Value x = Int(v);
  x.type = etype::kBoolean;
  return x;
}
inline Value Floats(std::vector<double> v) {
  Value x;
  x.type = etype::kFloat;
  x.shape = {uint32_t(v.size())};
  x.floats = std::move(v);
  return x;
}
inline Value Float(double v) {
  Value x;
  x.type = etype::kFloat;
  x.floats = {v};
  return x;
}
inline Value Chars(std::string s) {
  Value x;
  x.type = etype::kCharacter;
  x.shape = {uint32_t(s.size())};
  x.chars = std::move(s);
  return x;
}
inline Value Char(char c) {
  Value x;
  x.type = etype::kCharacter;
  x.chars = std::string(1, c);
  return x;
}
inline Value Nest(std::vector<Value> items) {
  Value x;
  x.type = etype::kNested;
  x.shape = {uint32_t(items.size())};
  x.items = std::move(items);
  return x;
}
inline Value Reshaped(Value v, std::vector<uint32_t> shape) {
  v.shape = std::move(shape);
  return v;
}
inline Value Enclose(Value v) {
  Value x;
  x.type = etype::kNested;
  x.items = {std::move(v)};
  return x;
}

inline uint64_t CountOf(const Value& v) {
  uint64_t n = 1;
  for (uint32_t s : v.shape) n *= s;
  return n;
}

inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
  b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
}

// The image of a value as a nested array holds it: tag word, size, type, shape,
// data, items; no back pointer.  An empty nested value holds its first listed
// item as its prototype.
inline std::vector<uint8_t> ImageOf(const Value& v) {
  std::vector<uint8_t> b;
  Put32(b, 0);
  Put32(b, 0);
  b.push_back(v.type);
  b.push_back(0);
  const uint16_t rankBytes = uint16_t(4 * v.shape.size());
  b.push_back(uint8_t(rankBytes));
  b.push_back(uint8_t(rankBytes >> 8));
  for (uint32_t s : v.shape) Put32(b, s);
  const uint64_t n = CountOf(v);
  switch (v.type) {
    case etype::kBoolean:
      for (uint64_t w = 0; w < (n + 31) / 32; ++w) {
        uint32_t word = 0;
        for (uint64_t i = 32 * w; i < n && i < 32 * w + 32; ++i)
          if (v.ints[i]) word |= 0x80000000u >> (i % 32);
        Put32(b, word);
      }
      break;
    case etype::kInteger:
      for (uint64_t i = 0; i < n; ++i) Put32(b, uint32_t(v.ints[i]));
      break;
    case etype::kFloat:
      for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v.floats[i]);
        b.insert(b.end(), p, p + 8);
      }
      break;
    case etype::kCharacter:
      b.insert(b.end(), v.chars.begin(), v.chars.end());
      while (b.size() % 4) b.push_back(0);
      break;
    case etype::kNested: {
      const size_t table = b.size();
      for (uint64_t i = 0; i < n; ++i) Put32(b, 0);
      for (size_t i = 0; i < v.items.size(); ++i) {
        const uint32_t at = uint32_t(b.size());
        if (i < n) std::memcpy(&b[table + 4 * i], &at, 4);
        const std::vector<uint8_t> item = ImageOf(v.items[i]);
        b.insert(b.end(), item.begin(), item.end());
      }
      break;
    }
  }
  const uint32_t size = uint32_t(b.size());
  std::memcpy(&b[4], &size, 4);
  return b;
}

// Pushes the value as a new array owned by a new stack entry; returns the
// entry's value word (the holder a descriptor is set up through).
inline uint32_t PushValue(Workspace& ws, const Value& v) {
  const std::vector<uint8_t> image = ImageOf(v);
  const uint32_t shapeBytes = uint32_t(4 * v.shape.size());
  const uint64_t n = CountOf(v);
  const uint32_t fixed = uint32_t(12 + shapeBytes + ElementDataBytes(v.type, n));
  const uint32_t extra = v.type == etype::kNested ? uint32_t(image.size()) - fixed : 0;
  const uint32_t shape = AllocateArray(ws, int64_t(n), shapeBytes, v.type, extra);
  const uint32_t object = shape - obj::kShape;
  std::memcpy(ws.at(object + 8, int64_t(image.size()) - 8), image.data() + 8, image.size() - 8);
  return ws.u32(hdr::kStackPointer) + entry::kValue;
}

// The value at an object as text: a type letter (B I F C N) then the shape in
// brackets when not a scalar, then the elements; nested items in parentheses.
inline std::string Render(const Workspace& ws, int64_t object) {
  const uint8_t type = ws.u8(object + obj::kType);
  const uint32_t rank = ws.u16(object + obj::kRankBytes) / 4;
  std::string s;
  s += type == etype::kBoolean   ? "B"
       : type == etype::kInteger ? "I"
       : type == etype::kFloat   ? "F"
       : type == etype::kCharacter ? "C"
                                 : "N";
  uint64_t n = 1;
  if (rank != 0) {
    s += "[";
    for (uint32_t k = 0; k < rank; ++k) {
      const uint32_t len = ws.u32(object + 12 + 4 * k);
      n *= len;
      s += (k ? " " : "") + std::to_string(len);
    }
    s += "]";
  }
  s += ":";
  const int64_t data = object + 12 + 4 * rank;
  for (uint64_t i = 0; i < n; ++i) {
    if (i) s += type == etype::kCharacter ? "" : " ";
    switch (type) {
      case etype::kBoolean:
        s += BooleanAt(ws, data, i) ? "1" : "0";
        break;
      case etype::kInteger:
        s += std::to_string(ws.i32(data + 4 * int64_t(i)));
        break;
      case etype::kFloat: {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", ws.f64(data + 8 * int64_t(i)));
        s += text;
        break;
      }
      case etype::kCharacter:
        s += char(ws.u8(data + int64_t(i)));
        break;
      default:
        s += "(" + Render(ws, object + ws.u32(data + 4 * int64_t(i))) + ")";
    }
  }
  if (type == etype::kNested && n == 0) {
    const int64_t stored = data;
    if (object + ws.u32(object + 4) - stored >= 12) s += "proto(" + Render(ws, stored) + ")";
  }
  return s;
}

// Whether the bits after the last element of every boolean array inside the
// value are zero.
inline bool UnusedBitsClear(const Workspace& ws, int64_t object) {
  const uint8_t type = ws.u8(object + obj::kType);
  const uint32_t rank = ws.u16(object + obj::kRankBytes) / 4;
  uint64_t n = 1;
  for (uint32_t k = 0; k < rank; ++k) n *= ws.u32(object + 12 + 4 * k);
  const int64_t data = object + 12 + 4 * rank;
  if (type == etype::kBoolean && n % 32 != 0) {
    const uint32_t last = ws.u32(data + 4 * int64_t(n / 32));
    if (last & (0xFFFFFFFFu >> (n % 32))) return false;
  }
  if (type == etype::kNested)
    for (uint64_t i = 0; i < n; ++i)
      if (!UnusedBitsClear(ws, object + ws.u32(data + 4 * int64_t(i)))) return false;
  return true;
}

}  // namespace zelk::test
