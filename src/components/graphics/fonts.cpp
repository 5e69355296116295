// Fonts and font owners: change detection and notification, and the
// font's line height measured when its size is left to the host.
#include "components/graphics/fonts.h"

#include <cstdlib>
#include <cstring>

#include "components/base/string_colour_helpers.h"
#include "platform/gfx/font_catalog.h"
#include "platform/gfx/port.h"

namespace zelk {
namespace {

TextTraitsSource& Source() {
  static TextTraitsSource source;
  return source;
}

}  // namespace

void SetTextTraitsSource(TextTraitsSource source) { Source() = std::move(source); }

TFont::TFont() { LoadTextTraits(0, false); }

TFont::TFont(CFontOwner* owner, int16_t textTraitsId) : owner_(owner) {
  LoadTextTraits(textTraitsId, false);
}

TFont::TFont(CFontOwner* owner, const TFont& source)
    : angle(source.angle), record_(source.record_), name_(source.name_), owner_(owner) {}

void TFont::NotifyName() {
  if (owner_) owner_->FontNameChanged();
}

void TFont::LoadTextTraits(int16_t id, bool notify) {
  TextTraitsRecord traits;  // the host's defaults: system font, default size, srcOr, black
  if (id != 0 && Source()) {
    if (std::optional<TextTraitsRecord> found = Source()(id)) traits = *found;
  }
  record_ = ControlFontStyleRec{};
  record_.flags = kControlFontStyleFlags;
  record_.font = traits.fontNumber;
  record_.size = traits.size;
  record_.style = uint16_t(traits.style);
  record_.mode = traits.mode;
  record_.just = traits.justification;
  record_.foreColor = traits.color;
  name_ = AnsiString(traits.fontName);
  if (name_.IsEmpty()) name_ = gfx::FontCatalog::Shared().FontName(record_.font);
  angle = 0;
  if (notify) NotifyName();
}

void TFont::Assign(const TFont& source) {
  if (std::memcmp(&record_, &source.record_, sizeof record_) == 0 && name_ == source.name_ &&
      angle == source.angle)
    return;
  record_ = source.record_;
  angle = source.angle;
  name_ = source.name_;
  NotifyName();
}

int32_t TFont::GetColor() const { return RGBColorToColor(record_.foreColor); }

int32_t TFont::SetColor(int32_t color) {
  gfx::RGBColor rgb = ColorToRGBColor(color);
  if (!(rgb == record_.foreColor)) {
    record_.foreColor = rgb;
    if (owner_) owner_->FontColorChanged();
  }
  return color;
}

int32_t TFont::SetSize(int32_t size) {
  int32_t magnitude = std::abs(size);
  if (magnitude != record_.size) {
    record_.size = int16_t(magnitude);
    if (owner_) owner_->FontSizeChanged();
  }
  return magnitude;
}

int32_t TFont::GetHeight() const {
  if (record_.size != 0) return record_.size;
  // Left to the host: the line height of the font at the default size.
  // The record keeps its size 0, so that text drawn with the font's traits
  // stays at the host's default size, as every control's text.
  const gfx::FontMetrics& m =
      gfx::FontCatalog::Shared().Resolve(record_.font, 0, uint16_t(record_.style & 0xFF)).Metrics();
  return m.ascent + m.descent + m.leading;
}

int32_t TFont::SetHeight(int32_t height) {
  if (height != record_.size) {
    record_.size = int16_t(height);
    if (owner_) owner_->FontSizeChanged();
  }
  return record_.size;
}

int32_t TFont::GetStyle() const { return int16_t(record_.style); }

int32_t TFont::SetStyle(int32_t style) {
  if (uint16_t(style) != record_.style) {
    record_.style = uint16_t(style);
    if (owner_) owner_->FontStyleChanged();
  }
  return style;
}

const AnsiString& TFont::SetName(const AnsiString& name) {
  if (name == name_) return name_;
  // The host looks names up as length-prefixed strings: at most 255 bytes.
  std::string looked = name.ToStdString().substr(0, 255);
  int16_t number = gfx::FontCatalog::Shared().FontNumber(looked);
  if (number == 0) return name_;  // no such font: nothing changes
  record_.font = number;
  name_ = name;
  NotifyName();
  return name_;
}

void TFont::ToTextTraitsRecord(TextTraitsRecord& out) const {
  out.size = record_.size;
  out.style = int16_t(record_.style);
  out.justification = record_.just;
  out.mode = record_.mode;
  out.color = record_.foreColor;
  out.fontNumber = record_.font;
  size_t n = std::min<size_t>(name_.Length(), 255);
  out.fontName[0] = uint8_t(n);
  if (n) std::memcpy(out.fontName + 1, name_.c_str(), n);
}

CFontOwner::CFontOwner() : font_(this, 0) {}

}  // namespace zelk
