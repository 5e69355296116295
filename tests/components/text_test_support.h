// What the text engine's tests share: a fixed-width fake measurer (no fonts,
// no display), a root view that counts as shown, engines made on them, key
// events, and the text with its selection written out ("ab[cd]e", "ab|cd").
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/text/text_edit.h"
#include "platform/gfx/picture.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {

// Every character of font f at size s advances s / 2 pixels, except that
// font 99 is proportional ('i', 'l', '|' and '.' half as wide).  Ascent is
// the size, descent a quarter of it, no leading.
class FakeMeasurer : public TextMeasurer {
 public:
  const StyleMeasure& Measure(int16_t font, int32_t size, uint16_t face) override;

 private:
  std::map<std::tuple<int16_t, int32_t, uint16_t>, std::unique_ptr<StyleMeasure>> cache_;
};

FakeMeasurer& SharedFakeMeasurer();

// A view that counts as visible and enabled, standing in for a window.
class ShownRoot : public LView {
 public:
  ShownRoot() { ResizeFrameBy(2000, 2000, false); }
  bool IsVisible() const override { return true; }
};

// An engine whose immediate drawing goes into a recording port.
class RecordingEngine : public MTextEdit {
 public:
  explicit RecordingEngine(TComponent* owner) : MTextEdit(owner) {}
  gfx::Picture picture{gfx::Rect{0, 0, 2000, 2000}};
  std::unique_ptr<gfx::Port> port;
  bool recording = false;
  void StartRecording();
  std::vector<gfx::PictureOp> TakeOps();

 protected:
  gfx::Port* FocusTextPort() override;
  void TextPortDrawn(const gfx::Rect&) override {}
};

// An engine on the fake measurer in a shown root, `width` pixels wide, with
// no margins, no vertical bar and a horizontal one only when needed, 12
// point text (6 pixels a character, lines 15 high).
struct TextFixture {
  explicit TextFixture(int32_t width = 120, int32_t height = 150, bool wrap = false);
  ~TextFixture();
  ShownRoot root;
  RecordingEngine* edit;

  void Type(const std::string& text);
  // A key by its character (28 to 31 arrows, 1 Home, 4 End, 8 Backspace,
  // 127 Delete, 13 Return ...) with modifier bits.
  bool Key(uint8_t c, uint16_t modifiers = 0, uint8_t key_code = 0);
  // The text with CR as "\n", the selection in brackets or the caret as |.
  std::string Show() const;
  void Set(const std::string& text);  // "\n" is a CR
  std::vector<int32_t> LineStarts() const;
};

std::string HostText(const std::string& text);  // "\n" → CR

}  // namespace zelk::testing
