// Controls: the component part of every visible control.  A control class
// is a framework pane (a control, an edit, a view) that also derives from
// TControl; the TControl part keeps a pointer to its pane and maps the
// component properties (place, size, visibility, enabling, text, colour)
// onto the pane, fires the mouse, paint and drag events, and takes part in
// alignment.  CAligner is the mix-in of views that lay out their aligned
// children (forms, panels, group boxes).
//
// Dragging runs between our own controls only: the drag carries one item of
// the flavour 'TDG~' whose data is a pointer to the dragged object; a drag
// with anything else is never accepted and fires no drag events.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "components/graphics/canvas.h"
#include "components/graphics/fonts.h"
#include "components/model/component.h"
#include "host/resources/stream.h"

namespace zelk {

class LPane;
class LView;
class LWindow;
class TControl;

// Align codes.
namespace align {
inline constexpr int32_t kNone = 0, kTop = 1, kBottom = 2, kLeft = 3, kRight = 4, kClient = 5;
}

// What a drag handler may make to stand for the dragged data.
class TDragObject : public TObject {};

// One item of a drag: a flavour and its bytes.
struct DragItem {
  uint32_t flavor = 0;
  std::vector<uint8_t> data;
};
inline constexpr uint32_t kDragFlavor = OSType("TDG~");

class CAligner {
 public:
  explicit CAligner(LView* view) : aligner_view(view) {}
  virtual ~CAligner() = default;
  // Lays out the view's aligned controls: top, bottom, left and right strips
  // in subpane order, then the client controls in what remains, and nested
  // aligners after them.
  virtual void AlignControls();
  // The area to lay out, in the view's local coordinates: its frame.
  virtual os::Rect GetAlignArea() const;
  LView* GetAlignerView() const { return aligner_view; }

 protected:
  LView* aligner_view;
};

// The Canvas property: owns the control's canvas.
class PropertyCanvas : public SimpleProperty {
 public:
  explicit PropertyCanvas(TCanvas* canvas) : canvas(canvas) {}
  ~PropertyCanvas() override { delete canvas; }
  TCanvas* operator->() const { return canvas; }
  TCanvas* canvas;
};

class TControl : public TComponent, public CFontOwner {
 public:
  // A control of a pane, owned by a component.
  TControl(LPane* pane, TComponent* owner);
  // A control built from a view resource: the pane has read its fields;
  // this reads the component's name (a pstring).
  TControl(LStream& stream, LPane* pane);
  ~TControl() override;

  // Geometry and state, relative to the parent view.
  virtual int32_t GetAlign() const { return align_code; }
  virtual int32_t SetAlign(int32_t code);
  virtual bool GetChecked() const { return false; }
  virtual bool SetChecked(bool) { return false; }
  virtual int32_t GetClientHeight() const { return GetHeight(); }
  virtual int32_t SetClientHeight(int32_t h) { return SetHeight(h); }
  virtual int32_t GetClientWidth() const { return GetWidth(); }
  virtual int32_t SetClientWidth(int32_t w) { return SetWidth(w); }
  // (top, left, bottom, right) = (0, 0, client height, client width).
  virtual os::Rect GetClientRect() const;
  virtual os::Rect SetClientRect(os::Rect r);
  virtual int32_t GetColor() const;
  virtual int32_t SetColor(int32_t color);
  virtual bool GetEnabled() const;
  virtual bool SetEnabled(bool enabled);
  virtual int32_t GetHeight() const;
  virtual int32_t SetHeight(int32_t h);
  virtual int32_t GetLeft() const;
  virtual int32_t SetLeft(int32_t left);
  virtual LView* GetParentControl() const;
  virtual LView* SetParentControl(LView* view);
  virtual bool IsShowing() const;
  virtual const AnsiString& GetText() const { return text; }
  virtual const AnsiString& SetText(const AnsiString& new_text);
  virtual const char* TextCStr() const;
  virtual int32_t GetTop() const;
  virtual int32_t SetTop(int32_t top);
  virtual bool GetVisible() const;
  virtual bool SetVisible(bool visible);
  virtual int32_t GetWidth() const;
  virtual int32_t SetWidth(int32_t w);
  virtual int32_t GetIntValue1() const { return int_values[0]; }
  virtual int32_t SetIntValue1(int32_t v) { return int_values[0] = v; }
  virtual int32_t GetIntValue2() const { return int_values[1]; }
  virtual int32_t SetIntValue2(int32_t v) { return int_values[1] = v; }
  virtual int32_t GetIntValue3() const { return int_values[2]; }
  virtual int32_t SetIntValue3(int32_t v) { return int_values[2] = v; }
  virtual int32_t GetIntValue4() const { return int_values[3]; }
  virtual int32_t SetIntValue4(int32_t v) { return int_values[3] = v; }
  virtual int32_t GetTextLen() const;
  virtual int32_t GetTextBuf(char* buffer, int32_t size) const;
  virtual void SetTextBuf(const char* text_buffer);
  virtual void Repaint();
  virtual void Invalidate();
  virtual void ScreenToClient(int32_t& x, int32_t& y) const;
  virtual void ClientToScreen(int32_t& x, int32_t& y) const;
  virtual LPane* GetPane() const { return pane; }
  // The control whose pane `pane` is, or null.
  static TControl* OfPane(const LPane* pane);
  // Every change of the font comes to FontNameChanged, so one override
  // (in the controls that show text) serves them all.
  void FontNameChanged() override {}
  void FontColorChanged() override { FontNameChanged(); }
  void FontSizeChanged() override { FontNameChanged(); }
  void FontStyleChanged() override { FontNameChanged(); }
  virtual os::Rect GetLocalFrame() const;
  virtual bool CheckAutoDrag(os::Rect& frame);
  virtual void FirePaint();
  // Starts a drag of this control (or what its OnStartDrag makes) at once.
  virtual void BeginDrag();

