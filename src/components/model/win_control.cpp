// Tab order and focus.
#include "components/model/win_control.h"

#include <algorithm>

#include "platform/framework/commander.h"
#include "platform/framework/pane.h"

namespace zelk {

TWinControl::TWinControl(LPane* pane_in, TComponent* owner) : TControl(pane_in, owner) {}

TWinControl::TWinControl(LStream& stream, LPane* pane_in) : TControl(stream, pane_in) {}

bool TWinControl::CanFocus(bool strict) const {
  if (!pane || !tab_stop) return false;
  if (strict ? !pane->IsVisible() : !pane->GetOwnVisible()) return false;
  if (!pane->IsEnabled()) return false;
  return dynamic_cast<LCommander*>(pane) != nullptr;
}

int32_t TWinControl::SetTabOrder(int32_t order) {
  if (order == tab_order) return order;
  if (order < 0) order = 0;
  CTabGroup* group = pane ? CTabGroup::EnclosingGroup(pane->GetSuperView()) : nullptr;
  if (!group) {
    tab_order = -1;
    return order;
  }
  group->RemoveControl(this);
  group->InsertControl(this, order);
  return order;
}

LView* TWinControl::SetParentControl(LView* view) {
  if (pane) {
    if (CTabGroup* old_group = CTabGroup::EnclosingGroup(pane->GetSuperView())) old_group->RemoveControl(this);
  }
  TControl::SetParentControl(view);
  if (auto* group = dynamic_cast<CTabGroup*>(view)) group->InsertControl(this, -1);
  return view;
}

CTabGroup* CTabGroup::EnclosingGroup(LView* view) {
  for (LView* v = view; v; v = v->GetSuperView()) {
    if (auto* group = dynamic_cast<CTabGroup*>(v)) return group;
  }
  return nullptr;
}

namespace {
// The windowed-control members of a group: its view's subpanes that are
// windowed controls, in subpane order.
std::vector<TWinControl*> Members(LView* view, const TWinControl* except = nullptr) {
  std::vector<TWinControl*> members;
  if (!view) return members;
  for (LPane* p : view->GetSubPanes()) {
    auto* control = dynamic_cast<TWinControl*>(p);
    if (control && control != except) members.push_back(control);
  }
  return members;
}
}  // namespace

void CTabGroup::Renumber() {
  if (!group_view) return;
  int32_t counter = 0;
  for (LPane* p : group_view->GetSubPanes()) {
    if (auto* control = dynamic_cast<TWinControl*>(p)) control->tab_order = counter++;
    if (auto* nested = dynamic_cast<CTabGroup*>(p)) nested->Renumber();
  }
}

void CTabGroup::InsertControl(TWinControl* control, int32_t position) {
  if (!group_view || !control) return;
  int32_t highest = -1;
  for (TWinControl* member : Members(group_view, control)) {
    if (position >= 0 && member->tab_order >= position) ++member->tab_order;
    highest = std::max(highest, member->tab_order);
  }
  control->tab_order = position < 0 ? highest + 1 : std::min(position, highest + 1);
}

void CTabGroup::RemoveControl(TWinControl* control) {
  if (!group_view || !control) return;
  for (TWinControl* member : Members(group_view, control)) {
    if (member->tab_order > control->tab_order) --member->tab_order;
  }
}

TWinControl* CTabGroup::MemberWithOrder(int32_t order) const {
  for (TWinControl* member : Members(group_view)) {
    if (member->tab_order == order) return member;
  }
  return nullptr;
}

TWinControl* CTabGroup::FirstControl(bool strict, bool recurse) { return NextControl(-1, strict, recurse); }

TWinControl* CTabGroup::LastControl(bool strict, bool recurse) {
  std::vector<TWinControl*> members = Members(group_view);
  if (members.empty()) return nullptr;
  int32_t highest = -1;
  for (TWinControl* m : members) highest = std::max(highest, m->tab_order);
  return PrevControl(highest + 1, strict, recurse);
}

TWinControl* CTabGroup::NextControl(int32_t position, bool strict, bool recurse) {
  if (!group_view) return nullptr;
  for (;;) {
    ++position;
    TWinControl* member = MemberWithOrder(position);
    if (!member) return nullptr;
    if (member->CanFocus(strict)) return member;
    if (recurse && member->tab_stop) {
      if (auto* nested = dynamic_cast<CTabGroup*>(member)) {
        if (TWinControl* inner = nested->FirstControl(strict, recurse)) return inner;
      }
    }
  }
}

TWinControl* CTabGroup::PrevControl(int32_t position, bool strict, bool recurse) {
  if (!group_view) return nullptr;
  for (;;) {
    if (position <= 0) return nullptr;
    --position;
    TWinControl* member = MemberWithOrder(position);
    if (!member) return nullptr;
    if (member->CanFocus(strict)) return member;
    if (recurse && member->tab_stop) {
      if (auto* nested = dynamic_cast<CTabGroup*>(member)) {
        if (TWinControl* inner = nested->LastControl(strict, recurse)) return inner;
      }
    }
  }
}

LCommander* CTabGroup::FirstCommander() {
  TWinControl* first = FirstControl(false, true);
  return first ? dynamic_cast<LCommander*>(first->GetPane()) : nullptr;
}

bool HandleTabKey(const os::Event& event) {
  if (event.char_code != '\t') return false;
  const uint16_t held = event.modifiers & (os::modifier::kCommand | os::modifier::kOption | os::modifier::kControl);
  // Command+Tab leaves any control, also one that keeps Tab as text (a
  // multi-line edit, a rich edit), as desktops let the focus leave a
  // multi-line text; with Option or Control the key is not ours.
  const bool leaving = held == os::modifier::kCommand;
  if (held != 0 && !leaving) return false;
  auto* target = dynamic_cast<TWinControl*>(LCommander::GetTarget());
  if (!target || !target->GetPane()) return false;
  if (!leaving && target->WantsTabKey(event)) return false;
  // A control outside the tab order (a grid's cell editor) hands the key to
  // its owner its own way.
  if (leaving && target->tab_order < 0) return false;
  CTabGroup* group = CTabGroup::EnclosingGroup(target->GetPane()->GetSuperView());
  if (!group) return false;
  bool backward = (event.modifiers & os::modifier::kShift) != 0;
  TWinControl* found = backward ? group->PrevControl(target->tab_order, true, true)
                                : group->NextControl(target->tab_order, true, true);
  if (!found) {
    // Past the end of this group: the next (previous) control after the
    // group in the group around it, else that group's first (last), and so
    // on outward; the group's own first (last) when nothing outside has one.
    found = backward ? group->LastControl(true, true) : group->FirstControl(true, true);
    CTabGroup* level = group;
    for (;;) {
      auto* level_control = dynamic_cast<TWinControl*>(level);
      if (!level_control || !level->GetGroupView()) break;
      CTabGroup* outer = CTabGroup::EnclosingGroup(level->GetGroupView()->GetSuperView());
      if (!outer) break;
      TWinControl* candidate = backward ? outer->PrevControl(level_control->tab_order, true, true)
                                        : outer->NextControl(level_control->tab_order, true, true);
      if (!candidate) candidate = backward ? outer->LastControl(true, true) : outer->FirstControl(true, true);
      if (candidate) {
        found = candidate;
        break;
      }
      level = outer;
    }
  }
  if (!found) return true;
  // Leaving by Tab tells the control it left and the control it reached
  // that it has the focus, as a click does: the exit handler may check the
  // control and take the focus back, and then it stays.
  TComponent* previous = GetFocusedControl();
  if (previous && previous != found && previous->OnExit.IsSet()) {
    SetFocusedControl(found);
    previous->FireExit();
    if (GetFocusedControl() != found) return true;
  }
  if (auto* commander = dynamic_cast<LCommander*>(found->GetPane())) {
    if (LCommander::SwitchTarget(commander)) {
      SetFocusedControl(found);
      if (previous != found) found->FireEnter();
    }
  }
  return true;
}

}  // namespace zelk
