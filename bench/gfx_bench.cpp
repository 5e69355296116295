// The drawing layer beside plain C++ loops doing the same pixel work:
//  - a full 1280 by 800 repaint (erase, 500 shapes and 5,000 APL glyphs in
//    80 lines) through a Port, beside a plain loop that fills the same
//    surface and writes as many pixels as the glyphs and shapes cover;
//  - TextWidth of 100 host characters, beside a plain sum over a table;
//  - an XOR caret (a 100 by 100 rectangle inverted) and the 16 raster
//    operations over 100 by 100 pixels, beside plain loops over the pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/port.h"

namespace zelk::gfx {
namespace {

constexpr int32_t kWidth = 1280, kHeight = 800;

std::string AplLine(const Font& font) {
  // 62 characters a line: letters, digits and APL symbols of the host set.
  std::string line;
  for (int c = 33; line.size() < 62; c = c == 255 ? 33 : c + 1)
    if (font.Entry(uint8_t(c)).glyph) line.push_back(char(c));
  return line;
}

void BM_FullRepaint(benchmark::State& state) {
  Bitmap store(kWidth, kHeight, 32);
  Port port(store);
  port.TextFont(kAplFontNumber);
  port.TextSize(12);
  std::string line = AplLine(port.CurrentFont());
  for (auto _ : state) {
    port.EraseRect(store.Bounds());
    for (int i = 0; i < 500; ++i) {
      int32_t x = (i * 37) % (kWidth - 60), y = (i * 53) % (kHeight - 40);
      Rect r{y, x, y + 24, x + 48};
      port.RGBForeColor({uint16_t(i * 131), uint16_t(i * 71), uint16_t(i * 29)});
      switch (i % 5) {
        case 0: port.PaintRect(r); break;
        case 1: port.FrameRect(r); break;
        case 2: port.FrameRoundRect(r, 8, 8); break;
        case 3: port.PaintOval(r); break;
        default:
          port.MoveTo(x, y);
          port.LineTo(x + 47, y + 23);
          break;
      }
    }
    port.RGBForeColor(kBlack);
    for (int row = 0; row < 80; ++row) {  // 80 lines of 62 glyphs: 4,960
      port.MoveTo(4, 14 + row * 10);
      port.DrawString(line);
    }
    benchmark::DoNotOptimize(store.Row(0));
  }
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

// The same surface filled, then about as many pixels written one by one as
// the shapes and glyphs cover (500 shapes of up to 48 by 24, 4,960 glyph
// boxes of 7 by 10 blended).
void BM_FullRepaintPlainLoop(benchmark::State& state) {
  std::vector<uint32_t> surface(size_t(kWidth) * kHeight);
  std::vector<uint8_t> coverage(70, 128);
  for (auto _ : state) {
    std::fill(surface.begin(), surface.end(), 0xFFFFFFFFu);
    for (int i = 0; i < 500; ++i) {
      int32_t x = (i * 37) % (kWidth - 60), y = (i * 53) % (kHeight - 40);
      for (int32_t yy = y; yy < y + 24; ++yy)
        std::fill_n(&surface[size_t(yy) * kWidth + size_t(x)], 48, 0xFF000000u | uint32_t(i));
    }
    for (int g = 0; g < 4960; ++g) {
      int32_t x = 4 + (g % 62) * 7, y = 4 + (g / 62) * 10;
      for (int32_t yy = 0; yy < 10; ++yy)
        for (int32_t xx = 0; xx < 7; ++xx) {
          uint32_t& d = surface[size_t(y + yy) * kWidth + size_t(x + xx)];
          uint32_t a = coverage[size_t(yy * 7 + xx)];
          d = (d & 0xFF000000u) | (((d & 0xFF) * (255 - a) / 255) * 0x010101u);
        }
    }
    benchmark::DoNotOptimize(surface.data());
  }
}
BENCHMARK(BM_FullRepaintPlainLoop)->Unit(benchmark::kMillisecond);

void BM_TextWidth100(benchmark::State& state) {
  const Font& font = FontCatalog::Shared().AplFont(12);
  std::string text;
  for (int i = 0; i < 100; ++i) text.push_back(char(33 + i % 90));
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(font.TextWidth(text));
  }
}
BENCHMARK(BM_TextWidth100);

void BM_TextWidth100PlainLoop(benchmark::State& state) {
  int32_t widths[256];
  for (int i = 0; i < 256; ++i) widths[i] = 7;
  std::string text;
  for (int i = 0; i < 100; ++i) text.push_back(char(33 + i % 90));
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.data());
    int32_t sum = 0;
    for (unsigned char c : text) sum += widths[c];
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_TextWidth100PlainLoop);

void BM_XorCaret(benchmark::State& state) {
  Bitmap store(200, 200, 32);
  Port port(store);
  port.PenMode(patXor);
  for (auto _ : state) {
    port.PaintRect({50, 50, 150, 150});
    benchmark::DoNotOptimize(store.Row(60));
  }
}
BENCHMARK(BM_XorCaret);

void BM_XorCaretPlainLoop(benchmark::State& state) {
  std::vector<uint32_t> surface(200 * 200, 0xFFFFFFFFu);
  for (auto _ : state) {
    for (int y = 50; y < 150; ++y)
      for (int x = 50; x < 150; ++x) surface[size_t(y) * 200 + size_t(x)] ^= 0x00FFFFFFu;
    benchmark::DoNotOptimize(surface.data());
  }
}
BENCHMARK(BM_XorCaretPlainLoop);

// Each iteration applies all 16 raster operations in turn.
void BM_RasterOps16(benchmark::State& state) {
  Bitmap store(200, 200, 32);
  Port port(store);
  port.RGBForeColor({0x1234, 0x5678, 0x9ABC});
  for (auto _ : state) {
    for (int code = 1; code <= 16; ++code) {
      port.PenMode(RasterOpMode(code));
      port.PaintRect({50, 50, 150, 150});
    }
    benchmark::DoNotOptimize(store.Row(60));
  }
}
BENCHMARK(BM_RasterOps16);

void BM_RasterOps16PlainLoop(benchmark::State& state) {
  std::vector<uint32_t> surface(200 * 200, 0xFFFFFFFFu);
  const uint32_t pen = 0xFF12569Au;
  for (auto _ : state) {
    for (int code = 1; code <= 16; ++code) {
      uint32_t t = uint32_t(code - 1);
      for (int y = 50; y < 150; ++y)
        for (int x = 50; x < 150; ++x) {
          uint32_t& d = surface[size_t(y) * 200 + size_t(x)];
          uint32_t r = 0;
          if (t & 8) r |= pen & d;
          if (t & 4) r |= pen & ~d;
          if (t & 2) r |= ~pen & d;
          if (t & 1) r |= ~pen & ~d;
          d = (r & 0x00FFFFFFu) | 0xFF000000u;
        }
    }
    benchmark::DoNotOptimize(surface.data());
  }
}
BENCHMARK(BM_RasterOps16PlainLoop);

}  // namespace
}  // namespace zelk::gfx
