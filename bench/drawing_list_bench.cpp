// The drawing list: 10,000 drawing commands (lines and filled rectangles
// in turn, a pen and a brush between them) recorded on a 1280 by 800
// surface and replayed, beside the same shapes drawn straight on a Port;
// and a page of 60 printed lines through the Printer's canvas beside plain
// Cairo writing the same page.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "components/dialogs/printer.h"
#include "components/graphics/canvas.h"
#include "components/graphics/graphic.h"
#include "platform/gfx/port.h"
#include "support/exchange_array_builders.h"
#include "wi/drawing/qwi_draw.h"
#include "wi/model/qwi_object.h"

namespace zelk {
namespace {

using Bytes = std::vector<uint8_t>;
using test_arrays::Array;
using test_arrays::Data;

constexpr int kCommands = 10000;
constexpr int32_t kWidth = 1280, kHeight = 800;

Bytes Text(const std::string& s) { return Array(11, {uint32_t(s.size())}, test_arrays::Chars(s)); }
Bytes Int(int32_t v) { return Array(7, {}, Data<int32_t>({v})); }
Bytes Nested(const std::vector<Bytes>& items) {
  const uint32_t n = uint32_t(items.size());
  Bytes bytes = Array(15, {n}, Bytes(4 * n, 0));
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t offset = uint32_t(bytes.size());
    std::memcpy(bytes.data() + 16 + 4 * k, &offset, 4);
    bytes.insert(bytes.end(), items[k].begin(), items[k].end());
  }
  const uint32_t length = uint32_t(bytes.size());
  std::memcpy(bytes.data() + 4, &length, 4);
  return bytes;
}

struct Shape {
  int32_t y, x, h, w;
};

std::vector<Shape> Shapes() {
  std::vector<Shape> shapes;
  uint32_t seed = 12345;
  auto next = [&](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return int32_t((seed >> 8) % range);
  };
  for (int k = 0; k < kCommands; ++k) shapes.push_back({next(kHeight), next(kWidth), 1 + next(60), 1 + next(60)});
  return shapes;
}

// The commands: a line for every even shape, a rectangle for every odd one.
std::vector<Bytes> Commands(const std::vector<Shape>& shapes) {
  std::vector<Bytes> commands;
  commands.push_back(Nested({Text("pen"), Int(1), Int(255)}));
  commands.push_back(Nested({Text("brush"), Int(1), Int(65280)}));
  for (size_t k = 0; k < shapes.size(); ++k) {
    const Shape& s = shapes[k];
    if (k % 2 == 0)
      commands.push_back(
          Nested({Text("line"), Array(7, {2, 2}, Data<int32_t>({s.y, s.x, s.y + s.h, s.x + s.w}))}));
    else
      commands.push_back(Nested({Text("rect"), Int(s.y), Int(s.x), Int(s.h), Int(s.w)}));
  }
  return commands;
}

class BenchSite : public QwiTaskSite {
 public:
  QwiSystem* WISystem() override { return nullptr; }
  void OpenPendingWIObject() override {}
  void PauseTask(uint32_t) override {}
  bool PollInterrupt() override { return false; }
  bool TakeInterrupt() override { return false; }
  void FlushTaskOutput() override {}
  void SetPendingResult(uint32_t) override {}
};

class BenchObject : public QwiObj {
 public:
  using QwiObj::QwiObj;
};

void BM_DrawingListReplay(benchmark::State& state) {
  BenchSite site;
  QwiSystem system(&site);
  BenchObject owner(&site, &system);
  owner.autodraw = true;
  owner.scaleMode = 3;
  Graphics::TBitmap surface(32);
  surface.SetBounds({0, 0, kHeight, kWidth});
  DrawContext context(&owner, surface.Canvas());
  for (const Bytes& command : Commands(Shapes()))
    context.Command(QwiArg{command.data(), command.size()}, true, nullptr);
  if (context.Records().size() != size_t(kCommands) + 2) state.SkipWithError("not all recorded");
  for (auto _ : state) context.Replay();
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_DrawingListReplay)->Unit(benchmark::kMillisecond);

void BM_DrawingCommandsRecorded(benchmark::State& state) {
  BenchSite site;
  QwiSystem system(&site);
  BenchObject owner(&site, &system);
  owner.autodraw = true;
  owner.scaleMode = 3;
  Graphics::TBitmap surface(32);
  surface.SetBounds({0, 0, kHeight, kWidth});
  const std::vector<Bytes> commands = Commands(Shapes());
  for (auto _ : state) {
    DrawContext context(&owner, surface.Canvas());
    for (const Bytes& command : commands) context.Command(QwiArg{command.data(), command.size()}, true, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_DrawingCommandsRecorded)->Unit(benchmark::kMillisecond);

// The same shapes straight on a Port: each line and each filled and
// framed rectangle one Port call.
void BM_SameShapesOnThePort(benchmark::State& state) {
  gfx::Bitmap surface(kWidth, kHeight, 32);
  gfx::Port port(surface);
  const std::vector<Shape> shapes = Shapes();
  for (auto _ : state) {
    port.PenNormal();
    for (size_t k = 0; k < shapes.size(); ++k) {
      const Shape& s = shapes[k];
      if (k % 2 == 0) {
        port.RGBForeColor({0xFFFF, 0, 0});
        port.MoveTo(s.x, s.y);
        port.LineTo(s.x + s.w, s.y + s.h);
      } else {
        const gfx::Rect r{s.y, s.x, s.y + s.h, s.x + s.w};
        port.RGBForeColor({0, 0xFFFF, 0});
        port.PaintRect(r);
        port.RGBForeColor({0xFFFF, 0, 0});
        port.FrameRect(r);
      }
    }
    benchmark::DoNotOptimize(surface.Row(0));
  }
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_SameShapesOnThePort)->Unit(benchmark::kMillisecond);

std::string ScratchPdf() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/zelk-draw-bench-" + std::to_string(getpid()) + ".pdf";
}

std::vector<std::string> PageLines() {
  std::vector<std::string> lines;
  for (int k = 0; k < 60; ++k) lines.push_back("Line " + std::to_string(k) + " of the printed page, a few words long");
  return lines;
}

// A page of 60 lines through the printer's canvas, as the Printer object
// prints them: one text run per line, the job written and delivered.
void BM_PrinterPageOf60Lines(benchmark::State& state) {
  AppPrintSpec().settings.destination = kPdfFileDestination;
  AppPrintSpec().settings.pdfPath = ScratchPdf();
  const std::vector<std::string> lines = PageLines();
  TPrinter& printer = Printer();
  for (auto _ : state) {
    printer.BeginDoc();
    TCanvas* canvas = printer.Canvas();
    printer.BeginPageDrawing();
    int32_t y = 36;
    for (const std::string& line : lines) {
      canvas->TextOut(36, y, line);
      y += 12;
    }
    printer.EndPageDrawing();
    printer.EndDoc();
    if (!printer.LastError().empty()) state.SkipWithError(printer.LastError().c_str());
  }
  std::remove(AppPrintSpec().settings.pdfPath.c_str());
}
BENCHMARK(BM_PrinterPageOf60Lines)->Unit(benchmark::kMillisecond);

void BM_PlainCairoPageOf60Lines(benchmark::State& state) {
  const std::vector<std::string> lines = PageLines();
  const std::string path = ScratchPdf();
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    double y = 36 + 10;
    for (const std::string& line : lines) {
      cairo_move_to(cr, 36, y);
      cairo_show_text(cr, line.c_str());
      y += 12;
    }
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_PlainCairoPageOf60Lines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
