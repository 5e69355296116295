// The windowing entries the interpreter calls on a local task: the reads
// and assignments of ⎕WI, the current event's object, the visibility query
// and the event service.  Each runs on the task's own thread; called from
// anywhere else, or on a task without a System object, it answers NONCE
// ERROR.
#include <algorithm>
#include <cstdint>

#include "app/apl_task_local.h"
#include "app/front_end.h"
#include "app/host_call_families.h"
#include "host/exchange/exchange_arrays.h"

namespace zelk {
namespace {

// The task's pauses and interrupt checks while the event service waits.
class LocalWaitSite final : public TaskWindowing::WaitSite {
 public:
  explicit LocalWaitSite(APLTaskLocal& task) : task_(task) {}
  uint32_t Pause(uint32_t milliseconds) override { return task_.PauseTask(milliseconds); }
  bool Interrupted() override { return task_.CheckTaskInterrupt(); }
  bool TakeInterrupt() override {
    const bool was = task_.CheckTaskInterrupt();
    task_.interruptPending = false;
    return was;
  }

 private:
  APLTaskLocal& task_;
};

// Marks the task whose host-call request the main thread serves, for the
// length of the call.
class ServingHostCall {
 public:
  ServingHostCall(FrontEnd& frontEnd, APLTask& task)
      : frontEnd_(frontEnd), previous_(frontEnd.hostCallTask) {
    frontEnd.hostCallTask = &task;
  }
  ~ServingHostCall() { frontEnd_.hostCallTask = previous_; }
  ServingHostCall(const ServingHostCall&) = delete;
  ServingHostCall& operator=(const ServingHostCall&) = delete;

 private:
  FrontEnd& frontEnd_;
  APLTask* previous_;
};

}  // namespace

int APLTaskLocal::ReadWIProperty(std::string_view member, std::string_view object,
                                 std::string_view rest, uint8_t* result, uint64_t room) {
  if (!OnOwnThread()) return kNoWindowing;
  LetGoOfLeftLevels();
  return ReadWIMember(member, object, rest, result, room);
}

int APLTaskLocal::AssignWIProperty(std::string_view member, std::string_view object,
                                   std::string_view rest, const uint8_t* value, uint64_t bytes) {
  if (!OnOwnThread()) return kNoWindowing;
  LetGoOfLeftLevels();
  return AssignWIMember(member, object, rest, value, bytes);
}

int APLTaskLocal::QwiCurrentEventObjectName(uint8_t* result, uint64_t room) {
  if (!OnOwnThread()) return kNoWindowing;
  return WICurrentEventObjectName(result, room);
}

int APLTaskLocal::QwiObjectIsVisible(std::string_view object, uint8_t* result, uint64_t room) {
  if (!OnOwnThread()) return kNoWindowing;
  return WIObjectIsVisible(object, result, room);
}

int APLTaskLocal::QwiEventService(int32_t subFunction, int32_t a2, int32_t a3,
                                  const uint8_t* name, uint32_t nameLength, uint8_t* result,
                                  uint64_t room) {
  if (!OnOwnThread()) return kNoWindowing;
  LetGoOfLeftLevels();
  LocalWaitSite site(*this);
  return WIEventService(site, subFunction, a2, a3, name, nameLength, result, room);
}

int APLTaskLocal::QwiSetEventMask(int32_t subFunction, int32_t a2, int32_t a3,
                                  const uint8_t* name, uint32_t nameLength, const uint8_t* value,
                                  uint64_t bytes) {
  if (!OnOwnThread() || !windowing) return kNoWindowing;
  return windowing->SetEventMask(subFunction, a2, a3, name, nameLength, value, bytes);
}

int APLTaskLocal::HostFamilyRead(int32_t family, int32_t subFunction, int32_t a2, int32_t a3,
                                 const uint8_t* name, uint32_t nameLength, uint8_t* result,
                                 uint64_t room) {
  if (!OnOwnThread()) return kNoWindowing;
  FrontEnd& frontEnd = GetFrontEnd();
  if (!frontEnd.hostCallFamilies.Serves(family)) return kNoWindowing;
  OpenPendingWIObject();
  const int64_t bounded = int64_t(std::min<uint64_t>(room, INT64_MAX));
  return ServeInMainThread([&] {
    ServingHostCall serving(frontEnd, *this);
    return frontEnd.hostCallFamilies.Read(family, subFunction, a2, a3, name, nameLength, result, bounded);
  });
}

int APLTaskLocal::HostFamilyWrite(int32_t family, int32_t subFunction, int32_t a2, int32_t a3,
                                  const uint8_t* name, uint32_t nameLength, const uint8_t* value,
                                  uint64_t bytes) {
  if (!OnOwnThread()) return kNoWindowing;
  FrontEnd& frontEnd = GetFrontEnd();
  if (!frontEnd.hostCallFamilies.Serves(family)) return kNoWindowing;
  // What the program wrote before the request is shown before it acts.
  if (FlushesBeforeWrite(family)) FlushTaskOutput();
  OpenPendingWIObject();
  return ServeInMainThread([&] {
    ServingHostCall serving(frontEnd, *this);
    return frontEnd.hostCallFamilies.Write(family, subFunction, a2, a3, name, nameLength, value, bytes);
  });
}

}  // namespace zelk
