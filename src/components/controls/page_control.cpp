// The page control and its tab sheets.
#include "components/controls/page_control.h"

#include <algorithm>

#include "components/graphics/control_drawing.h"
#include "components/model/form.h"
#include "host/resources/exception.h"
#include "platform/framework/theme_painter.h"
#include "platform/gfx/bitmap.h"

namespace zelk {

namespace {

gfx::Rect ToGfx(const os::Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

// A tab's width for its title in the title font.
int32_t TabWidth(const std::string& title, const ThemeState& font) {
  gfx::Bitmap scratch(1, 1, 32);
  gfx::Port port(scratch);
  port.TextFont(font.title_font);
  port.TextSize(font.title_size > 0 ? font.title_size : ThemePainter::kControlFontSize);
  port.TextFace(uint16_t(font.title_face));
  return std::max(40, port.StringWidth(title) + 24);
}

}  // namespace

// ----- TPageControl

TPageControl::TPageControl(TComponent* owner) : LCommander(dynamic_cast<LCommander*>(owner)), TWinControl(this, owner) {
  ResizeFrameTo(305, 210, false);
  ResizeImageTo(150, 150, false);
  PlaceInSuperFrameAt(5, 5, false);
  tab_stop = true;
  MakeTabs();
  panels_ = new CMultiPanelView();
  panels_->SetPaneID(-2);
  panels_->PutInside(this);
  panels_->ResizeFrameTo(GetFrameWidth() - 10, GetFrameHeight() - 40, false);
  panels_->ResizeImageTo(GetFrameWidth() - 10, GetFrameHeight() - 40, false);
  panels_->PlaceInSuperFrameAt(2, 30, false);
  panels_->SetFrameBinding({true, true, true, true});
  panels_->SetScrollUnit({1, 1});
  BindPanels();
}

TPageControl::TPageControl(LStream& stream) : LView(stream), LCommander(nullptr), TWinControl(this, nullptr) {
  uint16_t count = stream.ReadU16();
  for (uint16_t i = 0; i < count; ++i) resource_titles_.push_back(stream.ReadPString());
  tab_stop = true;
  MakeTabs();
}

void TPageControl::MakeTabs() {
  tabs_ = new TabRow(this);
  tabs_->PutInside(this);
  tabs_->ResizeFrameTo(GetFrameWidth(), 4 + kTabHeight, false);
  tabs_->PlaceInSuperFrameAt(0, 0, false);
  tabs_->SetFrameBinding({true, true, true, false});
}

void TPageControl::BindPanels() {
  panels_->SetSwitchMessage(kTabsMessage);
  tabs_->AddListener(panels_);
  panels_->SetOwnerPageControl(this);
}

void TPageControl::FinishCreateSelf() {
  if (panels_) return;
  auto* view = dynamic_cast<CMultiPanelView*>(FindPaneByID(GetPaneID() + 1));
  if (!view || view == static_cast<LPane*>(this)) throw LException(OSType("nilP"));
  panels_ = view;
  view->CreateAllPanels();
  BindPanels();
  uint16_t count = view->GetPanelCount();
  for (uint16_t k = 1; k <= count; ++k) {
    auto* sheet = dynamic_cast<TTabSheet*>(view->GetPanel(k));
    if (!sheet) continue;
    sheet->page_control_ = this;
    if (size_t(k - 1) < resource_titles_.size()) sheet->TControl::SetCaption(AnsiString(resource_titles_[k - 1u].c_str()));
  }
  resource_titles_.clear();
  titles_.clear();
  RetitleAll();
  if (count > 0) {
    tabs_->SetMinValue(1);
    tabs_->SetMaxValue(count);
    tabs_->value_ = 1;
    view->SwitchToPanel(1);
  }
}

int32_t TPageControl::PanelOf(const TTabSheet* sheet) const {
  for (uint16_t k = 1; k <= panels_->GetPanelCount(); ++k) {
    if (panels_->GetPanel(k) == sheet) return k;
  }
  return 0;
}

void TPageControl::AddPage(TTabSheet* sheet) {
  if (!sheet || PanelOf(sheet)) return;
  sheet->PutInside(panels_);
  sheet->ResizeFrameTo(panels_->GetFrameWidth(), panels_->GetFrameHeight(), false);
  sheet->PlaceInSuperFrameAt(0, 0, false);
  uint16_t n = panels_->GetPanelCount();
  sheet->LPane::Hide();
  panels_->InsertPanel(static_cast<uint16_t>(n + 1), sheet);
  tabs_->SetMaxValue(panels_->GetPanelCount());
  tabs_->SetMinValue(1);
  SetTabTitle(n, sheet->GetCaption());
  if (n == 0) {
    panels_->SwitchToPanel(1);
    tabs_->value_ = 1;
  }
  Refresh();
}

void TPageControl::RemovePage(TTabSheet* sheet) {
  int32_t k = PanelOf(sheet);
  if (!k) return;
  panels_->RemovePanel(static_cast<uint16_t>(k));
  sheet->page_control_ = nullptr;
  sheet->PutInside(nullptr);
  int32_t value = tabs_->GetValue();
  if (value > 1 && value == k) tabs_->SetValue(k - 1);
  int32_t count = panels_->GetPanelCount();
  if (count == 0) {
    tabs_->min_ = tabs_->max_ = tabs_->value_ = 0;
  } else {
    tabs_->SetMaxValue(count);
  }
  if (count > 0 && panels_->GetCurrentIndex() == 0) panels_->SwitchToPanel(static_cast<uint16_t>(tabs_->GetValue()));
  titles_.resize(static_cast<size_t>(count));
  RetitleAll();
  Refresh();
}

void TPageControl::MovePage(TTabSheet* sheet, int32_t index) {
  int32_t count = panels_->GetPanelCount();
  if (!sheet || index < 0 || index >= count || count == 0) return;
  int32_t k = PanelOf(sheet);
  if (!k || k - 1 == index) return;
  bool shown = panels_->GetCurrentIndex() == k;
  panels_->RemovePanel(static_cast<uint16_t>(k));
  panels_->InsertPanel(static_cast<uint16_t>(index + 1), sheet);
  // The shown sheet stays shown in its new place.
  if (shown) panels_->SwitchToPanel(static_cast<uint16_t>(index + 1));
  tabs_->value_ = panels_->GetCurrentIndex();
  RetitleAll();
  Refresh();
}

void TPageControl::SetTabTitle(int32_t index, const AnsiString& title) {
  if (index < 0) return;
  if (static_cast<size_t>(index) >= titles_.size()) titles_.resize(static_cast<size_t>(index) + 1);
  titles_[static_cast<size_t>(index)] = title.ToStdString();
  tabs_->Refresh();
}

void TPageControl::RetitleAll() {
  for (int32_t i = 0; i < GetPageCount(); ++i) {
    TTabSheet* sheet = GetPage(i);
    SetTabTitle(i, sheet ? sheet->GetCaption() : AnsiString(""));
  }
}

std::string TPageControl::TabTitle(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < titles_.size() ? titles_[static_cast<size_t>(index)] : "";
}

TTabSheet* TPageControl::GetActivePage() const {
  auto* sheet = dynamic_cast<TTabSheet*>(panels_->GetPanel(panels_->GetCurrentIndex()));
  if (!sheet) throw static_cast<int32_t>(OSType("nilP"));
  return sheet;
}

TTabSheet* TPageControl::SetActivePage(TTabSheet* sheet) {
  if (!sheet) throw static_cast<int32_t>(OSType("nilP"));
  if (int32_t k = PanelOf(sheet)) tabs_->SetValue(k);
  return sheet;
}

TTabSheet* TPageControl::GetPage(int32_t index) const {
  if (index < 0 || index >= GetPageCount()) throw static_cast<int32_t>(-1);
  return dynamic_cast<TTabSheet*>(panels_->GetPanel(static_cast<uint16_t>(index + 1)));
}

os::Rect TPageControl::TabRect(int32_t index) const {
  os::Rect f = CalcLocalFrameRect();
  int32_t left = f.left + 6;
  for (int32_t i = 0; i < GetPageCount(); ++i) {
    int32_t width = TabWidth(TabTitle(i), TitleState({}));
    if (i == index) return {f.top + 4, left, f.top + 4 + kTabHeight, left + width};
    left += width;
  }
  return {};
}

int32_t TPageControl::TabAt(os::Point local) const {
  for (int32_t i = 0; i < GetPageCount(); ++i) {
    if (TabRect(i).Contains(local)) return i;
  }
  return -1;
}

void TPageControl::DrawSelf(gfx::Port& port) {
  os::Rect f = CalcLocalFrameRect();
  ThemePainter::DrawTabPane(port, {f.top + 4 + kTabHeight - 1, f.left, f.bottom, f.right},
                            {IsEnabled(), IsActive(), false, false});
  FirePaint();
}

ThemeState TPageControl::TitleState(ThemeState state) const { return ThemeStateInFont(state, font_); }

void TPageControl::FontNameChanged() {
  Refresh();
  if (tabs_) tabs_->Refresh();
}

void TabRow::DrawSelf(gfx::Port& port) {
  for (int32_t i = 0; i < owner_->GetPageCount(); ++i) {
    const ThemeState state = owner_->TitleState({IsEnabled(), IsActive(), false, false, i == hot_tab_});
    ThemePainter::DrawTab(port, ToGfx(owner_->TabRect(i)), owner_->TabTitle(i), i + 1 == GetValue(), state);
  }
}

void TabRow::AdjustMouseSelf(os::Point port_point, const os::Event& event) {
  os::Point local = port_point;
  PortToLocalPoint(local);
  int32_t tab = owner_->TabAt(local);
  if (tab != hot_tab_) {
    hot_tab_ = tab;
    Refresh();
  }
  LControl::AdjustMouseSelf(port_point, event);
}

void TabRow::MouseLeave() {
  LControl::MouseLeave();
  if (hot_tab_ >= 0) {
    hot_tab_ = -1;
    Refresh();
  }
}

void TabRow::ValueChanged() {
  BroadcastMessage(TPageControl::kTabsMessage, reinterpret_cast<void*>(static_cast<intptr_t>(value_)));
}

void TabRow::ClickSelf(const SMouseDownEvent& event) {
  int32_t tab = owner_->TabAt(event.whereLocal);
  if (tab >= 0) SetValue(tab + 1);
  if (owner_->clicked_form) owner_->clicked_form->SetControlTrackResult(tab >= 0);
}

// ----- TTabSheet

TTabSheet::TTabSheet(LStream& stream)
    : LView(stream), LCommander(nullptr), TWinControl(this, nullptr), CAligner(this), CTabGroup(this) {
  tab_stop = true;
}

TTabSheet::TTabSheet(TComponent* owner)
    : LCommander(dynamic_cast<LCommander*>(owner)), TWinControl(this, owner), CAligner(this), CTabGroup(this) {
  ResizeFrameTo(300, 170, false);
  ResizeImageTo(300, 170, false);
  LPane::Hide();
  align_code = align::kClient;
  tab_stop = true;
}

void TTabSheet::Show() {
  bool was = GetOwnVisible();
  LView::Show();
  if (!was && GetOwnVisible()) OnShow.Fire(this);
}

void TTabSheet::Hide() {
  bool was = GetOwnVisible();
  LView::Hide();
  if (was && !GetOwnVisible()) OnHide.Fire(this);
}

void TTabSheet::Draw(const os::Rect* update_port_rect) {
  if (!IsVisible()) return;
  LView::Draw(update_port_rect);
  FirePaint();
}

void TTabSheet::ListenToMessage(MessageT message, void* parameter) {
  if (message == message::kRadioTurnedOn) LRadioGroup::ListenToMessage(message, parameter);
}

const AnsiString& TTabSheet::SetCaption(const AnsiString& text) {
  TControl::SetCaption(text);
  if (page_control_) page_control_->SetTabTitle(GetPageIndex(), caption);
  return caption;
}

TPageControl* TTabSheet::SetPageControl(TPageControl* control) {
  if (control) control->AddPage(this);
  page_control_ = control;
  return control;
}

int32_t TTabSheet::GetPageIndex() const {
  if (!page_control_) return -1;
  for (int32_t i = 0; i < page_control_->GetPageCount(); ++i) {
    if (page_control_->GetPage(i) == this) return i;
  }
  return -1;
}

int32_t TTabSheet::SetPageIndex(int32_t index) {
  if (page_control_) page_control_->MovePage(this, index);
  return index;
}

}  // namespace zelk
