// How a chart window turns an APL array into the series of its chart:
// which rows or columns are series, whether a row or column holds the x
// values, what the chart description of ⎕CHART changes, and the series,
// names, title and labels built from the window's own copy of the array.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

class MChart;

class ChartData {
 public:
  // Takes a copy of the exchange array (it must be chartable; see
  // IsChartableArray).  `name` is the charted variable's name (host
  // characters, empty for the value of an expression), `origin` the task's
  // index origin used in the series names.
  ChartData(std::vector<uint8_t> copy, std::string name, int origin);

  // Decides the orientation and the x values of a numeric array; sets the
  // chart type of labelled data to bar.
  void AnalyseLayout(MChart& chart);
  // The chart description: none (null), one option text or a nested vector
  // of them.  Pass 0 runs before the series are built, pass 1 after (only
  // "seriesname").  0, or 12 an option not recognised, 16 or 20 a text of
  // the wrong rank or too long.
  int ApplyOptions(MChart& chart, const uint8_t* description, uint64_t bytes, int pass);
  // Rebuilds the chart's series, title and labels from the copy.
  void BuildSeries(MChart& chart);

  const std::string& VariableName() const { return name_; }
  const std::string& ChartTitle() const { return title_; }
  bool IsNested() const;
  int32_t rows = 0, columns = 0;
  bool seriesByRows = true;
  bool pieMode = false;
  int32_t xValuesMode = 0;  // 0 implicit, 1 the first row or column, 2 the last

 private:
  int BuildLabelledSeries(MChart& chart);
  int ApplyOption(MChart& chart, const std::string& text, int pass, int& seriesNamed);
  double Element(uint64_t index, bool& failed) const;
  void SetType(MChart& chart, int32_t type, bool grids);

  std::vector<uint8_t> copy_;
  std::string name_;
  std::string title_;
  int origin_ = 1;
};

// The chart type the menus show and set: 0 line, 1 scatter, 2 bar, 3 stair,
// 4 area, 8 horizontal bar, 10 pie.
void SetChartType(MChart& chart, int32_t type, bool grids);

}  // namespace zelk
