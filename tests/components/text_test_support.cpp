#include "components/text_test_support.h"

#include <cstring>

#include "platform/framework/commander.h"

namespace zelk::testing {

const StyleMeasure& FakeMeasurer::Measure(int16_t font, int32_t size, uint16_t face) {
  auto key = std::make_tuple(font, size, face);
  auto it = cache_.find(key);
  if (it != cache_.end()) return *it->second;
  auto m = std::make_unique<StyleMeasure>();
  int32_t wide = std::max(size / 2, 1) + ((face & 1) ? 1 : 0);
  m->advance.fill(wide);
  if (font == 99) {
    for (uint8_t c : {'i', 'l', '|', '.'}) m->advance[c] = std::max(wide / 2, 1);
  }
  m->metrics.ascent = size;
  m->metrics.descent = size / 4;
  m->metrics.leading = 0;
  m->metrics.widMax = wide;
  return *cache_.emplace(key, std::move(m)).first->second;
}

FakeMeasurer& SharedFakeMeasurer() {
  static FakeMeasurer measurer;
  return measurer;
}

void RecordingEngine::StartRecording() {
  picture = gfx::Picture(gfx::Rect{0, 0, 2000, 2000});
  port = std::make_unique<gfx::Port>(picture);
  recording = true;
}

std::vector<gfx::PictureOp> RecordingEngine::TakeOps() {
  std::vector<gfx::PictureOp> ops = picture.Ops();
  StartRecording();
  return ops;
}

gfx::Port* RecordingEngine::FocusTextPort() { return recording ? port.get() : nullptr; }

std::string HostText(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '\n') c = '\r';
  }
  return out;
}

TextFixture::TextFixture(int32_t width, int32_t height, bool wrap) {
  MTextEdit::SetDefaultMeasurer(&SharedFakeMeasurer());
  edit = new RecordingEngine(nullptr);
  MTextEdit::SetDefaultMeasurer(nullptr);
  edit->PutInside(&root);
  edit->SetAutoHide(true, true);
  edit->SetScrollBars(1);  // no vertical bar: lines use the whole width
  edit->ResizeFrameBy(width - edit->GetFrameWidth(), height - edit->GetFrameHeight(), false);
  TextTraitsRecord traits;
  traits.size = 12;
  edit->SetDefaultTraits(traits);
  edit->SetMargins(0, 0, 0, 0);
  edit->SetOption(text_option::kWordWrap, wrap);
  LCommander::SwitchTarget(edit);
}

TextFixture::~TextFixture() {
  LCommander::SwitchTarget(nullptr);
  delete edit;
}

void TextFixture::Type(const std::string& text) {
  for (char c : text) Key(c == '\n' ? 13 : uint8_t(c));
}

bool TextFixture::Key(uint8_t c, uint16_t modifiers, uint8_t key_code) {
  os::Event e;
  e.kind = os::EventKind::KeyDown;
  e.char_code = c;
  e.key_code = key_code;
  e.modifiers = modifiers;
  return edit->HandleKeyPress(e);
}

std::string TextFixture::Show() const {
  std::string text = edit->TextRange(0, edit->GetTextLength());
  int32_t start, end;
  edit->GetSelection(start, end);
  std::string out;
  for (int32_t i = 0; i <= int32_t(text.size()); ++i) {
    if (start == end && i == start) out += '|';
    if (start != end && i == start) out += '[';
    if (start != end && i == end) out += ']';
    if (i < int32_t(text.size())) out += text[size_t(i)] == '\r' ? '\n' : text[size_t(i)];
  }
  return out;
}

void TextFixture::Set(const std::string& text) { edit->SetText(HostText(text).c_str()); }

std::vector<int32_t> TextFixture::LineStarts() const {
  std::vector<int32_t> starts;
  for (int32_t i = 0; i <= edit->GetLineCount(); ++i) starts.push_back(edit->GetLineStart(i));
  return starts;
}

}  // namespace zelk::testing
