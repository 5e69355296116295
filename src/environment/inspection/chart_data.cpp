// The series of a chart window, from its copy of the charted array.
#include "environment/inspection/chart_data.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "components/charts/chart.h"
#include "host/exchange/exchange_arrays.h"

namespace zelk {

namespace {

constexpr int kDone = 0, kDomain = 12, kNoMemory = 68;
constexpr uint32_t kLongestOption = 1023;
constexpr size_t kLongestTitle = 255;

uint32_t U32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

struct Header {
  uint8_t type = 0;
  uint32_t rank = 0;
  uint32_t shape[2] = {0, 0};
  uint64_t dataOffset = 0;
};

bool ReadHeader(const uint8_t* bytes, uint64_t available, Header& h) {
  if (!bytes || available < xarray::kHeaderBytes) return false;
  const uint32_t length = U32(bytes + 4);
  if (length < xarray::kHeaderBytes || length > available) return false;
  const uint32_t typeWord = U32(bytes + 8);
  h.type = uint8_t(typeWord & 0xFF);
  h.rank = (typeWord >> 16) / 4;
  if (h.rank > 2) return false;
  h.dataOffset = xarray::kHeaderBytes + 4ull * h.rank;
  if (h.dataOffset > length) return false;
  for (uint32_t i = 0; i < h.rank; ++i) h.shape[i] = U32(bytes + xarray::kHeaderBytes + 4 * i);
  return true;
}

// Item `index` of a nested array: where it lies and the bytes it may use.
bool NestedItem(const uint8_t* bytes, uint64_t available, uint64_t index, const uint8_t*& item,
                uint64_t& itemBytes) {
  Header h;
  if (!ReadHeader(bytes, available, h) || h.type != xarray::kNested) return false;
  const uint64_t length = U32(bytes + 4);
  const uint64_t at = h.dataOffset + 4 * index;
  if (at + 4 > length) return false;
  const uint32_t offset = U32(bytes + at);
  if (offset >= length) return false;
  item = bytes + offset;
  itemBytes = length - offset;
  return true;
}

bool ItemIsCharacter(const uint8_t* bytes, uint64_t available, uint64_t index) {
  const uint8_t* item;
  uint64_t itemBytes;
  Header h;
  return NestedItem(bytes, available, index, item, itemBytes) && ReadHeader(item, itemBytes, h) &&
         h.type == xarray::kCharacter;
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(uint8_t(c)));
  return text;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string IndexName(const std::string& name, const char* form, int index) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, form, index);
  return name + buffer;
}

}  // namespace

void SetChartType(MChart& chart, int32_t type, bool grids) {
  chart.ChartType = type;
  if (grids) chart.Style |= chart_style::kXMajorGrid | chart_style::kYMajorGrid;
  else chart.Style &= ~(chart_style::kXMajorGrid | chart_style::kYMajorGrid);
}

ChartData::ChartData(std::vector<uint8_t> copy, std::string name, int origin)
    : copy_(std::move(copy)), name_(std::move(name)), origin_(origin) {}

bool ChartData::IsNested() const {
  Header h;
  return ReadHeader(copy_.data(), copy_.size(), h) && h.type == xarray::kNested;
}

double ChartData::Element(uint64_t index, bool& failed) const {
  return XArrayElementAsFloat(index, copy_.data(), copy_.size(), failed);
}

void ChartData::AnalyseLayout(MChart& chart) {
  Header h;
  if (!ReadHeader(copy_.data(), copy_.size(), h)) return;
  if (h.type == xarray::kNested) {
    SetChartType(chart, chart_kind::kBar, false);
    return;
  }
  if (h.rank == 1) {
    rows = 1;
    columns = int32_t(h.shape[0]);
    seriesByRows = true;
    xValuesMode = 0;
    return;
  }
  rows = int32_t(h.shape[0]);
  columns = int32_t(h.shape[1]);
  if (rows == 1 || columns == 1) {
    seriesByRows = rows == 1;
    xValuesMode = 0;
    return;
  }
  // The longer side runs along the x axis.
  seriesByRows = columns > rows;
  const int32_t k = seriesByRows ? columns : rows;
  if (k < 3) return;
  auto scan = [&](bool first, bool& increasing, bool& even) {
    increasing = even = true;
    auto at = [&](int32_t p) {
      const int64_t line = first ? 0 : (seriesByRows ? rows - 1 : columns - 1);
      const uint64_t index = seriesByRows ? uint64_t(line * columns + p) : uint64_t(int64_t(p) * columns + line);
      bool failed = false;
      return Element(index, failed);
    };
    const double step = at(1) - at(0);
    for (int32_t p = 1; p < k; ++p) {
      const double d = at(p) - at(p - 1);
      if (!(d > 0)) {
        increasing = false;
        break;
      }
      if (d != step) even = false;
    }
  };
  bool firstUp, firstEven, lastUp, lastEven;
  scan(true, firstUp, firstEven);
  scan(false, lastUp, lastEven);
  if (!firstUp) xValuesMode = lastUp ? 2 : 0;
  else if (!lastUp || firstEven) xValuesMode = 1;
  else xValuesMode = lastEven ? 2 : 1;
}

