// Pop-up menu lists.
#include "components/menu_track.h"

#include <algorithm>
#include <memory>

#include "platform/framework/application.h"
#include "platform/framework/theme_painter.h"
#include "platform/framework/window.h"
#include "platform/gfx/bitmap.h"
#include "platform/os/event_loop.h"

namespace zelk {

namespace {

constexpr gfx::RGBColor kMenuBack{0xF4F4, 0xF4F4, 0xF4F4};
constexpr gfx::RGBColor kHighlight{0x3333, 0x6666, 0xCCCC};
constexpr gfx::RGBColor kDisabled{0x9999, 0x9999, 0x9999};
constexpr gfx::RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr int32_t kTextLeft = 20;

int32_t LineTop(const std::vector<MenuLine>& lines, int32_t index) {
  int32_t v = 1;
  for (int32_t i = 0; i < index; ++i) v += lines[i].IsSeparator() ? kMenuSeparatorHeight : kMenuLineHeight;
  return v;
}

std::string ShortcutText(char c) { return c ? std::string("Ctrl+") + c : std::string(); }

class MenuListWindow : public LWindow {
 public:
  MenuListWindow(const std::vector<MenuLine>& lines, const os::Rect& bounds)
      : LWindow(os::WindowKind::Popup, bounds, "", 0, nullptr), lines_(lines) {}

  void DrawSelf(gfx::Port& port) override {
    os::Rect f = CalcLocalFrameRect();
    gfx::Rect r{f.top, f.left, f.bottom, f.right};
    port.RGBForeColor(kMenuBack);
    port.PaintRect(r);
    port.RGBForeColor({0x8888, 0x8888, 0x8888});
    port.FrameRect(r);
    port.TextFont(ThemePainter::kControlFont);
    port.TextSize(ThemePainter::kControlFontSize);
    port.TextFace(0);
    port.TextMode(gfx::srcOr);
    gfx::FontMetrics m = port.GetFontInfo();
    for (int32_t i = 0; i < static_cast<int32_t>(lines_.size()); ++i) {
      const MenuLine& line = lines_[i];
      int32_t top = LineTop(lines_, i);
      if (line.IsSeparator()) {
        port.RGBForeColor({0xCCCC, 0xCCCC, 0xCCCC});
        port.MoveTo(r.left + 4, top + kMenuSeparatorHeight / 2);
        port.LineTo(r.right - 5, top + kMenuSeparatorHeight / 2);
        continue;
      }
      bool lit = i == highlight && line.enabled;
      if (lit) {
        port.RGBForeColor(kHighlight);
        port.PaintRect({top, r.left + 1, top + kMenuLineHeight, r.right - 1});
      }
      port.RGBForeColor(lit ? kWhite : line.enabled ? gfx::kBlack : kDisabled);
      int32_t baseline = top + (kMenuLineHeight - m.ascent - m.descent) / 2 + m.ascent;
      if (line.checked) {
        port.PaintOval({top + 6, r.left + 7, top + 12, r.left + 13});
      }
      port.MoveTo(r.left + kTextLeft, baseline);
      port.DrawString(line.text);
      std::string key = ShortcutText(line.shortcut);
      if (!key.empty()) {
        port.MoveTo(r.right - 10 - port.StringWidth(key), baseline);
        port.DrawString(key);
      }
      if (line.submenu) {
        int32_t mid = top + kMenuLineHeight / 2;
        port.PaintPoly({{r.right - 12, mid - 4}, {r.right - 8, mid}, {r.right - 12, mid + 4}});
      }
    }
  }

  void SetHighlight(int32_t index) {
    if (index == highlight) return;
    highlight = index;
    Refresh();
    UpdatePort();
    GetSystemWindow()->Present();
  }

  int32_t highlight = -1;

