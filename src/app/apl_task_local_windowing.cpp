// The windowing entries the interpreter calls on a local task: the reads
// and assignments of ⎕WI, the current event's object, the visibility query
// and the event service.  Each runs on the task's own thread; called from
// anywhere else, or on a task without a System object, it answers NONCE
// ERROR.
#include "app/apl_task_local.h"
#include "host/exchange_arrays.h"

namespace zelk {
namespace {

// A read's buffer smaller than this cannot hold a result worth asking for.
constexpr uint64_t kLeastReadRoom = 256;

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

}  // namespace

int APLTaskLocal::ReadWIProperty(std::string_view member, std::string_view object,
                                 std::string_view rest, uint8_t* result, uint64_t room) {
  if (!OnOwnThread() || !windowing) return kNoWindowing;
  if (room < kLeastReadRoom) return xarray::kWsFull;
  XArrayMakeEmptyMatrix(result);
  wiRequest.memberName.assign(member);
  wiRequest.firstName.assign(object);
  wiRequest.rest.assign(rest);
  wiRequest.result = result;
  wiRequest.room = room;
  wiRequest.value = nullptr;
  wiRequest.valueBytes = 0;
  return WIGet();
}

int APLTaskLocal::AssignWIProperty(std::string_view member, std::string_view object,
                                   std::string_view rest, const uint8_t* value, uint64_t bytes) {
  if (!OnOwnThread() || !windowing) return kNoWindowing;
  wiRequest.memberName.assign(member);
  wiRequest.firstName.assign(object);
  wiRequest.rest.assign(rest);
  wiRequest.result = nullptr;
  wiRequest.room = 0;
  wiRequest.value = value;
  wiRequest.valueBytes = bytes;
  return WISet();
}

int APLTaskLocal::QwiCurrentEventObjectName(uint8_t* result, uint64_t room) {
  if (!OnOwnThread() || !windowing) return kNoWindowing;
  return windowing->CurrentEventObjectName(result, room);
}

int APLTaskLocal::QwiObjectIsVisible(std::string_view object, uint8_t* result, uint64_t room) {
  if (!OnOwnThread() || !windowing) return kNoWindowing;
  // A window made but not yet shown opens first, so the answer is its own.
  OpenPendingWIObject();
  return windowing->ObjectIsVisible(object, result, room);
}

int APLTaskLocal::QwiEventService(int32_t subFunction, int32_t a2, int32_t a3,
                                  const uint8_t* name, uint32_t nameLength, uint8_t* result,
                                  uint64_t room) {
  if (!OnOwnThread() || !windowing) return kNoWindowing;
  OpenPendingWIObject();
  LocalWaitSite site(*this);
  return windowing->EventService(site, subFunction, a2, a3, name, nameLength, result, room);
}

int APLTaskLocal::QwiSetEventMask(int32_t subFunction, int32_t a2, int32_t a3,
                                  const uint8_t* name, uint32_t nameLength, const uint8_t* value,
                                  uint64_t bytes) {
  if (!OnOwnThread() || !windowing) return kNoWindowing;
  return windowing->SetEventMask(subFunction, a2, a3, name, nameLength, value, bytes);
}

}  // namespace zelk
