// The theme painter: the simple controls that the system's toolbox used to
// draw (push buttons, check boxes, radio buttons, edit frames, pop-up
// buttons, progress bars, scroll bars, sliders, tabs, group boxes, the grow
// box and the focus ring), drawn through a Port in one light grey theme.
// Each routine draws within the rectangle it is given, in the port's local
// coordinates, and leaves the port's pen, colours and text as it found
// them.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/gfx/port.h"

namespace zelk {

struct ThemeState {
  bool enabled = true;
  bool active = true;    // the window is the active one
  bool pressed = false;  // the mouse is held down inside
  bool focused = false;  // the control has the keyboard focus
  bool hot = false;      // the mouse is over it, its button up
  // The title's font: a font number, a size in points (0: the control
  // font's) and QuickDraw's face bits; the control font unless the control
  // has a font of its own.
  int16_t title_font = gfx::kSystemFontNumber;
  int32_t title_size = 0;
  int16_t title_face = 0;
};

namespace ThemePainter {

// The font of control titles: the system font at 12 points.
inline constexpr int16_t kControlFont = gfx::kSystemFontNumber;
inline constexpr int32_t kControlFontSize = 12;
// The side of the check box and radio button marks, and the scroll-bar
// thickness.
inline constexpr int32_t kMarkSize = 12;
inline constexpr int32_t kScrollBarThickness = 15;

void DrawPushButton(gfx::Port& port, const gfx::Rect& r, std::string_view title, const ThemeState& state,
                    bool is_default);
// value: 0 off, 1 on, 2 mixed.
void DrawCheckBox(gfx::Port& port, const gfx::Rect& r, std::string_view title, int32_t value,
                  const ThemeState& state);
void DrawRadioButton(gfx::Port& port, const gfx::Rect& r, std::string_view title, int32_t value,
                     const ThemeState& state);
void DrawEditFrame(gfx::Port& port, const gfx::Rect& r, const ThemeState& state);
void DrawPopupButton(gfx::Port& port, const gfx::Rect& r, std::string_view title, const ThemeState& state);
void DrawProgressBar(gfx::Port& port, const gfx::Rect& r, int32_t value, int32_t min, int32_t max,
                     const ThemeState& state);
// The thumb lies where value places it in [min, max]; the arrows at the
// ends.  pressed_part: 0 none, 1 the up/left arrow, 2 the down/right arrow,
// 3 the thumb.
void DrawScrollBar(gfx::Port& port, const gfx::Rect& r, bool vertical, int32_t value, int32_t min,
                   int32_t max, int32_t pressed_part, const ThemeState& state);
// The thumb's rectangle of a scroll bar (empty when the range is empty).
gfx::Rect ScrollThumbRect(const gfx::Rect& r, bool vertical, int32_t value, int32_t min, int32_t max);
void DrawSlider(gfx::Port& port, const gfx::Rect& r, bool vertical, int32_t value, int32_t min,
                int32_t max, const ThemeState& state);
void DrawTab(gfx::Port& port, const gfx::Rect& r, std::string_view title, bool selected,
             const ThemeState& state);
void DrawTabPane(gfx::Port& port, const gfx::Rect& r, const ThemeState& state);
void DrawGroupBox(gfx::Port& port, const gfx::Rect& r, std::string_view title, const ThemeState& state);
void DrawGrowBox(gfx::Port& port, const gfx::Rect& r, bool active);
// A two-pixel ring along the inside of r.
void DrawFocusRing(gfx::Port& port, const gfx::Rect& r);

}  // namespace ThemePainter

}  // namespace zelk
