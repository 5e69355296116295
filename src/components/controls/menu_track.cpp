// Pop-up menu lists and their tracking.
#include "components/controls/menu_track.h"

#include <algorithm>
#include <memory>

#include "components/graphics/color_icon.h"
#include "platform/framework/application.h"
#include "platform/framework/theme_painter.h"
#include "platform/framework/window.h"
#include "platform/gfx/bitmap.h"
#include "platform/os/clock.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "platform/os/window.h"

namespace zelk {

namespace {

constexpr gfx::RGBColor kMenuBack{0xF4F4, 0xF4F4, 0xF4F4};
constexpr gfx::RGBColor kHighlight{0x3333, 0x6666, 0xCCCC};
constexpr gfx::RGBColor kDisabled{0x9999, 0x9999, 0x9999};
constexpr gfx::RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr int32_t kTextLeft = 20;
// A line's icon: its side, and the room between it and the text.
constexpr int32_t kIconSide = 16;
constexpr int32_t kIconGap = 4;
constexpr int32_t kColumnGap = 24;
// Room at the right for the submenu triangle.
constexpr int32_t kRightMargin = 24;
// A submenu overlaps its parent by this much, so that the mouse passes
// straight from the line into it.
constexpr int32_t kSubmenuOverlap = 3;
// The narrowest the text column gets when the list must give way.
constexpr int32_t kNarrowestText = 80;
// A list is at most half the work area wide, and never narrower than this
// limit unless the work area is.
constexpr int32_t kWidestListFloor = 480;
// A menu left open with no input for five minutes closes (waits of 100 ms).
constexpr int32_t kIdleCloseWaits = 3000;
constexpr uint32_t kPollMs = 100;

// The keys of the menus, as character codes.
constexpr uint8_t kLeftKey = 28, kRightKey = 29, kUpKey = 30, kDownKey = 31;
constexpr uint8_t kReturnKey = 13, kEnterKey = 3, kEscapeKey = 27, kFunctionKey = 16;

int32_t LineTop(const std::vector<MenuLine>& lines, int32_t index) {
  int32_t v = 1;
  for (int32_t i = 0; i < index; ++i) v += lines[i].IsSeparator() ? kMenuSeparatorHeight : kMenuLineHeight;
  return v;
}

std::string KeyText(char c) { return c ? std::string("Ctrl+") + c : std::string(); }

// A line's text and its command column, parted at the first tab.
struct LineParts {
  std::string_view text, command;
};
LineParts PartsOf(const MenuLine& line) {
  std::string_view all = line.text;
  const size_t tab = all.find('\t');
  if (tab == std::string_view::npos) return {all, {}};
  return {all.substr(0, tab), all.substr(tab + 1)};
}

// The room a line's icon takes at the front of the text column.
int32_t IconRoom(const MenuLine& line) { return line.icon ? kIconSide + kIconGap : 0; }

// The mark before a checked line, in the port's colour: a bullet for one
// of a group's choices, else a check mark.
void DrawMark(gfx::Port& port, bool bullet, int32_t top, int32_t left) {
  if (bullet) {
    port.PaintOval({top + 6, left + 7, top + 12, left + 13});
    return;
  }
  const gfx::PenState pen = port.GetPenState();
  port.PenSize(2, 2);
  port.MoveTo(left + 5, top + 8);
  port.LineTo(left + 8, top + 11);
  port.LineTo(left + 13, top + 4);
  port.SetPenState(pen);
}

// A port measuring with the menus' font.
struct MenuFontPort {
  gfx::Bitmap scratch{1, 1, 32};
  gfx::Port port{scratch};
  MenuFontPort() {
    port.TextFont(ThemePainter::kControlFont);
    port.TextSize(ThemePainter::kControlFontSize);
    port.TextFace(0);
  }
};

os::Rect MenuArea() {
  os::Rect area = os::WorkArea();
  if (area.Width() <= 0 || area.Height() <= 0) area = os::ScreenBounds();
  return area;
}

int32_t WidestList(const os::Rect& area) {
  return std::min(area.Width(), std::max(area.Width() / 2, kWidestListFloor));
}

// A list's window.  Once made it is kept and used again for later lists:
// a window destroyed under the mouse or the keyboard may still be the one
// the window system's own wake-ups are sent to, so menus never destroy
// theirs.
class MenuListWindow : public LWindow {
 public:
  MenuListWindow() : LWindow(os::WindowKind::Popup, {0, 0, 10, 10}, "", 0, nullptr) {}

