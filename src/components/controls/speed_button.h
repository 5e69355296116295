// TSpeedButton: a tool-bar button that shows a picture cut from a glyph
// strip and a caption, stays down once pressed, and can be grouped with
// the speed buttons of its super view: pressing one of a group releases
// the others.  Built in code with an owner, or from a view resource with
// class id 'TSPD'.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "components/graphics/color_icon.h"
#include "components/graphics/control_drawing.h"
#include "components/graphics/graphic.h"
#include "components/model/win_control.h"
#include "platform/framework/control.h"

namespace zelk {

// Which strip image a speed button shows.
namespace speed_image {
inline constexpr int32_t kUp = 0, kDisabled = 1, kUnused = 2, kDown = 3;
}

class TSpeedButton : public LControl, public TWinControl, public CControlDrawing {
 public:
  // In code: up, the caption left of the picture.
  explicit TSpeedButton(TComponent* owner);
  // From a view resource: the pane's and the control's data, the name,
  // then s16 caption placement (1 right of the picture, 2 below, 3 left
  // of it, 4 above).
  explicit TSpeedButton(LStream& stream);

  virtual bool GetDown() const { return value_ != 0; }
  virtual bool SetDown(bool down);
  virtual int32_t GetGroupIndex() const { return group_index_; }
  // A down button joining a group releases that group's other buttons.
  virtual int32_t SetGroupIndex(int32_t index);
  virtual bool GetGroupSharedFlag() const { return group_shared_; }
  // Copied to every speed button of the super view with the same group.
  virtual bool SetGroupSharedFlag(bool on);
  // Where the caption lies: 0 right of the picture, 1 below, 2 left of it,
  // 3 above.
  virtual int32_t GetBehaviour() const;
  virtual int32_t SetBehaviour(int32_t behaviour);
  virtual Graphics::TBitmap* GetGlyph() const { return glyph_.get(); }
  // Copies the bitmap into the glyph and cuts the images anew.
  virtual Graphics::TBitmap* SetGlyph(Graphics::TBitmap* bitmap);
  virtual int32_t GetImageCount() const { return image_count_; }
  // 1 to 4; other numbers are ignored.
  virtual int32_t SetImageCount(int32_t count);
  virtual bool GetStyleBit4() const { return style_bit4_; }
  virtual bool SetStyleBit4(bool on) { return style_bit4_ = on; }
  virtual bool GetStyleBit16() const { return style_bit16_; }
  virtual bool SetStyleBit16(bool on) { return style_bit16_ = on; }

  Property<TSpeedButton, bool, &TSpeedButton::GetGroupSharedFlag, &TSpeedButton::SetGroupSharedFlag> GroupSharedFlag{this};
  Property<TSpeedButton, bool, &TSpeedButton::GetDown, &TSpeedButton::SetDown> Down{this};
  Property<TSpeedButton, bool, &TSpeedButton::GetStyleBit4, &TSpeedButton::SetStyleBit4> StyleBit4{this};
  Property<TSpeedButton, int32_t, &TSpeedButton::GetGroupIndex, &TSpeedButton::SetGroupIndex> GroupIndex{this};
  Property<TSpeedButton, int32_t, &TSpeedButton::GetBehaviour, &TSpeedButton::SetBehaviour> Behaviour{this};
  Property<TSpeedButton, Graphics::TBitmap*, &TSpeedButton::GetGlyph, &TSpeedButton::SetGlyph> Glyph{this};
  Property<TSpeedButton, int32_t, &TSpeedButton::GetImageCount, &TSpeedButton::SetImageCount> ImageCount{this};
  Property<TSpeedButton, bool, &TSpeedButton::GetStyleBit16, &TSpeedButton::SetStyleBit16> StyleBit16{this};

  // The image chosen for the look, and the one shown (which stays when the
  // chosen one was never cut from the strip).
  int32_t ShownImage() const { return shown_image_; }
  int32_t ContentImage() const { return content_image_; }
  void RebuildImages();
  void ShowImage(int32_t n);

  void Draw(const os::Rect* update_port_rect) override;
  void DrawSelf(gfx::Port& port) override;
  void ControlFontChanged() override { Refresh(); }
  // The caption draws in the control's font.
  void FontNameChanged() override { ControlFont().Assign(*Font.Get()); }

 protected:
  // A new value chooses the image; a value of 1 in a group releases the
  // group's other buttons.
  void ValueChanged() override;
  void HotSpotResult(int16_t hot_spot) override;
  void TrackingDone(int16_t hot_spot, bool released_inside) override;
  void EnableSelf() override;
  void DisableSelf() override;
  int32_t ImageForState() const;

 private:
  void CommonSetUp();
  // The other speed buttons of the super view with this group index.
  template <typename F>
  void ForEachGroupMate(int32_t index, F f);

  std::unique_ptr<Graphics::TBitmap> glyph_;
  int32_t shown_image_ = speed_image::kUp;
  int32_t content_image_ = -1;
  std::array<std::unique_ptr<ColorIcon>, 4> images_;
  int32_t image_count_ = 1;
  int32_t group_index_ = 0;
  bool group_shared_ = false;
  bool style_bit4_ = false;
  bool style_bit16_ = false;
  int16_t text_placement_ = 3;
};

}  // namespace zelk
