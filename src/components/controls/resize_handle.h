// CResizeHandle: a splitter bar between panes of a window.  The user drags
// it; an outline follows the mouse within the limits the registered panes'
// minimum sizes and the super view set; on release the handle and its
// panes move and change size by the distance dragged, and the handle
// broadcasts kResizeHandleMoved.  A handle taller than wide moves
// sideways; any other one up and down.  Class id 'RSzH'.
#pragma once

#include <cstdint>
#include <vector>

#include "host/resources/stream.h"
#include "platform/framework/broadcaster.h"
#include "platform/framework/pane.h"

namespace zelk {

inline constexpr MessageT kResizeHandleMoved = static_cast<MessageT>(OSType("RSzH"));

class CResizeHandle : public LPane, public LBroadcaster {
 public:
  static constexpr size_t kMaxPanes = 10;
  struct Entry {
    LPane* pane = nullptr;
    bool after = false;      // the pane lies right of (below) the handle
    bool resizable = false;
    int32_t minimum = 0;     // below 1: none
  };

  CResizeHandle();
  // From a view resource: the pane's data only.
  explicit CResizeHandle(LStream& stream);

  // Appends a pane; an eleventh is ignored.
  void AddPane(LPane* pane, bool after, bool resizable, int32_t minimum);
  const std::vector<Entry>& Panes() const { return entries_; }
  // Taller than wide: the handle moves sideways.
  bool MovesSideways() const { return vertical_; }
  // Moves the handle and its panes by a distance.
  void MoveHandle(int32_t dh, int32_t dv);

  void FinishCreateSelf() override;
  void AdjustMouseSelf(os::Point port_point, const os::Event& event) override;
  void DrawSelf(gfx::Port& port) override;
  void ClickSelf(const SMouseDownEvent& event) override;

 private:
  bool vertical_ = false;
  std::vector<Entry> entries_;
};

}  // namespace zelk
