// The visible objects: QwiVisbase, the base of every object that shows a
// control (position and size in scale units, caption, visibility, enabling,
// alignment, anchors, pointer, tooltip, size limits, drag and drop, the
// methods show, hide and paint), and QwiVisctrl, the base of every input
// control (native handle, tab order, tab stop, focus, its own drawing).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wi/model/qwi_object.h"
#include "wi/model/qwi_object_tree.h"

namespace zelk {

class TControl;
class TDragObject;

namespace qwi {
// The methods and members these classes and the windows share.
inline constexpr int kMemberWhere = 1;
inline constexpr int kMemberSize = 3;
inline constexpr int kMemberExtent = 4;
inline constexpr int kMemberEnabled = 5;
inline constexpr int kMemberVisible = 6;
inline constexpr int kMemberCaption = 8;
inline constexpr int kMemberDraw = 318;
inline constexpr int kEventShow = 28;
inline constexpr int kEventHide = 29;
inline constexpr int kEventPaint = 9;
// The longest caption a button, check box, frame or page takes, in bytes.
inline constexpr uint32_t kMaxCaption = 255;
}  // namespace qwi

class QwiVisbase : public QwiObj {
 public:
  // Visible, hidden on close and drawn again by itself; the subclass makes
  // the native control and sets the class number and the font.
  QwiVisbase(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  ~QwiVisbase() override;

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;
  void HookDefaultEvents() override;
  void NotifyPaint() override;
  void ShowNativeControl(bool show) override;

  // The native control as a control; null when there is none.
  TControl* Control() const;
  // Sets a height and a width in pixels by the size rule: a window's
  // client area, another control's frame, with the aquaadjust margins.
  void ApplySize(int32_t height, int32_t width);
  // The height and width that `size` reads, in pixels.
  virtual void PixelSize(int32_t& height, int32_t& width) const;

  // The closures' targets: each passes the component's report to the
  // object's notification.
  void PaintClosure(TObject* sender);
  void ClickClosure(TObject* sender);
  void DblClickClosure(TObject* sender);
  void FocusClosure(TObject* sender);
  void UnFocusClosure(TObject* sender);
  void MouseDownClosure(TObject* sender, int32_t button, int32_t shift, int32_t x, int32_t y);
  void MouseUpClosure(TObject* sender, int32_t button, int32_t shift, int32_t x, int32_t y);
  void MouseMoveClosure(TObject* sender, int32_t shift, int32_t x, int32_t y);
  void KeyDownClosure(TObject* sender, uint16_t& key, int32_t shift);
  void KeyUpClosure(TObject* sender, uint16_t& key, int32_t shift);
  void KeyPressClosure(TObject* sender, char& key);
  void DragStartClosure(TObject* sender, TDragObject*& dragObject);
  void DragEndClosure(TObject* sender, TControl* target, int32_t x, int32_t y);
  void DragDropClosure(TObject* sender, TComponent* source, int32_t x, int32_t y);
  void DragOverClosure(TObject* sender, TComponent* source, int32_t x, int32_t y, int32_t state,
                       bool& accept);

  // Whether a drag of the object whose control is `source` may end here:
  // a source format equals a target format.
  bool AcceptDrag(TComponent* source);

  std::unique_ptr<std::vector<uint8_t>> sourceFormats;
  std::unique_ptr<std::vector<uint8_t>> targetFormats;
  std::string dragSource;  // raw dotted name, empty when none
  std::string dropTarget;

 protected:
  // Connects the mouse closures (and with keys the key closures) of a
  // component to this object.
  void ConnectMouse(TComponent* component);
  void ConnectKeys(TComponent* component);
  // The drag closures of a code 25 and 31 to 36 on the control; false for
  // another code.
  bool HookCommonEvent(int code);

 private:
  int GetWhere(uint8_t* result, int64_t room, bool extentOnly);
  int SetWhere(QwiArg argument);
  int SetSize(QwiArg argument, bool parentUnits);
  int GetSizeLimits(bool maximum, uint8_t* result, int64_t room);
  int SetSizeLimits(bool maximum, QwiArg argument);
  int SetFormats(std::unique_ptr<std::vector<uint8_t>>& formats, QwiArg argument, bool source);
  int ConvertPoint(QwiArg argument, bool toClient);
};

class QwiVisctrl : public QwiVisbase {
 public:
  using QwiVisbase::QwiVisbase;
  ~QwiVisctrl() override;

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;
  void HookDefaultEvents() override;
};

// The common construction of a control: the component made owned by the
// parent's control (a failure throws 0, which the factory answers with its
// error), placed in the parent's view, and, with takeFont, its font made the
// object's.
template <typename Component>
Component* MakeComponent(QwiObj* object, QwiObj* parent, bool takeFont = true) {
  TComponent* owner = parent != nullptr ? parent->nativeControl : nullptr;
  Component* component = nullptr;
  try {
    component = new Component(owner);
  } catch (...) {
    throw 0;
  }
  object->nativeControl = component;
  if (LView* view = QwiParentView(owner)) component->ParentControl.Set(view);
  if (takeFont) object->font = component->Font.Get();
  return component;
}

// The interface object whose native control is `component`, found below
// the System object of `near`; null when none.
QwiObj* QwiObjectOfControl(QwiObj* near, const TComponent* component);
// The System object's pending window is opened now (main thread).
void QwiOpenPendingOf(QwiObj* object);

// A control's first caption: the object's own name, cut to the longest
// caption.
void QwiCaptionFromName(TComponent* component, const std::string& name);
// Sets the caption of a button, check box, frame or page: at most
// qwi::kMaxCaption characters, "&" removed.
int QwiSetShortCaption(QwiTaskSite* task, TComponent* component, QwiArg argument);
// The component's caption as a character vector.
int QwiCaptionResult(TComponent* component, uint8_t* result, int64_t room);

}  // namespace zelk
