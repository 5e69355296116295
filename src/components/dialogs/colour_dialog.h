// The OK-Cancel dialog form every standard dialog starts from, and the
// colour dialog: a form of our own with the old and the new colour side by
// side, sliders for red, green and blue and for hue, saturation and value,
// and a row of basic colours.
#pragma once

#include <array>
#include <cstdint>

#include "components/application/application.h"
#include "components/model/form.h"

namespace zelk {

class TButton;
class TLabel;
class TTrackBar;
class ColourSwatches;

// A form from a view resource whose panes 5001 and 5002 are its OK and
// Cancel buttons (throws 'nilP' when either is missing).  The two click
// operations are for the dialogs built on it; they do nothing here.
class TOKBottomDlg : public TForm {
 public:
  static constexpr PaneIDT kOKPane = 5001, kCancelPane = 5002;
  TOKBottomDlg(TComponent* owner, int16_t view_id);
  virtual void OKClick(TObject* sender) { (void)sender; }
  virtual void CancelClick(TObject* sender) { (void)sender; }
};

// Hue in degrees 0-359, saturation and value in percent 0-100.
struct HSV {
  int32_t hue = 0, saturation = 0, value = 0;
};
HSV HSVFromRGB(uint8_t red, uint8_t green, uint8_t blue);
void RGBFromHSV(const HSV& hsv, uint8_t& red, uint8_t& green, uint8_t& blue);

class TColorDialog : public TCommonDialog {
 public:
  // Shows the dialog centred as a 383 by 238 picker would be (or where
  // placed); true with Color set to the colour chosen, false (Color
  // unchanged) on cancel.
  bool Execute() override;
  int32_t Color = 0;  // 0x00BBGGRR
  // When placed, the picker opens with its top-left corner at (Left, Top)
  // instead of centred.
  bool placed = false;
  int32_t Left = 0, Top = 0;
};

class TColourForm : public TForm {
 public:
  TColourForm(const std::string& title, int32_t colour);
  // Sets the new colour, and every slider and number with it.
  void SetColour(int32_t colour);
  int32_t GetColour() const { return colour_; }
  void SetHSV(const HSV& hsv);
  void ListenToMessage(MessageT message, void* parameter) override;
  TTrackBar* Slider(int32_t index) const { return sliders_[static_cast<size_t>(index)]; }

 private:
  // The sliders' handler: a plain object, so that the closures call into a
  // class whose first base is TObject.
  struct SliderHandler : TObject {
    TColourForm* form = nullptr;
    void Moved(TObject* sender) { form->SliderMoved(sender); }
  };
  void SliderMoved(TObject* sender);
  SliderHandler slider_handler_;
  void ShowColour(int32_t colour, const HSV& hsv);
  int32_t colour_ = 0;
  int32_t old_colour_ = 0;
  bool updating_ = false;
  std::array<TTrackBar*, 6> sliders_{};
  std::array<TLabel*, 6> numbers_{};
  ColourSwatches* swatches_ = nullptr;
  TButton* ok_ = nullptr;
  TButton* cancel_ = nullptr;
  friend class ColourSwatches;
};

// The colour form running now (tests drive it).
TColourForm* RunningColourForm();

}  // namespace zelk