  // A free window of the pool (made when none is), loaded with the lines.
  static MenuListWindow* Take(std::vector<MenuLine> lines, const MenuColumns& columns, const os::Rect& bounds) {
    // Reachable for the whole run, never freed: see above.
    static auto* pool = new std::vector<MenuListWindow*>;
    MenuListWindow* window = nullptr;
    for (MenuListWindow* kept : *pool) {
      if (!kept->in_use_) window = kept;
    }
    if (!window) {
      window = new MenuListWindow;
      pool->push_back(window);
    }
    window->Load(std::move(lines), columns, bounds);
    return window;
  }
  // Back to the pool, hidden.
  void Give() {
    Hide();
    in_use_ = false;
    lines_.clear();
    shown_.clear();
  }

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
      const MenuLine& line = lines_[static_cast<size_t>(i)];
      int32_t top = LineTop(lines_, i);
      if (line.IsSeparator()) {
        port.RGBForeColor({0xCCCC, 0xCCCC, 0xCCCC});
        port.MoveTo(r.left + 4, top + kMenuSeparatorHeight / 2);
        port.LineTo(r.right - 5, top + kMenuSeparatorHeight / 2);
        continue;
      }
      bool lit = i == highlight_ && line.enabled;
      if (lit) {
        port.RGBForeColor(kHighlight);
        port.PaintRect({top, r.left + 1, top + kMenuLineHeight, r.right - 1});
      }
      port.RGBForeColor(lit ? kWhite : line.enabled ? gfx::kBlack : kDisabled);
      int32_t baseline = top + (kMenuLineHeight - m.ascent - m.descent) / 2 + m.ascent;
      if (line.checked) DrawMark(port, line.bullet, top, r.left);
      const int32_t text_left = r.left + columns_.text_left;
      if (line.icon) {
        const int32_t icon_top = top + (kMenuLineHeight - kIconSide) / 2;
        line.icon->PlotScaled(port, {icon_top, text_left, icon_top + kIconSide, text_left + kIconSide},
                              !line.enabled);
      }
      port.MoveTo(text_left + IconRoom(line), baseline);
      port.TextFace(line.face);
      port.DrawString(shown_[static_cast<size_t>(i)]);
      port.TextFace(0);
      std::string_view command = PartsOf(line).command;
      if (!command.empty()) {
        port.MoveTo(r.left + columns_.command_left, baseline);
        port.DrawString(command);
      }
      std::string key = KeyText(line.shortcut);
      if (!key.empty()) {
        port.MoveTo(r.left + columns_.key_left, baseline);
        port.DrawString(key);
      }
      if (line.submenu) {
        int32_t mid = top + kMenuLineHeight / 2;
        port.PaintPoly({{r.right - 12, mid - 4}, {r.right - 8, mid}, {r.right - 12, mid + 4}});
      }
    }
  }

  const std::vector<MenuLine>& Lines() const { return lines_; }
  int32_t Highlight() const { return highlight_; }
  void SetHighlight(int32_t index) {
    if (index == highlight_) return;
    highlight_ = index;
    Refresh();
  }
  // The line under a global point, -1 for none, a separator or a point
  // outside the list.
  int32_t LineAt(os::Point global) const {
    os::Rect b = GetSystemWindow()->ContentBounds();
    if (!b.Contains(global)) return -1;
    return MenuLineAt(lines_, global.v - b.top);
  }
  bool Contains(os::Point global) const { return GetSystemWindow()->ContentBounds().Contains(global); }
  os::Rect Bounds() const { return GetSystemWindow()->ContentBounds(); }

