// The Chart object (a chart control on a form: its settings, the chart as
// a picture or a pixel array, copy, print and save, conversions between
// chart values and points, drawing over the chart in chart values) and the
// Series object (one data series of a chart).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "components/charts/chart.h"
#include "wi/forms/qwi_visible.h"

namespace zelk {

namespace qwi_chart {
inline constexpr int32_t kChartClass = 51;
inline constexpr int32_t kSeriesClass = 52;
}  // namespace qwi_chart

class QwiChart final : public QwiVisctrl {
 public:
  QwiChart(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  // The chart replays the drawing list itself as it paints (DrawOver), so
  // a repaint only queues onPaint.
  void NotifyPaint() override;

  MChart* Chart() const { return chart_; }
  // Redraws the chart unless its update is suspended.
  void Redraw();

 private:
  int Assign(int member, QwiArg argument);
  int Convert(int member, QwiArg argument);
  int Save(QwiArg argument);
  int Print();
  int Draw(QwiArg argument);

  MChart* chart_ = nullptr;  // the native control
};

class QwiSeries final : public QwiObj {
 public:
  QwiSeries(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  ~QwiSeries() override;

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;

  ChartSeries* Record() const { return record_; }

 private:
  int Assign(int member, QwiArg argument);
  QwiChart* ParentChart() const;
  // The parent chart redrawn unless its update is suspended.
  void RedrawChart();

  ChartSeries* record_ = nullptr;
  // The record of a series whose parent is not a chart: no chart owns it,
  // so the object does.
  std::unique_ptr<ChartSeries> ownRecord_;
};

// The values member of a series: its x values and values, told apart by
// the shape of the argument.
int QwiSetSeriesValues(ChartSeries& series, QwiArg argument);

QwiObj* QwiMakeChart(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeSeries(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
