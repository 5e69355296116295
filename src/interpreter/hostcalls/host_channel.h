// The interpreter's side of the host-call channel: the reads and writes of
// library 1000.  The file number names a family of host services, the
// component number a sub-function, and two more numbers go along; a read
// makes the family's exchange array the result, a write hands it a value.
// The channel answers the name buffer (family 6) and host error texts
// (family 7) itself, refuses families that do not exist before any service
// runs, and raises what a service answers.
#pragma once

#include <array>
#include <cstdint>

#include "host/host_call_channel.h"
#include "interpreter/engine/task_state.h"

namespace zelk {

class Workspace;

// A task's channel: the families' state and the name buffer, which text
// that does not fit a request's numbers is left in.  The buffer is the
// channel's own, so nothing else the task does between setting a name and
// using it touches the name.
class TaskHostChannel : public TaskState {
 public:
  static constexpr uint32_t kNameBufferBytes = 1792;
  HostCallState host;
  std::array<uint8_t, kNameBufferBytes> name{};
  uint32_t nameLength = 0;
};

TaskHostChannel& HostChannelOf(Workspace& ws);

// The family's answer to a read, made the array on the stack top.
void HostChannelRead(Workspace& ws, const HostCallRequest& request);
// Hands the array object `value` to the family.
void HostChannelWrite(Workspace& ws, const HostCallRequest& request, uint32_t value);

}  // namespace zelk
