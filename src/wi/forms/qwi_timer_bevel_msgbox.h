// Three small objects: the timer (Timer, class 15), which queues onTimer
// at its interval; the bevel (Bevel, class 37), a bevelled box or line;
// and the message box (MsgBox, class 39), which keeps a text, a caption
// and its button, icon and default-button choices, and shows the box when
// its "show" method runs, answering the button the user pressed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wi/forms/qwi_visible.h"

namespace zelk {

class TTimer;
class TBevel;

class QwiTimer : public QwiObj {
 public:
  QwiTimer(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  // onTimer connects the timer's tick: a timer without a handler queues
  // nothing.
  void HookEvent(int code) override;
  // Queues onTimer once the object is opened.
  virtual void NotifyTimer();
  void TimerClosure(TObject* sender);
  TTimer* Timer() const;
};

class QwiBevel : public QwiVisbase {
 public:
  QwiBevel(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  TBevel* Bevel() const;
};

class QwiMsgBox : public QwiObj {
 public:
  QwiMsgBox(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;

  std::string caption;  // the screen set of the controls' text
  std::string text;
  int32_t buttons = 1;        // the box's button flag
  int32_t icon = 0;           // 0: the box's own icon; or an icon flag
  int32_t defaultButton = 0;  // 0, or a default-button flag
};

QwiObj* QwiMakeTimer(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeBevel(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeMsgBox(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
