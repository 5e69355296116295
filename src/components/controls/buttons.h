// Push buttons, check boxes and radio buttons: framework controls joined
// with a windowed-control part.  They draw through the theme painter, hand
// the end of their mouse tracking to the form (which fires the click), and
// a check box or radio button changes its value before that click fires,
// so a click handler reads the new state.  A button's default and cancel
// roles are kept by its owning form; the button keeps its outline and its
// cancel flag.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "components/model/win_control.h"
#include "platform/framework/commander.h"
#include "platform/framework/control.h"
#include "platform/framework/theme_painter.h"

namespace zelk {

class TForm;

// What the simple controls share: the form that ran the click hears the
// end of the tracking; OnPaint fires after the control is drawn.  A simple
// control takes the keys when it is given the focus, or reached by Tab
// because its tab stop is set (none is, unless its owner sets it): it
// shows a focus ring then, and what it does with a key is its class's
// (a button is pressed by Space, a combo box chooses with the arrows);
// every other key goes on to its window.
class TSimpleControl : public LControl, public LCommander, public TWinControl {
 public:
  // From an owner: a frame of the given size at (0, 0), in no view.
  TSimpleControl(TComponent* owner, int32_t width, int32_t height);
  // From a view resource: the control's record (value message, value,
  // minimum, maximum, title), then the component's name.
  explicit TSimpleControl(LStream& stream);

  const AnsiString& SetCaption(const AnsiString& new_caption) override;
  // The title is drawn in the control's font: a change of it shows.
  void FontNameChanged() override { Refresh(); }
  // Takes the keys when its window has them, else has them when the
  // window takes them.
  void SetFocus() override;
  // A click presses it and leaves the focus where it was.
  bool ClickGivesFocus() const override { return false; }

 protected:
  void TrackingDone(int16_t hot_spot, bool released_inside) override;
  // The look of the control now: focused when it has the keys.
  ThemeState CurrentThemeState(bool focused = false) const;
  void BeTarget() override { Refresh(); }
  void DontBeTarget() override { Refresh(); }
  // Presses the control as a click does: its hot spot, then its click.
  void PressAsAClick();
  // Whether a key is one that the control takes (Enabled and shown, no
  // modifier but Shift).
  bool TakesKey(const os::Event& event) const;
};

class TButton : public TSimpleControl {
 public:
  static constexpr int32_t kDefaultWidth = 70, kDefaultHeight = 20;
  explicit TButton(TComponent* owner);
  explicit TButton(LStream& stream);

  virtual bool GetCancel() const { return cancel_; }
  virtual bool SetCancel(bool value);
  virtual bool GetDefault() const { return default_outline_; }
  virtual bool SetDefault(bool value);
  // The outline alone, without touching the form.
  void SetDefaultOutline(bool value);

  void DrawSelf(gfx::Port& port) override;
  // With the keys: Space presses it, and Return in a form without a
  // default button (which Return presses otherwise).
  bool HandleKeyPress(const os::Event& event) override;

  Property<TButton, bool, &TButton::GetCancel, &TButton::SetCancel> Cancel{this};
  Property<TButton, bool, &TButton::GetDefault, &TButton::SetDefault> Default{this};

 private:
  bool cancel_ = false;
  bool default_outline_ = false;
};

class TCheckBox : public TSimpleControl {
 public:
  static constexpr int32_t kDefaultWidth = 100, kDefaultHeight = 18;
  explicit TCheckBox(TComponent* owner);
  explicit TCheckBox(LStream& stream);

  bool GetChecked() const override { return LControl::GetValue() != 0; }
  bool SetChecked(bool value) override;
  // The mixed look (value 2) for a check box whose range allows it.
  void DrawSelf(gfx::Port& port) override;
  // With the keys: Space toggles it as a click does.
  bool HandleKeyPress(const os::Event& event) override;

 protected:
  void HotSpotResult(int16_t hot_spot) override;
};

class TRadioButton : public TSimpleControl {
 public:
  static constexpr int32_t kDefaultWidth = 115, kDefaultHeight = 18;
  explicit TRadioButton(TComponent* owner);
  explicit TRadioButton(LStream& stream);
  ~TRadioButton() override;

  bool GetChecked() const override { return LControl::GetValue() != 0; }
  bool SetChecked(bool value) override;
  // Stores the caption, then fits the frame to it.
  const AnsiString& SetCaption(const AnsiString& new_caption) override;
  void FinishCreateSelf() override;
  // Leaves the radio group of the old place and joins the new one's.
  LView* SetParentControl(LView* view) override;
  void DrawSelf(gfx::Port& port) override;
  // With the keys: Space turns it on as a click does.
  bool HandleKeyPress(const os::Event& event) override;

 protected:
  void HotSpotResult(int16_t hot_spot) override;
  void ValueChanged() override;

 private:
  void FitToCaption();
};

// The size a radio button's caption asks for: the widest line plus 30, and
// the line height times the lines (CR and LF each end a line), at least 18.
struct CaptionFit {
  int32_t width;
  int32_t height;
};
CaptionFit FitRadioCaption(std::string_view caption, int32_t line_height,
                           int32_t (*width_of)(std::string_view line, void* context), void* context);

}  // namespace zelk
