// The OK-Cancel dialog form and the colour dialog.
#include "components/dialogs/colour_dialog.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "components/base/string_colour_helpers.h"
#include "components/controls/buttons.h"
#include "components/controls/label.h"
#include "components/controls/range_controls.h"
#include "components/model/timer_screen_mouse.h"
#include "host/resources/exception.h"

namespace zelk {

// ----- TOKBottomDlg

TOKBottomDlg::TOKBottomDlg(TComponent* owner, int16_t view_id) : TForm(owner, view_id) {
  auto* ok = dynamic_cast<TControl*>(FindPaneByID(kOKPane));
  if (!ok) throw LException(OSType("nilP"));
  ok->SetParent(this);
  auto* cancel = dynamic_cast<TControl*>(FindPaneByID(kCancelPane));
  if (!cancel) throw LException(OSType("nilP"));
  cancel->SetParent(this);
  DefaultButton = ok;
  CancelButton = cancel;
  CloseClicksCancel = true;
}

// ----- HSV

HSV HSVFromRGB(uint8_t red, uint8_t green, uint8_t blue) {
  int32_t r = red, g = green, b = blue;
  int32_t max = std::max({r, g, b}), min = std::min({r, g, b});
  int32_t delta = max - min;
  HSV hsv;
  hsv.value = (max * 100 + 127) / 255;
  hsv.saturation = max == 0 ? 0 : (delta * 100 + max / 2) / max;
  if (delta == 0) return hsv;
  double h;
  if (max == r) {
    h = 60.0 * std::fmod(static_cast<double>(g - b) / delta + 6.0, 6.0);
  } else if (max == g) {
    h = 60.0 * (static_cast<double>(b - r) / delta + 2.0);
  } else {
    h = 60.0 * (static_cast<double>(r - g) / delta + 4.0);
  }
  hsv.hue = static_cast<int32_t>(std::lround(h)) % 360;
  return hsv;
}

void RGBFromHSV(const HSV& hsv, uint8_t& red, uint8_t& green, uint8_t& blue) {
  double v = std::clamp(hsv.value, 0, 100) / 100.0;
  double s = std::clamp(hsv.saturation, 0, 100) / 100.0;
  double h = ((hsv.hue % 360) + 360) % 360 / 60.0;
  double c = v * s;
  double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double m = v - c;
  double rgb[3] = {0, 0, 0};
  switch (static_cast<int>(h)) {
    case 0: rgb[0] = c; rgb[1] = x; break;
    case 1: rgb[0] = x; rgb[1] = c; break;
    case 2: rgb[1] = c; rgb[2] = x; break;
    case 3: rgb[1] = x; rgb[2] = c; break;
    case 4: rgb[0] = x; rgb[2] = c; break;
    default: rgb[0] = c; rgb[2] = x; break;
  }
  red = static_cast<uint8_t>(std::lround((rgb[0] + m) * 255));
  green = static_cast<uint8_t>(std::lround((rgb[1] + m) * 255));
  blue = static_cast<uint8_t>(std::lround((rgb[2] + m) * 255));
}

// ----- the colour form

namespace {

TColourForm* running_colour_form = nullptr;
constexpr MessageT kOkMessage = 1, kCancelMessage = 2;
constexpr const char* kSliderNames[6] = {"Red", "Green", "Blue", "Hue", "Saturation", "Value"};
constexpr int32_t kSliderMax[6] = {255, 255, 255, 359, 100, 100};
// The basic colours, 0x00BBGGRR.
constexpr int32_t kBasicColours[16] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x0000FF,
                                       0x008080, 0x00FFFF, 0x008000, 0x00FF00, 0x808000, 0xFFFF00,
                                       0x800000, 0xFF0000, 0x800080, 0xFF00FF};

}  // namespace

// The new colour above the old one (a click on the old one takes it back),
// or the row of basic colours.
class ColourSwatches : public LPane {
 public:
  ColourSwatches(TColourForm* form, bool basic_row) : form_(form), basic_row_(basic_row) {}

  void DrawSelf(gfx::Port& port) override {
    gfx::RGBColor fore = port.ForeColor();
    os::Rect f = CalcLocalFrameRect();
    if (basic_row_) {
      for (int32_t i = 0; i < 16; ++i) Swatch(port, BasicRect(i), kBasicColours[i]);
    } else {
      int32_t mid = f.top + f.Height() / 2;
      Swatch(port, {f.top, f.left, mid, f.right}, form_->colour_);
      Swatch(port, {mid, f.left, f.bottom, f.right}, form_->old_colour_);
    }
    port.RGBForeColor(fore);
  }
  os::Rect BasicRect(int32_t i) const {
    os::Rect f = CalcLocalFrameRect();
    int32_t left = f.left + i * 22;
    return {f.top, left, f.bottom, left + 18};
  }
  void ClickSelf(const SMouseDownEvent& event) override {
    os::Rect f = CalcLocalFrameRect();
    if (basic_row_) {
      for (int32_t i = 0; i < 16; ++i) {
        if (BasicRect(i).Contains(event.whereLocal)) form_->SetColour(kBasicColours[i]);
      }
    } else if (event.whereLocal.v >= f.top + f.Height() / 2) {
      form_->SetColour(form_->old_colour_);
    }
  }

