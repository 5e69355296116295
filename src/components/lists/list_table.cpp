// The list box's and the tree view's common ground: focus, the border,
// painting and following the frame.
#include "components/lists/list_table.h"

#include <algorithm>

#include "platform/gfx/port.h"

namespace zelk {

namespace {
constexpr gfx::RGBColor kBorderGrey{0x8000, 0x8000, 0x8000};
}

TListTable::TListTable(TComponent* owner) : TWinControl(this, owner), CScrollBars(this), CControlDrawing(this) {}

TListTable::TListTable(LStream& stream)
    : LTableView(stream),
      LCommander(LCommander::GetDefaultCommander()),
      TWinControl(stream, this),
      CScrollBars(this),
      CControlDrawing(this) {}

void TListTable::SetFocus() {
  LCommander* super = GetSuperCommander();
  if (!super || super->IsOnDuty()) {
    SetFocusedControl(this);
    LCommander::SwitchTarget(this);
  } else {
    super->SetLatentSub(this);
  }
}

void TListTable::Draw(const os::Rect* update_port_rect) {
  LTableView::Draw(update_port_rect);
  if (IsVisible()) FirePaint();
}

void TListTable::DrawSelf(gfx::Port& port) {
  port.RGBBackColor(BackgroundColor());
  port.RGBForeColor(gfx::kBlack);
  LTableView::DrawSelf(port);
  if (border_style_) {
    port.PenNormal();
    port.RGBForeColor(kBorderGrey);
    port.FrameRect(ToGfxRect(CalcLocalFrameRect()));
  }
}

void TListTable::ScrollImageBy(int32_t dh, int32_t dv, bool refresh) {
  LTableView::ScrollImageBy(dh, dv, refresh);
  UpdateScrollBars();
}

void TListTable::AdjustImageSize(bool refresh) {
  LTableView::AdjustImageSize(refresh);
  UpdateScrollBars();
}

void TListTable::ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) {
  LTableView::ResizeFrameBy(dw, dh, refresh);
  if (TableCols() > 0) SetColWidth(static_cast<uint16_t>(std::max(0, GetColWidth(1) + dw)), 1, TableCols());
  FitToWindow(border_style_ != 0, GetSuperView());
  if (border_style_) Refresh();
}

}  // namespace zelk
