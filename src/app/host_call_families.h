// The host-call families that the window application serves (system
// information and state, menus, the clipboard, host windows, function keys
// and resources): the entries' signatures, the table the front end keeps of
// them, and the per-task record they share.
//
// The interpreter hands a request of one of these families to its task
// (TaskServices::HostFamilyRead and HostFamilyWrite); the local task looks
// the family up in its front end's table and has the main thread call the
// entry while the task waits, so the entries may use windows, the
// clipboard and modal dialogs.  A family without an entry answers NONCE
// ERROR.
#pragma once

#include <array>
#include <cstdint>

#include "host/calls/host_call_channel.h"

namespace zelk {

// The read form: the result, an exchange array, at `destination` within
// `room` bytes.  The write form: `value` is an exchange array of `bytes`
// bytes, only read.  `name` is the task's name buffer (`nameLength` bytes
// last stored in it).  Both answer 0 or an APL error code and never raise.
using HostCallReadEntry = int (*)(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                                  uint32_t nameLength, uint8_t* destination, int64_t room);
using HostCallWriteEntry = int (*)(int32_t subFunction, int32_t a2, int32_t a3,
                                   const uint8_t* name, uint32_t nameLength, const uint8_t* value,
                                   uint64_t bytes);

class HostCallFamilyTable {
 public:
  // Gives the family its two entries (null: the form is not offered).
  void Register(int32_t family, HostCallReadEntry read, HostCallWriteEntry write);
  bool Serves(int32_t family) const;
  // The family's entry called with the request; NONCE ERROR without one.
  int Read(int32_t family, int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
           uint32_t nameLength, uint8_t* destination, int64_t room) const;
  int Write(int32_t family, int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
            uint32_t nameLength, const uint8_t* value, uint64_t bytes) const;

 private:
  struct Entries {
    HostCallReadEntry read = nullptr;
    HostCallWriteEntry write = nullptr;
  };
  std::array<Entries, hostcall::kLastFamily + 1> entries_{};
};

class APLTask;

// The task a family's entry serves: the calling task on its own thread, or,
// on the main thread, the task whose request the main thread is serving
// (the entries run there, where the windows are); null otherwise.
APLTask* HostCallTask();

// The record of the families' state of the task the entry serves; with no
// task the front end's one process-wide record.
HostCallState& GetTaskHostCallState();

// The record of a given task: its workspace's for a local task, else the
// front end's process-wide one.  The record owns the task's current
// window number; the window side reads and sets it here.
HostCallState& HostCallStateOf(APLTask& task);

// The task waits for input: when its program set the arrow or watch
// cursor, the screen's cursor goes back to the default (main thread).
void RestoreProgramCursor(APLTask& task);

// Whether the write form of the family shows the task's pending session
// output before it acts (the system, menu, serial and window families).
constexpr bool FlushesBeforeWrite(int32_t family) {
  return family == hostcall::kSystemFamily || family == hostcall::kMenuFamily ||
         family == hostcall::kSerialFamily || family == hostcall::kWindowFamily;
}

}  // namespace zelk
