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
#include <string>

#include "host/calls/host_call_channel.h"
#include "interpreter/engine/task_state.h"
#include "interpreter/hostcalls/toolbox_call_list.h"

namespace zelk {

class TaskServices;
class Workspace;

// A task's channel: the families' state and the name buffer, which text
// that does not fit a request's numbers is left in.  The buffer is the
// channel's own, so nothing else the task does between setting a name and
// using it touches the name.
class TaskHostChannel : public TaskState {
 public:
  static constexpr uint32_t kNameBufferBytes = 1792;
  HostCallState host;
  // The task's front end, which serves the windowing interface's families
  // (told at every request, as the host families are).
  TaskServices* services = nullptr;
  std::array<uint8_t, kNameBufferBytes> name{};
  uint32_t nameLength = 0;
  // The windowing interface's names, set by its writes and used by the
  // requests that follow: the object (the part of a dotted name before its
  // first "."), the rest of that name, and the member.
  static constexpr size_t kMostObjectName = 315;
  static constexpr size_t kMostMemberName = 105;
  std::string object;
  std::string rest;
  std::string member;
  // What Toolbox call lists keep between lists.
  ToolboxListState toolbox;

  // The item dialog's definition was a variable of the workspace that goes.
  void BeforeWorkspaceReplaced() override { host.dialogDefinition = 0; }
};

// The windowing interface's families and their sub-functions.
namespace wichannel {
constexpr int32_t kEventFamily = 15;
constexpr int32_t kRequestFamily = 21;
// Family 21 writes.
constexpr int32_t kSetObjectName = 1;
constexpr int32_t kSetMemberName = 2;
constexpr int32_t kAssignMember = 3;
// Family 21 reads.
constexpr int32_t kReadMember = 2;
constexpr int32_t kReadAnswer = 3;
constexpr int32_t kEventObjectName = 4;
constexpr int32_t kObjectVisible = 5;
// Family 15 reads.
constexpr int32_t kTakeQueuedEvents = 3;
constexpr int32_t kWaitForEvent = 7;
constexpr int32_t kCurrentEvent = 8;
constexpr int32_t kEventArguments = 9;
}  // namespace wichannel

TaskHostChannel& HostChannelOf(Workspace& ws);

// The family's answer to a read, made the array on the stack top.
void HostChannelRead(Workspace& ws, const HostCallRequest& request);
// Hands the array object `value` to the family.  Both raise a family's
// failure with the reason its service gave, when it gave one.
void HostChannelWrite(Workspace& ws, const HostCallRequest& request, uint32_t value);

// The same, answering the family's failure code (nothing pushed) instead
// of raising it, for callers that raise their own error for it; 0 when the
// read's result is on the stack top or the write was taken.  What the
// channel finds wrong itself (a family that does not exist, no room for a
// result, a result that is no sound array) is raised all the same.
int TryHostChannelRead(Workspace& ws, const HostCallRequest& request);
int TryHostChannelWrite(Workspace& ws, const HostCallRequest& request, uint32_t value);

}  // namespace zelk