int ChartData::ApplyOptions(MChart& chart, const uint8_t* description, uint64_t bytes, int pass) {
  if (!description) return kDone;
  Header h;
  if (!ReadHeader(description, bytes, h)) return kDomain;
  int seriesNamed = 0;
  auto one = [&](const uint8_t* text, uint64_t textBytes) {
    std::vector<char> buffer(kLongestOption + 1);
    const int code = XArrayGetString(text, textBytes, buffer.data(), kLongestOption);
    if (code != 0) return code;
    return ApplyOption(chart, std::string(buffer.data()), pass, seriesNamed);
  };
  if (h.type == xarray::kCharacter) return one(description, bytes);
  if (h.type != xarray::kNested || h.rank != 1) return kDomain;
  for (uint32_t i = 0; i < h.shape[0]; ++i) {
    const uint8_t* item;
    uint64_t itemBytes;
    if (!NestedItem(description, bytes, i, item, itemBytes)) return kDomain;
    const int code = one(item, itemBytes);
    if (code != 0) return code;
  }
  return kDone;
}

int ChartData::ApplyOption(MChart& chart, const std::string& text, int pass, int& seriesNamed) {
  size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos) return kDomain;
  const size_t keyEnd = text.find_first_of(" =", at);
  if (keyEnd == std::string::npos) return kDomain;
  const std::string key = Lower(text.substr(at, keyEnd - at));
  at = text.find_first_not_of(' ', keyEnd);
  if (at == std::string::npos || text[at] != '=') return kDomain;
  at = text.find_first_not_of(' ', at + 1);
  std::string value = at == std::string::npos ? std::string() : text.substr(at);
  if (pass == 1) {
    if (key != "seriesname") return kDone;
    const auto& series = chart.Series();
    if (size_t(seriesNamed) < series.size()) series[size_t(seriesNamed)]->SetCaption(value);
    ++seriesNamed;
    return kDone;
  }
  if (key == "seriesname") return kDone;
  if (key == "title") {
    title_ = value.substr(0, kLongestTitle);
    return kDone;
  }
  value = Lower(TrimRight(value));
  if (key == "type") {
    struct Type {
      const char* name;
      int32_t type;
      bool grids;
    } types[] = {{"line", chart_kind::kLine, true},       {"scatter", chart_kind::kScatter, true},
                 {"area", chart_kind::kArea, true},       {"bar", chart_kind::kBar, false},
                 {"stair", chart_kind::kStair, true},     {"horizbar", chart_kind::kHorizBar, false},
                 {"pie", chart_kind::kPie, false}};
    for (const Type& t : types) {
      if (value != t.name) continue;
      SetChartType(chart, t.type, t.grids);
      if (t.type == chart_kind::kPie) pieMode = true;
      return kDone;
    }
    return kDomain;
  }
  if (key == "data") {
    if (value == "rows") seriesByRows = true;
    else if (value == "columns" || value == "cols") seriesByRows = false;
    else return kDomain;
    return kDone;
  }
  if (key == "x") {
    if (value == "first") xValuesMode = 1;
    else if (value == "last") xValuesMode = 2;
    else if (value == "implicit") xValuesMode = 0;
    else return kDomain;
    return kDone;
  }
  return kDomain;
}

