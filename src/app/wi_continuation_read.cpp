// The continuation read of a windowing member.
#include "app/wi_continuation_read.h"

#include <cstring>

#include "host/exchange/exchange_arrays.h"

namespace zelk {

int ContinueWindowingRead(std::optional<std::vector<uint8_t>>& saved, uint8_t* buffer, size_t room,
                          uint32_t& sizeNeeded, bool& tooSmall) {
  tooSmall = false;
  sizeNeeded = 0;
  const size_t length = saved ? saved->size() : xarray::kEmptyMatrixBytes;
  if (length > room) {
    tooSmall = true;
    sizeNeeded = static_cast<uint32_t>(length);
    return xarray::kWsFull;
  }
  if (!saved) return XArrayMakeEmptyMatrix(buffer);
  if (length != 0) std::memcpy(buffer, saved->data(), length);
  saved.reset();
  return xarray::kOk;
}

}  // namespace zelk
