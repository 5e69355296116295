// Three components without a pane: TTimer calls its handler every Interval
// milliseconds while the application is idle; TScreen describes the main
// screen and holds the cursor forced over the whole application; TMouse
// tells where the mouse is.
#pragma once

#include <cstdint>

#include "components/model/component.h"
#include "platform/framework/periodical.h"

namespace zelk {

class TTimer : public LPeriodical, public TComponent {
 public:
  explicit TTimer(TComponent* owner = nullptr);

  virtual bool GetEnabled() const { return IsIdling(); }
  // Starting remembers the tick count the interval counts from; setting
  // the state the timer already has changes nothing.
  virtual bool SetEnabled(bool enabled);
  // Fires OnTimer when Interval milliseconds have passed since the last
  // firing (at most once per idle step; missed intervals are not made up).
  void SpendTime(const os::Event& event) override;

  Property<TTimer, bool, &TTimer::GetEnabled, &TTimer::SetEnabled> Enabled{this};
  int32_t Interval = 1000;
  EventClosure<> OnTimer;
  uint32_t last_tick = 0;
};

class TScreen : public TComponent {
 public:
  // The new screen becomes the application's screen object.
  explicit TScreen(TComponent* owner = nullptr);
  ~TScreen() override;

  // Setting a cursor number other than 0 shows it at once and overrides
  // every component's cursor; 0 hands the cursor back to the components.
  int32_t SetCursor(int32_t c) override;
  virtual int32_t GetHeight() const;
  virtual int32_t GetWidth() const;

  ReadOnlyProperty<TScreen, int32_t, &TScreen::GetHeight> Height{this};
  ReadOnlyProperty<TScreen, int32_t, &TScreen::GetWidth> Width{this};
};

// The application's screen object, null until one is made.
extern TScreen* Screen;

class TMouse : public TObject {
 public:
  // The mouse position in global coordinates.
  void GetCursorPos(int32_t& x, int32_t& y) const;
};

extern TMouse Mouse;

}  // namespace zelk
