// The colour swatch.
#include "components/controls/colour_button.h"

#include "components/graphics/control_drawing.h"
#include "platform/gfx/port.h"

namespace zelk {

void MColourButton::DrawSelf(gfx::Port& port) {
  os::Rect r = CalcLocalFrameRect();
  port.PenNormal();
  port.RGBForeColor({color_red, color_green, color_blue});
  port.PaintRect(ToGfxRect(r));
  port.RGBForeColor(gfx::kWhite);
  port.MoveTo(r.left, r.bottom);
  port.LineTo(r.left, r.top);
  port.LineTo(r.right - 1, r.top);
  port.RGBForeColor({0x8000, 0x8000, 0x8000});
  port.LineTo(r.right - 1, r.bottom - 1);
  port.LineTo(r.left, r.bottom - 1);
}

}  // namespace zelk
