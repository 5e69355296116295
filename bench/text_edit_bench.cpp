// The text engine's speed on a 10 MB text in a window: a character typed
// at the end and in the middle (the key handled, the changed line laid out
// and drawn into the window, the window presented), and a 10 MB file opened
// with its first screen drawn.  Each beside a plain loop doing the same
// measuring by hand: the advances of the characters summed from the font's
// table and the pixels filled and copied.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_windows.h"
#include "components/model/form.h"
#include "components/text/apl_rich_edit.h"
#include "host/files/whole_files.h"
#include "platform/framework/application.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/window_system.h"

namespace zelk {
namespace {

constexpr int32_t kTextBytes = 10 * 1024 * 1024;
constexpr int32_t kLineLength = 60;  // characters of a line, its CR included
constexpr int32_t kWidth = 640, kHeight = 480;

// 10 MB of APL-like lines.
const std::string& TenMegabytes() {
  static const std::string text = [] {
    const char* words[] = {"      ", "x", "+", "/", "1", "2", "3", "(", ")", "rho", "iota", "each"};
    std::string t;
    t.reserve(kTextBytes);
    uint32_t r = 12345;
    while (int32_t(t.size()) < kTextBytes) {
      std::string line;
      while (int32_t(line.size()) < kLineLength - 1) {
        r = r * 1103515245 + 12345;
        line += words[(r >> 16) % 12];
        line += ' ';
      }
      line.resize(kLineLength - 1);
      t += line;
      t += '\r';
    }
    t.resize(kTextBytes);
    return t;
  }();
  return text;
}

LApplication& Application() { return BenchApplication(); }

// A shown form with an APL text control over all of it.
struct TextWindow {
  TextWindow() {
    form.ClientWidth.Set(kWidth);
    form.ClientHeight.Set(kHeight);
    edit = new MRichEdit(&form);
    edit->PutInside(&form);
    edit->PlaceInSuperFrameAt(0, 0, false);
    edit->ResizeFrameBy(kWidth - edit->GetFrameWidth(), kHeight - edit->GetFrameHeight(), false);
    TextTraitsRecord traits;
    traits.fontNumber = gfx::kAplFontNumber;
    traits.size = 14;
    edit->SetDefaultTraits(traits);
    form.Show();
    LCommander::SwitchTarget(edit);
    Application().UpdateWindows();
  }
  void Type(char c) {
    os::Event key;
    key.kind = os::EventKind::KeyDown;
    key.char_code = uint8_t(c);
    edit->HandleKeyPress(key);
    Application().UpdateWindows();
  }
  // The window system starts before the form's window is made.
  bool started = (Application(), true);
  TForm form;
  MRichEdit* edit;
};

void TypeInTenMegabytes(benchmark::State& state, bool atEnd) {
  TextWindow window;
  window.edit->InsertCString(TenMegabytes().c_str(), -1);
  window.edit->SetCaret(atEnd ? window.edit->GetTextLength() : window.edit->GetTextLength() / 2 + 7, false);
  Application().UpdateWindows();
  int typed = 0;
  for (auto _ : state) {
    // A word and a blank, then back over them: the text stays the size it is.
    window.Type(typed % 8 < 4 ? 'a' : 8);
    ++typed;
  }
  if (window.edit->GetTextLength() < kTextBytes) state.SkipWithError("the text shrank");
}

void BM_TypeAtTheEndOf10MB(benchmark::State& state) { TypeInTenMegabytes(state, true); }
BENCHMARK(BM_TypeAtTheEndOf10MB)->Unit(benchmark::kMicrosecond);

void BM_TypeInTheMiddleOf10MB(benchmark::State& state) { TypeInTenMegabytes(state, false); }
BENCHMARK(BM_TypeInTheMiddleOf10MB)->Unit(benchmark::kMicrosecond);

// By hand: the typed line measured from the font's table, and its band of
// pixels filled and copied to the screen.
void BM_TypeAtTheEndOf10MBPlainLoop(benchmark::State& state) {
  const gfx::Font& font = gfx::FontCatalog::Shared().Resolve(gfx::kAplFontNumber, 14, 0);
  const std::string& text = TenMegabytes();
  std::vector<uint32_t> store(kWidth * kHeight), screen(kWidth * kHeight);
  int32_t lineHeight = font.Metrics().LineHeight();
  uint32_t colour = 0;
  for (auto _ : state) {
    int32_t width = font.TextWidth(reinterpret_cast<const uint8_t*>(text.data()) + text.size() - kLineLength,
                                   kLineLength);
    colour ^= 0x00FFEECC;
    for (int y = 0; y < lineHeight; ++y) {
      std::fill_n(&store[size_t(y) * kWidth], kWidth, colour + uint32_t(width));
      std::memcpy(&screen[size_t(y) * kWidth], &store[size_t(y) * kWidth], kWidth * 4);
    }
    benchmark::DoNotOptimize(screen.data());
  }
}
BENCHMARK(BM_TypeAtTheEndOf10MBPlainLoop)->Unit(benchmark::kMicrosecond);

void BM_Open10MBAndDrawTheFirstScreen(benchmark::State& state) {
  std::string path = "/tmp/zelk-bench-text-" + std::to_string(getpid());
  const std::string& text = TenMegabytes();
  if (WriteWholeFileReplacing(path, std::vector<uint8_t>(text.begin(), text.end())) != 0) std::abort();
  TextWindow window;
  for (auto _ : state) {
    window.edit->LoadFromFile(path);
    Application().UpdateWindows();
  }
  if (window.edit->GetTextLength() != kTextBytes) state.SkipWithError("the text was not loaded");
  unlink(path.c_str());
}
BENCHMARK(BM_Open10MBAndDrawTheFirstScreen)->Unit(benchmark::kMillisecond);

// By hand: the file read, every line end found and every character's
// advance summed (what breaking the lines measures), and one screen of
// pixels filled and copied.
void BM_Open10MBAndDrawTheFirstScreenPlainLoop(benchmark::State& state) {
  std::string path = "/tmp/zelk-bench-plain-" + std::to_string(getpid());
  const std::string& text = TenMegabytes();
  if (WriteWholeFileReplacing(path, std::vector<uint8_t>(text.begin(), text.end())) != 0) std::abort();
  const gfx::Font& font = gfx::FontCatalog::Shared().Resolve(gfx::kAplFontNumber, 14, 0);
  std::vector<uint32_t> store(kWidth * kHeight), screen(kWidth * kHeight);
  for (auto _ : state) {
    std::vector<uint8_t> bytes;
    ReadWholeFile(path, 1 << 30, &bytes);
    int64_t lines = 0, width = 0;
    for (uint8_t c : bytes) {
      lines += c == '\r';
      width += font.CharWidth(c);
    }
    std::fill(store.begin(), store.end(), uint32_t(lines + width));
    std::memcpy(screen.data(), store.data(), store.size() * 4);
    benchmark::DoNotOptimize(screen.data());
  }
  unlink(path.c_str());
}
BENCHMARK(BM_Open10MBAndDrawTheFirstScreenPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
