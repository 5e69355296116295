// Components: the common base of everything in the component library that
// has a name, a caption, a parent and events.  Components form a tree (each
// knows its parent and its children, which it does not own), can be found
// by name, and turn window-system events into component events, one
// virtual fire operation per event.
#pragma once

#include <cstdint>
#include <vector>

#include "components/base/ansi_string.h"
#include "components/base/property.h"
#include "platform/framework/pane.h"
#include "platform/os/event.h"

namespace zelk {

class TForm;

// Shift-state bits of component events.
namespace shift_state {
inline constexpr int32_t kShift = 1;
inline constexpr int32_t kOption = 2;
inline constexpr int32_t kControl = 4;
inline constexpr int32_t kCommand = 8;
}  // namespace shift_state

class TComponent : public TPersistent {
 public:
  // The owner becomes the parent, and lists the new component among its
  // children.
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  virtual int32_t GetTag() const { return tag; }
  virtual const AnsiString& GetCaption() const { return caption; }
  virtual const AnsiString& SetCaption(const AnsiString& text);
  virtual const char* CaptionCStr() const { return caption.c_str(); }
  virtual int32_t GetValue() const { return value; }
  virtual int32_t SetValue(int32_t v) { return value = v; }
  virtual int32_t GetCursor() const { return cursor; }
  virtual int32_t SetCursor(int32_t c) { return cursor = c; }
  virtual TComponent* GetParent() const { return parent; }
  virtual TComponent* SetParent(TComponent* new_parent);
  // The event's point: global coordinates here, the control's own in
  // controls.
  virtual void MousePointFromEvent(const os::Event& event, int32_t& x, int32_t& y) const;
  virtual int32_t ShiftStateFromEvent(const os::Event& event) const;
  virtual void FireMouseDown(const SMouseDownEvent& event);
  virtual void FireMouseUp(const os::Event& event);
  virtual void FireMouseMove(const os::Event& event);
  virtual void FireClick();
  virtual void FireDblClick();
  virtual void FireEnter();
  virtual void FireExit();
  // The handler may change the key; the changed key is written back into
  // the event for the rest of its handling.
  virtual void FireKeyDown(os::Event& event);
  virtual void FireKeyUp(os::Event& event);
  // True when the handler consumed the key (set it to 0).  Not called
  // while the Command key is down.
  virtual bool FireKeyPress(const os::Event& event);
  virtual void AddChild(TComponent* child);
  virtual void RemoveChild(TComponent* child);

  TComponent* FindComponent(const AnsiString& component_name);
  static TForm* FindOwningForm(TComponent* component);
  const std::vector<TComponent*>& Children() const { return children; }
  const AnsiString& GetName() const { return name; }
  void SetName(const AnsiString& new_name) { name = new_name; }
  void SetTag(int32_t t) { tag = t; }

  Property<TComponent, int32_t, &TComponent::GetCursor, &TComponent::SetCursor> Cursor{this};
  StringProperty<TComponent, &TComponent::GetCaption, &TComponent::SetCaption> Caption{this};
  Property<TComponent, TComponent*, &TComponent::GetParent, &TComponent::SetParent> Parent{this};
  Property<TComponent, int32_t, &TComponent::GetValue, &TComponent::SetValue> Value{this};

  bool wants_return = false;  // handles Return and Enter itself
  bool wants_tab = false;     // handles Tab itself

  EventClosure<> OnClick;
  EventClosure<> OnDblClick;
  EventClosure<> OnEnter;
  EventClosure<> OnExit;
  EventClosure<int32_t, int32_t, int32_t, int32_t> OnMouseDown;  // button, shift, x, y
  EventClosure<int32_t, int32_t, int32_t> OnMouseMove;           // shift, x, y
  EventClosure<int32_t, int32_t, int32_t, int32_t> OnMouseUp;    // button, shift, x, y
  EventClosure<uint16_t&, int32_t> OnKeyDown;                    // key, shift
  EventClosure<uint16_t&, int32_t> OnKeyUp;
  EventClosure<char&> OnKeyPress;

  // The form that handled the last click on this component.
  TForm* clicked_form = nullptr;

 protected:
  AnsiString name;
  int32_t value = 0;
  AnsiString caption;
  int32_t cursor = 0;
  int32_t tag = 0;
  TComponent* parent = nullptr;
  std::vector<TComponent*> children;
};

// The component with the keyboard focus for key routing, and the one that
// took the last mouse-down and has not had its mouse-up.
TComponent* GetFocusedControl();
void SetFocusedControl(TComponent* component);
TComponent* GetMouseCapture();
void SetMouseCapture(TComponent* component);

}  // namespace zelk
