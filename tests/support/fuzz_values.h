// Reading fuzz input as extended values: ten bytes at a time, short input
// padded with zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "interpreter/engine/extended.h"

namespace zelk::test {

inline ExtendedValue TakeExtendedBytes(const uint8_t*& data, size_t& size) {
  uint8_t bytes[10] = {};
  const size_t n = size < 10 ? size : 10;
  std::memcpy(bytes, data, n);
  data += n;
  size -= n;
  ExtendedValue v;
  std::memcpy(&v.signExponent, bytes, 2);
  std::memcpy(&v.high, bytes + 2, 4);
  std::memcpy(&v.low, bytes + 6, 4);
  return v;
}

}  // namespace zelk::test
