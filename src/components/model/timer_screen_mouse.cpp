// Timer, screen and mouse.
#include "components/model/timer_screen_mouse.h"

#include "components/base/cursor_codes.h"
#include "platform/os/clock.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"

namespace zelk {

TScreen* Screen = nullptr;
TMouse Mouse;

TTimer::TTimer(TComponent* owner) : TComponent(owner) { Enabled.Set(true); }

bool TTimer::SetEnabled(bool enabled) {
  if (enabled == IsIdling()) return enabled;
  if (enabled) {
    last_tick = os::Ticks();
    StartIdling();
  } else {
    StopIdling();
  }
  return enabled;
}

void TTimer::SpendTime(const os::Event& event) {
  uint32_t now = os::Ticks();
  uint32_t elapsed = static_cast<uint32_t>((now - last_tick) * 1000u / 60u);
  if (elapsed < static_cast<uint32_t>(Interval)) return;
  last_tick = now;
  OnTimer.Fire(this);
}

TScreen::TScreen(TComponent* owner) : TComponent(owner) { Screen = this; }

TScreen::~TScreen() {
  if (Screen == this) Screen = nullptr;
}

int32_t TScreen::SetCursor(int32_t c) {
  cursor = c;
  if (c != 0) ShowCursorCode(c);
  return c;
}

int32_t TScreen::GetHeight() const { return os::ScreenBounds().Height(); }
int32_t TScreen::GetWidth() const { return os::ScreenBounds().Width(); }

void TMouse::GetCursorPos(int32_t& x, int32_t& y) const {
  os::Point p = os::GlobalMouse();
  x = p.h;
  y = p.v;
}

}  // namespace zelk