 private:
  void Load(std::vector<MenuLine> lines, const MenuColumns& columns, const os::Rect& bounds) {
    in_use_ = true;
    lines_ = std::move(lines);
    columns_ = columns;
    highlight_ = -1;
    MenuFontPort measure;
    auto width = [&](std::string_view text) { return measure.port.StringWidth(text); };
    shown_.clear();
    for (const MenuLine& line : lines_) {
      measure.port.TextFace(line.face);
      shown_.push_back(ShortenInMiddle(PartsOf(line).text, columns_.text_width - IconRoom(line), width));
    }
    DoSetBounds(bounds);
    Refresh();
  }

  bool in_use_ = false;
  std::vector<MenuLine> lines_;
  std::vector<std::string> shown_;  // the texts as they fit the text column
  MenuColumns columns_;
  int32_t highlight_ = -1;
};

// One run of the menus: the lists open now (a list and the submenus opened
// from it, outermost first) and, from a menu bar, the title they belong to.
class MenuSession {
 public:
  explicit MenuSession(const MenuBarTitles* bar) : bar_(bar), keyboard_owner_(os::Window::Front()) {
    active_ = this;
  }
  ~MenuSession() {
    CloseFrom(0);
    if (bar_ && bar_->show_open) bar_->show_open(-1);
    if (active_ == this) active_ = nullptr;
  }
  MenuSession(const MenuSession&) = delete;
  MenuSession& operator=(const MenuSession&) = delete;

  static MenuSession* Active() { return active_; }
  // Ends the tracking with nothing chosen, at its next look.
  void Dismiss() {
    result_ = {};
    done_ = true;
  }

  // The outermost list of a pop-up menu, below the point (or above it when
  // there is no room below).
  void OpenPopup(const std::vector<MenuLine>& lines, os::Point at, int32_t highlight, int32_t min_width) {
    OpenList(lines, at, at.v, min_width, -1);
    if (!levels_.empty() && highlight >= 0 && highlight < static_cast<int32_t>(lines.size()))
      levels_.front()->SetHighlight(highlight);
  }

  // A title's menu below it (or above when there is no room below).
  void OpenTitle(int32_t title, bool light_first) {
    CloseFrom(0);
    pending_.set = false;
    title_ = title;
    if (bar_->show_open) bar_->show_open(title);
    const os::Rect r = bar_->rects[static_cast<size_t>(title)];
    // A grey title shows as open, with no list.
    std::vector<MenuLine> lines =
        bar_->lines && TitleEnabled(title) ? bar_->lines(title) : std::vector<MenuLine>{};
    OpenList(lines, {r.left, r.bottom + 1}, r.top, r.Width(), -1);
    if (light_first && !levels_.empty()) levels_.front()->SetHighlight(NextMenuLine(lines, -1, 1));
  }

  MenuTrackResult Run(bool by_keyboard);

  std::vector<OpenMenuList> Lists() const {
    std::vector<OpenMenuList> lists;
    for (const auto& level : levels_) lists.push_back({level->Bounds(), level->Highlight(), level->Lines()});
    return lists;
  }

 private:
  struct Pending {
    bool set = false;
    size_t level = 0;
    int32_t line = -1;
    uint64_t due = 0;
  };

  void OpenList(const std::vector<MenuLine>& lines, os::Point at, int32_t flip_bottom, int32_t min_width,
                int32_t parent_line) {
    if (lines.empty()) return;
    const os::Rect area = MenuArea();
    MenuColumns columns = LayOutMenuColumns(lines, min_width, WidestList(area));
    const int32_t width = columns.width, height = LineTop(lines, static_cast<int32_t>(lines.size())) + 1;
    int32_t left = at.h, top = at.v;
    if (left + width > area.right) left = area.right - width;
    left = std::max(left, area.left);
    if (top + height > area.bottom) top = flip_bottom - height >= area.top ? flip_bottom - height : area.bottom - height;
    top = std::max(top, area.top);
    AddLevel(lines, columns, {top, left, top + height, left + width}, parent_line);
  }

