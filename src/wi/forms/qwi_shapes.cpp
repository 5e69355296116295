// The shapes' construction and members.
#include "wi/forms/qwi_shapes.h"

#include <algorithm>
#include <cmath>

#include "components/controls/panels.h"
#include "components/graphics/canvas.h"
#include "components/graphics/pens_brushes.h"
#include "host/exchange/exchange_arrays.h"
#include "platform/framework/pane.h"
#include "wi/forms/qwi_ranges.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object_tree.h"

namespace zelk {

namespace {

constexpr int32_t kBlack = 0;
constexpr int32_t kWhite = 0xFFFFFF;
// A line's pane is at most this much wider and higher than the line.
constexpr int32_t kMostLineMargin = 5;

int32_t Truncated(double value) {
  const double t = std::trunc(value);
  if (t < INT32_MIN) return INT32_MIN;
  if (t > INT32_MAX) return INT32_MAX;
  return int32_t(t);
}

int FloatPair(uint8_t* result, int64_t room, double a, double b) {
  const double values[2] = {a, b};
  return XArrayMakeFloatVector(result, values, 2, room);
}

}  // namespace

// --- every shape -----------------------------------------------------------------------

QwiShape::QwiShape(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject, int32_t kind)
    : QwiVisbase(task, objectName, parentObject) {
  classNumber = kind;
  TComponent* owner = parentObject != nullptr ? parentObject->nativeControl : nullptr;
  TShapeChild* shape = nullptr;
  try {
    shape = new TShapeChild(owner);
  } catch (...) {
    throw 0;
  }
  nativeControl = shape;
  if (LView* view = QwiParentView(owner)) shape->ParentControl.Set(view);
  shape->kind = kind;
  Redraw();
}

TShapeChild* QwiShape::Shape() const { return dynamic_cast<TShapeChild*>(nativeControl); }

void QwiShape::Redraw() {
  if (TShapeChild* shape = Shape()) shape->Refresh();
}

int QwiShape::Get(int member, uint8_t* result, int64_t room) {
  TShapeChild* shape = Shape();
  if (shape == nullptr) return QwiVisbase::Get(member, result, room);
  switch (member) {
    case 22: return XArrayMakeIntPair(result, shape->canvas->Pen()->WidthV(), shape->canvas->Pen()->WidthH());
    case 23: return XArrayMakeInt(result, shape->filled);
    default: return QwiVisbase::Get(member, result, room);
  }
}

int QwiShape::Set(int member, QwiArg argument) {
  TShapeChild* shape = Shape();
  if (shape == nullptr) return QwiVisbase::Set(member, argument);
  switch (member) {
    case 22: {
      int32_t values[2];
      uint32_t count = 0;
      if (int code = qwi::ReadIntegers(argument, values, 2, count); code != 0) return code;
      if (count == 0) return qwi_error::kLength;
      if (values[0] < 0 || values[count - 1] < 0) return qwi_error::kDomain;
      TPen* pen = shape->canvas->Pen();
      pen->Width.Set(values[count - 1]);
      pen->SetFromPort(pen->Pattern(), pen->WidthH(), values[0], pen->HostMode());
      Redraw();
      return 0;
    }
    case 23: {
      int32_t flag = 0;
      if (XArrayGetInt(argument.array, argument.bytes, flag) != 0 || (flag != 0 && flag != 1))
        return qwi_error::kDomain;
      shape->filled = flag;
      Redraw();
      return 0;
    }
    case 14: {
      int32_t fore = 0, back = 0;
      if (int code = QwiResolveColours(this, argument, fore, back); code != 0) return code;
      shape->canvas->Pen()->SetColor(fore == qwi::kColourDefault ? kBlack : fore);
      shape->canvas->Brush()->SetColor(back == qwi::kColourDefault ? kWhite : back);
      Redraw();
      return 0;
    }
    default: return QwiVisbase::Set(member, argument);
  }
}

void QwiShape::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisbase::Describe(memberFlags, eventFlags);
  memberFlags[qwi::kMemberCaption] = 0;
  memberFlags[21] = 0;
  memberFlags[22] = 1;
  memberFlags[23] = 1;
}

// --- RoundRect -----------------------------------------------------------------------

int QwiRoundRect::Get(int member, uint8_t* result, int64_t room) {
  TShapeChild* shape = Shape();
  if (shape == nullptr || member != 36) return QwiShape::Get(member, result, room);
  double h = 1, v = 1;
  QwiScaleUnits(this, h, v, false);
  return FloatPair(result, room, shape->corner_height / v, shape->corner_width / h);
}

int QwiRoundRect::Set(int member, QwiArg argument) {
  TShapeChild* shape = Shape();
  if (shape == nullptr || member != 36) return QwiShape::Set(member, argument);
  double values[2];
  uint32_t count = 0;
  if (int code = QwiReadNumbers(argument, values, 2, count); code != 0) return code;
  if (count == 0) return qwi_error::kLength;
  if (count == 1) values[1] = values[0];
  double h = 1, v = 1;
  QwiScaleUnits(this, h, v, false);
  shape->corner_height = Truncated(std::trunc(values[0]) * v);
  shape->corner_width = Truncated(std::trunc(values[1]) * h);
  Redraw();
  return 0;
}

