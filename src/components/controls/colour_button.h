// MColourButton: a small flat button showing one colour, the control's
// Color, framed like a raised bevel.  It reports a click when the mouse
// button is released over it (the form's click handling does that for
// every pane that does not track the mouse itself), and nothing for a
// press alone; the form that holds it decides what follows.  Class id
// 'MCOL', from view resources only.
#pragma once

#include "components/model/win_control.h"
#include "platform/framework/pane.h"

namespace zelk {

class MColourButton : public LPane, public TWinControl {
 public:
  // The pane's and the control's data; nothing follows.
  explicit MColourButton(LStream& stream) : LPane(stream), TWinControl(stream, this) {}
  void DrawSelf(gfx::Port& port) override;
};

}  // namespace zelk