 private:
  static void Swatch(gfx::Port& port, const os::Rect& r, int32_t colour) {
    port.RGBForeColor(ColorToRGBColor(colour));
    port.PaintRect({r.top, r.left, r.bottom, r.right});
    port.RGBForeColor({0x8888, 0x8888, 0x8888});
    port.FrameRect({r.top, r.left, r.bottom, r.right});
  }
  TColourForm* form_;
  bool basic_row_;
};

TColourForm::TColourForm(const std::string& title, int32_t colour)
    : colour_(colour & 0xFFFFFF), old_colour_(colour & 0xFFFFFF) {
  slider_handler_.form = this;
  SetDescriptor(title.empty() ? "Colours" : title);
  SetClientWidth(383);
  SetClientHeight(238);
  swatches_ = new ColourSwatches(this, false);
  swatches_->PutInside(this);
  swatches_->ResizeFrameTo(60, 150, false);
  swatches_->PlaceInSuperFrameAt(10, 10, false);
  auto* basic = new ColourSwatches(this, true);
  basic->PutInside(this);
  basic->ResizeFrameTo(16 * 22, 16, false);
  basic->PlaceInSuperFrameAt(10, 172, false);
  for (int32_t i = 0; i < 6; ++i) {
    int32_t top = 10 + i * 24 + (i >= 3 ? 8 : 0);
    auto* name = new TLabel(this);
    name->Caption.Set(AnsiString(kSliderNames[i]));
    name->ParentControl.Set(this);
    name->Left.Set(80);
    name->Top.Set(top + 2);
    auto* slider = new TTrackBar(this);
    slider->Max.Set(kSliderMax[i]);
    slider->Height.Set(20);
    slider->Width.Set(156);
    slider->ParentControl.Set(this);
    slider->Left.Set(170);
    slider->Top.Set(top);
    slider->SetName(AnsiString(kSliderNames[i]));
    slider->OnChange.Set(&slider_handler_, &SliderHandler::Moved);
    sliders_[static_cast<size_t>(i)] = slider;
    auto* number = new TLabel(this);
    number->ParentControl.Set(this);
    number->Left.Set(336);
    number->Top.Set(top + 2);
    numbers_[static_cast<size_t>(i)] = number;
  }
  cancel_ = new TButton(this);
  cancel_->Caption.Set(AnsiString("Cancel"));
  cancel_->ParentControl.Set(this);
  cancel_->Left.Set(207);
  cancel_->Top.Set(206);
  cancel_->Width.Set(76);
  cancel_->SetValueMessage(kCancelMessage);
  cancel_->AddListener(this);
  cancel_->Cancel.Set(true);
  ok_ = new TButton(this);
  ok_->Caption.Set(AnsiString("OK"));
  ok_->ParentControl.Set(this);
  ok_->Left.Set(297);
  ok_->Top.Set(206);
  ok_->Width.Set(76);
  ok_->SetValueMessage(kOkMessage);
  ok_->AddListener(this);
  ok_->Default.Set(true);
  SetColour(colour_);
}

void TColourForm::ShowColour(int32_t colour, const HSV& hsv) {
  colour_ = colour & 0xFFFFFF;
  updating_ = true;
  int32_t values[6] = {colour_ & 0xFF, (colour_ >> 8) & 0xFF, (colour_ >> 16) & 0xFF, hsv.hue, hsv.saturation,
                       hsv.value};
  for (size_t i = 0; i < 6; ++i) {
    sliders_[i]->Position.Set(values[i]);
    numbers_[i]->Caption.Set(AnsiString(std::to_string(values[i]).c_str()));
  }
  updating_ = false;
  swatches_->Refresh();
}

void TColourForm::SetColour(int32_t colour) {
  colour &= 0xFFFFFF;
  ShowColour(colour, HSVFromRGB(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
}

void TColourForm::SetHSV(const HSV& hsv) {
  uint8_t r, g, b;
  RGBFromHSV(hsv, r, g, b);
  ShowColour(r | (g << 8) | (b << 16), hsv);
}

void TColourForm::SliderMoved(TObject* sender) {
  if (updating_) return;
  int32_t v[6];
  for (size_t i = 0; i < 6; ++i) v[i] = sliders_[i]->Position.Get();
  if (sender == sliders_[0] || sender == sliders_[1] || sender == sliders_[2]) {
    SetColour(v[0] | (v[1] << 8) | (v[2] << 16));
  } else {
    SetHSV({v[3], v[4], v[5]});
  }
}

void TColourForm::ListenToMessage(MessageT message, void* parameter) {
  if (message == kOkMessage) {
    ModalResult = 1;
  } else if (message == kCancelMessage) {
    ModalResult = 2;
  } else {
    TForm::HandleNotification(message, parameter);
  }
}

TColourForm* RunningColourForm() { return running_colour_form; }

bool TColorDialog::Execute() {
  auto made = std::make_unique<TColourForm>(Title.ToStdString(), Color);
  // Centred as a 383 by 238 picker.
  if (placed) {
    made->SetLeft(Left);
    made->SetTop(Top);
  } else if (Screen) {
    made->SetLeft((Screen->Width.Get() - 383) / 2);
    made->SetTop((Screen->Height.Get() - 238) / 2);
  }
  running_colour_form = made.get();
  std::unique_ptr<TForm> form = std::move(made);
  int32_t result = 0;
  auto* ran = dynamic_cast<TColourForm*>(RunDialogForm(form, result));
  running_colour_form = nullptr;
  if (ran == nullptr || result != 1) return false;
  Color = ran->GetColour();
  return true;
}

}  // namespace zelk
