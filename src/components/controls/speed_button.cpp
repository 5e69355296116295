// Speed buttons: the value, the group, the images and the look.
#include "components/controls/speed_button.h"

#include <algorithm>

#include "components/model/form.h"
#include "platform/gfx/port.h"

namespace zelk {

namespace {
constexpr gfx::RGBColor kFace{0xEEEE, 0xEEEE, 0xEEEE};
constexpr gfx::RGBColor kFaceDown{0xC8C8, 0xC8C8, 0xC8C8};
constexpr gfx::RGBColor kFaceHot{0xF8F8, 0xF8F8, 0xF8F8};
constexpr gfx::RGBColor kOutline{0x7777, 0x7777, 0x7777};
constexpr gfx::RGBColor kShadow{0x9999, 0x9999, 0x9999};
constexpr int32_t kCaptionGap = 4;
}  // namespace

TSpeedButton::TSpeedButton(TComponent* owner) : TWinControl(this, owner), CControlDrawing(this) {
  frame_width_ = 100;
  frame_height_ = 100;
  CommonSetUp();
}

TSpeedButton::TSpeedButton(LStream& stream) : LControl(stream), TWinControl(stream, this), CControlDrawing(this) {
  text_placement_ = stream.ReadS16();
  CommonSetUp();
}

void TSpeedButton::CommonSetUp() {
  // Sticky: a click leaves the button down until code puts it up.
  min_ = 0;
  max_ = 1;
  value_ = std::clamp(value_, 0, 1);
  glyph_ = std::make_unique<Graphics::TBitmap>(16);
  shown_image_ = ImageForState();
}

int32_t TSpeedButton::ImageForState() const {
  if (!IsVisible() && super_view_) return speed_image::kDisabled;
  if (!IsEnabled()) return speed_image::kDisabled;
  return value_ ? speed_image::kDown : speed_image::kUp;
}

template <typename F>
void TSpeedButton::ForEachGroupMate(int32_t index, F f) {
  if (!super_view_) return;
  std::vector<LPane*> panes = super_view_->GetSubPanes();
  for (LPane* pane : panes) {
    auto* other = dynamic_cast<TSpeedButton*>(pane);
    if (other && other != this && other->group_index_ == index) f(*other);
  }
}

void TSpeedButton::ValueChanged() {
  bool hidden_or_disabled = !IsEnabled() || (super_view_ && !IsVisible());
  ShowImage(hidden_or_disabled ? speed_image::kDisabled : value_ ? speed_image::kDown : speed_image::kUp);
  if (value_ == 1 && group_index_ != 0) {
    ForEachGroupMate(group_index_, [](TSpeedButton& other) { other.LControl::SetValue(0); });
  }
}

bool TSpeedButton::SetDown(bool down) {
  LControl::SetValue(down ? 1 : 0);
  return down;
}

int32_t TSpeedButton::SetGroupIndex(int32_t index) {
  group_index_ = index;
  if (index != 0 && value_ != 0) {
    LControl::SetValue(0);
    LControl::SetValue(1);
  }
  return index;
}

bool TSpeedButton::SetGroupSharedFlag(bool on) {
  group_shared_ = on;
  ForEachGroupMate(group_index_, [on](TSpeedButton& other) { other.group_shared_ = on; });
  return on;
}

int32_t TSpeedButton::GetBehaviour() const {
  return text_placement_ >= 1 && text_placement_ <= 4 ? text_placement_ - 1 : 0;
}

int32_t TSpeedButton::SetBehaviour(int32_t behaviour) {
  // The picture is centred either way.
  if (behaviour >= 0 && behaviour <= 3) text_placement_ = int16_t(behaviour + 1);
  Refresh();
  return behaviour;
}

Graphics::TBitmap* TSpeedButton::SetGlyph(Graphics::TBitmap* bitmap) {
  if (bitmap) glyph_->Assign(bitmap);
  RebuildImages();
  return glyph_.get();
}

int32_t TSpeedButton::SetImageCount(int32_t count) {
  if (count < 1 || count > 4) return count;
  image_count_ = count;
  RebuildImages();
  return count;
}

void TSpeedButton::RebuildImages() {
  content_image_ = -1;
  for (auto& image : images_) image.reset();
  for (int32_t i = 0; i < image_count_; ++i) {
    std::vector<uint8_t> icon = glyph_->MakeColorIcon(i, image_count_);
    images_[size_t(i)] = ColorIcon::Read(icon, false);
  }
  ShowImage(shown_image_);
}

void TSpeedButton::ShowImage(int32_t n) {
  if (n < 0 || n > 3) return;
  shown_image_ = n;
  if (images_[size_t(n)]) {
    content_image_ = n;
    Refresh();
  }
}

void TSpeedButton::HotSpotResult(int16_t hot_spot) {
  if (group_index_ == 0) {
    // Sticky: a click leaves the button down.
    LControl::SetValue(1);
    ShowImage(ImageForState());
    BroadcastValueMessage();
    return;
  }
  if (value_ == 0) {
    LControl::SetValue(1);
  } else if (group_shared_) {
    LControl::SetValue(0);
  }
}

void TSpeedButton::TrackingDone(int16_t, bool released_inside) {
  if (auto* form = dynamic_cast<TForm*>(GetWindow())) form->SetControlTrackResult(released_inside);
}

void TSpeedButton::EnableSelf() { ShowImage(value_ ? speed_image::kDown : speed_image::kUp); }

void TSpeedButton::DisableSelf() { ShowImage(speed_image::kDisabled); }

void TSpeedButton::Draw(const os::Rect* update_port_rect) {
  LControl::Draw(update_port_rect);
  if (IsVisible()) FirePaint();
}

void TSpeedButton::DrawSelf(gfx::Port& port) {
  gfx::Rect r = ToGfxRect(CalcLocalFrameRect());
  bool down = value_ != 0 || IsPressed();
  port.PenNormal();
  port.RGBForeColor(down ? kFaceDown : IsHot() && IsEnabled() ? kFaceHot : kFace);
  port.PaintRect(r);
  port.RGBForeColor(kOutline);
  port.FrameRect(r);
  // The bevel: light above and left when up, the other way round when down.
  gfx::Rect in = r.Inset(1, 1);
  port.RGBForeColor(down ? kShadow : gfx::kWhite);
  port.MoveTo(in.left, in.bottom - 1);
  port.LineTo(in.left, in.top);
  port.LineTo(in.right - 1, in.top);
  port.RGBForeColor(down ? gfx::kWhite : kShadow);
  port.LineTo(in.right - 1, in.bottom - 1);
  port.LineTo(in.left + 1, in.bottom - 1);
  // The picture and the caption, as a block centred in the button.
  const ColorIcon* icon = content_image_ >= 0 ? images_[size_t(content_image_)].get() : nullptr;
  std::string title = GetDescriptor();
  ApplyFontToPort(port, ControlFont());
  if (!IsEnabled()) port.RGBForeColor(Dimmed(ControlFont().TextTraits()->foreColor));
  gfx::FontMetrics m = port.GetFontInfo();
  int32_t iw = icon ? icon->Width() : 0, ih = icon ? icon->Height() : 0;
  int32_t tw = title.empty() ? 0 : port.StringWidth(title), th = title.empty() ? 0 : m.ascent + m.descent;
  int32_t gap = icon && !title.empty() ? kCaptionGap : 0;
  bool across = text_placement_ == 1 || text_placement_ == 3;
  int32_t bw = across ? iw + gap + tw : std::max(iw, tw);
  int32_t bh = across ? std::max(ih, th) : ih + gap + th;
  int32_t shift = down ? 1 : 0;
  int32_t bx = r.left + (r.Width() - bw) / 2 + shift, by = r.top + (r.Height() - bh) / 2 + shift;
  gfx::Point icon_at, text_at;
  switch (text_placement_) {
    case 1:  // caption right of the picture
      icon_at = {bx, by + (bh - ih) / 2};
      text_at = {bx + iw + gap, by + (bh - th) / 2};
      break;
    case 2:  // below
      icon_at = {bx + (bw - iw) / 2, by};
      text_at = {bx + (bw - tw) / 2, by + ih + gap};
      break;
    case 4:  // above
      text_at = {bx + (bw - tw) / 2, by};
      icon_at = {bx + (bw - iw) / 2, by + th + gap};
      break;
    default:  // left of the picture
      text_at = {bx, by + (bh - th) / 2};
      icon_at = {bx + tw + gap, by + (bh - ih) / 2};
      break;
  }
  ClipScope clip(port, in);
  if (icon) icon->Plot(port, {icon_at.v, icon_at.h, icon_at.v + ih, icon_at.h + iw}, false);
  if (!title.empty()) {
    port.MoveTo(text_at.h, text_at.v + m.ascent);
    port.DrawString(title);
  }
}

}  // namespace zelk
