// Push buttons, check boxes and radio buttons.
#include "components/controls/buttons.h"

#include <algorithm>

#include "components/controls/label.h"
#include "components/graphics/control_drawing.h"
#include "components/model/form.h"
#include "platform/framework/window.h"
#include "platform/gfx/bitmap.h"

namespace zelk {

namespace {

gfx::Rect ToGfx(const os::Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

}  // namespace

TSimpleControl::TSimpleControl(TComponent* owner, int32_t width, int32_t height)
    : LCommander(dynamic_cast<LCommander*>(owner)), TWinControl(this, owner) {
  ResizeFrameTo(width, height, false);
}

TSimpleControl::TSimpleControl(LStream& stream)
    : LControl(stream), LCommander(GetDefaultCommander()), TWinControl(stream, this) {}

void TSimpleControl::SetFocus() {
  LCommander* super = GetSuperCommander();
  if (!super) return;
  if (super->IsOnDuty() || super->IsTarget()) {
    SetFocusedControl(this);
    SwitchTarget(this);
  } else {
    super->SetLatentSub(this);
  }
}

void TSimpleControl::PressAsAClick() {
  SimulateHotSpotClick(1);
  FireClick();
}

bool TSimpleControl::TakesKey(const os::Event& event) const {
  constexpr uint16_t kOtherModifiers = os::modifier::kCommand | os::modifier::kOption |
                                       os::modifier::kRightOption | os::modifier::kControl |
                                       os::modifier::kRightControl;
  return (event.modifiers & kOtherModifiers) == 0 && IsEnabled() && IsVisible();
}

const AnsiString& TSimpleControl::SetCaption(const AnsiString& new_caption) {
  return TControl::SetCaption(new_caption);
}

void TSimpleControl::TrackingDone(int16_t, bool released_inside) {
  if (clicked_form) clicked_form->SetControlTrackResult(released_inside);
}

ThemeState TSimpleControl::CurrentThemeState(bool focused) const {
  // The title in the control's own font.
  return ThemeStateInFont({IsEnabled(), IsActive(), IsPressed(), focused || IsTarget(), IsHot()}, font_);
}

// ----- TButton

TButton::TButton(TComponent* owner) : TSimpleControl(owner, kDefaultWidth, kDefaultHeight) {}

TButton::TButton(LStream& stream) : TSimpleControl(stream) {}

bool TButton::HandleKeyPress(const os::Event& event) {
  // Return reaches it only in a form without a default button.
  const uint8_t c = event.char_code;
  if ((c == ' ' || c == 13 || c == 3) && TakesKey(event)) {
    PressAsAClick();
    return true;
  }
  return TSimpleControl::HandleKeyPress(event);
}

bool TButton::SetCancel(bool value) {
  if (TForm* form = FindOwningForm(this)) {
    if (value) {
      form->CancelButton = this;
    } else if (form->CancelButton == this) {
      form->CancelButton = nullptr;
    }
    if (value || form->CancelButton == nullptr) form->CloseClicksCancel = false;
  }
  cancel_ = value;
  return value;
}

bool TButton::SetDefault(bool value) {
  if (TForm* form = FindOwningForm(this)) {
    if (value) {
      form->DefaultButton = this;
    } else if (form->DefaultButton == this) {
      form->DefaultButton = nullptr;
    }
  }
  SetDefaultOutline(value);
  return value;
}

void TButton::SetDefaultOutline(bool value) {
  if (value == default_outline_) return;
  default_outline_ = value;
  Refresh();
}

void TButton::DrawSelf(gfx::Port& port) {
  ThemePainter::DrawPushButton(port, ToGfx(CalcLocalFrameRect()), GetDescriptor(), CurrentThemeState(),
                               default_outline_);
  FirePaint();
}

// ----- TCheckBox

TCheckBox::TCheckBox(TComponent* owner) : TSimpleControl(owner, kDefaultWidth, kDefaultHeight) {
  SetMaxValue(1);
}

TCheckBox::TCheckBox(LStream& stream) : TSimpleControl(stream) {}

bool TCheckBox::SetChecked(bool value) {
  LControl::SetValue(value ? 1 : 0);
  return value;
}

void TCheckBox::HotSpotResult(int16_t hot_spot) {
  // A mixed box becomes checked; otherwise the click toggles.
  LControl::SetValue(LControl::GetValue() == 1 ? 0 : 1);
  LControl::HotSpotResult(hot_spot);
}

bool TCheckBox::HandleKeyPress(const os::Event& event) {
  if (event.char_code == ' ' && TakesKey(event)) {
    PressAsAClick();
    return true;
  }
  return TSimpleControl::HandleKeyPress(event);
}

void TCheckBox::DrawSelf(gfx::Port& port) {
  ThemePainter::DrawCheckBox(port, ToGfx(CalcLocalFrameRect()), GetDescriptor(), LControl::GetValue(),
                             CurrentThemeState());
  FirePaint();
}

// ----- TRadioButton

TRadioButton::TRadioButton(TComponent* owner) : TSimpleControl(owner, kDefaultWidth, kDefaultHeight) {
  SetMaxValue(1);
}

TRadioButton::TRadioButton(LStream& stream) : TSimpleControl(stream) {}

TRadioButton::~TRadioButton() = default;

void TRadioButton::FinishCreateSelf() { JoinEnclosingRadioGroup(this); }

LView* TRadioButton::SetParentControl(LView* view) {
  LeaveEnclosingRadioGroup(this);
  TSimpleControl::SetParentControl(view);
  JoinEnclosingRadioGroup(this);
  return view;
}

bool TRadioButton::SetChecked(bool value) {
  LControl::SetValue(value ? 1 : 0);
  return value;
}

void TRadioButton::ValueChanged() {
  if (LControl::GetValue() != 0) BroadcastMessage(message::kRadioTurnedOn, static_cast<LControl*>(this));
}

void TRadioButton::HotSpotResult(int16_t hot_spot) {
  LControl::SetValue(1);
  LControl::HotSpotResult(hot_spot);
}

bool TRadioButton::HandleKeyPress(const os::Event& event) {
  if (event.char_code == ' ' && TakesKey(event)) {
    PressAsAClick();
    return true;
  }
  return TSimpleControl::HandleKeyPress(event);
}

void TRadioButton::DrawSelf(gfx::Port& port) {
  ThemePainter::DrawRadioButton(port, ToGfx(CalcLocalFrameRect()), GetDescriptor(), LControl::GetValue(),
                                CurrentThemeState());
  FirePaint();
}

const AnsiString& TRadioButton::SetCaption(const AnsiString& new_caption) {
  TControl::SetCaption(new_caption);
  FitToCaption();
  return caption;
}

CaptionFit FitRadioCaption(std::string_view caption, int32_t line_height,
                           int32_t (*width_of)(std::string_view line, void* context), void* context) {
  int32_t widest = 0, lines = 0;
  size_t start = 0;
  for (size_t i = 0; i <= caption.size(); ++i) {
    if (i == caption.size() || caption[i] == '\r' || caption[i] == '\n') {
      widest = std::max(widest, width_of(caption.substr(start, i - start), context));
      ++lines;
      start = i + 1;
    }
  }
  return {widest + 30, std::max(18, line_height * lines)};
}

void TRadioButton::FitToCaption() {
  // Measured with the control font of the window's port (or of a scratch
  // port when the button is in no window yet); the port's state is restored.
  std::unique_ptr<gfx::Bitmap> scratch;
  std::unique_ptr<gfx::Port> scratch_port;
  gfx::Port* port = nullptr;
  if (LWindow* window = GetWindow()) {
    port = &window->GetPort();
  } else {
    scratch = std::make_unique<gfx::Bitmap>(1, 1, 32);
    scratch_port = std::make_unique<gfx::Port>(*scratch);
    port = scratch_port.get();
  }
  gfx::TextState saved = port->GetTextState();
  const ThemeState title = CurrentThemeState();
  port->TextFont(title.title_font);
  port->TextSize(title.title_size > 0 ? title.title_size : ThemePainter::kControlFontSize);
  port->TextFace(uint16_t(title.title_face));
  gfx::FontMetrics m = port->GetFontInfo();
  CaptionFit fit = FitRadioCaption(
      caption.ToStdString(), m.ascent + m.descent + m.leading,
      [](std::string_view line, void* context) { return static_cast<gfx::Port*>(context)->StringWidth(line); },
      port);
  port->SetTextState(saved);
  Width.Set(fit.width);
  Height.Set(fit.height);
}

}  // namespace zelk