void QwiRoundRect::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiShape::Describe(memberFlags, eventFlags);
  memberFlags[36] = 1;
}

// --- Arc -----------------------------------------------------------------------------

int QwiArc::Get(int member, uint8_t* result, int64_t room) {
  TShapeChild* shape = Shape();
  if (shape == nullptr || member != 37) return QwiShape::Get(member, result, room);
  return XArrayMakeIntPair(result, shape->start_angle, shape->arc_angle);
}

int QwiArc::Set(int member, QwiArg argument) {
  TShapeChild* shape = Shape();
  if (shape == nullptr || member != 37) return QwiShape::Set(member, argument);
  double values[2];
  uint32_t count = 0;
  if (int code = QwiReadNumbers(argument, values, 2, count); code != 0) return code;
  if (count != 2) return qwi_error::kLength;
  shape->start_angle = Truncated(values[0]);
  shape->arc_angle = Truncated(values[1]);
  Redraw();
  return 0;
}

void QwiArc::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiShape::Describe(memberFlags, eventFlags);
  memberFlags[37] = 1;
}

// --- Line ----------------------------------------------------------------------------

QwiLine::QwiLine(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiShape(task, objectName, parentObject, 11) {
  TShapeChild* shape = Shape();
  shape->x1 = shape->y1 = 0;
  shape->x2 = shape->GetWidth();
  shape->y2 = shape->GetHeight();
  startTop = shape->GetTop();
  startLeft = shape->GetLeft();
  extentV = shape->GetHeight();
  extentH = shape->GetWidth();
  Redraw();
}

void QwiLine::LayOut() {
  TShapeChild* shape = Shape();
  if (shape == nullptr) return;
  const int32_t p = std::min(shape->canvas->Pen()->WidthH(), kMostLineMargin);
  int32_t top = startTop, height = p + extentV;
  shape->y1 = 0;
  shape->y2 = extentV;
  if (extentV < 0) {
    top = startTop + extentV;
    height = p - extentV;
    shape->y1 = -extentV;
    shape->y2 = 0;
  }
  int32_t left = startLeft, width = p + extentH;
  shape->x1 = 0;
  shape->x2 = extentH;
  if (extentH < 0) {
    left = startLeft + extentH;
    width = p - extentH;
    shape->x1 = -extentH;
    shape->x2 = 0;
  }
  shape->Top.Set(top);
  shape->Left.Set(left);
  shape->Height.Set(std::max(height, 0));
  shape->Width.Set(std::max(width, 0));
  Redraw();
}

int QwiLine::Get(int member, uint8_t* result, int64_t room) {
  if (Shape() == nullptr) return QwiShape::Get(member, result, room);
  double h = 1, v = 1;
  switch (member) {
    case qwi::kMemberWhere: {
      QwiScaleUnits(this, h, v, true);
      const double values[4] = {startTop / v, startLeft / h, extentV / v, extentH / h};
      return XArrayMakeFloatVector(result, values, 4, room);
    }
    case qwi::kMemberSize:
    case qwi::kMemberExtent:
      QwiScaleUnits(this, h, v, member == qwi::kMemberExtent);
      return FloatPair(result, room, extentV / v, extentH / h);
    default: return QwiShape::Get(member, result, room);
  }
}

int QwiLine::Set(int member, QwiArg argument) {
  if (Shape() == nullptr) return QwiShape::Set(member, argument);
  double values[4];
  uint32_t count = 0;
  double h = 1, v = 1;
  switch (member) {
    case qwi::kMemberWhere:
      if (int code = QwiReadNumbers(argument, values, 4, count); code != 0) return code;
      if (count != 2 && count != 4) return qwi_error::kLength;
      QwiScaleUnits(this, h, v, true);
      startTop = Truncated(values[0] * v);
      startLeft = Truncated(values[1] * h);
      if (count == 4) {
        extentV = Truncated(values[2] * v);
        extentH = Truncated(values[3] * h);
      }
      LayOut();
      return 0;
    case qwi::kMemberSize:
    case qwi::kMemberExtent:
      if (int code = QwiReadNumbers(argument, values, 2, count); code != 0) return code;
      if (count != 2) return qwi_error::kLength;
      QwiScaleUnits(this, h, v, member == qwi::kMemberExtent);
      extentV = Truncated(values[0] * v);
      extentH = Truncated(values[1] * h);
      LayOut();
      return 0;
    case 22: {
      const int code = QwiShape::Set(member, argument);
      if (code == 0) LayOut();
      return code;
    }
    default: return QwiShape::Set(member, argument);
  }
}

// --- the makers ------------------------------------------------------------------------

QwiObj* QwiMakeLine(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiLine(task, name, parent);
}
QwiObj* QwiMakeRectangle(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiRectangle(task, name, parent);
}
QwiObj* QwiMakeRoundRect(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiRoundRect(task, name, parent);
}
QwiObj* QwiMakeArc(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiArc(task, name, parent);
}

}  // namespace zelk
