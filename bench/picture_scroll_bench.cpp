// A Picture object showing an image of 1280 × 800 pixels, scrolled by a
// page and drawn on the screen, beside a plain CopyBits of the same page
// of the same image into the window's pixels.  The Picture is made by an
// APL program in the window application; each scroll goes down or back up
// by the box's height and is presented at once.  Windows are offscreen.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_window_app.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/port.h"
#include "wi/media/qwi_picture.h"

namespace zelk {
namespace {

constexpr int32_t kImageWidth = 1280, kImageHeight = 800;
// The Picture's box, in pixels.
constexpr int32_t kBoxWidth = 600, kBoxHeight = 400;

void BM_PictureObjectScrollPage(benchmark::State& state) {
  BenchWindowApp bench;
  // Every pixel its own colour, as a photograph has.
  bench.Line("'F' ⎕WI 'new' 'Form' ('scale' 3) ('size' " + std::to_string(kBoxHeight) + " " +
             std::to_string(kBoxWidth) + ")");
  bench.Line("'F.P' ⎕WI 'new' 'Picture' ('where' 0 0) ('size' " + std::to_string(kBoxHeight) + " " +
             std::to_string(kBoxWidth) + ") ('style' 80)");
  bench.Line("'F.P' ⎕WI 'bitmap' ((65536×⍳" + std::to_string(kImageHeight) + ")∘.+⍳" +
             std::to_string(kImageWidth) + ") ⋄ 'F' ⎕WI 'show'");
  auto* picture = dynamic_cast<QwiPicture*>(bench.Find("F", "P"));
  if (picture == nullptr || picture->pane->GetPictureHeight() != kImageHeight) {
    state.SkipWithError("the Picture was not made");
    return;
  }
  bench.app->UpdateWindows();
  const int32_t page = picture->box->ScrollingArea().Height();
  int32_t direction = 1;
  for (auto _ : state) {
    picture->box->ScrollImageBy(0, direction * page, true);
    bench.app->UpdateWindows();
    direction = -direction;
  }
}
BENCHMARK(BM_PictureObjectScrollPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

// By hand: the same page of the same image copied into a bitmap of the
// window's size, then into a second one (the present).
void BM_PictureScrollPagePlainCopyBits(benchmark::State& state) {
  gfx::Bitmap image(kImageWidth, kImageHeight, 32);
  for (int32_t y = 0; y < kImageHeight; ++y)
    for (int32_t x = 0; x < kImageWidth; ++x) image.WritePixel32(x, y, 0xFF000000u | uint32_t(y * 65536 + x));
  gfx::Bitmap window(kBoxWidth, kBoxHeight, 32), screen(kBoxWidth, kBoxHeight, 32);
  gfx::Port port(window);
  int32_t top = 0;
  for (auto _ : state) {
    top = top == 0 ? kBoxHeight : 0;
    const gfx::Rect source{top, 0, top + kBoxHeight, kBoxWidth};
    port.CopyBits(image, source, window.Bounds(), gfx::srcCopy);
    for (int32_t y = 0; y < kBoxHeight; ++y) std::memcpy(screen.Row(y), window.Row(y), 4 * size_t(kBoxWidth));
    benchmark::DoNotOptimize(screen.Row(0));
  }
}
BENCHMARK(BM_PictureScrollPagePlainCopyBits)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace zelk
