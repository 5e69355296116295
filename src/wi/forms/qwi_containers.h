// Containers and bars: the captioned group box (Frame), the tab control
// (Selector) with its tabs (Page), the bar that resizes its neighbour
// (Splitter) and the picture button that can stay down (ToolButton).
#pragma once

#include <cstdint>
#include <string_view>

#include "wi/forms/qwi_visible.h"

namespace zelk {

class TGroupBox;
class TPageControl;
class TTabSheet;
class TSplitter;
class TSpeedButton;

class QwiFrame : public QwiVisctrl {
 public:
  QwiFrame(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  TGroupBox* Box() const;
};

class QwiSelector : public QwiVisctrl {
 public:
  QwiSelector(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;
  void ChangeClosure(TObject* sender);
  TPageControl* Pages() const;

 private:
  // A tab the program selects is not the user's change.
  bool selecting_ = false;
};

class QwiPage : public QwiVisctrl {
 public:
  QwiPage(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;
  // Takes the sheet out of its tab control before it goes.
  void Destroy() override;
  void ShowNativeControl(bool show) override;
  virtual void NotifyShow();
  virtual void NotifyHide();
  void ShowClosure(TObject* sender);
  void HideClosure(TObject* sender);
  TTabSheet* Sheet() const;

 private:
  void ShowTab(bool show);
};

class QwiSplitter : public QwiVisbase {
 public:
  QwiSplitter(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;
  void MovedClosure(TObject* sender);
  TSplitter* Bar() const;

 private:
  double LimitFactor() const;
};

class QwiToolButton : public QwiVisbase {
 public:
  QwiToolButton(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  TSpeedButton* Button() const;
};

QwiObj* QwiMakeFrame(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeSelector(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakePage(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeSplitter(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeToolButton(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
