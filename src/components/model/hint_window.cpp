#include "components/model/hint_window.h"

#include <algorithm>
#include <vector>

#include "components/model/control.h"
#include "platform/framework/application.h"
#include "platform/framework/theme_painter.h"
#include "platform/framework/window.h"
#include "platform/gfx/bitmap.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"

namespace zelk::hints {
namespace {

constexpr int32_t kPadding = 4;
constexpr int32_t kBelowPointer = 20;
constexpr int32_t kLineHeight = 16;
constexpr gfx::RGBColor kTagBack{0xFFFF, 0xFFFF, 0xE1E1};
constexpr gfx::RGBColor kTagFrame{0x7777, 0x7777, 0x7777};

bool enabled = true;
bool installed = false;
uint32_t delayMs = kDefaultDelayMs;
uint64_t pendingTimer = 0;
LPane* pendingPane = nullptr;

// The lines of a hint: CR, LF or CR LF end a line.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
      continue;
    }
    lines.back() += text[i];
  }
  return lines;
}

struct TagFontPort {
  gfx::Bitmap scratch{1, 1, 32};
  gfx::Port port{scratch};
  TagFontPort() {
    port.TextFont(ThemePainter::kControlFont);
    port.TextSize(ThemePainter::kControlFontSize);
    port.TextFace(0);
  }
};

// The one tag window, made when first needed and kept for the whole run
// (reachable, never freed: the desktop may be gone when statics go).
class TagWindow : public LWindow {
 public:
  TagWindow() : LWindow(os::WindowKind::Tooltip, {0, 0, 10, 10}, "", 0, nullptr) {}

  static TagWindow& Get() {
    static auto* window = new TagWindow;
    return *window;
  }
  static bool Made(bool make = false) {
    static bool made = false;
    if (make) made = true;
    return made;
  }

  void ShowAt(const std::string& text, os::Point pointer) {
    text_ = text;
    lines_ = LinesOf(text);
    TagFontPort measure;
    int32_t width = 0;
    for (const std::string& line : lines_) width = std::max(width, measure.port.StringWidth(line));
    width += 2 * kPadding;
    const int32_t height = int32_t(lines_.size()) * kLineHeight + 2 * kPadding;
    os::Rect area = os::WorkArea();
    if (area.Width() <= 0 || area.Height() <= 0) area = os::ScreenBounds();
    int32_t left = pointer.h, top = pointer.v + kBelowPointer;
    // On the work area: left of its right edge, above the pointer when
    // there is no room below.
    if (left + width > area.right) left = std::max(area.left, area.right - width);
    if (top + height > area.bottom) top = std::max(area.top, pointer.v - height - 4);
    DoSetBounds({top, left, top + height, left + width});
    Show();
    Refresh();
  }
  void HideTag() {
    text_.clear();
    if (IsVisible()) Hide();
  }
  const std::string& Text() const { return text_; }
  os::Rect Bounds() const { return GetSystemWindow()->ContentBounds(); }

  void DrawSelf(gfx::Port& port) override {
    const os::Rect f = CalcLocalFrameRect();
    const gfx::Rect r{f.top, f.left, f.bottom, f.right};
    port.RGBForeColor(kTagBack);
    port.PaintRect(r);
    port.RGBForeColor(kTagFrame);
    port.FrameRect(r);
    port.TextFont(ThemePainter::kControlFont);
    port.TextSize(ThemePainter::kControlFontSize);
    port.TextFace(0);
    port.TextMode(gfx::srcOr);
    port.RGBForeColor(gfx::kBlack);
    const gfx::FontMetrics m = port.GetFontInfo();
    int32_t top = r.top + kPadding;
    for (const std::string& line : lines_) {
      port.MoveTo(r.left + kPadding, top + (kLineHeight - m.ascent - m.descent) / 2 + m.ascent);
      port.DrawString(line);
      top += kLineHeight;
    }
  }

 private:
  std::string text_;
  std::vector<std::string> lines_;
};

void CancelPending() {
  if (pendingTimer) os::CancelTimer(pendingTimer);
  pendingTimer = 0;
  pendingPane = nullptr;
}

// The control with a hint that the pane belongs to: the pane's own
// control, else that of the nearest view above it.
TControl* HintedControlOf(LPane* pane) {
  for (LPane* p = pane; p; p = p->GetSuperView()) {
    if (TControl* control = TControl::OfPane(p)) {
      if (!control->Hint.Get().IsEmpty()) return control;
    }
  }
  return nullptr;
}

void ShowPending() {
  pendingTimer = 0;
  LPane* pane = pendingPane;
  pendingPane = nullptr;
  // Only while the pointer still rests on the same pane and no button is held.
  if (!enabled || !pane || LPane::GetHotPane() != pane || os::MouseButtonDown()) return;
  TControl* control = HintedControlOf(pane);
  if (!control) return;
  TagWindow::Made(true);
  TagWindow::Get().ShowAt(control->Hint.Get().ToStdString(), os::GlobalMouse());
}

void HotPaneChanged(LPane* pane) {
  Hide();
  if (!enabled || !pane || !HintedControlOf(pane)) return;
  pendingPane = pane;
  pendingTimer = os::AddTimer(delayMs, 0, ShowPending);
}

void EventTaken(const os::Event& event) {
  switch (event.kind) {
    case os::EventKind::MouseDown:
    case os::EventKind::KeyDown:
    case os::EventKind::AutoKey:
    case os::EventKind::TextInput:
    case os::EventKind::Wheel:
    case os::EventKind::MouseLeft:
      Hide();
      break;
    default:
      break;
  }
}

}  // namespace

void Install() {
  if (installed) return;
  installed = true;
  LPane::hot_pane_observer = HotPaneChanged;
  LApplication::event_observer = EventTaken;
}

bool Enabled() { return enabled; }

void SetEnabled(bool on) {
  enabled = on;
  if (!on) Hide();
}

uint32_t DelayMs() { return delayMs; }
void SetDelayMs(uint32_t delay) { delayMs = delay; }

std::string ShownText() { return TagWindow::Made() ? TagWindow::Get().Text() : std::string(); }

os::Rect ShownBounds() { return TagWindow::Made() && !ShownText().empty() ? TagWindow::Get().Bounds() : os::Rect{}; }

void Hide() {
  CancelPending();
  if (TagWindow::Made()) TagWindow::Get().HideTag();
}

}  // namespace zelk::hints
