// The window side's speed: a key delivered to the pane that has the
// keyboard, with the one-rectangle repaint it causes presented; one pane's
// rectangle repainted and presented; and a form of 50 controls made from a
// view resource, shown, drawn and closed.  Each beside a plain loop doing
// the same pixel work (and, for the form, the same allocations) by hand.
// Windows are offscreen, so presenting copies into the driver's framebuffer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/model/form.h"
#include "host/resources/resource_store.h"
#include "platform/framework/application.h"
#include "platform/framework/control.h"
#include "platform/framework/resource_compiler.h"
#include "platform/framework/theme_painter.h"
#include "platform/framework/view_reader.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "platform/os/window_system.h"

namespace zelk {
namespace {

gfx::Rect ToGfx(const os::Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

class BenchButton : public LControl, public TWinControl {
 public:
  explicit BenchButton(LStream& s) : LControl(s), TWinControl(s, this) {}
  void DrawSelf(gfx::Port& port) override {
    ThemePainter::DrawPushButton(port, ToGfx(CalcLocalFrameRect()), GetDescriptor(), {}, false);
  }
};

// A pane that takes keys and shows how many it took.
class KeyPane : public LPane, public LCommander, public TWinControl {
 public:
  explicit KeyPane(LStream& s) : LPane(s), LCommander(GetDefaultCommander()), TWinControl(s, this) { tab_stop = true; }
  bool HandleKeyPress(const os::Event&) override {
    ++keys;
    LPane::Refresh();
    return true;
  }
  void DrawSelf(gfx::Port& port) override {
    gfx::Rect r = ToGfx(CalcLocalFrameRect());
    port.RGBForeColor(keys % 2 ? gfx::RGBColor{0xFFFF, 0xEEEE, 0xCCCC} : gfx::kWhite);
    port.PaintRect(r);
  }
  int keys = 0;
};

std::string FormSource(int buttons) {
  std::string s = "resource 'WIND' 3000 { s16 50 50 530 690 s16 0 u8 0 1 s32 0 pstr \"Bench\" }\n"
                  "resource 'PPob' 3000 { u16 2 ostype 'dopl' 'TFRM'\n"
                  "objd { ostype 'wind' s16 3000 0 u32 0x3F620000 s16 0 0 -1 -1 0 0 s32 0 }\nbegs\n"
                  "objd { ostype 'bKEY' pane id=1 size=100 20 at=10 10 pstr \"Keys\" }\n";
  for (int i = 0; i < buttons; ++i) {
    s += "objd { ostype 'bBUT' pane id=" + std::to_string(100 + i) + " size=110 20 at=" +
         std::to_string(10 + (i % 5) * 120) + " " + std::to_string(40 + (i / 5) * 40) +
         " s32 0 0 0 0 pstr \"Button " + std::to_string(i) + "\" pstr \"b" + std::to_string(i) + "\" }\n";
  }
  return s + "ends end. }\n";
}

LApplication& Start() {
  static LApplication* app = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!os::StartWindowSystem()) std::abort();
    ResourceStore store;
    if (!CompileResourceSource(FormSource(50), "bench", ".", store).ok) std::abort();
    ResourceStore::SetApplication(std::move(store));
    URegistrar::RegisterClass(OSType("bBUT"), [](LStream& s) -> LPane* { return new BenchButton(s); });
    URegistrar::RegisterClass(OSType("bKEY"), [](LStream& s) -> LPane* { return new KeyPane(s); });
    return new LApplication();
  }();
  return *app;
}

void BM_KeyToPaneAndRepaint(benchmark::State& state) {
  LApplication& app = Start();
  TForm form(nullptr, 3000);
  form.Show();
  app.UpdateWindows();
  auto* pane = dynamic_cast<KeyPane*>(form.FindPaneByID(1));
  LCommander::SwitchTarget(pane);
  for (auto _ : state) {
    os::InjectSystemKey(form.GetSystemWindow(), os::keycode::kA, true, 0, "a");
    app.ProcessNextEvent(0);
  }
  if (pane->keys != static_cast<int>(state.iterations())) state.SkipWithError("keys were lost");
}
BENCHMARK(BM_KeyToPaneAndRepaint)->Unit(benchmark::kMicrosecond);

// By hand: a virtual call for the key, then the pane's 100 × 20 pixels
// filled and copied to a second buffer (the present).
struct Receiver {
  virtual ~Receiver() = default;
  virtual void Take(int key) = 0;
};
struct Counter : Receiver {
  int keys = 0;
  void Take(int key) override { keys += key; }
};

void BM_KeyToPaneAndRepaintPlainLoop(benchmark::State& state) {
  std::vector<uint32_t> store(640 * 480), screen(640 * 480);
  std::unique_ptr<Receiver> receiver = std::make_unique<Counter>();
  uint32_t colour = 0;
  for (auto _ : state) {
    receiver->Take(1);
    colour ^= 0x00FFEECC;
    for (int y = 10; y < 30; ++y) {
      std::fill_n(&store[static_cast<size_t>(y) * 640 + 10], 100, colour);
      std::memcpy(&screen[static_cast<size_t>(y) * 640 + 10], &store[static_cast<size_t>(y) * 640 + 10], 400);
    }
    benchmark::DoNotOptimize(screen.data());
  }
}
BENCHMARK(BM_KeyToPaneAndRepaintPlainLoop)->Unit(benchmark::kMicrosecond);

void BM_OneRectangleRepaint(benchmark::State& state) {
  LApplication& app = Start();
  TForm form(nullptr, 3000);
  form.Show();
  app.UpdateWindows();
  LPane* button = form.FindPaneByID(100);
  for (auto _ : state) {
    button->Refresh();
    app.UpdateWindows();
  }
}
BENCHMARK(BM_OneRectangleRepaint)->Unit(benchmark::kMicrosecond);

void BM_FormOf50Controls(benchmark::State& state) {
  LApplication& app = Start();
  for (auto _ : state) {
    auto* form = new TForm(nullptr, 3000);
    form->Show();
    app.UpdateWindows();
    delete form;
  }
}
BENCHMARK(BM_FormOf50Controls)->Unit(benchmark::kMillisecond);

// By hand: 51 objects of the controls' size made and freed, and the
// window's 640 × 480 pixels written and copied once.
void BM_FormOf50ControlsPlainLoop(benchmark::State& state) {
  std::vector<uint32_t> screen(640 * 480);
  for (auto _ : state) {
    std::vector<std::unique_ptr<char[]>> objects;
    for (int i = 0; i < 51; ++i) objects.emplace_back(new char[sizeof(BenchButton)]);
    std::vector<uint32_t> store(640 * 480, 0xFFDDDDDD);
    std::memcpy(screen.data(), store.data(), store.size() * 4);
    benchmark::DoNotOptimize(objects.data());
    benchmark::DoNotOptimize(screen.data());
  }
}
BENCHMARK(BM_FormOf50ControlsPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