  // The submenu of a line of a list, beside the line: at the list's right,
  // or at its left when there is no room at the right.
  void OpenSubmenu(size_t level, int32_t line, bool light_first) {
    CloseFrom(level + 1);
    const MenuListWindow& parent = *levels_[level];
    const MenuLine& item = parent.Lines()[static_cast<size_t>(line)];
    if (!item.submenu || !item.enabled || item.items.empty()) return;
    const os::Rect area = MenuArea();
    MenuColumns columns = LayOutMenuColumns(item.items, 0, WidestList(area));
    const int32_t width = columns.width;
    const int32_t height = LineTop(item.items, static_cast<int32_t>(item.items.size())) + 1;
    const os::Rect p = parent.Bounds();
    int32_t left = p.right - kSubmenuOverlap;
    if (left + width > area.right) left = p.left - width + kSubmenuOverlap;
    left = std::max(left, area.left);
    int32_t top = p.top + LineTop(parent.Lines(), line) - 1;
    if (top + height > area.bottom) top = area.bottom - height;
    top = std::max(top, area.top);
    levels_[level]->SetHighlight(line);
    AddLevel(item.items, columns, {top, left, top + height, left + width}, line);
    if (light_first) levels_.back()->SetHighlight(NextMenuLine(item.items, -1, 1));
  }

  void AddLevel(const std::vector<MenuLine>& lines, const MenuColumns& columns, const os::Rect& bounds,
                int32_t parent_line) {
    MenuListWindow* window = MenuListWindow::Take(lines, columns, bounds);
    window->Show();
    levels_.push_back(window);
    parent_lines_.push_back(parent_line);
    KeysToOwner();
  }

  // The keys stay with the window that had them before the menus opened.
  void KeysToOwner() {
    if (keyboard_owner_ && std::find(os::Window::All().begin(), os::Window::All().end(), keyboard_owner_) !=
                               os::Window::All().end())
      keyboard_owner_->TakeKeyboardFocus();
  }

  // Closes the lists from `level` on (0: all).
  void CloseFrom(size_t level) {
    if (levels_.size() <= level) return;
    while (levels_.size() > level) {
      levels_.back()->Give();
      levels_.pop_back();
      parent_lines_.pop_back();
    }
    KeysToOwner();
  }

  // The deepest open list holding a global point, -1 for none.
  int32_t LevelAt(os::Point global) const {
    for (size_t i = levels_.size(); i-- > 0;) {
      if (levels_[i]->Contains(global)) return static_cast<int32_t>(i);
    }
    return -1;
  }

  int32_t TitleAt(os::Point global) const {
    if (!bar_) return -1;
    for (size_t i = 0; i < bar_->rects.size(); ++i) {
      if (bar_->rects[i].Contains(global)) return static_cast<int32_t>(i);
    }
    return -1;
  }

  bool TitleEnabled(int32_t title) const {
    return title >= 0 && static_cast<size_t>(title) < bar_->enabled.size() && bar_->enabled[static_cast<size_t>(title)];
  }

  // After the mouse has rested on `line` of list `level`: the submenu of
  // another line closes and the line's own opens.
  void Schedule(size_t level, int32_t line) {
    if (pending_.set && pending_.level == level && pending_.line == line) return;
    pending_ = {true, level, line, os::Milliseconds() + kSubmenuDelayMs};
  }

  void Settle() {
    const Pending p = pending_;
    pending_.set = false;
    if (p.level >= levels_.size()) return;
    const bool own_open = p.level + 1 < levels_.size() && parent_lines_[p.level + 1] == p.line;
    if (own_open) {
      CloseFrom(p.level + 2);
      return;
    }
    CloseFrom(p.level + 1);
    if (p.line >= 0) OpenSubmenu(p.level, p.line, false);
  }

  void Choose(size_t level, int32_t line) {
    result_.path.clear();
    for (size_t i = 1; i <= level; ++i) result_.path.push_back(parent_lines_[i]);
    result_.path.push_back(line);
    result_.title = title_;
    done_ = true;
  }

  void StepTitle(int32_t direction) {
    const int32_t count = static_cast<int32_t>(bar_->rects.size());
    int32_t t = title_;
    for (int32_t tries = 0; tries < count; ++tries) {
      t = (t + direction + count) % count;
      if (TitleEnabled(t)) {
        OpenTitle(t, true);
        return;
      }
    }
  }

  void Draw() {
    if (LApplication* app = LApplication::Current()) {
      app->UpdateWindows();
      return;
    }
    for (const auto& level : levels_) {
      level->UpdatePort();
      if (level->GetSystemWindow()->HasDirtyRegion()) level->GetSystemWindow()->Present();
    }
  }

