// The page control and its tab sheets: a row of tabs over a multi-panel
// view that shows one sheet at a time.  Tabs, panels and pages count from 1
// underneath and from 0 outside: page k is panel k + 1, and the tab
// control's value is the number of the shown page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/controls/multi_panel.h"
#include "components/model/control.h"
#include "components/model/win_control.h"
#include "platform/framework/commander.h"
#include "platform/framework/control.h"
#include "platform/framework/multi_panel_view.h"
#include "platform/framework/radio_group.h"
#include "platform/framework/theme_painter.h"

namespace zelk {

class TPageControl;
class TTabSheet;

// The row of tabs: a control whose value is the number of the shown page;
// each change of it is broadcast as 'TABS' with the new number, which the
// page control's multi-panel view hears.
class TabRow : public LControl {
 public:
  explicit TabRow(TPageControl* owner) : owner_(owner) {}
  void DrawSelf(gfx::Port& port) override;
  void ClickSelf(const SMouseDownEvent& event) override;
  // The tab under the mouse shows hot.
  void AdjustMouseSelf(os::Point port_point, const os::Event& event) override;
  void MouseLeave() override;
  int32_t HotTab() const { return hot_tab_; }
  using LControl::min_;
  using LControl::max_;
  using LControl::value_;

 protected:
  void ValueChanged() override;

 private:
  TPageControl* owner_;
  int32_t hot_tab_ = -1;
};

class TPageControl : public LView, public LCommander, public TWinControl, public CMultiPanelOwner {
 public:
  static constexpr MessageT kTabsMessage = OSType("TABS");
  static constexpr int32_t kTabHeight = 22;
  explicit TPageControl(TComponent* owner);
  // From a view resource ('TPAG'): the pane and view data, then u16 count
  // and that many pstring tab titles, given to the pages in order.  The
  // multi-panel view ('CMPV', pane id one above the page control's) and
  // its panels come from the resource: a panel resource holding one tab
  // sheet ('TTAB') makes that sheet the page.
  explicit TPageControl(LStream& stream);

  // Takes the multi-panel view with the next pane id (throws 'nilP' without
  // one) and makes its panels the pages.
  void FinishCreateSelf() override;
  void PanelChanged() override { FireChange(); }

  virtual void AddPage(TTabSheet* sheet);
  virtual void RemovePage(TTabSheet* sheet);
  virtual void MovePage(TTabSheet* sheet, int32_t index);
  virtual void SetTabTitle(int32_t index, const AnsiString& title);
  virtual void RetitleAll();
  virtual void FireChange() { OnChange.Fire(this); }
  // Throws 'nilP' with no page shown.
  virtual TTabSheet* GetActivePage() const;
  // Throws 'nilP' for null; a sheet not among the pages changes nothing.
  virtual TTabSheet* SetActivePage(TTabSheet* sheet);
  virtual int32_t GetPageCount() const { return panels_->GetPanelCount(); }
  // Throws -1 for an index out of range.
  virtual TTabSheet* GetPage(int32_t index) const;
  CMultiPanelView* GetPanels() const { return panels_; }
  std::string TabTitle(int32_t index) const;
  // The tabs' titles are drawn in the control's font.
  ThemeState TitleState(ThemeState state) const;
  void FontNameChanged() override;
  // The tab under a local point, 0-based, -1 for none.
  int32_t TabAt(os::Point local) const;

  void DrawSelf(gfx::Port& port) override;
  TabRow* GetTabs() const { return tabs_; }
  os::Rect TabRect(int32_t index) const;

  Property<TPageControl, TTabSheet*, &TPageControl::GetActivePage, &TPageControl::SetActivePage> ActivePage{this};
  ReadOnlyProperty<TPageControl, int32_t, &TPageControl::GetPageCount> PageCount{this};
  EventClosure<> OnChange;

 private:
  int32_t PanelOf(const TTabSheet* sheet) const;
  void MakeTabs();
  // Listens to the tabs and points back here.
  void BindPanels();
  TabRow* tabs_ = nullptr;
  CMultiPanelView* panels_ = nullptr;
  std::vector<std::string> titles_;
  // Titles a view resource gives its pages.
  std::vector<std::string> resource_titles_;
};

class TTabSheet : public LView, public LRadioGroup, public LCommander, public TWinControl, public CAligner,
                  public CTabGroup {
 public:
  explicit TTabSheet(TComponent* owner);
  // From a view resource ('TTAB'): the pane and view data; not aligned.
  explicit TTabSheet(LStream& stream);

  void Show() override;
  void Hide() override;
  void Draw(const os::Rect* update_port_rect) override;
  void ListenToMessage(MessageT message, void* parameter) override;
  const AnsiString& SetCaption(const AnsiString& text) override;
  virtual TPageControl* GetPageControl() const { return page_control_; }
  virtual TPageControl* SetPageControl(TPageControl* control);
  virtual int32_t GetPageIndex() const;
  virtual int32_t SetPageIndex(int32_t index);
  virtual bool GetTabVisible() const { return GetOwnVisible(); }
  virtual bool SetTabVisible(bool value) { return value; }

  Property<TTabSheet, TPageControl*, &TTabSheet::GetPageControl, &TTabSheet::SetPageControl> PageControl{this};
  Property<TTabSheet, int32_t, &TTabSheet::GetPageIndex, &TTabSheet::SetPageIndex> PageIndex{this};
  EventClosure<> OnShow;
  EventClosure<> OnHide;

 private:
  friend class TPageControl;
  TPageControl* page_control_ = nullptr;
};

}  // namespace zelk
