// The editor's speed: a 5,000-line function opened into a window's text
// control with every token coloured, and one changed line recoloured after
// a keystroke (the header and labels checked, the line's tokens coloured).
// Each beside a plain loop doing the same work by hand: every character
// classified and its colour written, the lines found, the text copied.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/unicode_map.h"
#include "bench_windows.h"
#include "components/model/form.h"
#include "components/text/apl_rich_edit.h"
#include "environment/editor/editor_document.h"
#include "environment/editor/rich_edit_pane.h"
#include "host/exchange/char_translation.h"
#include "host/settings/settings.h"
#include "platform/framework/application.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/window_system.h"

namespace zelk {
namespace {

constexpr int kFunctionLines = 5000;

std::string HostOf(const char16_t* text) {
  std::string out;
  for (; *text; ++text) out += char(InternalToHostChar(UnicodeToInternalChar(*text)));
  return out;
}

// A function of 5,000 lines: a header with locals, control structures,
// labels, strings, numbers, system names and comments.
const std::string& LongFunction() {
  static const std::string text = [] {
    const char16_t* body[] = {
        u"  :If X>⎕IO ⍝ compare",      u"    R←R,⍳X ⋄ T←'text ''q'''", u"  :Else",
        u"L1:R←A+B×1.5E¯3 ⍝ note",     u"  :EndIf",                  u"  →(T∊R)/L1",
        u"  :For I :In ⍳10",           u"    R←R,I×UNDEF",             u"  :EndFor",
    };
    std::string t = HostOf(u"R←A FN X;T;I");
    for (int i = 1; i < kFunctionLines; ++i) {
      t += '\r';
      t += HostOf(body[i % 9]);
    }
    return t;
  }();
  return text;
}

LApplication& Application() { return BenchApplication(); }

SettingsBlock ColouringSettings() {
  SettingsBlock s;
  s.syntax_color_on = true;
  s.syntax_flow_color = 0xA42FCA;
  s.syntax_label_color = 0xFF0000;
  s.syntax_string_color = 0x868686;
  s.syntax_comment_color = 0x800000;
  s.syntax_localvar_color = 0x808000;
  s.syntax_argument_color = 0x008000;
  s.syntax_result_color = 0x8000;
  s.syntax_undefined_color = 0xFF00FF;
  return s;
}

// An editor's text control in a shown form.
struct EditorText {
  EditorText() {
    form.ClientWidth.Set(640);
    form.ClientHeight.Set(480);
    edit = new MRichEdit(&form);
    edit->PutInside(&form);
    edit->PlaceInSuperFrameAt(0, 0, false);
    edit->ResizeFrameBy(640 - edit->GetFrameWidth(), 480 - edit->GetFrameHeight(), false);
    form.Show();
  }
  bool started = (Application(), true);
  TForm form;
  MRichEdit* edit;
  SettingsBlock settings = ColouringSettings();
};

void BM_OpenFunctionOf5000LinesColoured(benchmark::State& state) {
  EditorText window;
  for (auto _ : state) {
    RichEditPane pane(*window.edit);
    EditorDocument document(pane, window.settings);
    bool was = window.edit->SetDrawing(false);
    document.Load(LongFunction(), false, "FN");
    window.edit->SetDrawing(was);
    Application().UpdateWindows();
  }
  if (window.edit->GetLineCountWithLast() != kFunctionLines) state.SkipWithError("the function was not loaded");
}
BENCHMARK(BM_OpenFunctionOf5000LinesColoured)->Unit(benchmark::kMillisecond);

// By hand: the lines split off a copy of the text, every character
// classified through the internal character set and a colour written for
// it into a style array the size of the text.
void BM_OpenFunctionOf5000LinesPlainLoop(benchmark::State& state) {
  const std::string& text = LongFunction();
  std::vector<int32_t> colours(text.size());
  for (auto _ : state) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == '\r') {
        lines.emplace_back(text, start, i - start);
        start = i + 1;
      }
    }
    size_t offset = 0;
    for (const std::string& line : lines) {
      for (char c : line) {
        uint16_t u = InternalCharToUnicode(HostToInternalChar(uint8_t(c)));
        colours[offset++] = u < 128 ? int32_t(u) : int32_t(u & 0xFF) << 8;
      }
      ++offset;
    }
    benchmark::DoNotOptimize(colours.data());
  }
}
BENCHMARK(BM_OpenFunctionOf5000LinesPlainLoop)->Unit(benchmark::kMillisecond);

void BM_ColourAChangedLine(benchmark::State& state) {
  EditorText window;
  RichEditPane pane(*window.edit);
  EditorDocument document(pane, window.settings);
  document.Load(LongFunction(), false, "FN");
  const int32_t line = kFunctionLines / 2;
  const int32_t at = pane.PaneLineStart(line) + 4;
  int n = 0;
  for (auto _ : state) {
    // A character typed into a line in the middle, then taken out again.
    bool typing = (n++ & 1) == 0;
    document.BeforeChange(at, typing ? at : at + 1);
    if (typing) {
      window.edit->InsertTextAt(at, "Z");
    } else {
      window.edit->DeleteRange(at, 1, false);
    }
    document.AfterChange(true, typing ? at + 1 : at);
  }
  if (window.edit->GetLineCountWithLast() != kFunctionLines) state.SkipWithError("the lines changed");
}
BENCHMARK(BM_ColourAChangedLine)->Unit(benchmark::kMicrosecond);

// By hand: the character put in a copy of the text, every line end found
// (the labels' walk), and the changed line's characters classified and
// coloured.
void BM_ColourAChangedLinePlainLoop(benchmark::State& state) {
  std::string text = LongFunction();
  std::vector<int32_t> colours(text.size() + 1);
  size_t at = text.size() / 2;
  int n = 0;
  for (auto _ : state) {
    bool typing = (n++ & 1) == 0;
    if (typing) {
      text.insert(at, 1, 'Z');
    } else {
      text.erase(at, 1);
    }
    std::string copy = text;
    size_t lines = 0, lineStart = 0;
    for (size_t i = 0; i < copy.size(); ++i) {
      if (copy[i] == '\r') {
        ++lines;
        if (i < at) lineStart = i + 1;
      }
    }
    for (size_t i = lineStart; i < copy.size() && copy[i] != '\r'; ++i) {
      uint16_t u = InternalCharToUnicode(HostToInternalChar(uint8_t(copy[i])));
      colours[i] = int32_t(u) + int32_t(lines);
    }
    benchmark::DoNotOptimize(colours.data());
  }
}
BENCHMARK(BM_ColourAChangedLinePlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelk
