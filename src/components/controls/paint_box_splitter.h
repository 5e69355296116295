// The paint box, an empty pane whose OnPaint handler draws it, and the
// splitter, a thin bar that resizes the control beside it when dragged.
#pragma once

#include <cstdint>

#include "components/model/control.h"
#include "platform/framework/pane.h"

namespace zelk {

class TPaintBox : public LPane, public TControl {
 public:
  explicit TPaintBox(TComponent* owner);
  // The pane, then the name.
  explicit TPaintBox(LStream& stream);
  void Draw(const os::Rect* update_port_rect) override;
  void Invalidate() override { Refresh(); }

 protected:
  void EnableSelf() override { Refresh(); }
  void DisableSelf() override { Refresh(); }
};

class TSplitter : public LPane, public TControl {
 public:
  explicit TSplitter(TComponent* owner);
  // The pane, then the name.
  explicit TSplitter(LStream& stream);

  // The control the bar resizes: the visible control of the enclosing view
  // that touches the bar on its align side; null for none.
  virtual TControl* FindNeighbour() const;
  void DrawSelf(gfx::Port& port) override;
  void Draw(const os::Rect* update_port_rect) override;
  void ClickSelf(const SMouseDownEvent& event) override;
  void AdjustMouseSelf(os::Point port_point, const os::Event& event) override;

  int32_t MinSize = 30;
  bool Flag1 = true, Flag2 = true;
  EventClosure<> OnMoved;

 private:
  void Init();
  bool Vertical() const { return GetFrameHeight() > GetFrameWidth(); }
};

}  // namespace zelk
