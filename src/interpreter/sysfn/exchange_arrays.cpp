// Exchange arrays copied out of the workspace.
#include "interpreter/sysfn/exchange_arrays.h"

#include <cstring>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"

namespace zelk {

uint16_t FlattenArrayInto(const Workspace& ws, uint32_t value, std::vector<uint8_t>& out, uint32_t room) {
  const uint32_t size = ws.u32(value + obj::kSize);
  if (size > room) return errc::kWsFull;
  const uint8_t* bytes = ws.at(value, size);
  out.assign(bytes, bytes + size);
  std::memset(out.data(), 0, 4);  // the tag word: no owner outside the workspace
  return 0;
}

uint32_t ExchangeWord(const std::vector<uint8_t>& array, size_t offset) {
  uint32_t word = 0;
  if (offset + 4 <= array.size()) std::memcpy(&word, array.data() + offset, 4);
  return word;
}

}  // namespace zelk
