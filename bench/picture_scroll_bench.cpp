// A Picture object showing an image of 1280 × 800 pixels, scrolled by a
// page and drawn on the screen, beside a plain CopyBits of the same page
// of the same image into the window's pixels.  The Picture is made by an
// APL program in the window application; each scroll goes down or back up
// by the box's height and is presented at once.  Windows are offscreen.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/application.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/plain_session_window.h"
#include "bench_windows.h"
#include "host/char_translation.h"
#include "host/standalone_app.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/font_catalog.h"
#include "platform/gfx/port.h"
#include "support/temporary_folder.h"
#include "wi/qwi_factory.h"
#include "wi/qwi_picture.h"
#include "wi/qwi_task_port.h"

namespace zelk {
namespace {

constexpr int32_t kImageWidth = 1280, kImageHeight = 800;
// The Picture's box, in pixels.
constexpr int32_t kBoxWidth = 600, kBoxHeight = 400;

// The window application with the interface objects, its task waiting for
// a line.
class PictureApp {
 public:
  PictureApp() {
    StartBenchWindowSystem();
    UseWindowApplicationResources();
    frontEnd.settings = Settings(home.Folders());
    frontEnd.application = ApplicationFilesOf(ZELK_WINDOW_BINARY);
    frontEnd.messageBox = [](const std::string&, const std::string&, int) { return 1; };
    frontEnd.exitProcess = [](int) { std::abort(); };
    frontEnd.log = [](const std::string&) {};
    InstallWindowingObjects(frontEnd);
    app = std::make_unique<CZELK>(frontEnd);
    if (!app->Start()) std::abort();
    RunUntil([&] { return AwaitingInput() && Session()->IsVisible(); });
  }
  ~PictureApp() {
    app->Finish();
    delete frontEnd.mainForm;
    frontEnd.mainForm = nullptr;
    app.reset();
  }
  TAPLPlainSession* Session() const {
    APLShell* shell = frontEnd.FirstShell();
    return shell ? dynamic_cast<TAPLPlainSession*>(shell->sessionWindow) : nullptr;
  }
  bool AwaitingInput() const {
    APLShell* shell = frontEnd.FirstShell();
    return shell && shell->task && shell->task->IsWaitingForInput() && !shell->task->wakeUpPending;
  }
  template <typename Done>
  void RunUntil(Done done) {
    while (!done()) {
      if (!app->Running()) std::abort();
      app->RunOneRound();
    }
  }
  void Line(const std::string& line) {
    APLTask& task = *frontEnd.FirstShell()->task;
    const int waits = task.inputWaits;
    Session()->TypeText(gfx::FontCatalog::Shared().HostTextOf(line));
    Session()->SubmitInput();
    RunUntil([&] { return task.inputWaits > waits && AwaitingInput(); });
  }
  QwiObj* Find(const std::string& first, const std::string& rest) {
    auto* port = dynamic_cast<QwiTaskPort*>(frontEnd.FirstShell()->task->windowing.get());
    if (port == nullptr) return nullptr;
    return QwiFindObjectIn(&port->System(), HostToInternalString(first), HostToInternalString(rest));
  }

  test::TemporaryFolder home;
  FrontEnd frontEnd;
  std::unique_ptr<CZELK> app;
};

void BM_PictureObjectScrollPage(benchmark::State& state) {
  PictureApp bench;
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
