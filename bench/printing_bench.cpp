// Printing a 1,000-line workspace listing to a PDF file (laid out on pages
// with header and footer, drawn through the printer's canvas, written and
// delivered), beside a plain loop that does the same work by hand with
// Cairo: the same lines, the same font, the same pages, one show_text per
// line.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "components/dialogs/printer.h"
#include "environment/printing/printing.h"

namespace zelk {
namespace {

std::vector<PrintedLine> Listing() {
  std::vector<PrintedLine> lines;
  for (int i = 0; i < 1000; ++i) {
    std::string text = "[" + std::to_string(i % 40) + "]\tR←R+(+/X[" + std::to_string(i) +
                       ";])÷⍴X ⍝ a line of the listing";
    lines.push_back({text, {{0, 4, 0x000000}, {5, 6, 0x800000}}});
  }
  return lines;
}

std::string ScratchPdf() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/zelk-print-bench-" + std::to_string(getpid()) + ".pdf";
}

void BM_PrintListingToPdf(benchmark::State& state) {
  const std::vector<PrintedLine> lines = Listing();
  AppPrintSpec().settings.pdfPath = ScratchPdf();
  PrintLayout layout;
  layout.header = "Workspace Listing: BENCH";
  layout.tabWidth = 5;
  for (auto _ : state) {
    const std::string failure = PrintDocument(lines, layout, "bench");
    if (!failure.empty()) state.SkipWithError(failure.c_str());
  }
  std::remove(AppPrintSpec().settings.pdfPath.c_str());
}
BENCHMARK(BM_PrintListingToPdf)->Unit(benchmark::kMillisecond);

void BM_PlainCairoListing(benchmark::State& state) {
  const std::vector<PrintedLine> lines = Listing();
  const std::string path = ScratchPdf();
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    int y = 72 + 24;
    int page = 1;
    auto heading = [&] {
      cairo_move_to(cr, 72, 72 + 10);
      cairo_show_text(cr, "Workspace Listing: BENCH");
    };
    heading();
    for (const PrintedLine& line : lines) {
      if (y > 842 - 72 - 24) {
        cairo_move_to(cr, 72, 842 - 72);
        cairo_show_text(cr, ("Page " + std::to_string(page++)).c_str());
        cairo_show_page(cr);
        heading();
        y = 72 + 24;
      }
      std::string text = line.text;
      for (char& c : text)
        if (c == '\t') c = ' ';
      cairo_move_to(cr, 72, y + 10);
      cairo_show_text(cr, text.c_str());
      y += 14;
    }
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_PlainCairoListing)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
