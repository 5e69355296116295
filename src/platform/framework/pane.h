// Panes and views: the rectangles a window is built of.
//
// Coordinates.  Port coordinates are the window content's pixels.  A pane's
// frame is a location in port coordinates and a size.  A view also has an
// image: a plane of its own size whose origin lies at the image location in
// port coordinates; scrolling moves the image under the frame.  A view's
// local coordinates are its image coordinates; a pane that is not a view
// uses its super view's local coordinates as its own.  Binding: a subpane
// bound to an edge of its super view keeps its distance from that edge when
// the view's frame changes size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/event.h"
#include "platform/os/geometry.h"

namespace zelk {

namespace gfx {
class Port;
}

class LStream;
class LView;
class LWindow;

using PaneIDT = int32_t;
inline constexpr PaneIDT kPaneIDNone = 0;

// Which edges of its super view a pane keeps its distance to.
struct SBooleanRect {
  bool left = false, top = false, right = false, bottom = false;
  friend bool operator==(const SBooleanRect&, const SBooleanRect&) = default;
};

// A mouse-down as panes receive it: the event and its point in port and in
// the receiving pane's local coordinates.
struct SMouseDownEvent {
  os::Event macEvent;
  os::Point wherePort;
  os::Point whereLocal;
};

class LPane {
 public:
  LPane();
  // Reads the pane's data from a view resource and goes inside the default
  // view (the view being read):
  //   s32 pane id, s16 width, s16 height, u8 visible, u8 enabled,
  //   u8 bound left, top, right, bottom, s32 left, s32 top (in the super
  //   view's image), s32 user constant.
  explicit LPane(LStream& stream);
  virtual ~LPane();
  LPane(const LPane&) = delete;
  LPane& operator=(const LPane&) = delete;

  PaneIDT GetPaneID() const { return pane_id_; }
  void SetPaneID(PaneIDT id) { pane_id_ = id; }
  int32_t GetUserCon() const { return user_con_; }
  void SetUserCon(int32_t value) { user_con_ = value; }

  LView* GetSuperView() const { return super_view_; }
  // Moves the pane into another view (or out of every view), keeping its
  // position relative to the view's image.
  virtual void PutInside(LView* view);
  // The window the pane lies in, or null.
  virtual LWindow* GetWindow() const;
  virtual bool IsView() const { return false; }

  // Geometry.
  os::Point GetFrameLocation() const { return frame_location_; }
  int32_t GetFrameWidth() const { return frame_width_; }
  int32_t GetFrameHeight() const { return frame_height_; }
  os::Rect CalcPortFrameRect() const;
  // The frame in the pane's local coordinates (a view's: its image's).
  os::Rect CalcLocalFrameRect() const;
  // The part of the frame that the enclosing views leave visible, in port
  // coordinates.
  os::Rect CalcRevealedRect() const;
  virtual void ResizeFrameBy(int32_t dw, int32_t dh, bool refresh);
  void ResizeFrameTo(int32_t width, int32_t height, bool refresh);
  virtual void MoveBy(int32_t dh, int32_t dv, bool refresh);
  // Places the frame's top-left at a point of the super view's frame (or
  // image).
  void PlaceInSuperFrameAt(int32_t h, int32_t v, bool refresh);
  void PlaceInSuperImageAt(int32_t h, int32_t v, bool refresh);
  SBooleanRect GetFrameBinding() const { return binding_; }
  void SetFrameBinding(const SBooleanRect& binding) { binding_ = binding; }
  // The super view's frame changed size by (dw, dh): follow the bindings.
  virtual void AdaptToSuperFrameSize(int32_t dw, int32_t dh, bool refresh);
  // The super view's image moved by (dh, dv) in port coordinates.
  virtual void AdaptToSuperScroll(int32_t dh, int32_t dv);
  // The super view itself moved by (dh, dv): every pane in it moves along,
  // also one that stays put while the view's image scrolls.
  virtual void AdaptToSuperMove(int32_t dh, int32_t dv) { AdaptToSuperScroll(dh, dv); }

  virtual void PortToLocalPoint(os::Point& point) const;
  virtual void LocalToPortPoint(os::Point& point) const;
  void GlobalToPortPoint(os::Point& point) const;
  void PortToGlobalPoint(os::Point& point) const;
  bool PointIsInFrame(int32_t port_h, int32_t port_v) const;

  // Visibility, enabling and activity.  A pane is visible when its own flag
  // is on and every enclosing view (and the window) is visible.
  virtual void Show();
  virtual void Hide();
  bool GetOwnVisible() const { return own_visible_; }
  virtual bool IsVisible() const;
  void Enable();
  void Disable();
  bool GetOwnEnabled() const { return own_enabled_; }
  virtual bool IsEnabled() const;
  bool IsActive() const;

  // Value and descriptor (a control's value, a pane's title).
  virtual int32_t GetValue() const { return 0; }
  virtual void SetValue(int32_t value) {}
  virtual std::string GetDescriptor() const { return {}; }
  virtual void SetDescriptor(const std::string& text) {}

  // Drawing.  Draw draws the pane (and a view's subpanes) where it meets the
  // rectangle (port coordinates; null: everywhere it is revealed) into the
  // window's backing store, clipped to the revealed part.
  virtual void Draw(const os::Rect* update_port_rect);
  virtual void DrawSelf(gfx::Port& port) {}
  // Asks for the pane's revealed part to be drawn at the next update.
  void Refresh();
  void RefreshPortRect(const os::Rect& port_rect);
  // Prepares the window's drawing port for this pane: origin at the pane's
  // local coordinates, clip to its revealed rectangle.  Null when there is
  // nothing to draw into.  DrawSelf is called with the port so prepared.
  gfx::Port* FocusDraw();

