// The message box.
#include "components/application/message_box.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "components/controls/buttons.h"
#include "components/controls/label.h"
#include "host/exchange/char_translation.h"
#include "host/resources/exception.h"
#include "platform/framework/theme_painter.h"
#include "platform/os/desktop.h"

namespace zelk {

namespace {

// The six button sets, tested in this order.
struct ButtonSetRow {
  int32_t bit;
  std::array<int32_t, 3> results;
  std::array<const char*, 3> captions;
  int32_t default_button;
  int32_t cancel_button;
};

constexpr ButtonSetRow kButtonSets[] = {
    {mb_flag::kYesNoCancel, {mb_result::kYes, mb_result::kNo, mb_result::kCancel}, {nullptr, nullptr, nullptr}, 0, 2},
    {mb_flag::kAbortRetryIgnore, {mb_result::kAbort, mb_result::kRetry, mb_result::kIgnore}, {"Abort", "Retry", "Ignore"}, 0, -1},
    {mb_flag::kYesNo, {0, mb_result::kYes, mb_result::kNo}, {nullptr, "Yes", "No"}, 1, -1},
    {mb_flag::kRetryCancel, {0, mb_result::kRetry, mb_result::kCancel}, {nullptr, "Retry", "Cancel"}, 1, 2},
    {mb_flag::kOKCancel, {0, mb_result::kCancel, mb_result::kOK}, {nullptr, "Cancel", "OK"}, 2, 1},
    {mb_flag::kOK, {0, 0, mb_result::kOK}, {nullptr, nullptr, "OK"}, 2, -1},
};

constexpr size_t kMaxTextLength = 254;
// What a wrapping label keeps beside its widest word.
constexpr int32_t kLabelMargin = 10;

int32_t PortTextWidth(std::string_view text, void* context) {
  return static_cast<gfx::Port*>(context)->StringWidth(text);
}

}  // namespace

MessageBoxButtons ChooseMessageBoxButtons(int32_t flags) {
  MessageBoxButtons set;
  for (const ButtonSetRow& row : kButtonSets) {
    if (flags & row.bit) {
      set = {row.results, row.captions, row.default_button, row.cancel_button};
      break;
    }
  }
  // The lowest default bit counts: it names the n-th shown button.
  for (int32_t n = 0; n < 4; ++n) {
    if (!(flags & (mb_flag::kDefault1 << n))) continue;
    set.default_button = -1;
    int32_t shown = 0;
    for (int32_t b = 0; b < 3; ++b) {
      if (set.results[b] != 0 && shown++ == n) set.default_button = b;
    }
    break;
  }
  if (set.cancel_button == set.default_button) set.cancel_button = -1;
  return set;
}

int32_t MessageBoxIcon(int32_t flags) {
  if (flags & mb_flag::kIcon0) return 0;
  if (flags & mb_flag::kIcon2) return 2;
  if (flags & mb_flag::kIcon1) return 1;
  if (flags & mb_flag::kIcon3) return 3;
  return -1;
}

std::string MessageBoxText(const char* text) {
  std::string out;
  if (!text) return out;
  const char* p = text;
  while (*p) {
    char c = *p++;
    if (c != '\r' && c != '\n') {
      out += c;
      continue;
    }
    if (c == '\r' && *p == '\n') ++p;
    if (*p == '\r') {
      // An empty line: a paragraph break.
      ++p;
      if (*p == '\n') ++p;
      out += "\r\r";
    } else {
      out += ' ';
    }
  }
  if (out.size() <= kMaxTextLength) return out;
  // Too long for the box: its longest word (a path, as a rule) loses its
  // middle, so that what the message says after it (the reason) still
  // shows.  A text with no word that long keeps its start.
  constexpr std::string_view kCut = "...";
  constexpr size_t kKeptEachSide = 8;
  const size_t excess = out.size() - kMaxTextLength + kCut.size();
  size_t longestStart = 0, longestLength = 0;
  for (size_t i = 0; i < out.size();) {
    size_t end = i;
    while (end < out.size() && out[end] != ' ' && out[end] != '\r') ++end;
    if (end - i > longestLength) {
      longestStart = i;
      longestLength = end - i;
    }
    i = end + 1;
  }
  if (longestLength >= excess + 2 * kKeptEachSide) {
    const size_t cutAt = longestStart + (longestLength - excess) / 2;
    out.replace(cutAt, excess, kCut);
    return out;
  }
  out.resize(kMaxTextLength);
  return out;
}

namespace {

bool EndsWord(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The pieces of one word too wide for the line, each as wide as fits.
void AppendBrokenWord(std::string_view word, int32_t width, MeasureText measure, void* context,
                      std::string& out) {
  while (!word.empty() && measure(word, context) > width) {
    // The longest start that fits, at least one character.
    size_t fits = 1;
    while (fits < word.size() && measure(word.substr(0, fits + 1), context) <= width) ++fits;
    if (fits >= word.size()) break;
    // A path breaks after a folder's "/", never before its first one.
    const size_t slash = word.substr(0, fits).rfind('/');
    const size_t cut = slash != std::string_view::npos && slash > 0 ? slash + 1 : fits;
    out.append(word.substr(0, cut));
    out += '\r';
    word.remove_prefix(cut);
  }
  out.append(word);
}

}  // namespace

std::string BreakLongWords(std::string_view text, int32_t width, MeasureText measure, void* context) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t i = 0;
  while (i < text.size()) {
    if (EndsWord(text[i])) {
      out += text[i++];
      continue;
    }
    size_t end = i;
    while (end < text.size() && !EndsWord(text[end])) ++end;
    AppendBrokenWord(text.substr(i, end - i), width, measure, context, out);
    i = end;
  }
  return out;
}

TMessageBox::TMessageBox(TComponent* owner) : TForm(owner, kViewId) {
  DefaultButton = nullptr;
  CancelButton = nullptr;
  Result = 0;
}

os::Rect MessageBoxFrame(const os::Rect& owner, int32_t width, int32_t height, const os::Rect& area) {
  const os::Rect over = owner.Width() > 0 && owner.Height() > 0 ? owner : area;
  int32_t left = over.left + (over.Width() - width) / 2;
  int32_t top = over.top + (over.Height() - height) / 2;
  // On the work area; a box larger than it keeps its top left corner on it.
  left = std::max(std::min(left, area.right - width), area.left);
  top = std::max(std::min(top, area.bottom - height), area.top);
  return {top, left, top + height, left + width};
}

os::Rect FrontWindowFrame(const LWindow* except) {
  for (LWindow* window : LWindow::AllWindows()) {
    if (window == except || !window->IsVisible() || window->HasAttribute(window_attr::kFloating)) continue;
    const os::WindowKind kind = window->GetSystemWindow()->Kind();
    if (kind == os::WindowKind::Popup || kind == os::WindowKind::Tooltip) continue;
    return window->GetStructureBounds();
  }
  return {};
}

void PlaceOverFrontWindow(TForm& form) {
  const os::Rect placed = MessageBoxFrame(FrontWindowFrame(&form), form.GetWidth(), form.GetHeight(), os::WorkArea());
  form.SetLeft(placed.left);
  form.SetTop(placed.top);
}

// The window in front before the box: the one the message is about.
os::Rect TMessageBox::OwnerFrame() const { return FrontWindowFrame(this); }

int32_t TMessageBox::Execute(const char* text, const char* caption, int32_t flags) {
  TComponent* saved_focus = GetFocusedControl();
  SetFocusedControl(nullptr);
  Prepare(text, caption, flags);
  ShowModal();
  const int32_t answer = Answer();
  SetFocusedControl(saved_focus);
  return answer;
}

void TMessageBox::Prepare(const char* text, const char* caption, int32_t flags) {
  Flags = flags;
  const PaneIDT ids[3] = {kLeftButton, kMiddleButton, kRightButton};
  for (int i = 0; i < 3; ++i) {
    buttons_[i] = dynamic_cast<TButton*>(FindPaneByID(ids[i]));
    if (!buttons_[i]) throw LException(OSType("nilP"));
  }
  DefaultButton = nullptr;
  CancelButton = nullptr;

  MessageBoxButtons set = ChooseMessageBoxButtons(flags);
  for (int i = 0; i < 3; ++i) {
    TButton* button = buttons_[i];
    button->SetDefaultOutline(false);
    if (set.results[i] == 0) {
      button->Hide();
      continue;
    }
    button->AddListener(this);
    if (set.captions[i]) button->Caption.Set(AnsiString(set.captions[i]));
    button->Show();
    button->SetValueMessage(set.results[i]);
  }
  if (set.default_button >= 0) {
    DefaultButton = buttons_[set.default_button];
    buttons_[set.default_button]->SetDefaultOutline(true);
  }
  if (set.cancel_button >= 0) CancelButton = buttons_[set.cancel_button];

  if (auto* icon = dynamic_cast<TMessageIcon*>(FindPaneByID(kIconPane))) icon->SetIcon(MessageBoxIcon(flags));

  auto* label = dynamic_cast<TLabel*>(FindPaneByID(kTextPane));
  if (!label) throw LException(OSType("nilP"));
  label->WordWrap.Set(true);
  // A word wider than the text (a long path) is broken to fit: the label
  // would grow past the box for it and show it cut at the box's edge.
  // The label shows screen characters; the text is the application's
  // message (UTF-8, at times with screen text in it): converted here, once,
  // for every box.
  std::string shown = text ? MessageBoxText(MessageTextToScreenText(text).c_str()) : std::string();
  {
    gfx::Port& port = GetPort();
    const gfx::TextState saved = port.GetTextState();
    const TextTraitsRecord& traits = label->GetTextTraits();
    port.TextFont(traits.fontNumber);
    port.TextSize(traits.size);
    port.TextFace(uint16_t(traits.style & 0xFF));
    // A wrapping label widens for any word within 10 pixels of its width.
    shown = BreakLongWords(shown, label->GetWidth() - kLabelMargin, PortTextWidth, &port);
    port.SetTextState(saved);
  }
  label->Caption.Set(AnsiString(shown.c_str()));
  SetClientHeight(label->GetHeight() + 76);

  SetDescriptor(caption ? caption : "");

  const os::Rect placed = MessageBoxFrame(OwnerFrame(), GetWidth(), GetHeight(), os::WorkArea());
  SetLeft(placed.left);
  SetTop(placed.top);
}

int32_t TMessageBox::Answer() {
  // Closed without a button (its close box), the box answers 0.
  return Result;
}

void TMessageBox::HandleNotification(MessageT message, void* parameter) {
  if (message >= mb_result::kOK && message <= mb_result::kNo) {
    Result = message;
    ModalResult = -1;
    return;
  }
  TForm::HandleNotification(message, parameter);
}

void TMessageBox::ListenToMessage(MessageT message, void* parameter) { HandleNotification(message, parameter); }

// ----- the icons

void TMessageIcon::SetIcon(int32_t icon) {
  if (icon == icon_) return;
  icon_ = icon;
  Refresh();
}

void TMessageIcon::DrawSelf(gfx::Port& port) {
  if (icon_ < 0 || icon_ > 3) return;
  os::Rect f = CalcLocalFrameRect();
  gfx::Rect r{f.top, f.left, f.top + 32, f.left + 32};
  gfx::PenState pen = port.GetPenState();
  gfx::TextState text = port.GetTextState();
  gfx::RGBColor fore = port.ForeColor();
  static constexpr gfx::RGBColor kFill[4] = {
      {0xCCCC, 0x2222, 0x2222}, {0x2222, 0x5555, 0xCCCC}, {0xEEEE, 0xBBBB, 0x1111}, {0x2222, 0x8888, 0x4444}};
  static constexpr const char* kSign[4] = {"!", "i", "!", "?"};
  port.PenNormal();
  port.RGBForeColor(kFill[icon_]);
  if (icon_ == 2) {
    port.PaintPoly({{r.left + 16, r.top + 1}, {r.right - 1, r.bottom - 2}, {r.left, r.bottom - 2}});
  } else {
    port.PaintOval(r);
  }
  port.RGBForeColor(icon_ == 2 ? gfx::kBlack : gfx::RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  port.TextFont(ThemePainter::kControlFont);
  port.TextSize(20);
  port.TextFace(1);
  port.TextMode(gfx::srcOr);
  int32_t w = port.StringWidth(kSign[icon_]);
  port.MoveTo(r.left + (32 - w) / 2, r.top + 24 + (icon_ == 2 ? 3 : 0));
  port.DrawString(kSign[icon_]);
  port.RGBForeColor(fore);
  port.SetTextState(text);
  port.SetPenState(pen);
}

}  // namespace zelk
