// Windowed controls and tab groups.  A windowed control can take the
// keyboard focus and has a place in its group's tab order.  A tab group (a
// form, a group box, a panel) numbers the windowed controls among its
// view's subpanes from 0, finds the next or previous one that can take the
// focus, and enters nested groups; Tab and Shift-Tab move the framework's
// target along that order.
#pragma once

#include <cstdint>

#include "components/model/control.h"

namespace zelk {

class LCommander;
class CTabGroup;

class TWinControl : public TControl {
 public:
  TWinControl(LPane* pane, TComponent* owner);
  TWinControl(LStream& stream, LPane* pane);

  virtual void SetFocus() {}
  // Whether a click in the control gives it the focus (when it can hold
  // it); a control a click only presses keeps it where it was.
  virtual bool ClickGivesFocus() const { return true; }
  virtual int32_t GetTabOrder() const { return tab_order; }
  virtual int32_t SetTabOrder(int32_t order);
  virtual bool WantsTabKey(const os::Event& event) const { return wants_tab; }
  // Whether the control can take the focus: it has a pane that is a
  // commander, tab stop is on, the pane is enabled and visible (strict: the
  // pane and every view around it; else the pane's own flag).
  virtual bool CanFocus(bool strict) const;
  LView* SetParentControl(LView* view) override;

  Property<TWinControl, int32_t, &TWinControl::GetTabOrder, &TWinControl::SetTabOrder> TabOrder{this};

  bool tab_stop = false;
  int32_t tab_order = -1;
};

class CTabGroup {
 public:
  explicit CTabGroup(LView* view) : group_view(view) {}
  virtual ~CTabGroup() = default;

  virtual void Renumber();
  virtual void InsertControl(TWinControl* control, int32_t position);
  virtual void RemoveControl(TWinControl* control);
  virtual TWinControl* FirstControl(bool strict, bool recurse);
  virtual TWinControl* LastControl(bool strict, bool recurse);
  virtual TWinControl* NextControl(int32_t position, bool strict, bool recurse);
  virtual TWinControl* PrevControl(int32_t position, bool strict, bool recurse);
  virtual LCommander* FirstCommander();
  LView* GetGroupView() const { return group_view; }

  // The nearest tab group at or above a view.
  static CTabGroup* EnclosingGroup(LView* view);

 protected:
  LView* group_view;

 private:
  TWinControl* MemberWithOrder(int32_t order) const;
};

// Moves the framework target along the tab order for a Tab key (backward
// with Shift), and for Command+Tab also out of a control that keeps its
// tabs; false when the event is not a Tab this handles.
bool HandleTabKey(const os::Event& event);

}  // namespace zelk
