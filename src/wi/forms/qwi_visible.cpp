// The visible objects' members, methods and notifications.
#include "wi/forms/qwi_visible.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "components/model/control.h"
#include "components/model/form.h"
#include "components/model/win_control.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "platform/framework/pane.h"
#include "wi/drawing/qwi_draw.h"
#include "wi/drawing/qwi_toolbox_record.h"
#include "wi/forms/qwi_windows.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object_tree.h"

namespace zelk {

namespace {

// Pixels from units, truncated toward zero, kept within 32 bits.
int32_t ToPixels(double units, double factor) {
  const double pixels = std::trunc(units * factor);
  if (!(pixels > -2147483648.0)) return INT32_MIN;
  if (!(pixels < 2147483647.0)) return INT32_MAX;
  return int32_t(pixels);
}

int ReadNumbers(QwiArg argument, double* values, uint32_t most, uint32_t& count) {
  return QwiReadNumbers(argument, values, most, count);
}

// Whole numbers within 32 bits: 12 for any other.
int ReadWholeNumbers(QwiArg argument, int32_t* values, uint32_t most, uint32_t& count) {
  double read[4];
  if (int code = QwiReadNumbers(argument, read, most, count); code != 0) return code;
  for (uint32_t k = 0; k < count; ++k) {
    const double nearest = std::round(read[k]);
    if (std::fabs(read[k] - nearest) > 1e-6 || std::fabs(nearest) > 2147483647.0)
      return qwi_error::kDomain;
    values[k] = int32_t(nearest);
  }
  return 0;
}

int FloatsResult(uint8_t* result, int64_t room, std::initializer_list<double> values) {
  const std::vector<double> v(values);
  return XArrayMakeFloatVector(result, v.data(), v.size(), room);
}

constexpr int32_t kAlignFromMember[] = {align::kNone, align::kTop, align::kLeft, align::kBottom,
                                        align::kRight};

int32_t CursorFromPointer(int32_t pointer) {
  if (pointer >= 1 && pointer <= 3) return pointer;
  if (pointer >= 5 && pointer <= 14) return pointer - 1;
  if (pointer >= 30 && pointer <= 35) return pointer - 16;
  return 0;
}

int32_t PointerFromCursor(int32_t cursor) {
  if (cursor >= 1 && cursor <= 3) return cursor;
  if (cursor >= 4 && cursor <= 13) return cursor + 1;
  if (cursor >= 14 && cursor <= 19) return cursor + 16;
  return 0;
}

// The formats of a stored array: a character vector is one format, a
// nested vector one per item, anything else none.  Each is a text of at
// most 255 characters, every character kept (they are matched with one
// another, and go nowhere else); a longer one is left out.
std::vector<std::string> FormatsOf(const std::vector<uint8_t>& stored) {
  std::vector<std::string> formats;
  const QwiArg array{stored.data(), stored.size()};
  QwiArrayShape shape;
  if (!QwiReadShape(array, shape)) return formats;
  std::vector<QwiArg> items;
  if (shape.type == xarray::kCharacter && shape.rank <= 1) {
    items.push_back(array);
  } else if (shape.type == xarray::kNested && shape.rank == 1) {
    if (!QwiNestedItems(array, items)) return formats;
  }
  for (const QwiArg& item : items) {
    std::string text;
    if (XArrayGetRawText(item.array, item.bytes, text, 255) == 0) formats.push_back(std::move(text));
  }
  return formats;
}

}  // namespace

QwiObj* QwiObjectOfControl(QwiObj* near, const TComponent* component) {
  if (component == nullptr || near == nullptr) return nullptr;
  for (QwiObj* object = near->System(); object != nullptr; object = QwiNextObject(object)) {
    if (object->nativeControl == component) return object;
  }
  return nullptr;
}

void QwiOpenPendingOf(QwiObj* object) { QwiOpenPendingWindow(object->System()); }

void QwiCaptionFromName(TComponent* component, const std::string& name) {
  std::string text = InternalToScreenString(name);
  if (text.size() > qwi::kMaxCaption) text.resize(qwi::kMaxCaption);
  component->Caption.Set(AnsiString(text));
}

int QwiSetShortCaption(QwiTaskSite* task, TComponent* component, QwiArg argument) {
  std::string text;
  if (int code = QwiGetStringNoAmpersands(task, argument, text, qwi::kMaxCaption); code != 0) return code;
  component->Caption.Set(AnsiString(text));
  return 0;
}

int QwiCaptionResult(TComponent* component, uint8_t* result, int64_t room) {
  return QwiScreenTextResult(result, component->GetCaption(), room);
}

// --- QwiVisbase -------------------------------------------------------------------

QwiVisbase::QwiVisbase(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiObj(task, parentObject) {
  name = std::string(objectName.substr(0, kMaxName));
  visible = true;
  shownWithOpening = true;
  autodraw = true;
}

QwiVisbase::~QwiVisbase() {
  delete drawContext;
  drawContext = nullptr;
  delete toolboxDrawing;
  toolboxDrawing = nullptr;
}

TControl* QwiVisbase::Control() const { return dynamic_cast<TControl*>(nativeControl); }

void QwiVisbase::ShowNativeControl(bool show) {
  if (TControl* control = Control()) control->Visible.Set(show);
}

void QwiVisbase::PixelSize(int32_t& height, int32_t& width) const {
  height = width = 0;
  if (TControl* control = Control()) {
    height = control->GetHeight();
    width = control->GetWidth();
  }
}

void QwiVisbase::ApplySize(int32_t height, int32_t width) {
  TControl* control = Control();
  if (control == nullptr) return;
  if (aquaadjust) {
    if (classNumber == 3) width += 12;
    if (classNumber == 8 || classNumber == 9) {
      height = std::max(height, 18);
      width = std::max(width, 18);
    }
  }
  height = std::max(height, 0);
  width = std::max(width, 0);
  if (auto* form = dynamic_cast<TForm*>(control)) {
    // The client area in one step: one resize, one onResize.
    form->ResizeWindowTo(width, height);
    form->Refresh();
  } else if (classNumber == 0) {
    control->ClientHeight.Set(height);
    control->ClientWidth.Set(width);
  } else {
    control->Height.Set(height);
    control->Width.Set(width);
  }
}

int QwiVisbase::GetWhere(uint8_t* result, int64_t room, bool extentOnly) {
  TControl* control = Control();
  if (control == nullptr) return qwi_error::kDomain;
  double h = 1, v = 1;
  QwiScaleUnits(this, h, v, true);
  int32_t height = 0, width = 0;
  PixelSize(height, width);
  if (extentOnly) return FloatsResult(result, room, {height / v, width / h});
  return FloatsResult(result, room,
                      {control->GetTop() / v, control->GetLeft() / h, height / v, width / h});
}

int QwiVisbase::SetWhere(QwiArg argument) {
  TControl* control = Control();
  if (control == nullptr) return qwi_error::kDomain;
  double values[4];
  uint32_t count = 0;
  if (int code = ReadNumbers(argument, values, 4, count); code != 0) return code;
  if (count != 2 && count != 4) return qwi_error::kLength;
  double h = 1, v = 1;
  QwiScaleUnits(this, h, v, true);
  control->Top.Set(ToPixels(values[0], v));
  control->Left.Set(ToPixels(values[1], h));
  if (count == 4) ApplySize(ToPixels(values[2], v), ToPixels(values[3], h));
  return 0;
}

int QwiVisbase::SetSize(QwiArg argument, bool parentUnits) {
  double values[2];
  uint32_t count = 0;
  if (int code = ReadNumbers(argument, values, 2, count); code != 0) return code;
  if (count != 2) return qwi_error::kLength;
  double h = 1, v = 1;
  QwiScaleUnits(this, h, v, parentUnits);
  ApplySize(ToPixels(values[0], v), ToPixels(values[1], h));
  return 0;
}

int QwiVisbase::GetSizeLimits(bool maximum, uint8_t* result, int64_t room) {
  TControl* control = Control();
  if (control == nullptr) return qwi_error::kDomain;
  double height = maximum ? control->GetIntValue3() : control->GetIntValue1();
  double width = maximum ? control->GetIntValue4() : control->GetIntValue2();
  if (classNumber == 0) {
    if (height != 0) height += control->GetClientHeight() - control->GetHeight();
    if (width != 0) width += control->GetClientWidth() - control->GetWidth();
  }
  double h = 1, v = 1;
  QwiScaleUnits(this, h, v, false);
  return FloatsResult(result, room, {height / v, width / h});
}

int QwiVisbase::SetSizeLimits(bool maximum, QwiArg argument) {
  TControl* control = Control();
  if (control == nullptr) return qwi_error::kDomain;
  double values[2];
  uint32_t count = 0;
  if (int code = ReadNumbers(argument, values, 2, count); code != 0) return code;
  if (count != 2) return qwi_error::kLength;
  if (values[0] < 0 || values[1] < 0) return qwi_error::kDomain;
  double h = 1, v = 1;
  QwiScaleUnits(this, h, v, false);
  int32_t height = ToPixels(values[0], v);
  int32_t width = ToPixels(values[1], h);
  if (classNumber == 0) {
    if (height != 0) height += control->GetHeight() - control->GetClientHeight();
    if (width != 0) width += control->GetWidth() - control->GetClientWidth();
  }
  if (maximum) {
    control->SetIntValue3(height);
    control->SetIntValue4(width);
  } else {
    control->SetIntValue1(height);
    control->SetIntValue2(width);
  }
  return 0;
}

int QwiVisbase::SetFormats(std::unique_ptr<std::vector<uint8_t>>& formats, QwiArg argument,
                           bool source) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return qwi_error::kDomain;
  if (shape.type != xarray::kCharacter && shape.type != xarray::kNested) return qwi_error::kDomain;
  TControl* control = Control();
  if (shape.count == 0) {
    formats.reset();
    if (source && control != nullptr) {
      control->OnStartDrag.Clear();
      control->drag_mode = 0;
    }
    return 0;
  }
  auto copy = QwiCopyArray(argument);
  if (!copy) return qwi_error::kFileIo;
  formats = std::move(copy);
  if (control == nullptr) return 0;
  if (source) {
    control->drag_mode = 1;
    control->OnStartDrag.Set(this, &QwiVisbase::DragStartClosure);
  } else {
    control->OnDragOver.Set(this, &QwiVisbase::DragOverClosure);
    control->RegisterDropArea();
  }
  return 0;
}

int QwiVisbase::ConvertPoint(QwiArg argument, bool toClient) {
  TControl* control = Control();
  if (control == nullptr) return qwi_error::kDomain;
  int32_t point[2];
  uint32_t count = 0;
  if (!argument.Given()) return qwi_error::kDomain;
  if (int code = ReadWholeNumbers(argument, point, 2, count); code != 0) return code;
  if (count != 2) return qwi_error::kLength;
  int32_t x = point[1], y = point[0];
  if (toClient)
    control->ScreenToClient(x, y);
  else
    control->ClientToScreen(x, y);
  uint8_t* out = QwiAllocLargeResult(this, 24);
  if (out == nullptr) return qwi_error::kFileIo;
  return XArrayMakeIntPair(out, y, x);
}

bool QwiVisbase::AcceptDrag(TComponent* source) {
  QwiObj* dragged = QwiObjectOfControl(this, source);
  auto* from = dynamic_cast<QwiVisbase*>(dragged);
  if (from == nullptr || !from->sourceFormats || !targetFormats) return false;
  const std::vector<std::string> offered = FormatsOf(*from->sourceFormats);
  const std::vector<std::string> taken = FormatsOf(*targetFormats);
  for (const std::string& format : offered) {
    for (const std::string& target : taken) {
      if (format == target) {
        dragSource = QwiObjectPath(dragged);
        return true;
      }
    }
  }
  return false;
}

int QwiVisbase::Get(int member, uint8_t* result, int64_t room) {
  TControl* control = Control();
  const bool method = QwiIsMethod(member);
  if (method && room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
  switch (member) {
    case qwi::kMemberWhere: return GetWhere(result, room, false);
    case qwi::kMemberSize: {
      if (control == nullptr) return qwi_error::kDomain;
      double h = 1, v = 1;
      QwiScaleUnits(this, h, v, false);
      int32_t height = 0, width = 0;
      PixelSize(height, width);
      return FloatsResult(result, room, {height / v, width / h});
    }
    case qwi::kMemberExtent: return GetWhere(result, room, true);
    case qwi::kMemberEnabled:
      if (control == nullptr) return qwi_error::kDomain;
      return XArrayMakeBool(result, control->GetEnabled());
    case qwi::kMemberVisible: return XArrayMakeBool(result, visible);
    case qwi::kMemberCaption:
      if (control == nullptr) return qwi_error::kDomain;
      // The whole text, however long.
      return QwiScreenTextResult(result, control->GetText(), room);
    case 51: return QwiRawText(result, dragSource, room);
    case 52: return QwiRawText(result, dropTarget, room);
    case 53:
    case 54: {
      const auto& formats = member == 53 ? sourceFormats : targetFormats;
      if (!formats) return QwiRawText(result, {}, room);
      return QwiCopyStoredArray(this, *formats, result, room);
    }
    case 73: {
      SBooleanRect binding;
      if (control != nullptr && control->GetPane() != nullptr)
        binding = control->GetPane()->GetFrameBinding();
      const bool bits[4] = {binding.top, binding.left, binding.bottom, binding.right};
      // A boolean vector of four, packed from the high bit of one word.
      if (room < 20) return qwi_error::kWsFull;
      uint32_t packed = 0;
      for (int k = 0; k < 4; ++k) packed |= bits[k] ? 0x80000000u >> k : 0;
      const uint32_t words[5] = {0, 20, 0x40000u | xarray::kBoolean, 4, packed};
      std::memcpy(result, words, sizeof words);
      return 0;
    }
    case 74: {
      if (control == nullptr) return qwi_error::kDomain;
      int32_t value = 0;
      switch (control->GetAlign()) {
        case align::kTop: value = 1; break;
        case align::kBottom: value = 3; break;
        case align::kLeft: value = 2; break;
        case align::kRight: value = 4; break;
        case align::kClient: value = -1; break;
        default: break;
      }
      return XArrayMakeInt(result, value);
    }
    case 78:
      if (control == nullptr) return qwi_error::kDomain;
      return XArrayMakeInt(result, PointerFromCursor(control->GetCursor()));
    case 108:
    case 109: return GetSizeLimits(member == 108, result, room);
    case 114: return XArrayMakeBool(result, autodraw);
    case 259:
      if (control == nullptr) return qwi_error::kDomain;
      return QwiScreenTextResult(result, control->Hint.Get(), room);
    case 270:
      // As visible 0, with the event and the hiding only when opened.
      if (System()->currentModalWindow == this) QwiEndModalOf(this);
      visible = false;
      propertySet.set(qwi::kMemberVisible);
      if (opened) {
        QwiFireEvent(this, qwi::kEventHide);
        ShowNativeControl(false);
      }
      break;
    case 273:
      if (control != nullptr) control->Repaint();
      break;
    case 278:
      QwiOpenPendingOf(this);
      visible = true;
      if (opened) {
        QwiFireEvent(this, qwi::kEventShow);
        ShowNativeControl(true);
        if (auto* form = dynamic_cast<TForm*>(nativeControl);
            form != nullptr && form->IsEnabled() && form->IsVisible()) {
          try {
            form->Select();
          } catch (...) {
          }
        }
      }
      break;
    default: return QwiObj::Get(member, result, room);
  }
  return XArrayMakeEmptyMatrix(result);
}

int QwiVisbase::Set(int member, QwiArg argument) {
  TControl* control = Control();
  switch (member) {
    case qwi::kMemberWhere: return SetWhere(argument);
    case qwi::kMemberSize:
    case qwi::kMemberExtent:
      if (control == nullptr) return qwi_error::kDomain;
      return SetSize(argument, member == qwi::kMemberExtent);
    case qwi::kMemberEnabled: {
      bool flag = false;
      if (XArrayGetBool(argument.array, argument.bytes, flag) != 0) return qwi_error::kDomain;
      if (control != nullptr) control->Enabled.Set(flag);
      return 0;
    }
    case qwi::kMemberVisible: {
      int32_t value = 0;
      if (XArrayGetInt(argument.array, argument.bytes, value) != 0 || value < -1 || value > 1)
        return qwi_error::kDomain;
      if (value <= 0) {
        if (System()->currentModalWindow == this) QwiEndModalOf(this);
        visible = false;
        QwiFireEvent(this, qwi::kEventHide);
        ShowNativeControl(false);
      } else {
        visible = true;
        if (opened) {
          QwiFireEvent(this, qwi::kEventShow);
          ShowNativeControl(true);
        }
      }
      return 0;
    }
    case qwi::kMemberCaption: {
      if (control == nullptr) return qwi_error::kDomain;
      std::string text;
      if (int code = QwiGetStringNoAmpersandsAnyLength(ownerTask, argument, text); code != 0) return code;
      control->SetText(AnsiString(text));
      return 0;
    }
    case 53: return SetFormats(sourceFormats, argument, true);
    case 54: return SetFormats(targetFormats, argument, false);
    case 73: {
      int32_t values[4];
      uint32_t count = 0;
      if (!argument.Given()) return qwi_error::kDomain;
      if (int code = ReadWholeNumbers(argument, values, 4, count); code != 0) return code;
      if (count != 4) return qwi_error::kLength;
      for (int32_t v : values) {
        if (v != 0 && v != 1) return qwi_error::kDomain;
      }
      if (control != nullptr && control->GetPane() != nullptr) {
        SBooleanRect binding;
        binding.top = values[0] != 0;
        binding.left = values[1] != 0;
        binding.bottom = values[2] != 0;
        binding.right = values[3] != 0;
        control->GetPane()->SetFrameBinding(binding);
      }
      return 0;
    }
    case 74: {
      int32_t value = 0;
      if (XArrayGetInt(argument.array, argument.bytes, value) != 0) return qwi_error::kDomain;
      int32_t code = 0;
      if (value == -1)
        code = align::kClient;
      else if (value >= 0 && value <= 4)
        code = kAlignFromMember[value];
      else
        return qwi_error::kDomain;
      if (control != nullptr) control->Align.Set(code);
      return 0;
    }
    case 78: {
      int32_t value = 0;
      if (XArrayGetInt(argument.array, argument.bytes, value) != 0) return qwi_error::kDomain;
      if (control != nullptr) control->Cursor.Set(CursorFromPointer(value));
      return 0;
    }
    case 108:
    case 109: return SetSizeLimits(member == 108, argument);
    case 114: {
      bool flag = false;
      if (XArrayGetBool(argument.array, argument.bytes, flag) != 0) return qwi_error::kDomain;
      autodraw = flag;
      if (flag && dynamic_cast<TWinControl*>(nativeControl) != nullptr) control->Invalidate();
      return 0;
    }
    case 259: {
      std::string text;
      if (int code = QwiReadScreenText(ownerTask, argument, kAnyLength, text); code != 0)
        return code == qwi_error::kFileIo || code == qwi_error::kDomain ? code : qwi_error::kDomain;
      if (control != nullptr) control->Hint.Set(AnsiString(text));
      return 0;
    }
    case qwi::kMemberDraw: {
      // Drawing needs a canvas; the first drawing makes the paint replay
      // the retained list.
      if (control == nullptr) return qwi_error::kNonce;
      const bool first = drawContext == nullptr;
      const int code = QwiDrawMethod(this, control->Canvas.canvas, argument);
      if (first && drawContext != nullptr) control->OnPaint.Set(this, &QwiVisbase::PaintClosure);
      return code;
    }
    case 327:
    case 328: return ConvertPoint(argument, member == 327);
    default: return QwiObj::Set(member, argument);
  }
}

void QwiVisbase::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiObj::Describe(memberFlags, eventFlags);
  for (int member : {1, 3, 4, 5, 6, 8, 17, 58, 14, 107, 73, 74, 78, 51, 52, 53, 54, 114, 108, 109,
                     259, 327, 328, 278, 270, 273, 264, 275})
    memberFlags[member] = 1;
  for (int code : {24, 25, 4, 3, 15, 28, 29, 31, 32, 33, 34, 35, 36}) eventFlags[code] = 1;
}

void QwiVisbase::ConnectMouse(TComponent* component) {
  if (component == nullptr) return;
  component->OnMouseUp.Set(this, &QwiVisbase::MouseUpClosure);
  component->OnMouseDown.Set(this, &QwiVisbase::MouseDownClosure);
  component->OnMouseMove.Set(this, &QwiVisbase::MouseMoveClosure);
  component->OnClick.Set(this, &QwiVisbase::ClickClosure);
}

void QwiVisbase::ConnectKeys(TComponent* component) {
  if (component == nullptr) return;
  component->OnKeyDown.Set(this, &QwiVisbase::KeyDownClosure);
  component->OnKeyUp.Set(this, &QwiVisbase::KeyUpClosure);
  component->OnKeyPress.Set(this, &QwiVisbase::KeyPressClosure);
}

bool QwiVisbase::HookCommonEvent(int code) {
  TControl* control = Control();
  if (control == nullptr) return code == 9 || code == 25 || (code >= 31 && code <= 36);
  switch (code) {
    case 9: control->OnPaint.Set(this, &QwiVisbase::PaintClosure); return true;
    case 25: control->OnDblClick.Set(this, &QwiVisbase::DblClickClosure); return true;
    case 31: control->OnStartDrag.Set(this, &QwiVisbase::DragStartClosure); return true;
    case 32: control->OnEndDrag.Set(this, &QwiVisbase::DragEndClosure); return true;
    case 34: control->OnDragDrop.Set(this, &QwiVisbase::DragDropClosure); return true;
    case 33:
    case 35:
    case 36: return true;
    default: return false;
  }
}

void QwiVisbase::HookEvent(int code) { HookCommonEvent(code); }

void QwiVisbase::HookDefaultEvents() {
  if (topLevelWindow == nullptr) return;
  ConnectMouse(nativeControl);
}

void QwiVisbase::NotifyPaint() {
  // The retained drawing first (the drawing commands', then the Toolbox
  // lists'), then the event.
  if (drawContext != nullptr && autodraw) drawContext->Replay();
  if (toolboxDrawing != nullptr) {
    if (auto* form = dynamic_cast<TForm*>(nativeControl)) toolboxDrawing->Replay(*form);
  }
  QwiFireEvent(this, qwi::kEventPaint);
}

void QwiVisbase::PaintClosure(TObject*) {
  // A failure while painting skips this paint; it never leaves the
  // main thread's loop.
  try {
    NotifyPaint();
  } catch (...) {
  }
}
void QwiVisbase::ClickClosure(TObject*) { NotifyClick(); }
void QwiVisbase::DblClickClosure(TObject*) { NotifyDblClick(); }
void QwiVisbase::FocusClosure(TObject*) { NotifyFocus(); }
void QwiVisbase::UnFocusClosure(TObject*) { NotifyUnFocus(); }
void QwiVisbase::MouseDownClosure(TObject*, int32_t button, int32_t shift, int32_t x, int32_t y) {
  NotifyMouseDown(button, shift, x, y);
}
void QwiVisbase::MouseUpClosure(TObject*, int32_t button, int32_t shift, int32_t x, int32_t y) {
  NotifyMouseUp(button, shift, x, y);
}
void QwiVisbase::MouseMoveClosure(TObject*, int32_t shift, int32_t x, int32_t y) {
  NotifyMouseMove(shift, x, y);
}
void QwiVisbase::KeyDownClosure(TObject*, uint16_t&, int32_t) { NotifyKeyDown(); }
void QwiVisbase::KeyUpClosure(TObject*, uint16_t&, int32_t) { NotifyKeyUp(); }
void QwiVisbase::KeyPressClosure(TObject*, char& key) { NotifyKeyPress(uint8_t(key)); }
void QwiVisbase::DragStartClosure(TObject*, TDragObject*&) {}

void QwiVisbase::DragEndClosure(TObject*, TControl* target, int32_t, int32_t) {
  QwiObj* on = QwiObjectOfControl(this, target);
  dropTarget = on ? QwiObjectPath(on) : std::string();
  QwiFireEvent(this, 32, on ? on->tie : 0);
}

void QwiVisbase::DragDropClosure(TObject*, TComponent* source, int32_t, int32_t) {
  QwiObj* dragged = QwiObjectOfControl(this, source);
  if (dragged != nullptr) dragSource = QwiObjectPath(dragged);
  QwiFireEvent(this, 34, dragged ? dragged->tie : 0);
}

void QwiVisbase::DragOverClosure(TObject*, TComponent* source, int32_t, int32_t, int32_t,
                                 bool& accept) {
  accept = AcceptDrag(source);
}

// --- QwiVisctrl -------------------------------------------------------------------

QwiVisctrl::~QwiVisctrl() = default;

int QwiVisctrl::Get(int member, uint8_t* result, int64_t room) {
  auto* control = dynamic_cast<TWinControl*>(nativeControl);
  switch (member) {
    case 29: return XArrayMakeInt(result, tie);
    case 60:
      if (control == nullptr) return qwi_error::kDomain;
      return XArrayMakeInt(result, control->GetTabOrder() + 1);
    case 89:
      if (control == nullptr) return qwi_error::kDomain;
      return XArrayMakeBool(result, control->tab_stop);
    case 115: return XArrayMakeBool(result, true);
    case 269:
      if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
      if (control != nullptr && control->GetEnabled() && control->IsShowing()) {
        try {
          control->SetFocus();
        } catch (...) {
        }
      }
      return XArrayMakeEmptyMatrix(result);
    default: return QwiVisbase::Get(member, result, room);
  }
}

int QwiVisctrl::Set(int member, QwiArg argument) {
  auto* control = dynamic_cast<TWinControl*>(nativeControl);
  switch (member) {
    case 60: {
      double values[2];
      uint32_t count = 0;
      if (!argument.Given()) return qwi_error::kDomain;
      if (int code = QwiReadNumbers(argument, values, 1, count); code != 0) return code;
      if (count == 0) return 0;
      if (!std::isfinite(values[0]) || std::fabs(values[0]) > 1e9) return qwi_error::kDomain;
      if (control != nullptr) control->TabOrder.Set(int32_t(std::ceil(values[0])) - 1);
      return 0;
    }
    case 89:
    case 115: {
      bool flag = false;
      if (XArrayGetBool(argument.array, argument.bytes, flag) != 0) return qwi_error::kDomain;
      if (member == 89 && control != nullptr) control->tab_stop = flag;
      return 0;
    }
    default: return QwiVisbase::Set(member, argument);
  }
}

void QwiVisctrl::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisbase::Describe(memberFlags, eventFlags);
  for (int member : {29, 60, 89, 115, 269, 318}) memberFlags[member] = 1;
  for (int code : {7, 8, 1, 2, 30}) eventFlags[code] = 1;
}

void QwiVisctrl::HookEvent(int code) {
  TControl* control = Control();
  if (code == 7 && control != nullptr) {
    control->OnEnter.Set(static_cast<QwiVisbase*>(this), &QwiVisbase::FocusClosure);
    return;
  }
  if (code == 8 && control != nullptr) {
    control->OnExit.Set(static_cast<QwiVisbase*>(this), &QwiVisbase::UnFocusClosure);
    return;
  }
  HookCommonEvent(code);
}

void QwiVisctrl::HookDefaultEvents() {
  if (topLevelWindow == nullptr) return;
  ConnectKeys(nativeControl);
  ConnectMouse(nativeControl);
}

}  // namespace zelk