 private:
  std::vector<MenuLine> lines_;
};

}  // namespace

int32_t MenuLineAt(const std::vector<MenuLine>& lines, int32_t v) {
  int32_t top = 1;
  for (int32_t i = 0; i < static_cast<int32_t>(lines.size()); ++i) {
    int32_t height = lines[i].IsSeparator() ? kMenuSeparatorHeight : kMenuLineHeight;
    if (v >= top && v < top + height) return lines[i].IsSeparator() ? -1 : i;
    top += height;
  }
  return -1;
}

int32_t NextMenuLine(const std::vector<MenuLine>& lines, int32_t from, int32_t direction) {
  int32_t n = static_cast<int32_t>(lines.size());
  if (n == 0) return -1;
  int32_t i = from;
  for (int32_t tries = 0; tries < n; ++tries) {
    i = (i < 0 && direction < 0) ? n - 1 : (i + direction + n) % n;
    if (!lines[i].IsSeparator() && lines[i].enabled) return i;
  }
  return -1;
}

MenuTrackResult TrackMenuLines(const std::vector<MenuLine>& lines, os::Point at, int32_t highlight, bool by_keyboard,
                               int32_t min_width) {
  MenuTrackResult result;
  if (lines.empty()) return result;
  // The size: the widest text and shortcut, measured with the control font.
  int32_t width = min_width, height = LineTop(lines, static_cast<int32_t>(lines.size())) + 1;
  {
    gfx::Bitmap scratch(1, 1, 32);
    gfx::Port port(scratch);
    port.TextFont(ThemePainter::kControlFont);
    port.TextSize(ThemePainter::kControlFontSize);
    for (const MenuLine& line : lines) {
      std::string key = ShortcutText(line.shortcut);
      width = std::max(width, kTextLeft + port.StringWidth(line.text) + 24 + (key.empty() ? 0 : port.StringWidth(key) + 16));
    }
  }
  auto window = std::make_unique<MenuListWindow>(lines, os::Rect{at.v, at.h, at.v + height, at.h + width});
  window->highlight = (highlight >= 0 && highlight < static_cast<int32_t>(lines.size())) ? highlight : -1;
  window->Show();
  window->UpdatePort();
  window->GetSystemWindow()->Present();

  auto line_under = [&](os::Point global) {
    os::Rect b = window->GetSystemWindow()->ContentBounds();
    if (!b.Contains(global)) return -1;
    return MenuLineAt(lines, global.v - b.top);
  };
  bool sticky = by_keyboard || !os::MouseButtonDown();
  int32_t start_line = line_under(os::GlobalMouse());
  bool moved_to_other = false;
  os::Event event;
  // A menu left open with no input for five minutes closes.
  int32_t idle_waits = 0;
  for (;;) {
    if (!os::WaitNextEvent(event, 100)) {
      if (++idle_waits > 3000) break;
      continue;
    }
    idle_waits = 0;
    if (event.kind == os::EventKind::MouseMoved || event.kind == os::EventKind::MouseDown ||
        event.kind == os::EventKind::MouseUp) {
      int32_t under = line_under(event.global);
      if (under != start_line) moved_to_other = true;
      if (event.kind == os::EventKind::MouseMoved) {
        if (!sticky || under >= 0) window->SetHighlight(under);
        continue;
      }
      if (event.kind == os::EventKind::MouseDown) {
        if (under < 0 && !window->GetSystemWindow()->ContentBounds().Contains(event.global)) break;
        sticky = false;
        window->SetHighlight(under);
        continue;
      }
      // Mouse up.
      if (!sticky && !moved_to_other && under == start_line) {
        // A quick click on the opening line: the menu stays open.
        sticky = true;
        moved_to_other = true;
        continue;
      }
      if (under >= 0 && lines[under].enabled) result.chosen = under;
      if (under >= 0 || !sticky) break;
      continue;
    }
    if (event.kind == os::EventKind::KeyDown || event.kind == os::EventKind::AutoKey) {
      uint8_t c = event.char_code;
      if (c == 30 || c == 31) {
        window->SetHighlight(NextMenuLine(lines, window->highlight, c == 30 ? -1 : 1));
      } else if (c == 13 || c == 3) {
        if (window->highlight >= 0 && lines[window->highlight].enabled) result.chosen = window->highlight;
        break;
      } else if (c == 27) {
        break;
      } else if (c == 28 || c == 29) {
        result.step = c == 28 ? -1 : 1;
        break;
      }
    }
  }
  window->Hide();
  return result;
}

}  // namespace zelk
