// A front end whose user has pressed the attention key: each press is
// reported by the next poll, which clears it.  For tests of long loops that
// must be interruptible.
#pragma once

#include <string>
#include <utility>

#include "interpreter/engine/task_services.h"

namespace zelk::test {

class AttentionPressed : public TaskServices {
 public:
  void WriteSessionChar(uint8_t) override {}
  bool ReadTaskLine(std::string&) override { return false; }
  int PollInterpreter() override {
    ++polls;
    return std::exchange(pending, 0);
  }
  int pending = 0;
  int polls = 0;
};

}  // namespace zelk::test