  void OnMove(os::Point global);
  void OnPress(os::Point global);
  void OnRelease(os::Point global);
  void OnKey(const os::Event& event);

  const MenuBarTitles* bar_;
  os::Window* keyboard_owner_;
  std::vector<MenuListWindow*> levels_;
  std::vector<int32_t> parent_lines_;  // the line of the list above that opened each list
  int32_t title_ = -1;
  Pending pending_;
  bool sticky_ = false;  // the button is up: the menus wait for a click or the keys
  bool done_ = false;
  // Where the press that opened the menu was: a release there (a quick
  // click) leaves the menu open.
  int32_t start_level_ = -1, start_line_ = -1;
  bool left_start_ = false;
  bool pointer_resting_ = false;  // opened by the keys, the mouse not moved since
  MenuTrackResult result_;
  static MenuSession* active_;
};

MenuSession* MenuSession::active_ = nullptr;

void MenuSession::OnMove(os::Point global) {
  const int32_t k = LevelAt(global);
  const int32_t line = k >= 0 ? levels_[static_cast<size_t>(k)]->LineAt(global) : -1;
  if (k != start_level_ || line != start_line_) left_start_ = true;
  if (k >= 0) {
    const size_t level = static_cast<size_t>(k);
    MenuListWindow& list = *levels_[level];
    const int32_t lit = line >= 0 && list.Lines()[static_cast<size_t>(line)].enabled ? line : -1;
    list.SetHighlight(lit);
    // Into a submenu: what the mouse crossed on the way there is forgotten.
    if (pending_.set && pending_.level < level) pending_.set = false;
    const bool has_open = level + 1 < levels_.size();
    if (has_open && lit == parent_lines_[level + 1]) {
      pending_.set = false;
      CloseFrom(level + 2);
    } else if (has_open || (lit >= 0 && list.Lines()[static_cast<size_t>(lit)].submenu)) {
      Schedule(level, lit);
    } else {
      pending_.set = false;
    }
    return;
  }
  if (bar_) {
    const int32_t t = TitleAt(global);
    if (t >= 0) {
      if (t != title_ && TitleEnabled(t)) OpenTitle(t, false);
      return;
    }
  }
  // Off every list: the deepest one lights nothing.
  if (!levels_.empty()) levels_.back()->SetHighlight(-1);
}

void MenuSession::OnPress(os::Point global) {
  const int32_t k = LevelAt(global);
  if (k >= 0) {
    sticky_ = false;
    const size_t level = static_cast<size_t>(k);
    MenuListWindow& list = *levels_[level];
    const int32_t line = list.LineAt(global);
    const int32_t lit = line >= 0 && list.Lines()[static_cast<size_t>(line)].enabled ? line : -1;
    list.SetHighlight(lit);
    pending_.set = false;
    if (lit >= 0 && list.Lines()[static_cast<size_t>(lit)].submenu) {
      if (!(level + 1 < levels_.size() && parent_lines_[level + 1] == lit)) OpenSubmenu(level, lit, false);
    } else {
      CloseFrom(level + 1);
    }
    return;
  }
  if (bar_) {
    const int32_t t = TitleAt(global);
    if (t >= 0) {
      // A press on the open title closes its menu, as it opened it.
      if (t == title_) {
        done_ = true;
      } else if (TitleEnabled(t)) {
        OpenTitle(t, false);
        sticky_ = false;
      }
      return;
    }
  }
  // A press anywhere else dismisses the menus.
  done_ = true;
}

void MenuSession::OnRelease(os::Point global) {
  const int32_t k = LevelAt(global);
  const int32_t line = k >= 0 ? levels_[static_cast<size_t>(k)]->LineAt(global) : -1;
  const bool was_sticky = sticky_;
  sticky_ = true;
  if (!left_start_ && k == start_level_ && line == start_line_) {
    // A quick click where the menu opened: it stays open.
    left_start_ = true;
    return;
  }
  if (k >= 0) {
    const size_t level = static_cast<size_t>(k);
    if (line < 0) return;
    const MenuLine& item = levels_[level]->Lines()[static_cast<size_t>(line)];
    if (!item.enabled) return;
    if (item.submenu) {
      pending_.set = false;
      if (!(level + 1 < levels_.size() && parent_lines_[level + 1] == line)) OpenSubmenu(level, line, false);
      return;
    }
    Choose(level, line);
    return;
  }
  if (TitleAt(global) >= 0) return;
  // Released off the menus after a drag: nothing is chosen.
  if (!was_sticky) done_ = true;
}

