// The chart control drawing into a 1280 by 800 bitmap, beside a plain loop
// that draws the same polyline or rectangles straight on a Port:
//  - a line chart of 10^6 points;
//  - a bar chart of 10^4 bars.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "components/charts/chart.h"
#include "components/graphics/graphic.h"
#include "platform/gfx/port.h"

namespace zelk {
namespace {

constexpr int32_t kWidth = 1280, kHeight = 800;

std::vector<double> Wave(size_t n) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = std::sin(double(i) * 0.001) * 100 + double(i % 97);
  return v;
}

void BM_ChartLineOfAMillionPoints(benchmark::State& state) {
  MChart chart(nullptr);
  ChartSeries* s = chart.AddSeries();
  s->Values = Wave(1000000);
  s->HasValues = true;
  for (auto _ : state) {
    std::unique_ptr<Graphics::TBitmap> bitmap = chart.MakeBitmap(kWidth, kHeight);
    benchmark::DoNotOptimize(bitmap->GetGWorld().Row(0));
  }
}
BENCHMARK(BM_ChartLineOfAMillionPoints)->Unit(benchmark::kMillisecond);

void BM_PortPolylineOfAMillionPoints(benchmark::State& state) {
  const std::vector<double> v = Wave(1000000);
  for (auto _ : state) {
    gfx::Bitmap store(kWidth, kHeight, 32);
    gfx::Port port(store);
    port.EraseRect(store.Bounds());
    const double n = double(v.size() - 1);
    auto y = [&](double value) { return int32_t(700 - (value + 100) * 3); };
    port.MoveTo(60, y(v[0]));
    for (size_t i = 1; i < v.size(); ++i) port.LineTo(60 + int32_t(1180 * (double(i) / n)), y(v[i]));
    benchmark::DoNotOptimize(store.Row(0));
  }
}
BENCHMARK(BM_PortPolylineOfAMillionPoints)->Unit(benchmark::kMillisecond);

void BM_ChartBarsOfTenThousand(benchmark::State& state) {
  MChart chart(nullptr);
  chart.ChartType = chart_kind::kBar;
  ChartSeries* s = chart.AddSeries();
  s->Values = Wave(10000);
  s->HasValues = true;
  for (auto _ : state) {
    std::unique_ptr<Graphics::TBitmap> bitmap = chart.MakeBitmap(kWidth, kHeight);
    benchmark::DoNotOptimize(bitmap->GetGWorld().Row(0));
  }
}
BENCHMARK(BM_ChartBarsOfTenThousand)->Unit(benchmark::kMillisecond);

void BM_PortRectanglesOfTenThousand(benchmark::State& state) {
  const std::vector<double> v = Wave(10000);
  for (auto _ : state) {
    gfx::Bitmap store(kWidth, kHeight, 32);
    gfx::Port port(store);
    port.EraseRect(store.Bounds());
    for (size_t i = 0; i < v.size(); ++i) {
      const int32_t left = 60 + int32_t(1180 * (double(i) + 0.6) / 10000.0);
      const int32_t right = 60 + int32_t(1180 * (double(i) + 1.4) / 10000.0);
      const int32_t top = int32_t(700 - (v[i] + 100) * 3), bottom = 700;
      const gfx::Rect r{std::min(top, bottom), left, std::max(top, bottom), right};
      port.RGBForeColor({0, 0, 0xFFFF});
      port.PaintRect(r);
      port.RGBForeColor(gfx::kBlack);
      port.FrameRect(r);
    }
    benchmark::DoNotOptimize(store.Row(0));
  }
}
BENCHMARK(BM_PortRectanglesOfTenThousand)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
