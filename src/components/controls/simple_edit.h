// TSimpleEdit: the least one-line edit the grid's in-cell editor and the
// spin edit need until the edit control of the simple controls exists: a
// text with a selection (the caret when empty), typing, Delete and forward
// delete, the arrows, Home and End, a click that places the caret, and its
// drawing (a white field with a frame, the selection when it has the
// keyboard).  A text set from code is selected whole, so typing replaces
// it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "components/graphics/control_drawing.h"
#include "components/model/win_control.h"
#include "platform/framework/commander.h"

namespace zelk {

class TSimpleEdit : public LPane, public LCommander, public TWinControl, public CControlDrawing {
 public:
  // An edit owned by a component and taking keys below a commander.
  TSimpleEdit(TComponent* owner, LCommander* super);
  // From a view resource: the pane's data, the name, then pstring text.
  explicit TSimpleEdit(LStream& stream);

  const AnsiString& SetText(const AnsiString& new_text) override;
  int32_t SelStart() const { return sel_start_; }
  int32_t SelEnd() const { return sel_end_; }
  void SetSelection(int32_t start, int32_t end);
  bool HandleKeyPress(const os::Event& event) override;
  void DrawSelf(gfx::Port& port) override;
  void ClickSelf(const SMouseDownEvent& event) override;
  void ControlFontChanged() override { Refresh(); }

 protected:
  // The edit's own keys; others go up the commander chain.
  bool EditKey(const os::Event& event);
  void BeTarget() override { Refresh(); }
  void DontBeTarget() override { Refresh(); }

 private:
  void ReplaceSelection(const std::string& with);
  // Each character of the text goes in as its host character.
  void TypeText(std::string_view utf8);

  int32_t sel_start_ = 0;
  int32_t sel_end_ = 0;
};

}  // namespace zelk
