// The component tree and the component events.
#include "components/model/component.h"

#include <algorithm>

#include "components/model/form.h"

namespace zelk {

namespace {
TComponent* focused_control = nullptr;
TComponent* mouse_capture = nullptr;
}  // namespace

TComponent* GetFocusedControl() { return focused_control; }
void SetFocusedControl(TComponent* component) { focused_control = component; }
TComponent* GetMouseCapture() { return mouse_capture; }
void SetMouseCapture(TComponent* component) { mouse_capture = component; }

TComponent::TComponent(TComponent* owner) : parent(owner) {
  if (owner) owner->AddChild(this);
}

TComponent::~TComponent() {
  // Parent::Set would call a virtual function of a part already gone; the
  // base operation does the same work.
  TComponent::SetParent(nullptr);
  if (focused_control == this) focused_control = nullptr;
  if (mouse_capture == this) mouse_capture = nullptr;
  for (TComponent* child : children) {
    if (child) child->parent = nullptr;
  }
}

const AnsiString& TComponent::SetCaption(const AnsiString& text) {
  caption = text;
  return caption;
}

TComponent* TComponent::SetParent(TComponent* new_parent) {
  if (new_parent == parent) return parent;
  if (parent) parent->RemoveChild(this);
  parent = new_parent;
  if (new_parent) new_parent->AddChild(this);
  return parent;
}

void TComponent::MousePointFromEvent(const os::Event& event, int32_t& x, int32_t& y) const {
  x = event.global.h;
  y = event.global.v;
}

int32_t TComponent::ShiftStateFromEvent(const os::Event& event) const {
  int32_t state = 0;
  if (event.modifiers & (os::modifier::kShift | os::modifier::kRightShift)) state |= shift_state::kShift;
  if (event.modifiers & (os::modifier::kOption | os::modifier::kRightOption)) state |= shift_state::kOption;
  if (event.modifiers & (os::modifier::kControl | os::modifier::kRightControl)) state |= shift_state::kControl;
  if (event.modifiers & os::modifier::kCommand) state |= shift_state::kCommand;
  return state;
}

void TComponent::FireMouseDown(const SMouseDownEvent& event) {
  // The focus is the click's to move, and only to a control that can hold
  // it: the mouse-down captures the mouse alone.
  mouse_capture = this;
  if (!OnMouseDown.IsSet()) return;
  int32_t x = 0, y = 0;
  MousePointFromEvent(event.macEvent, x, y);
  OnMouseDown.Fire(this, 0, ShiftStateFromEvent(event.macEvent), x, y);
}

void TComponent::FireMouseUp(const os::Event& event) {
  mouse_capture = nullptr;
  if (!OnMouseUp.IsSet()) return;
  int32_t x = 0, y = 0;
  MousePointFromEvent(event, x, y);
  OnMouseUp.Fire(this, 0, ShiftStateFromEvent(event), x, y);
}

void TComponent::FireMouseMove(const os::Event& event) {
  if (!OnMouseMove.IsSet()) return;
  int32_t x = 0, y = 0;
  MousePointFromEvent(event, x, y);
  OnMouseMove.Fire(this, ShiftStateFromEvent(event), x, y);
}

void TComponent::FireClick() { OnClick.Fire(this); }

void TComponent::FireDblClick() {
  if (OnDblClick.IsSet()) {
    OnDblClick.Fire(this);
  } else {
    OnClick.Fire(this);
  }
}

void TComponent::FireEnter() { OnEnter.Fire(this); }
void TComponent::FireExit() { OnExit.Fire(this); }

void TComponent::FireKeyDown(os::Event& event) {
  if (!OnKeyDown.IsSet()) return;
  uint16_t key = event.key_code;
  OnKeyDown.Fire(this, key, ShiftStateFromEvent(event));
  event.key_code = static_cast<uint8_t>(key & 0xFF);
}

void TComponent::FireKeyUp(os::Event& event) {
  if (!OnKeyUp.IsSet()) return;
  uint16_t key = event.key_code;
  OnKeyUp.Fire(this, key, ShiftStateFromEvent(event));
  event.key_code = static_cast<uint8_t>(key & 0xFF);
}

bool TComponent::FireKeyPress(const os::Event& event) {
  if (!OnKeyPress.IsSet() || (event.modifiers & os::modifier::kCommand)) return false;
  char key = static_cast<char>(event.char_code);
  OnKeyPress.Fire(this, key);
  return key == 0;
}

void TComponent::AddChild(TComponent* child) {
  if (!child || std::find(children.begin(), children.end(), child) != children.end()) return;
  children.push_back(child);
}

void TComponent::RemoveChild(TComponent* child) {
  if (!child) return;
  children.erase(std::remove(children.begin(), children.end(), child), children.end());
}

TComponent* TComponent::FindComponent(const AnsiString& component_name) {
  if (name == component_name) return this;
  for (TComponent* child : children) {
    if (!child) continue;
    if (TComponent* found = child->FindComponent(AnsiString(component_name))) return found;
  }
  return nullptr;
}

TForm* TComponent::FindOwningForm(TComponent* component) {
  for (TComponent* c = component; c; c = c->parent) {
    if (auto* form = dynamic_cast<TForm*>(c)) return form;
  }
  // A control a view resource made has no parent component: the form is
  // the window its pane stands in.
  if (auto* control = dynamic_cast<TControl*>(component)) {
    if (LPane* pane = control->GetPane()) return dynamic_cast<TForm*>(pane->GetWindow());
  }
  return nullptr;
}

}  // namespace zelk
