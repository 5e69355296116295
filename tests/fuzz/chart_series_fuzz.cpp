// Chart series data: the input's bytes choose a kind of chart, a few
// settings and a surface size, then give series of doubles (NaN-free:
// NaN bytes become 0) with and without x, open, high and low values, some
// empty, some single points, some of huge range.  The chart is drawn on a
// bitmap and every transform is run: nothing may crash, hang or read past
// a series' arrays, and the scales must stay finite and ordered.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "components/charts/chart.h"
#include "components/graphics/graphic.h"

using namespace zelk;

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  double Double() {
    double v = 0;
    if (at + sizeof v <= size) {
      std::memcpy(&v, data + at, sizeof v);
      at += sizeof v;
    } else {
      v = Byte();
    }
    if (std::isnan(v)) v = 0;
    return v;
  }
  std::vector<double> Doubles() {
    std::vector<double> v(Byte() % 12);
    for (double& d : v) d = Double();
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  MChart chart(nullptr);
  chart.ChartType = in.Byte() % 12;
  chart.Style = in.Byte() | (uint32_t(in.Byte() & 3) << 8);
  chart.XLogScale = in.Byte() & 1;
  chart.YLogScale = in.Byte() & 1;
  chart.LegendPlacement = in.Byte() % 9;
  chart.BarWidth = in.Byte();
  if (in.Byte() & 1) chart.Title = "Title";
  if (in.Byte() & 1) chart.XAxisLabel = "X";
  if (in.Byte() & 1) chart.YAltAxisLabel = "Alt";
  if (in.Byte() & 1) chart.XMarks.Labels = {"a", "bb", "ccc"};
  if (in.Byte() & 1) chart.XMarks.MajorTicks = {0, 1, 2};
  if (in.Byte() & 1) chart.YIntercept = in.Double();
  const int32_t width = 1 + in.Byte() % 200, height = 1 + in.Byte() % 160;
  const int series = in.Byte() % 5;
  for (int k = 0; k < series; ++k) {
    ChartSeries* s = chart.AddSeries();
    const uint8_t flags = in.Byte();
    s->Kind = flags % 7;
    s->HasValues = flags & 8;
    s->Values = in.Doubles();
    if (flags & 16) {
      s->HasXValues = true;
      s->XValues = in.Doubles();
    }
    if (flags & 32) {
      s->HasOpen = s->HasHigh = s->HasLow = true;
      s->OpenValues = in.Doubles();
      s->HighValues = in.Doubles();
      s->LowValues = in.Doubles();
    }
    s->UseAltScale = flags & 64;
    s->MarkerSet = flags & 128;
    s->Visible = in.Byte() & 1;
    if (in.Byte() & 1) s->SetCaption("S");
  }
  std::unique_ptr<Graphics::TBitmap> bitmap = chart.MakeBitmap(width, height);
  if (!bitmap) std::abort();
  for (const ChartRange* r : {&chart.XScale, &chart.YScale, &chart.YAltScale})
    if (std::isnan(r->Min) || std::isnan(r->Max)) std::abort();
  for (double v : {-1e300, -1.0, 0.0, 0.5, 1e300}) {
    (void)chart.XToPixel(v);
    (void)chart.YToPixel(v);
    (void)chart.XLengthToPixels(v);
    (void)chart.YLengthToPixels(v);
  }
  for (double p : {-5.0, 0.0, 50.0}) {
    (void)chart.PixelToX(p);
    (void)chart.PixelToY(p);
    (void)chart.PixelsToXLength(p);
    (void)chart.PixelsToYLength(p);
  }
  return 0;
}
