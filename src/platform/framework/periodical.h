// Periodicals: objects that get time from the main loop, either when the
// application is idle (idlers) or after every event (repeaters).
#pragma once

#include <cstdint>

#include "platform/os/event.h"

namespace zelk {

class LPeriodical {
 public:
  LPeriodical() = default;
  virtual ~LPeriodical();
  LPeriodical(const LPeriodical&) = delete;
  LPeriodical& operator=(const LPeriodical&) = delete;

  // The work done each time.
  virtual void SpendTime(const os::Event& event) = 0;

  void StartIdling();
  void StopIdling();
  bool IsIdling() const;
  void StartRepeating();
  void StopRepeating();
  bool IsRepeating() const;

  // Gives time to every idler / repeater; one that stops or is destroyed
  // meanwhile is skipped.
  static void DevoteTimeToIdlers(const os::Event& event);
  static void DevoteTimeToRepeaters(const os::Event& event);
  static bool AnyIdlers();
};

}  // namespace zelk