  // The component overrides: the value and caption go to the pane; points
  // are the control's own.
  int32_t GetValue() const override;
  int32_t SetValue(int32_t v) override;
  const AnsiString& SetCaption(const AnsiString& new_caption) override;
  void MousePointFromEvent(const os::Event& event, int32_t& x, int32_t& y) const override;

  // Drop handling, called by the drag: the drag enters, moves inside and
  // leaves this control's drop area, asks whether the item can be dropped
  // here, and drops it.
  virtual void EnterDropArea(std::span<const DragItem> items);
  virtual void LeaveDropArea(std::span<const DragItem> items);
  virtual void InsideDropArea(std::span<const DragItem> items) {}
  virtual bool ItemIsAcceptable(std::span<const DragItem> items, bool already_inside);
  virtual void ReceiveDragItem(std::span<const DragItem> items);
  virtual void UnregisterDropArea();
  void RegisterDropArea();

  Property<TControl, int32_t, &TControl::GetAlign, &TControl::SetAlign> Align{this};
  Property<TControl, bool, &TControl::GetChecked, &TControl::SetChecked> Checked{this};
  Property<TControl, int32_t, &TControl::GetClientHeight, &TControl::SetClientHeight> ClientHeight{this};
  Property<TControl, int32_t, &TControl::GetClientWidth, &TControl::SetClientWidth> ClientWidth{this};
  Property<TControl, os::Rect, &TControl::GetClientRect, &TControl::SetClientRect> ClientRect{this};
  Property<TControl, int32_t, &TControl::GetColor, &TControl::SetColor> Color{this};
  Property<TControl, bool, &TControl::GetEnabled, &TControl::SetEnabled> Enabled{this};
  Property<TControl, int32_t, &TControl::GetHeight, &TControl::SetHeight> Height{this};
  Property<TControl, int32_t, &TControl::GetLeft, &TControl::SetLeft> Left{this};
  WriteOnlyProperty<TControl, LView*, &TControl::SetParentControl> ParentControl{this};
  ReadOnlyProperty<TControl, bool, &TControl::IsShowing> Showing{this};
  StringProperty<TControl, &TControl::GetText, &TControl::SetText> Text{this};
  Property<TControl, int32_t, &TControl::GetTop, &TControl::SetTop> Top{this};
  Property<TControl, bool, &TControl::GetVisible, &TControl::SetVisible> Visible{this};
  Property<TControl, int32_t, &TControl::GetWidth, &TControl::SetWidth> Width{this};
  FontProperty Font{this};
  StoredString Hint;

  int32_t drag_mode = 0;   // 1: the control starts dragging by itself
  int32_t drag_state = 0;  // CheckAutoDrag acts only while this is 0

  EventClosure<> OnPaint;
  EventClosure<TDragObject*&> OnStartDrag;                           // drag object
  EventClosure<TControl*, int32_t, int32_t> OnEndDrag;               // target, x, y
  EventClosure<TComponent*, int32_t, int32_t> OnDragDrop;            // source, x, y
  EventClosure<TComponent*, int32_t, int32_t, int32_t, bool&> OnDragOver;  // source, x, y, state, accept

 protected:
  // The enclosing view when it lays out its children.
  CAligner* ParentAligner() const;
  // The point of the current drag in this control's coordinates.
  void DragPoint(int32_t& x, int32_t& y) const;

  // What the canvas draws on: the pane, focused, its frame as the surface.
  class Surface : public CanvasSurface {
   public:
    explicit Surface(TControl* control) : control_(control) {}
    bool IsShowing() const override { return control_->IsShowing(); }
    gfx::Port* FocusDraw() override;
    gfx::Rect SurfaceRect() const override;
    // Drawing outside a paint reaches the screen: the pane's visible part
    // of the backing store is marked for presenting.
    void EndDraw() override;

   private:
    TControl* control_;
  };

  LPane* pane;
  Surface surface_{this};

 public:
  // Declared after the surface it draws on, so it goes first.
  PropertyCanvas Canvas{MakeCanvas()};

 protected:
  TCanvas* MakeCanvas();
  AnsiString text;
  uint16_t color_red = 0xFFFF, color_green = 0xFFFF, color_blue = 0xFFFF;
  int32_t align_code = align::kNone;
  int32_t int_values[4] = {0, 0, 0, 0};
};

// The control that last accepted a drop (cleared when a drag starts, and
// when that control goes).
TControl* GetDropTarget();

// The source a drag's items name: exactly one 'TDG~' item holding a
// pointer; null for any other drag.
TComponent* DragSource(std::span<const DragItem> items);

// Runs a drag of the items from the mouse position until the button comes
// up: the drop areas under the mouse are told as it enters, moves inside
// and leaves them, and the one under the mouse at the end gets the drop
// when it accepts.  The screen cursor shows 14 over an accepting area and 15
// elsewhere.
void RunDrag(std::vector<DragItem> items);

}  // namespace zelk