void MenuSession::OnKey(const os::Event& event) {
  const uint8_t c = event.char_code;
  if (c == kFunctionKey && event.key_code == os::keycode::kF10) {
    done_ = true;
    return;
  }
  if (levels_.empty()) {
    if (bar_ && (c == kLeftKey || c == kRightKey)) StepTitle(c == kLeftKey ? -1 : 1);
    else if (c == kEscapeKey || c == kReturnKey || c == kEnterKey) done_ = true;
    return;
  }
  const size_t deepest = levels_.size() - 1;
  MenuListWindow& list = *levels_[deepest];
  const int32_t lit = list.Highlight();
  const MenuLine* item = lit >= 0 ? &list.Lines()[static_cast<size_t>(lit)] : nullptr;
  switch (c) {
    case kUpKey:
    case kDownKey:
      pending_.set = false;
      CloseFrom(deepest + 1);
      list.SetHighlight(NextMenuLine(list.Lines(), lit, c == kUpKey ? -1 : 1));
      break;
    case kRightKey:
      pending_.set = false;
      if (item && item->submenu && item->enabled) {
        OpenSubmenu(deepest, lit, true);
      } else if (bar_) {
        StepTitle(1);
      }
      break;
    case kLeftKey:
      pending_.set = false;
      if (deepest > 0) {
        CloseFrom(deepest);
      } else if (bar_) {
        StepTitle(-1);
      }
      break;
    case kReturnKey:
    case kEnterKey:
      pending_.set = false;
      if (!item) {
        done_ = true;
      } else if (item->submenu) {
        if (item->enabled) OpenSubmenu(deepest, lit, true);
      } else if (item->enabled) {
        Choose(deepest, lit);
      }
      break;
    case kEscapeKey:
      pending_.set = false;
      if (deepest > 0) {
        CloseFrom(deepest);
      } else {
        done_ = true;
      }
      break;
    default:
      break;
  }
}

MenuTrackResult MenuSession::Run(bool by_keyboard) {
  sticky_ = by_keyboard || !os::MouseButtonDown();
  const os::Point start = os::GlobalMouse();
  start_level_ = LevelAt(start);
  start_line_ = start_level_ >= 0 ? levels_[static_cast<size_t>(start_level_)]->LineAt(start) : -1;
  left_start_ = by_keyboard;
  pointer_resting_ = by_keyboard;
  int32_t idle_waits = 0;
  while (!done_) {
    if (levels_.empty() && !bar_) break;
    Draw();
    uint32_t wait = kPollMs;
    if (pending_.set) {
      const uint64_t now = os::Milliseconds();
      wait = pending_.due > now ? static_cast<uint32_t>(std::min<uint64_t>(pending_.due - now, kPollMs)) : 0;
    }
    os::Event event;
    if (!os::WaitInputEvent(event, wait)) {
      if (pending_.set && os::Milliseconds() >= pending_.due) {
        Settle();
        idle_waits = 0;
      } else if (++idle_waits > kIdleCloseWaits) {
        break;
      }
      continue;
    }
    idle_waits = 0;
    // Menus opened by the keys stay with the keys until the mouse moves: a
    // list that opens under a resting pointer (the window system reports
    // the pointer over it) lights nothing and opens no submenu.
    if (event.kind == os::EventKind::MouseMoved && pointer_resting_) {
      if (os::GlobalMouse() == start) continue;
      pointer_resting_ = false;
    }
    switch (event.kind) {
      case os::EventKind::MouseMoved: OnMove(event.global); break;
      case os::EventKind::MouseDown: OnPress(event.global); break;
      case os::EventKind::MouseUp: OnRelease(event.global); break;
      case os::EventKind::KeyDown:
      case os::EventKind::AutoKey: OnKey(event); break;
      default: break;
    }
  }
  return result_;
}

}  // namespace

