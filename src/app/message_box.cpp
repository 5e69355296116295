#include "app/message_box.h"

#include <algorithm>

#include "app/front_end.h"
#include "components/form.h"
#include "platform/framework/theme_painter.h"
#include "platform/gfx/font_catalog.h"

namespace zelk {
namespace {

constexpr size_t kLongestText = 254;
constexpr int32_t kMargin = 16;
constexpr int32_t kButtonWidth = 80;
constexpr int32_t kButtonHeight = 22;
constexpr int32_t kButtonGap = 10;
constexpr int32_t kTextSize = 12;
constexpr int32_t kLeastTextWidth = 300;
constexpr int kDefaultButtonFlags[] = {0x400, 0x800, 0x1000, 0x2000};

class MessageBoxForm : public TForm {
 public:
  MessageBoxForm(const std::string& text, const std::string& caption, int flags) {
    SetDescriptor(caption);
    // Line ends (CR, LF or CR LF) break lines.
    std::string cut = text.substr(0, kLongestText);
    std::string line;
    for (size_t i = 0; i < cut.size(); ++i) {
      const char c = cut[i];
      if (c == '\r' || c == '\n') {
        if (c == '\r' && i + 1 < cut.size() && cut[i + 1] == '\n') ++i;
        lines_.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    lines_.push_back(line);
    buttons_ = MessageBoxButtons(flags, default_);
    gfx::FontCatalog& fonts = gfx::FontCatalog::Shared();
    const gfx::Font& font = fonts.Resolve(0, kTextSize, 0);
    lineHeight_ = font.Metrics().LineHeight();
    int32_t width = kLeastTextWidth;
    for (const std::string& l : lines_) width = std::max(width, font.TextWidth(fonts.HostTextOf(l)));
    const int32_t buttons = int32_t(buttons_.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
    width = std::max(width, buttons) + 2 * kMargin;
    const int32_t height = 2 * kMargin + int32_t(lines_.size()) * lineHeight_ + kMargin + kButtonHeight;
    DoSetBounds({200, 300, 200 + height, 300 + width});
    SetBackgroundColor(0xECECEC);
  }

  void DrawSelf(gfx::Port& port) override {
    TForm::DrawSelf(port);
    gfx::FontCatalog& fonts = gfx::FontCatalog::Shared();
    port.TextFont(0);
    port.TextSize(kTextSize);
    port.RGBForeColor({0, 0, 0});
    int32_t v = kMargin + port.GetFontInfo().ascent;
    for (const std::string& line : lines_) {
      port.MoveTo(kMargin, v);
      port.DrawString(fonts.HostTextOf(line));
      v += lineHeight_;
    }
    for (size_t i = 0; i < buttons_.size(); ++i)
      ThemePainter::DrawPushButton(port, ButtonRect(i), buttons_[i].title, ThemeState{}, i == default_);
  }

  void ClickInContent(const os::Event& event) override {
    for (size_t i = 0; i < buttons_.size(); ++i) {
      const gfx::Rect r = ButtonRect(i);
      if (event.local.h >= r.left && event.local.h < r.right && event.local.v >= r.top &&
          event.local.v < r.bottom)
        ModalResult = buttons_[i].answer;
    }
  }

  bool HandleKeyPress(const os::Event& event) override {
    if (event.kind != os::EventKind::KeyDown) return false;
    if (event.char_code == 13 || event.char_code == 3) {
      ModalResult = buttons_[default_].answer;
      return true;
    }
    if (event.char_code == 27) {
      ModalResult = buttons_.back().answer;
      for (const MessageBoxButton& b : buttons_)
        if (b.answer == msgbox::kAnswerCancel) ModalResult = b.answer;
      return true;
    }
    return false;
  }

 private:
  gfx::Rect ButtonRect(size_t i) const {
    const os::Rect bounds = GetContentBounds();
    const int32_t width = bounds.right - bounds.left;
    const int32_t height = bounds.bottom - bounds.top;
    const int32_t count = int32_t(buttons_.size());
    const int32_t left = width - kMargin - count * (kButtonWidth + kButtonGap) + kButtonGap +
                         int32_t(i) * (kButtonWidth + kButtonGap);
    return {height - kMargin - kButtonHeight, left, height - kMargin, left + kButtonWidth};
  }

  std::vector<std::string> lines_;
  std::vector<MessageBoxButton> buttons_;
  size_t default_ = 0;
  int32_t lineHeight_ = 16;
};

}  // namespace

std::vector<MessageBoxButton> MessageBoxButtons(int flags, size_t& defaultIndex) {
  std::vector<MessageBoxButton> buttons;
  using namespace msgbox;
  if (flags & kYesNoCancel)
    buttons = {{"Yes", kAnswerYes}, {"No", kAnswerNo}, {"Cancel", kAnswerCancel}};
  else if (flags & kAbortRetryIgnore)
    buttons = {{"Abort", kAnswerAbort}, {"Retry", kAnswerRetry}, {"Ignore", kAnswerIgnore}};
  else if (flags & kYesNo)
    buttons = {{"Yes", kAnswerYes}, {"No", kAnswerNo}};
  else if (flags & kRetryCancel)
    buttons = {{"Retry", kAnswerRetry}, {"Cancel", kAnswerCancel}};
  else if (flags & kOkCancel)
    buttons = {{"OK", kAnswerOk}, {"Cancel", kAnswerCancel}};
  else
    buttons = {{"OK", kAnswerOk}};
  defaultIndex = 0;
  for (size_t i = 0; i < std::size(kDefaultButtonFlags); ++i)
    if ((flags & kDefaultButtonFlags[i]) && i < buttons.size()) defaultIndex = i;
  return buttons;
}

int ShowMessageBox(const std::string& text, const std::string& caption, int flags) {
  MessageBoxForm form(text, caption, flags);
  const int answer = form.ShowModal();
  return answer == 0 ? msgbox::kAnswerCancel : answer;
}

}  // namespace zelk