void ChartData::BuildSeries(MChart& chart) {
  chart.ClearSeries();
  chart.Title.clear();
  chart.XMarks.Labels.clear();
  chart.XMarks.MajorTicks.clear();
  const std::string& title = title_.empty() ? name_ : title_;
  if (IsNested()) {
    chart.Title = title;
    BuildLabelledSeries(chart);
    return;
  }
  Header h;
  if (!ReadHeader(copy_.data(), copy_.size(), h)) return;
  const bool vector = h.rank == 1;
  int32_t points = seriesByRows ? columns : rows;
  int32_t series = seriesByRows ? rows : columns;
  if (xValuesMode != 0) --series;
  if (pieMode && xValuesMode == 0) {
    chart.Title = title;
    for (int32_t i = 0; i < points; ++i) {
      bool failed = false;
      const double v = Element(uint64_t(i), failed);
      if (failed) break;
      ChartSeries* s = chart.AddSeries();
      s->Values = {v};
      s->HasValues = true;
      s->SetCaption(IndexName(name_, vector ? "[%d]" : seriesByRows ? "[%d;]" : "[;%d]", origin_ + i));
    }
    chart.LegendPlacement = chart_placement::kNone;
    chart.Style |= chart_style::kPieCaption | chart_style::kPieValue;
    return;
  }
  chart.Title = !title_.empty() ? title_ : series < 2 ? name_ : std::string();
  const int64_t C = columns;
  for (int32_t s = 0; s < series; ++s) {
    auto record = std::make_unique<ChartSeries>();
    record->Values.resize(size_t(std::max(points, 0)));
    record->HasValues = true;
    bool failed = false;
    for (int32_t p = 0; p < points && !failed; ++p) {
      const int64_t index = seriesByRows ? s * C + p + (xValuesMode == 1 ? C : 0)
                                         : int64_t(p) * C + s + (xValuesMode == 1 ? 1 : 0);
      record->Values[size_t(p)] = Element(uint64_t(index), failed);
    }
    if (failed) return;
    if (series > 1)
      record->SetCaption(IndexName(name_, seriesByRows ? "[%d;]" : "[;%d]", origin_ + s + (xValuesMode == 1 ? 1 : 0)));
    if (xValuesMode != 0) {
      record->XValues.resize(size_t(std::max(points, 0)));
      record->HasXValues = true;
      for (int32_t p = 0; p < points && !failed; ++p) {
        int64_t index;
        if (seriesByRows) index = xValuesMode == 1 ? p : (int64_t(rows) - 1) * C + p;
        else index = xValuesMode == 1 ? int64_t(p) * C : int64_t(p) * C + C - 1;
        record->XValues[size_t(p)] = Element(uint64_t(index), failed);
      }
      if (failed) return;
    }
    record->FillMarker = true;
    chart.AddSeries(std::move(record));
  }
}

int ChartData::BuildLabelledSeries(MChart& chart) {
  Header h;
  if (!ReadHeader(copy_.data(), copy_.size(), h) || h.type != xarray::kNested || h.rank != 2) return kDomain;
  const uint64_t r = h.shape[0], c = h.shape[1];
  const bool firstCharacter = ItemIsCharacter(copy_.data(), copy_.size(), 0);
  const bool secondCharacter = r * c > 1 && ItemIsCharacter(copy_.data(), copy_.size(), 1);
  bool labelsInRow;  // labels and numbers in two rows, else in two columns
  uint64_t labelLine;
  uint64_t count;
  if (r == 2 && (firstCharacter ? secondCharacter : !secondCharacter)) {
    labelsInRow = true;
    labelLine = firstCharacter ? 0 : 1;
    count = c;
  } else if (c == 2) {
    labelsInRow = false;
    labelLine = firstCharacter ? 0 : 1;
    count = r;
  } else {
    return kDomain;
  }
  auto labelIndex = [&](uint64_t k) { return labelsInRow ? labelLine * c + k : k * 2 + labelLine; };
  auto numberIndex = [&](uint64_t k) { return labelsInRow ? (1 - labelLine) * c + k : k * 2 + (1 - labelLine); };
  auto itemAt = [&](uint64_t index, const uint8_t*& item, uint64_t& bytes) {
    return NestedItem(copy_.data(), copy_.size(), index, item, bytes);
  };
  auto number = [&](uint64_t k, double& v) {
    const uint8_t* item;
    uint64_t bytes;
    if (!itemAt(numberIndex(k), item, bytes)) return kDomain;
    uint32_t n = 0;
    const int code = XArrayGetFloatVector(item, bytes, &v, 1, n);
    if (code != 0) return code;
    return n == 1 ? kDone : kDomain;
  };
  auto label = [&](uint64_t k, std::string& text) {
    const uint8_t* item;
    uint64_t bytes;
    if (!itemAt(labelIndex(k), item, bytes)) return kNoMemory;
    return XArrayGetStringAlloc(item, bytes, text) == 0 ? kDone : kNoMemory;
  };
  if (!pieMode) {
    auto record = std::make_unique<ChartSeries>();
    record->HasValues = true;
    std::vector<std::string> labels;
    std::vector<double> ticks;
    for (uint64_t k = 0; k < count; ++k) {
      double v = 0;
      if (const int code = number(k, v); code != 0) return code;
      record->Values.push_back(v);
      std::string text;
      if (label(k, text) != 0) return kNoMemory;
      labels.push_back(std::move(text));
      ticks.push_back(double(k));
    }
    chart.XMarks.Labels = std::move(labels);
    chart.XMarks.MajorTicks = std::move(ticks);
    record->FillMarker = true;
    chart.AddSeries(std::move(record));
    chart.LegendPlacement = chart_placement::kTop;
    return kDone;
  }
  for (uint64_t k = 0; k < count; ++k) {
    double v = 0;
    if (const int code = number(k, v); code != 0) return code;
    std::string text;
    if (label(k, text) != 0) return kNoMemory;
    ChartSeries* s = chart.AddSeries();
    s->Values = {v};
    s->HasValues = true;
    s->SetCaption(text);
  }
  chart.LegendPlacement = chart_placement::kNone;
  chart.Style |= chart_style::kPieCaption | chart_style::kPieValue;
  return kDone;
}

}  // namespace zelk
