// Panels, bevels and shapes.
#include "components/controls/panels.h"

#include "platform/gfx/port.h"

namespace zelk {

namespace {
constexpr gfx::RGBColor kMidGrey{0x8000, 0x8000, 0x8000};

void Line(gfx::Port& port, int32_t h1, int32_t v1, int32_t h2, int32_t v2) {
  port.MoveTo(h1, v1);
  port.LineTo(h2, v2);
}
}  // namespace

// ----- TPanel

TPanel::TPanel(LStream& stream) : LView(stream), TWinControl(stream, this), CAligner(this), CTabGroup(this) {
  tab_stop = true;
}

void TPanel::Draw(const os::Rect* update_port_rect) {
  LView::Draw(update_port_rect);
  if (IsVisible()) FirePaint();
}

void TPanel::DrawSelf(gfx::Port& port) {
  os::Rect f = CalcLocalFrameRect();
  gfx::Rect r{f.top, f.left, f.bottom - 1, f.right - 1};
  port.PenNormal();
  port.RGBForeColor(gfx::kWhite);
  port.FrameRect({r.top + 1, r.left + 1, r.bottom, r.right});
  port.RGBForeColor(kMidGrey);
  port.FrameRect({r.top, r.left, r.bottom - 1, r.right - 1});
}

// ----- TBevel

TBevel::TBevel(TComponent* owner) : TWinControl(this, owner) {
  frame_width_ = 100;
  frame_height_ = 100;
}

TBevel::TBevel(LStream& stream) : LPane(stream), TWinControl(stream, this) {
  shape_ = stream.ReadS16();
  style_ = stream.ReadS16() == 1 ? 0 : 1;
}

int32_t TBevel::SetShape(int32_t shape) {
  if (shape == shape_) return shape;
  shape_ = int16_t(shape);
  if (super_view_) super_view_->Refresh(); else Refresh();
  return shape;
}

int32_t TBevel::SetStyle(int32_t style) {
  if (style == style_) return style;
  style_ = int16_t(style);
  Refresh();
  return style;
}

void TBevel::Draw(const os::Rect* update_port_rect) {
  LPane::Draw(update_port_rect);
  if (IsVisible()) FirePaint();
}

void TBevel::DrawSelf(gfx::Port& port) {
  os::Rect f = CalcLocalFrameRect();
  gfx::Rect r{f.top, f.left, f.bottom - 1, f.right - 1};
  gfx::RGBColor a = style_ == 0 ? kMidGrey : gfx::kWhite;
  gfx::RGBColor b = style_ == 0 ? gfx::kWhite : kMidGrey;
  port.PenNormal();
  switch (shape_) {
    case bevel_shape::kBox:
      port.RGBForeColor(a);
      port.MoveTo(r.left, r.bottom);
      port.LineTo(r.left, r.top);
      port.LineTo(r.right, r.top);
      port.RGBForeColor(b);
      port.LineTo(r.right, r.bottom);
      port.LineTo(r.left, r.bottom);
      break;
    case bevel_shape::kFrame:
      port.RGBForeColor(a);
      port.FrameRect({r.top, r.left, r.bottom - 1, r.right - 1});
      port.RGBForeColor(b);
      port.FrameRect({r.top + 1, r.left + 1, r.bottom, r.right});
      break;
    case bevel_shape::kTopLine:
      port.RGBForeColor(a);
      Line(port, r.left, r.top, r.right, r.top);
      port.RGBForeColor(b);
      Line(port, r.left, r.top + 1, r.right, r.top + 1);
      break;
    case bevel_shape::kBottomLine:
      port.RGBForeColor(a);
      Line(port, r.left, r.bottom - 1, r.right, r.bottom - 1);
      port.RGBForeColor(b);
      Line(port, r.left, r.bottom, r.right, r.bottom);
      break;
    case bevel_shape::kLeftLine:
      port.RGBForeColor(a);
      Line(port, r.left, r.top, r.left, r.bottom);
      port.RGBForeColor(b);
      Line(port, r.left + 1, r.top, r.left + 1, r.bottom);
      break;
    case bevel_shape::kRightLine:
      port.RGBForeColor(a);
      Line(port, r.right - 1, r.top, r.right - 1, r.bottom);
      port.RGBForeColor(b);
      Line(port, r.right, r.top, r.right, r.bottom);
      break;
    default:
      break;
  }
}

// ----- TShape and TShapeChild

TShape::TShape(TComponent* owner) : TWinControl(this, owner), CControlDrawing(this) {
  frame_width_ = 65;
  frame_height_ = 65;
  binding_ = {true, true, false, false};
}

TShape::TShape(LStream& stream) : LPane(stream), TWinControl(stream, this), CControlDrawing(this) {}

void TShape::Draw(const os::Rect* update_port_rect) {
  LPane::Draw(update_port_rect);
  if (IsVisible()) FirePaint();
}

TShapeChild::TShapeChild(TComponent* owner) : TShape(owner), canvas(&ControlCanvas()) {
  canvas->Brush()->SetStyle(1);
}

template <typename F>
void TShapeChild::WithBrush(F draw) {
  TBrush* brush = canvas->Brush();
  if (filled) {
    int32_t saved = brush->Color();
    brush->SetColor(canvas->Pen()->Color());
    brush->SetStyle(0);
    draw();
    brush->SetColor(saved);
  } else {
    brush->SetStyle(1);
    draw();
  }
}

void TShapeChild::DrawShape() {
  int32_t w = GetWidth(), h = GetHeight();
  switch (kind) {
    case shape_kind::kLine:
      canvas->MoveTo(x1, y1);
      canvas->LineTo(x2, y2);
      break;
    case shape_kind::kRectangle:
      if (filled) {
        WithBrush([&] {
          os::Rect c = GetClientRect();
          canvas->FillRect(c.top, c.left, c.bottom, c.right);
        });
      } else {
        WithBrush([&] { canvas->Rectangle(0, 0, w, h); });
      }
      break;
    case shape_kind::kRoundRect:
      WithBrush([&] {
        canvas->RoundRect(0, 0, w, h, static_cast<int16_t>(corner_width), static_cast<int16_t>(corner_height));
      });
      break;
    case shape_kind::kEllipse:
      WithBrush([&] {
        if (start_angle == 0 && arc_angle == 0) {
          canvas->Ellipse(0, 0, w, h);
        } else {
          canvas->AngleArc(0, 0, w, h, start_angle, arc_angle, filled != 0);
        }
      });
      break;
    default:
      break;
  }
}

}  // namespace zelk
