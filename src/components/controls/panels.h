// Four small drawing controls: TPanel, a container with an etched border
// that lays out its aligned children and takes part in the tab order;
// TBevel, a two-tone box, frame or edge line; TShape, an empty pane with a
// control part; and TShapeChild, the shape that draws the windowing
// layer's lines, rectangles, rounded rectangles, ellipses and arcs on its
// canvas.  Each fires its paint event after its drawing.
#pragma once

#include <cstdint>

#include "components/graphics/control_drawing.h"
#include "components/model/control.h"
#include "components/model/win_control.h"

namespace zelk {

class TPanel : public LView, public TWinControl, public CAligner, public CTabGroup {
 public:
  // From a view resource ('PANL'): the view's and the control's data.
  explicit TPanel(LStream& stream);
  void Draw(const os::Rect* update_port_rect) override;
  void DrawSelf(gfx::Port& port) override;
};

namespace bevel_shape {
inline constexpr int32_t kBox = 0, kFrame = 1, kTopLine = 2, kBottomLine = 3, kLeftLine = 4, kRightLine = 5,
                         kNothing = 6;
}

class TBevel : public LPane, public TWinControl {
 public:
  // In code: 100 by 100, a lowered box.
  explicit TBevel(TComponent* owner);
  // From a view resource ('TBEV'): the pane's and the control's data, then
  // s16 shape and s16 style word (1 lowered, any other raised).
  explicit TBevel(LStream& stream);

  virtual int32_t GetShape() const { return shape_; }
  // A change redraws the whole super view.
  virtual int32_t SetShape(int32_t shape);
  // 0 lowered, 1 raised; a change redraws the bevel.
  virtual int32_t GetStyle() const { return style_; }
  virtual int32_t SetStyle(int32_t style);
  Property<TBevel, int32_t, &TBevel::GetShape, &TBevel::SetShape> Shape{this};
  Property<TBevel, int32_t, &TBevel::GetStyle, &TBevel::SetStyle> Style{this};

  void Draw(const os::Rect* update_port_rect) override;
  void DrawSelf(gfx::Port& port) override;

 private:
  int16_t shape_ = bevel_shape::kBox;
  int16_t style_ = 0;
};

class TShape : public LPane, public TWinControl, public CControlDrawing {
 public:
  // In code: 65 by 65, bound to its super view's left and top.
  explicit TShape(TComponent* owner);
  // From a view resource: the pane's and the control's data.
  explicit TShape(LStream& stream);
  void Draw(const os::Rect* update_port_rect) override;
};

namespace shape_kind {
inline constexpr int32_t kLine = 11, kRectangle = 12, kRoundRect = 13, kEllipse = 14;
}

class TShapeChild : public TShape {
 public:
  explicit TShapeChild(TComponent* owner);

  void DrawSelf(gfx::Port& port) override { DrawShape(); }
  // Draws the kind on the canvas, in the canvas's pen and brush.
  virtual void DrawShape();

  int32_t kind = 0;
  TCanvas* canvas;
  int32_t filled = 0;  // fill with the pen colour
  int32_t corner_width = 8, corner_height = 8;
  int32_t start_angle = 0, arc_angle = 0;  // both 0: a whole ellipse
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;

 private:
  // Filled: the brush takes the pen's colour, solid, for the drawing and
  // gets its colour back; otherwise the brush is made clear.
  template <typename F>
  void WithBrush(F draw);
};

}  // namespace zelk
