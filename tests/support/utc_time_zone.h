// Local time is UTC while this object lives, so that texts made from the
// local time compare the same on every machine.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <string>

namespace zelk::test {

class UtcTimeZone {
 public:
  UtcTimeZone() {
    const char* tz = getenv("TZ");
    hadTz_ = tz != nullptr;
    if (hadTz_) oldTz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~UtcTimeZone() {
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  UtcTimeZone(const UtcTimeZone&) = delete;
  UtcTimeZone& operator=(const UtcTimeZone&) = delete;

 private:
  bool hadTz_ = false;
  std::string oldTz_;
};

}  // namespace zelk::test
