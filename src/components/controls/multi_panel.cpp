// The multi-panel container.
#include "components/controls/multi_panel.h"

namespace zelk {

void CMultiPanelView::ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) {
  LMultiPanelView::ResizeFrameBy(dw, dh, refresh);
  AlignControls();
}

void CMultiPanelView::ListenToMessage(MessageT message, void* parameter) {
  if (message == 202) return;
  LMultiPanelView::ListenToMessage(message, parameter);
  if (owner_page_control_) owner_page_control_->PanelChanged();
}

void CMultiPanelView::SwitchToPanel(uint16_t number) {
  LMultiPanelView::SwitchToPanel(number);
  // A client-aligned panel fills the view.
  AlignControls();
  Refresh();
}

}  // namespace zelk
