// Where the text engine gets its sizes: the font metrics and the advance of
// every host character in one style (font number, size, face).  The engine
// measures only through a TextMeasurer, so what it lays out is what the port
// draws (both read the same font tables), and tests lay text out with a
// fixed-width fake that needs no fonts at all.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "platform/gfx/font.h"

namespace zelk {

namespace gfx {
class FontCatalog;
}

// One style's measures.  A width is the sum of the advances of its
// characters, so a run can be measured a character at a time.
struct StyleMeasure {
  gfx::FontMetrics metrics;
  std::array<int32_t, 256> advance{};
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // The reference stays valid as long as the measurer.
  virtual const StyleMeasure& Measure(int16_t font, int32_t size, uint16_t face) = 0;
};

// Measures through a font catalog (the process's shared one unless given).
class CatalogMeasurer : public TextMeasurer {
 public:
  explicit CatalogMeasurer(gfx::FontCatalog* catalog = nullptr) : catalog_(catalog) {}
  const StyleMeasure& Measure(int16_t font, int32_t size, uint16_t face) override;
  // The measurer of the shared catalog, which every engine uses unless told
  // otherwise.  It follows gfx::FontCatalog::SetShared.
  static CatalogMeasurer& Shared();

 private:
  gfx::FontCatalog* catalog_;
  gfx::FontCatalog* cached_for_ = nullptr;
  std::map<std::tuple<int16_t, int32_t, uint16_t>, std::unique_ptr<StyleMeasure>> cache_;
};

}  // namespace zelk
