#include "components/font_family_names.h"

#include <cstring>
#include <string>
#include <vector>

#include "host/exchange_arrays.h"
#include "host/host_text.h"
#include "platform/gfx/font_catalog.h"

namespace zelk {
namespace {

// A family name (UTF-8) in host characters: '?' for what the host set lacks.
std::string HostName(const std::string& utf8, const gfx::FontCatalog& fonts) {
  std::string out;
  size_t at = 0;
  while (at < utf8.size()) {
    size_t used = 0;
    uint32_t cp = DecodeUtf8(std::string_view(utf8).substr(at), used);
    char c = '?';
    for (int k = 1; k < 256; ++k)
      if (fonts.HostUnicode()[size_t(k)] == cp) {
        c = char(k);
        break;
      }
    out.push_back(c);
    at += used;
  }
  return out;
}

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
    std::string host = HostName(names[i], fonts);
    int e = XArrayMakeString(buffer + total, host.c_str(), room - int64_t(total));
    if (e != xarray::kOk) return e;
    uint32_t length;
    std::memcpy(&length, buffer + total + 4, 4);
    total += length;
  }
  PutWord(buffer + 4, uint32_t(total));
  return xarray::kOk;
}

}  // namespace zelk
