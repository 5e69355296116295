// A 32-bit word as it lies in memory, in native order (the image's and the
// exchange arrays'), read and written at any byte address.
#pragma once

#include <cstdint>
#include <cstring>

namespace zelk {

inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
inline void StoreWord(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }

}  // namespace zelk
