// The paint box and the splitter.
#include "components/controls/paint_box_splitter.h"

#include <algorithm>

#include "components/graphics/control_drawing.h"
#include "components/model/form.h"
#include "host/resources/resource_store.h"
#include "platform/framework/window.h"
#include "platform/os/cursor.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"

namespace zelk {

// ----- TPaintBox

TPaintBox::TPaintBox(TComponent* owner) : TControl(this, owner) {}

TPaintBox::TPaintBox(LStream& stream) : LPane(stream), TControl(stream, this) {}

void TPaintBox::Draw(const os::Rect* update_port_rect) {
  LPane::Draw(update_port_rect);
  if (IsVisible()) FirePaint();
}

// ----- TSplitter

namespace {

// The cursors of a bar moved sideways and of one moved up and down.
constexpr int16_t kSideways = 134, kUpDown = 135;

os::Cursor& SplitterCursor(bool sideways) {
  static std::unique_ptr<os::Cursor> cursors[2];
  std::unique_ptr<os::Cursor>& cursor = cursors[sideways ? 0 : 1];
  if (!cursor) {
    std::span<const uint8_t> data = ResourceStore::Application().Get(OSType("CURS"), sideways ? kSideways : kUpDown);
    cursor = std::make_unique<os::Cursor>(data);
    if (!cursor->Valid()) cursor = std::make_unique<os::Cursor>(os::StandardCursor::Arrow);
  }
  return *cursor;
}

}  // namespace

TSplitter::TSplitter(TComponent* owner) : TControl(this, owner) {
  ResizeFrameTo(4, 100, false);
  PlaceInSuperFrameAt(50, 0, false);
  SetFrameBinding({false, true, false, true});
  Init();
}

TSplitter::TSplitter(LStream& stream) : LPane(stream), TControl(stream, this) { Init(); }

void TSplitter::Init() {
  MinSize = 30;
  Flag1 = Flag2 = true;
  align_code = Vertical() ? align::kLeft : align::kTop;
}

void TSplitter::AdjustMouseSelf(os::Point, const os::Event&) { SplitterCursor(Vertical()).Show(); }

void TSplitter::Draw(const os::Rect* update_port_rect) {
  LPane::Draw(update_port_rect);
  if (IsVisible()) FirePaint();
}

void TSplitter::DrawSelf(gfx::Port& port) {
  os::Rect f = CalcLocalFrameRect();
  gfx::PenState pen = port.GetPenState();
  gfx::RGBColor fore = port.ForeColor();
  port.PenNormal();
  port.RGBForeColor({52428, 52428, 52428});
  port.PaintRect({f.top, f.left, f.bottom, f.right});
  port.RGBForeColor({34952, 34952, 34952});
  FrameBarSides(port, f, Vertical());
  port.RGBForeColor(fore);
  port.SetPenState(pen);
}

TControl* TSplitter::FindNeighbour() const {
  LView* super = GetSuperView();
  if (!super) return nullptr;
  os::Rect f = CalcPortFrameRect();
  os::Point probe;
  switch (align_code) {
    case align::kTop: probe = {f.left, f.top - 1}; break;
    case align::kBottom: probe = {f.left, f.bottom}; break;
    case align::kLeft: probe = {f.left - 1, f.top}; break;
    case align::kRight: probe = {f.right, f.top}; break;
    default: return nullptr;
  }
  for (LPane* pane : super->GetSubPanes()) {
    auto* control = dynamic_cast<TControl*>(pane);
    if (!control || pane == this || !pane->IsVisible()) continue;
    os::Rect r = pane->CalcPortFrameRect();
    bool near_side = control->GetAlign() == align::kTop || control->GetAlign() == align::kLeft;
    if (r.Width() == 0) near_side ? --r.left : ++r.right;
    if (r.Height() == 0) near_side ? --r.top : ++r.bottom;
    if (r.Contains(probe)) return control;
  }
  return nullptr;
}

void TSplitter::ClickSelf(const SMouseDownEvent& event) {
  if (!IsEnabled()) return;
  if (LPane::GetClickCount() == 2) {
    os::Beep();
    return;
  }
  LView* super = GetSuperView();
  TControl* neighbour = FindNeighbour();
  if (!super || !neighbour) return;
  os::Rect s = super->CalcLocalFrameRect();
  int32_t m = std::max(0, MinSize);
  MinSize = m;
  int32_t lower, upper;
  int32_t n_left = neighbour->GetLeft(), n_top = neighbour->GetTop();
  switch (neighbour->GetAlign()) {
    case align::kTop: lower = std::max(n_top + m, s.top); upper = s.bottom - m; break;
    case align::kBottom: lower = s.top + m; upper = std::min(n_top + neighbour->GetHeight() - m, s.bottom); break;
    case align::kLeft: lower = std::max(n_left + m, s.left); upper = s.right - m; break;
    case align::kRight: lower = s.left + m; upper = std::min(n_left + neighbour->GetWidth() - m, s.right); break;
    default: return;
  }
  if (lower > upper) return;
  os::Rect f = CalcLocalFrameRect();
  os::Point c = event.whereLocal;
  bool sideways = Vertical();
  // The limits hold for the bar's edge next to the neighbour: the mouse
  // keeps its offset from that edge, so the neighbour never goes below the
  // minimum size whereever the bar was gripped.
  int32_t near_offset = sideways ? c.h - f.left : c.v - f.top;
  int32_t far_offset = sideways ? f.right - c.h : f.bottom - c.v;
  int32_t neighbour_align = neighbour->GetAlign();
  if (neighbour_align == align::kTop || neighbour_align == align::kLeft) {
    lower += near_offset;
  } else {
    upper -= far_offset;
  }
  if (sideways) {
    lower = std::max(lower, s.left + near_offset);
    upper = std::min(upper, s.right - far_offset);
  } else {
    lower = std::max(lower, s.top + near_offset);
    upper = std::min(upper, s.bottom - far_offset);
  }
  if (lower > upper) return;
  bool moves_h = align_code == align::kLeft || align_code == align::kRight;
  int32_t start = moves_h ? c.h : c.v;
  int32_t last = start;
  LWindow* window = GetWindow();
  os::Rect outline = CalcPortFrameRect();
  bool shown = false;
  auto invert = [&] {
    if (!window) return;
    gfx::Port& port = window->GetPort();
    port.InvertRect({outline.top, outline.left, outline.bottom, outline.right});
    port.Flush();
    window->GetSystemWindow()->MarkDirty(outline);
    window->GetSystemWindow()->Present();
  };
  os::Event moved;
  while (os::MouseButtonDown() && os::WaitMouseEvent(moved, 10000)) {
    os::Point p = moved.global;
    GlobalToPortPoint(p);
    PortToLocalPoint(p);
    int32_t now = std::clamp(moves_h ? p.h : p.v, lower, upper);
    if (now != last) {
      if (shown) invert();
      if (moves_h) {
        outline = outline.Offset(now - last, 0);
      } else {
        outline = outline.Offset(0, now - last);
      }
      invert();
      shown = true;
      last = now;
    }
    if (moved.kind == os::EventKind::MouseUp) break;
  }
  if (shown) invert();
  int32_t d = last - start;
  bool grows = align_code == align::kTop || align_code == align::kLeft;
  if (moves_h) {
    neighbour->Width.Set(std::max(0, neighbour->GetWidth() + (grows ? d : -d)));
  } else {
    neighbour->Height.Set(std::max(0, neighbour->GetHeight() + (grows ? d : -d)));
  }
  OnMoved.Fire(this);
}

}  // namespace zelk