  // Called once the whole view resource is read.
  virtual void FinishCreate();
  virtual void FinishCreateSelf() {}

  // The mouse.
  virtual void Click(SMouseDownEvent& event);
  virtual void ClickSelf(const SMouseDownEvent& event) {}
  // Sets the cursor for the mouse at a port point over this pane.
  virtual void AdjustMouseSelf(os::Point port_point, const os::Event& event);
  // The mouse wheel turned over the pane by whole notches (right and away
  // from the user positive).  True when the pane took the turn; otherwise
  // the view around it is asked.
  virtual bool WheelMoved(int32_t notches_h, int32_t notches_v) { return false; }
  // The pane at a port point: the deepest visible subpane, or this pane.
  virtual LPane* FindDeepestSubPaneContaining(int32_t port_h, int32_t port_v);
  virtual LPane* FindPaneByID(PaneIDT id);

  static LPane* GetLastPaneClicked() { return last_clicked_; }
  static void SetLastPaneClicked(LPane* pane) { last_clicked_ = pane; }
  static int16_t GetClickCount() { return click_count_; }
  static void SetClickCount(int16_t count) { click_count_ = count; }
  // Counts a click on this pane: a click on the same pane as the last one
  // within the double-click time and distance raises the count, any other
  // click sets it to 1.
  void UpdateClickCount(const SMouseDownEvent& event);

  // The pane under the mouse (the "hot" pane), or null.  Moving the mouse
  // onto another pane tells the old one MouseLeave and the new one
  // MouseEnter.
  static LPane* GetHotPane() { return hot_pane_; }
  static void SetHotPane(LPane* pane);
  // Told the new hot pane (null: none) after every change of it, also when
  // the hot pane goes away (the help tags of the component library).
  static void (*hot_pane_observer)(LPane* pane);
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}

  // The view new panes from a view resource go into.
  static LView* GetDefaultView() { return default_view_; }
  static void SetDefaultView(LView* view) { default_view_ = view; }

  // Called by panes as they go (and by the window when the tree goes).
  static void ForgetPane(LPane* pane);

 protected:
  virtual void ShowSelf() {}
  virtual void HideSelf() {}
  virtual void EnableSelf() {}
  virtual void DisableSelf() {}
  // The frame changed size or place.
  virtual void FrameChanged() {}

  PaneIDT pane_id_ = kPaneIDNone;
  os::Point frame_location_;
  int32_t frame_width_ = 0;
  int32_t frame_height_ = 0;
  SBooleanRect binding_;
  bool own_visible_ = true;
  bool own_enabled_ = true;
  int32_t user_con_ = 0;
  LView* super_view_ = nullptr;

 private:
  friend class LView;
  static LPane* last_clicked_;
  static int16_t click_count_;
  static LView* default_view_;
  static LPane* hot_pane_;
};

class LView : public LPane {
 public:
  LView();
  // Reads the pane's data, then the view's:
  //   s32 image width, s32 image height, s32 scroll h, s32 scroll v,
  //   s32 scroll unit h, s32 scroll unit v, u8 reconcile overhang.
  explicit LView(LStream& stream);
  ~LView() override;

  bool IsView() const override { return true; }
  const std::vector<LPane*>& GetSubPanes() const { return subpanes_; }
  void AddSubPane(LPane* pane);
  void RemoveSubPane(LPane* pane);
  // Deletes every subpane (the view owns them).
  void DeleteAllSubPanes();

  os::Point GetImageLocation() const { return image_location_; }
  int32_t GetImageWidth() const { return image_width_; }
  int32_t GetImageHeight() const { return image_height_; }
  virtual void ResizeImageTo(int32_t width, int32_t height, bool refresh);
  // The scroll position: the image point at the frame's top-left.
  os::Point GetScrollPosition() const;
  // Every scroll of the image goes through ScrollImageBy, so a view that
  // keeps something in step with its scroll position overrides it.
  virtual void ScrollImageBy(int32_t dh, int32_t dv, bool refresh);
  void ScrollImageTo(int32_t h, int32_t v, bool refresh);
  // Scrolls by at most what keeps the frame within the image; answers
  // whether it scrolled.
  virtual bool ScrollPinnedImageBy(int32_t dh, int32_t dv, bool refresh);
  os::Point GetScrollUnit() const { return scroll_unit_; }
  void SetScrollUnit(os::Point unit) { scroll_unit_ = unit; }

  void ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) override;
  void MoveBy(int32_t dh, int32_t dv, bool refresh) override;
  void AdaptToSuperScroll(int32_t dh, int32_t dv) override;
  void PortToLocalPoint(os::Point& point) const override;
  void LocalToPortPoint(os::Point& point) const override;

  void Draw(const os::Rect* update_port_rect) override;
  void FinishCreate() override;
  LPane* FindDeepestSubPaneContaining(int32_t port_h, int32_t port_v) override;
  LPane* FindPaneByID(PaneIDT id) override;
  // The subpane directly below this view at a port point, or null.
  LPane* FindSubPaneHitBy(int32_t port_h, int32_t port_v) const;

 protected:
  // Subpanes follow the frame's change of size (their bindings).
  void AdaptSubPanes(int32_t dw, int32_t dh, bool refresh);

  os::Point image_location_;
  int32_t image_width_ = 0;
  int32_t image_height_ = 0;
  os::Point scroll_unit_{1, 1};
  bool reconcile_overhang_ = false;
  std::vector<LPane*> subpanes_;
};

}  // namespace zelk
