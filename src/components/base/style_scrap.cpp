// Writing, reading and laying out style scraps.
#include "components/base/style_scrap.h"

#include <algorithm>

namespace zelk {

namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, uint16_t(v));
  Put16(out, uint16_t(v >> 16));
}

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (uint32_t(Get16(p + 2)) << 16); }

}  // namespace

std::vector<uint8_t> EncodeStyleScrap(std::span<const StyleScrapElement> elements) {
  std::vector<uint8_t> out;
  size_t n = std::min<size_t>(elements.size(), 0xFFFF);
  out.reserve(2 + kStyleScrapElementSize * n);
  Put16(out, uint16_t(n));
  for (size_t i = 0; i < n; ++i) {
    const StyleScrapElement& e = elements[i];
    Put32(out, uint32_t(e.start));
    Put16(out, uint16_t(e.lineHeight));
    Put16(out, uint16_t(e.ascent));
    Put16(out, uint16_t(e.font));
    out.push_back(e.face);
    out.push_back(0);
    Put16(out, uint16_t(e.size));
    Put16(out, e.color.red);
    Put16(out, e.color.green);
    Put16(out, e.color.blue);
  }
  return out;
}

bool DecodeStyleScrap(std::span<const uint8_t> data, std::vector<StyleScrapElement>& out) {
  out.clear();
  if (data.size() < 2) return false;
  size_t n = Get16(data.data());
  if (data.size() < 2 + kStyleScrapElementSize * n) return false;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = data.data() + 2 + kStyleScrapElementSize * i;
    StyleScrapElement e;
    e.start = int32_t(Get32(p));
    e.lineHeight = int16_t(Get16(p + 4));
    e.ascent = int16_t(Get16(p + 6));
    e.font = int16_t(Get16(p + 8));
    e.face = p[10];
    e.size = int16_t(Get16(p + 12));
    e.color = {Get16(p + 14), Get16(p + 16), Get16(p + 18)};
    out.push_back(e);
  }
  return true;
}

std::vector<StyleScrapRun> StyleScrapRuns(std::span<const StyleScrapElement> elements, int32_t length) {
  std::vector<StyleScrapRun> runs;
  if (length <= 0) return runs;
  // The elements kept, with their starts clamped to the range.
  std::vector<std::pair<int32_t, const StyleScrapElement*>> kept;
  for (const StyleScrapElement& e : elements) {
    int32_t start = std::clamp(e.start, 0, length);
    if (!kept.empty() && start < kept.back().first) continue;
    kept.push_back({start, &e});
  }
  for (size_t k = 0; k < kept.size(); ++k) {
    int32_t end = k + 1 < kept.size() ? kept[k + 1].first : length;
    if (end > kept[k].first) runs.push_back({kept[k].first, end, kept[k].second});
  }
  return runs;
}

}  // namespace zelk
