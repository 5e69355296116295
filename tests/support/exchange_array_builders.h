// Exchange arrays built by hand for tests: a header and shape, then the
// data words, padded to a multiple of 4.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/exchange/exchange_arrays.h"

namespace zelk::test_arrays {

inline std::vector<uint8_t> Array(uint8_t type, std::vector<uint32_t> shape,
                                  const std::vector<uint8_t>& data) {
  std::vector<uint8_t> bytes(12 + 4 * shape.size());
  const uint32_t typeWord = type | uint32_t(4 * shape.size()) << 16;
  std::memcpy(bytes.data() + 8, &typeWord, 4);
  for (size_t i = 0; i < shape.size(); ++i) std::memcpy(bytes.data() + 12 + 4 * i, &shape[i], 4);
  bytes.insert(bytes.end(), data.begin(), data.end());
  while (bytes.size() % 4 != 0) bytes.push_back(0);
  const uint32_t length = uint32_t(bytes.size());
  std::memcpy(bytes.data() + 4, &length, 4);
  return bytes;
}

template <typename T>
std::vector<uint8_t> Data(const std::vector<T>& values) {
  std::vector<uint8_t> bytes(sizeof(T) * values.size());
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

inline std::vector<uint8_t> Chars(const std::string& text) { return {text.begin(), text.end()}; }

// A character vector as the exchange arrays' own writer makes it, as long
// as its length word says (empty when it cannot be made).
inline std::vector<uint8_t> CharacterVector(const std::string& text) {
  std::vector<uint8_t> array(16 + text.size() + 4, 0);
  if (XArrayMakeBytes(array.data(), reinterpret_cast<const uint8_t*>(text.data()),
                      uint32_t(text.size()), int64_t(array.size())) != 0)
    return {};
  uint32_t length = 0;
  std::memcpy(&length, array.data() + 4, 4);
  array.resize(length);
  return array;
}

}  // namespace zelk::test_arrays
