// A view that holds a list of panel panes, numbered from 1, and shows at
// most one of them; it switches to panel n when it hears its switch message
// with n as the parameter.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/framework/broadcaster.h"
#include "platform/framework/pane.h"

namespace zelk {

class LMultiPanelView : public LView, public LListener {
 public:
  LMultiPanelView();
  // Reads the view's data, then: s32 switch message, u16 count and that
  // many s16 view resource ids of the panels (made by CreateAllPanels).
  explicit LMultiPanelView(LStream& stream);

  MessageT GetSwitchMessage() const { return switch_message_; }
  void SetSwitchMessage(MessageT message) { switch_message_ = message; }
  uint16_t GetPanelCount() const { return static_cast<uint16_t>(panels_.size()); }
  uint16_t GetCurrentIndex() const { return current_; }
  LPane* GetPanel(uint16_t number) const;
  // Inserts a pane as panel n (1 to count + 1); later panels move up, and the
  // current number moves up when n is at or before it.
  void InsertPanel(uint16_t number, LPane* pane);
  // Removes panel n and answers its pane; later panels move down, the
  // current number goes down when n was before it, and no panel shows when
  // n was the current one.
  LPane* RemovePanel(uint16_t number);
  // Hides the current panel and shows panel n.
  virtual void SwitchToPanel(uint16_t number);
  // Makes a panel of each view resource the stream named: the one view a
  // resource holds, or a view holding its panes; each is finished once
  // made.  Panels nest at most 8 deep (deeper is damaged data).
  void CreateAllPanels();

  void ListenToMessage(MessageT message, void* parameter) override;

 private:
  std::vector<LPane*> panels_;
  std::vector<int16_t> panel_views_;
  uint16_t current_ = 0;
  MessageT switch_message_ = 0;
};

}  // namespace zelk
