#include "components/base/font_family_names.h"

#include <cstring>
#include <string>
#include <vector>

#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "platform/gfx/font_catalog.h"

namespace zelk {
namespace {

void PutWord(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

}  // namespace

int FontFamilyNames(uint8_t* buffer, int64_t room) {
  gfx::FontCatalog& fonts = gfx::FontCatalog::Shared();
  std::vector<std::string> names = fonts.FamilyNames();  // "." names already left out
  uint32_t count = uint32_t(names.size());
  uint64_t total = 16 + 4 * uint64_t(count);
  if (int64_t(total) > room) return xarray::kWsFull;
  PutWord(buffer, 0);
  PutWord(buffer + 4, uint32_t(total));
  PutWord(buffer + 8, 0x4000F);
  PutWord(buffer + 12, count);
  for (uint32_t i = 0; i < count; ++i) {
    PutWord(buffer + 16 + 4 * i, uint32_t(total));
    // The machine's names (UTF-8) through the inverse of the host's
    // conversion: every character the interpreter knows kept.
    const std::string internal = HostTextToInternal(names[i]);
    int e = XArrayMakeBytes(buffer + total, reinterpret_cast<const uint8_t*>(internal.data()),
                            uint32_t(internal.size()), room - int64_t(total));
    if (e != xarray::kOk) return e;
    uint32_t length;
    std::memcpy(&length, buffer + total + 4, 4);
    total += length;
  }
  PutWord(buffer + 4, uint32_t(total));
  return xarray::kOk;
}

}  // namespace zelk
