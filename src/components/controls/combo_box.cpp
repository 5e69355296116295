// The combo box.
#include "components/controls/combo_box.h"

#include <algorithm>

#include <cstring>

#include "components/controls/menu_track.h"
#include "components/model/form.h"

namespace zelk {

void ComboItems::Add(const AnsiString& text) { owner_->AddItem(text); }

TComboBox::TComboBox(TComponent* owner) : TSimpleControl(owner, kDefaultWidth, kDefaultHeight) {}

TComboBox::TComboBox(LStream& stream) : TSimpleControl(stream) { UpdateRange(); }

void TComboBox::UpdateRange() {
  // Keeping the range and then clamping the value may change it, which
  // fires OnChange through ValueChanged.
  if (items_.empty()) {
    min_ = 0;
    max_ = 0;
    LControl::SetValue(0);
  } else {
    min_ = 1;
    max_ = static_cast<int32_t>(items_.size());
    LControl::SetValue(std::clamp(value_, min_, max_));
  }
}

void TComboBox::AddItem(const AnsiString& text) {
  // Kept whole, however long: the pop-up shows a long item shortened.
  items_.push_back(text.ToStdString());
  UpdateRange();
  Refresh();
}

void TComboBox::Clear() {
  items_.clear();
  UpdateRange();
  Refresh();
}

char* TComboBox::GetItemsText() const {
  size_t size = 1;
  for (const std::string& item : items_) size += item.size() + 1;
  char* text = new (std::nothrow) char[size];
  if (!text) return nullptr;
  char* p = text;
  for (const std::string& item : items_) {
    std::memcpy(p, item.data(), item.size());
    p += item.size();
    *p++ = '\r';
  }
  *p = 0;
  return text;
}

const AnsiString& TComboBox::GetText() const {
  int32_t index = GetItemIndex();
  current_text_ = AnsiString(index >= 0 ? items_[static_cast<size_t>(index)] : std::string());
  return current_text_;
}

int32_t TComboBox::SetItemIndex(int32_t index) {
  // The range SelectNone opened to 0 closes again: an index clamps to the
  // first item while there are items.
  if (!items_.empty()) min_ = 1;
  LControl::SetValue(index + 1);
  return GetItemIndex();
}

void TComboBox::SelectNone() {
  min_ = 0;
  LControl::SetValue(0);
}

void TComboBox::ValueChanged() { OnChange.Fire(this); }

void TComboBox::DrawSelf(gfx::Port& port) {
  os::Rect f = CalcLocalFrameRect();
  ThemePainter::DrawPopupButton(port, {f.top, f.left, f.bottom, f.right}, GetText().ToStdString(),
                                CurrentThemeState());
  FirePaint();
}

bool TComboBox::HandleKeyPress(const os::Event& event) {
  const uint8_t c = event.char_code;
  const bool back = c == 28 || c == 30, on = c == 29 || c == 31;  // left, up; right, down
  if ((back || on) && TakesKey(event) && !items_.empty()) {
    const int32_t current = GetItemIndex();
    const int32_t next = current < 0 ? 0 : std::clamp(current + (on ? 1 : -1), 0, ItemCount() - 1);
    if (next != current) SetItemIndex(next);
    return true;
  }
  return TSimpleControl::HandleKeyPress(event);
}

void TComboBox::ClickSelf(const SMouseDownEvent& event) {
  if (items_.empty()) {
    if (clicked_form) clicked_form->SetControlTrackResult(false);
    return;
  }
  std::vector<MenuLine> lines;
  for (const std::string& item : items_) lines.push_back({item, true, false, 0, false, {}});
  int32_t current = GetItemIndex();
  // The list opens with the current item over the button.
  os::Rect frame = CalcPortFrameRect();
  os::Point at{frame.left, frame.top - 1 - std::max(0, current) * kMenuLineHeight};
  PortToGlobalPoint(at);
  MenuTrackResult chosen = TrackMenuLines(lines, at, current, false, GetFrameWidth());
  if (clicked_form) clicked_form->SetControlTrackResult(chosen.Chosen() >= 0);
  if (chosen.Chosen() >= 0) SetItemIndex(chosen.Chosen());
}

}  // namespace zelk
