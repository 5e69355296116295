// Panels of a multi-panel view.
#include "platform/framework/multi_panel_view.h"

#include <cstdint>

#include "host/resources/exception.h"
#include "host/resources/resource_store.h"
#include "host/resources/stream.h"
#include "platform/framework/view_reader.h"

namespace zelk {

LMultiPanelView::LMultiPanelView() = default;

LMultiPanelView::LMultiPanelView(LStream& stream) : LView(stream) {
  switch_message_ = stream.ReadS32();
  uint16_t count = stream.ReadU16();
  for (uint16_t i = 0; i < count; ++i) panel_views_.push_back(stream.ReadS16());
}

LPane* LMultiPanelView::GetPanel(uint16_t number) const {
  if (number == 0 || number > panels_.size()) return nullptr;
  return panels_[number - 1u];
}

void LMultiPanelView::InsertPanel(uint16_t number, LPane* pane) {
  if (!pane) return;
  if (number == 0 || number > panels_.size() + 1) number = static_cast<uint16_t>(panels_.size() + 1);
  panels_.insert(panels_.begin() + (number - 1), pane);
  if (current_ != 0 && number <= current_) ++current_;
  pane->PutInside(this);
  pane->Hide();
}

LPane* LMultiPanelView::RemovePanel(uint16_t number) {
  LPane* pane = GetPanel(number);
  if (!pane) return nullptr;
  panels_.erase(panels_.begin() + (number - 1));
  if (number == current_) {
    current_ = 0;
    pane->Hide();
  } else if (number < current_) {
    --current_;
  }
  return pane;
}

void LMultiPanelView::SwitchToPanel(uint16_t number) {
  LPane* next = GetPanel(number);
  if (!next || number == current_) return;
  if (LPane* old = GetPanel(current_)) old->Hide();
  current_ = number;
  next->Show();
}

namespace {

// Panels nested in panels (a page control on a page) as deep as this; a
// panel resource that names itself again is damaged data.
constexpr int kMaxPanelNesting = 8;
int panel_nesting = 0;  // main thread only

class PanelNesting {
 public:
  PanelNesting() {
    if (panel_nesting >= kMaxPanelNesting) throw LException(error_code::kBadViewData);
    ++panel_nesting;
  }
  ~PanelNesting() { --panel_nesting; }
  PanelNesting(const PanelNesting&) = delete;
  PanelNesting& operator=(const PanelNesting&) = delete;
};

}  // namespace

void LMultiPanelView::CreateAllPanels() {
  PanelNesting nesting;
  for (int16_t id : panel_views_) {
    auto data = ResourceStore::Application().Get(OSType("PPob"), id);
    LStream stream(data);
    auto* holder = new LView();
    holder->PutInside(this);
    holder->ResizeFrameTo(frame_width_, frame_height_, false);
    holder->PlaceInSuperFrameAt(0, 0, false);
    holder->SetFrameBinding({true, true, true, true});
    ReadViewObjects(stream, holder);
    LPane* panel = holder;
    // A resource of one view makes that view the panel itself.
    if (holder->GetSubPanes().size() == 1 && holder->GetSubPanes().front()->IsView()) {
      panel = holder->GetSubPanes().front();
      panel->PutInside(this);
      delete holder;
    }
    InsertPanel(static_cast<uint16_t>(panels_.size() + 1), panel);
    // Its panes are finished here, as a view resource's are once read.
    panel->FinishCreate();
  }
}

void LMultiPanelView::ListenToMessage(MessageT message, void* parameter) {
  if (message == switch_message_) {
    SwitchToPanel(static_cast<uint16_t>(reinterpret_cast<intptr_t>(parameter)));
  }
}

}  // namespace zelk
