// The panes a form's view must hold, looked up by id: a view without one
// of them, or with a pane of another class in its place, is damaged, and
// the form is refused with 'nilP'.
#pragma once

#include "components/model/control.h"
#include "components/model/form.h"
#include "host/resources/exception.h"

namespace zelk {

// Pane `id` of the form's view as a `Pane`; throws 'nilP' when there is none.
template <typename Pane>
Pane* RequiredPane(TForm& form, PaneIDT id) {
  auto* pane = dynamic_cast<Pane*>(form.FindPaneByID(id));
  if (pane == nullptr) throw LException(OSType("nilP"));
  return pane;
}

// The same, made a child of the form when it is a control, so that it
// draws and takes clicks as part of the form.
template <typename Pane>
Pane* RequiredChildPane(TForm& form, PaneIDT id) {
  Pane* pane = RequiredPane<Pane>(form, id);
  if (auto* control = dynamic_cast<TControl*>(pane)) control->SetParent(&form);
  return pane;
}

}  // namespace zelk
