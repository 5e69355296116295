// TFont says how text is drawn: font number and name, size, face bits,
// transfer mode, justification, colour and a rotation angle, kept in a
// control's font style record so that a control takes its font in one
// step.  CFontOwner owns one TFont and hears each change of it.  A font
// never draws; it is a value that tells its owner when it changes.
//
// Fonts come from the process's FontCatalog (gfx::FontCatalog::Shared()).
// Main thread only, like the whole component library.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "components/base/ansi_string.h"
#include "components/base/property.h"
#include "platform/gfx/geometry.h"

namespace zelk {

class CFontOwner;

// The control font style record: 24 bytes, compared byte for byte.
struct ControlFontStyleRec {
  uint16_t flags = 0;
  int16_t font = 0;
  int16_t size = 0;
  uint16_t style = 0;
  int16_t mode = 0;
  int16_t just = 0;
  gfx::RGBColor foreColor;
  gfx::RGBColor backColor;
};
static_assert(sizeof(ControlFontStyleRec) == 24);

// The mask that makes a control take font, face, size, mode, justification
// and foreground colour from the record, but not its background colour.
inline constexpr uint16_t kControlFontStyleFlags = 111;

// A text-traits record: what the application's 'Txtr' resources hold.
struct TextTraitsRecord {
  int16_t size = 0;
  int16_t style = 0;
  int16_t justification = 0;
  int16_t mode = 1;
  gfx::RGBColor color;
  int16_t fontNumber = 0;
  uint8_t fontName[256] = {0};  // a length byte, then the characters
};

// Where text-traits resources come from: the application sets it to read
// its resource file; unset, or answering nothing, gives the host's
// defaults.
using TextTraitsSource = std::function<std::optional<TextTraitsRecord>(int16_t id)>;
void SetTextTraitsSource(TextTraitsSource source);

class TFont : public TPersistent {
 public:
  // No owner, the host's default traits.
  TFont();
  // The given owner; traits from the text-traits resource of that id (0:
  // the host's defaults).
  TFont(CFontOwner* owner, int16_t textTraitsId);
  // The given owner; record, name and angle copied from the source.
  TFont(CFontOwner* owner, const TFont& source);
  ~TFont() override = default;
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;

  virtual void Assign(const TFont& source);
  virtual int32_t GetColor() const;
  virtual int32_t SetColor(int32_t color);
  virtual int32_t GetSize() const { return GetHeight(); }
  virtual int32_t SetSize(int32_t size);
  virtual int32_t GetHeight() const;
  virtual int32_t SetHeight(int32_t height);
  virtual int32_t GetStyle() const;
  virtual int32_t SetStyle(int32_t style);
  virtual const AnsiString& GetName() const { return name_; }
  // A name the font catalog does not know changes nothing.
  virtual const AnsiString& SetName(const AnsiString& name);

  Property<TFont, int32_t, &TFont::GetColor, &TFont::SetColor> Color{this};
  Property<TFont, int32_t, &TFont::GetSize, &TFont::SetSize> Size{this};
  StringProperty<TFont, &TFont::GetName, &TFont::SetName> Name{this};
  Property<TFont, int32_t, &TFont::GetHeight, &TFont::SetHeight> Height{this};
  Property<TFont, int32_t, &TFont::GetStyle, &TFont::SetStyle> Style{this};

  void LoadTextTraits(int16_t id, bool notify);
  const ControlFontStyleRec* TextTraits() const { return &record_; }
  ControlFontStyleRec* TextTraits() { return &record_; }
  void ToTextTraitsRecord(TextTraitsRecord& out) const;

  // The rotation of text drawn with this font, in tenths of a degree
  // counter-clockwise; set directly around one text output.
  int32_t angle = 0;

  CFontOwner* Owner() const { return owner_; }

 private:
  void NotifyName();
  ControlFontStyleRec record_;  // size 0: the host's default size
  AnsiString name_;
  CFontOwner* owner_ = nullptr;
};

// The mix-in that owns one TFont and hears its changes.
class CFontOwner {
 public:
  CFontOwner();
  virtual ~CFontOwner() = default;
  CFontOwner(const CFontOwner&) = delete;
  CFontOwner& operator=(const CFontOwner&) = delete;

  virtual void FontNameChanged() {}
  virtual void FontColorChanged() {}
  virtual void FontSizeChanged() {}
  virtual void FontStyleChanged() {}
  virtual TFont* GetFont() { return &font_; }
  virtual TFont* SetFont(const TFont& source) {
    font_.Assign(source);
    return &font_;
  }

 protected:
  TFont font_;
};

// The Font property of a font owner: Set copies the given font into the
// owner's.
class FontProperty {
 public:
  explicit FontProperty(CFontOwner* owner) : owner_(owner) {}
  TFont* Get() const { return owner_->GetFont(); }
  TFont* Deref() const { return owner_->GetFont(); }
  TFont* Set(const TFont* font) { return owner_->SetFont(*font); }
  TFont* SetFont(const TFont* font) { return Set(font); }
  TFont* Assign(const FontProperty& other) { return Set(other.Get()); }

 private:
  CFontOwner* owner_;
};

}  // namespace zelk
