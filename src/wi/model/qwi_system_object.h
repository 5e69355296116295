// The System object of a task of the window application: the root of the
// task's tree with its own members (the clipboard, the screen, the version,
// the keyboard, the fonts, the task's identity, "reset" and "signal").
#pragma once

#include "wi/model/qwi_object.h"

namespace zelk {

class APLTask;

class QwiSystemObject final : public QwiSystem {
 public:
  QwiSystemObject(QwiTaskSite* site, APLTask& task);

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;

 private:
  // Queues onSignal on the owning object in the parent task; true when it
  // was queued.
  bool Signal();
  APLTask& task_;
  int32_t pointer_ = 0;  // the pointer number last assigned
};

}  // namespace zelk
