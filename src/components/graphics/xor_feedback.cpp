// XOR feedback of mouse tracks.
#include "components/graphics/xor_feedback.h"

#include "components/graphics/control_drawing.h"
#include "platform/framework/window.h"
#include "platform/gfx/port.h"

namespace zelk {

template <typename F>
void XorFeedback::Draw(const os::Rect& bounds, F f) {
  LWindow* window = pane_.GetWindow();
  gfx::Port* port = pane_.FocusDraw();
  if (!window || !port) return;
  {
    gfx::PortState saved(*port);
    ClipScope clip(*port, ToGfxRect(clip_));
    port->PenNormal();
    port->PenMode(gfx::patXor);
    port->RGBForeColor(gfx::kBlack);
    f(*port);
  }
  port->Flush();
  os::Point origin{bounds.left, bounds.top};
  pane_.LocalToPortPoint(origin);
  os::Rect on_port = bounds.Offset(origin.h - bounds.left, origin.v - bounds.top);
  window->GetSystemWindow()->MarkDirty({on_port.top - 1, on_port.left - 1, on_port.bottom + 1, on_port.right + 1});
  window->GetSystemWindow()->Present();
}

void XorFeedback::FrameRect(const os::Rect& r) {
  Draw(r, [&](gfx::Port& port) { port.FrameRect(ToGfxRect(r)); });
}

void XorFeedback::Band(bool vertical_lines, int32_t at) {
  os::Rect r = vertical_lines ? os::Rect{clip_.top, at, clip_.bottom, at + 5} : os::Rect{at, clip_.left, at + 5, clip_.right};
  Draw(r, [&](gfx::Port& port) {
    for (int32_t i = 0; i < 5; ++i) {
      if (vertical_lines) {
        port.MoveTo(at + i, clip_.top);
        port.LineTo(at + i, clip_.bottom - 1);
      } else {
        port.MoveTo(clip_.left, at + i);
        port.LineTo(clip_.right - 1, at + i);
      }
    }
  });
}

}  // namespace zelk
