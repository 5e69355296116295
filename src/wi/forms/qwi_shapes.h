// The drawn shapes: Line, Rectangle, RoundRect and Arc.  Each is a pane
// that draws one figure with its own pen and brush; a line keeps its start
// point and extent and lays its pane out around them.
#pragma once

#include <cstdint>
#include <string_view>

#include "wi/forms/qwi_visible.h"

namespace zelk {

class TShapeChild;

class QwiShape : public QwiVisbase {
 public:
  QwiShape(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject, int32_t kind);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  TShapeChild* Shape() const;
  void Redraw();
};

class QwiRectangle : public QwiShape {
 public:
  QwiRectangle(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
      : QwiShape(task, objectName, parentObject, 12) {}
};

class QwiRoundRect : public QwiShape {
 public:
  QwiRoundRect(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
      : QwiShape(task, objectName, parentObject, 13) {}
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
};

class QwiArc : public QwiShape {
 public:
  QwiArc(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
      : QwiShape(task, objectName, parentObject, 14) {}
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
};

class QwiLine : public QwiShape {
 public:
  QwiLine(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;

  // In pixels: the start relative to the parent, the end minus the start.
  int32_t startTop = 0, startLeft = 0, extentV = 0, extentH = 0;

 private:
  // Places the pane around the line and its two points inside it.
  void LayOut();
};

QwiObj* QwiMakeLine(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeRectangle(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeRoundRect(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeArc(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
