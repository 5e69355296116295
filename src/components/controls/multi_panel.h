// CMultiPanelView: the multi-panel container of the component library: a
// framework multi-panel view that also lays out its aligned children and
// takes part in the tab order, and tells the page control that uses it
// when the panel changes.  Class id 'CMPV'.
#pragma once

#include "components/model/control.h"
#include "components/model/win_control.h"
#include "platform/framework/multi_panel_view.h"

namespace zelk {

// What a page control offers the container it uses: its change
// notification.
class CMultiPanelOwner {
 public:
  virtual ~CMultiPanelOwner() = default;
  virtual void PanelChanged() = 0;
};

class CMultiPanelView : public LMultiPanelView, public CAligner, public CTabGroup {
 public:
  CMultiPanelView() : CAligner(this), CTabGroup(this) {}
  explicit CMultiPanelView(LStream& stream) : LMultiPanelView(stream), CAligner(this), CTabGroup(this) {}

  // The page control binds itself; null until then.
  void SetOwnerPageControl(CMultiPanelOwner* owner) { owner_page_control_ = owner; }
  CMultiPanelOwner* GetOwnerPageControl() const { return owner_page_control_; }

  void ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) override;
  // Message 202 is ignored; any other goes to the framework's handling,
  // then to the page control's change notification.
  void ListenToMessage(MessageT message, void* parameter) override;
  void SwitchToPanel(uint16_t number) override;

 private:
  CMultiPanelOwner* owner_page_control_ = nullptr;
};

}  // namespace zelk
