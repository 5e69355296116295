// The catalog measurer: each style's table copied once from the resolved
// font.
#include "components/base/text_measurer.h"

#include "platform/gfx/font_catalog.h"

namespace zelk {

const StyleMeasure& CatalogMeasurer::Measure(int16_t font, int32_t size, uint16_t face) {
  gfx::FontCatalog& catalog = catalog_ ? *catalog_ : gfx::FontCatalog::Shared();
  if (&catalog != cached_for_) {
    // Another catalog, other fonts: the tables measured so far no longer
    // hold.  Engines keep pointers into the cache, so only a change of the
    // shared catalog (tests pin theirs before any text exists) clears it.
    cache_.clear();
    cached_for_ = &catalog;
  }
  auto key = std::make_tuple(font, size, face);
  auto it = cache_.find(key);
  if (it != cache_.end()) return *it->second;
  const gfx::Font& resolved = catalog.Resolve(font, size, face);
  auto measure = std::make_unique<StyleMeasure>();
  measure->metrics = resolved.Metrics();
  for (int c = 0; c < 256; ++c) measure->advance[size_t(c)] = resolved.CharWidth(uint8_t(c));
  return *cache_.emplace(key, std::move(measure)).first->second;
}

CatalogMeasurer& CatalogMeasurer::Shared() {
  static CatalogMeasurer shared;
  return shared;
}

}  // namespace zelk
