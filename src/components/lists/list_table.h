// TListTable: what the list box and the tree view share.  A table of one
// column of rows in a pane with its own scroll bars: it takes the keys
// when focused, draws an optional grey border inside its frame, keeps its
// column as wide as the frame, and repaints when enabled or disabled.
#pragma once

#include <cstdint>

#include "components/graphics/control_drawing.h"
#include "components/model/form.h"
#include "components/model/scroll_bars.h"
#include "components/model/win_control.h"
#include "platform/framework/commander.h"
#include "platform/framework/table_view.h"

namespace zelk {

class TListTable : public LTableView,
                   public LCommander,
                   public TWinControl,
                   public CScrollBars,
                   public BorderStyleOwner,
                   public CControlDrawing {
 public:
  int32_t GetBorderStyle() const override { return border_style_; }

  // Takes the keys now when the commander above is on duty, else when it
  // next is.
  void SetFocus() override;
  void Draw(const os::Rect* update_port_rect) override;
  void DrawSelf(gfx::Port& port) override;
  void ScrollImageBy(int32_t dh, int32_t dv, bool refresh) override;
  void AdjustImageSize(bool refresh) override;
  // The column keeps to the frame's width.
  void ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) override;
  bool WheelMoved(int32_t notches_h, int32_t notches_v) override { return ScrollByWheel(notches_h, notches_v); }
  // The rows draw in the control's font: a change of it is the drawing
  // font's.
  void FontNameChanged() override { ControlFont().Assign(*Font.Get()); }

 protected:
  // In code, owned by `owner`; or from a view resource's pane, view and
  // control data.
  explicit TListTable(TComponent* owner);
  explicit TListTable(LStream& stream);

  os::Rect CellArea() const override { return ContentRect(border_style_ != 0); }
  void EnableSelf() override { Refresh(); }
  void DisableSelf() override { Refresh(); }
  gfx::RGBColor BackgroundColor() const { return {color_red, color_green, color_blue}; }

  int32_t border_style_ = 0;
};

}  // namespace zelk