int32_t MenuLineAt(const std::vector<MenuLine>& lines, int32_t v) {
  int32_t top = 1;
  for (int32_t i = 0; i < static_cast<int32_t>(lines.size()); ++i) {
    int32_t height = lines[static_cast<size_t>(i)].IsSeparator() ? kMenuSeparatorHeight : kMenuLineHeight;
    if (v >= top && v < top + height) return lines[static_cast<size_t>(i)].IsSeparator() ? -1 : i;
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
    if (!lines[static_cast<size_t>(i)].IsSeparator() && lines[static_cast<size_t>(i)].enabled) return i;
  }
  return -1;
}

std::string ShortenInMiddle(std::string_view text, int32_t width,
                            const std::function<int32_t(std::string_view)>& measure) {
  if (measure(text) <= width) return std::string(text);
  static constexpr std::string_view kEllipsis = "...";
  const int32_t room = std::max(0, width - measure(kEllipsis));
  // The head takes half the room, the tail what the head leaves.
  size_t head = 0;
  int32_t head_width = 0;
  while (head < text.size()) {
    const int32_t w = measure(text.substr(head, 1));
    if (head_width + w > room / 2) break;
    head_width += w;
    ++head;
  }
  size_t tail = 0;
  int32_t tail_width = 0;
  while (tail < text.size() - head) {
    const int32_t w = measure(text.substr(text.size() - tail - 1, 1));
    if (head_width + tail_width + w > room) break;
    tail_width += w;
    ++tail;
  }
  return std::string(text.substr(0, head)) + std::string(kEllipsis) + std::string(text.substr(text.size() - tail));
}

MenuColumns LayOutMenuColumns(const std::vector<MenuLine>& lines, int32_t min_width, int32_t max_width) {
  MenuFontPort measure;
  int32_t text = 0, command = 0, key = 0;
  for (const MenuLine& line : lines) {
    if (line.IsSeparator()) continue;
    const LineParts parts = PartsOf(line);
    measure.port.TextFace(line.face);
    text = std::max(text, IconRoom(line) + measure.port.StringWidth(parts.text));
    measure.port.TextFace(0);
    if (!parts.command.empty()) command = std::max(command, measure.port.StringWidth(parts.command));
    if (line.shortcut) key = std::max(key, measure.port.StringWidth(KeyText(line.shortcut)));
  }
  const int32_t others = kTextLeft + (command ? kColumnGap + command : 0) + (key ? kColumnGap + key : 0) + kRightMargin;
  MenuColumns columns;
  columns.text_left = kTextLeft;
  columns.text_width = std::min(text, std::max(max_width - others, kNarrowestText));
  int32_t right = kTextLeft + columns.text_width;
  if (command) {
    columns.command_left = right + kColumnGap;
    right = columns.command_left + command;
  }
  if (key) {
    columns.key_left = right + kColumnGap;
    right = columns.key_left + key;
  }
  columns.width = std::max(min_width, right + kRightMargin);
  return columns;
}

MenuTrackResult TrackMenuLines(const std::vector<MenuLine>& lines, os::Point at, int32_t highlight, bool by_keyboard,
                               int32_t min_width) {
  // A menu takes the keys while it is open: not from a window the party
  // acted for does not own (LWindow::MayTakeFront); it stays closed.
  if (lines.empty() || !LWindow::MayTakeFront()) return {};
  MenuSession session(nullptr);
  session.OpenPopup(lines, at, highlight, min_width);
  return session.Run(by_keyboard);
}

MenuTrackResult TrackMenuBar(const MenuBarTitles& bar, int32_t title, bool by_keyboard) {
  if (title < 0 || static_cast<size_t>(title) >= bar.rects.size() || !LWindow::MayTakeFront()) return {};
  MenuSession session(&bar);
  session.OpenTitle(title, by_keyboard);
  return session.Run(by_keyboard);
}

void DismissOpenMenus() {
  if (MenuSession* session = MenuSession::Active()) session->Dismiss();
}

std::vector<OpenMenuList> OpenMenuLists() {
  MenuSession* session = MenuSession::Active();
  return session ? session->Lists() : std::vector<OpenMenuList>{};
}

}  // namespace zelk
