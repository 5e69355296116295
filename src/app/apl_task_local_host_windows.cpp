// The host-window and Toolbox entries the interpreter calls on a local
// task: each is decided on the main thread, where windows live, as one
// step while the task waits.
#include "app/apl_task_local.h"

namespace zelk {

int APLTaskLocal::HostWindowRead(int32_t subFunction, int32_t a2, uint8_t* result,
                                 uint64_t room) {
  if (!OnOwnThread() || !windowing) return kNoWindowing;
  OpenPendingWIObject();
  return ServeInMainThread([&] { return windowing->HostWindowRead(subFunction, a2, result, room); });
}

int APLTaskLocal::HostWindowWrite(int32_t subFunction, int32_t a2, const uint8_t* value,
                                  uint64_t bytes) {
  if (!OnOwnThread() || !windowing) return kNoWindowing;
  OpenPendingWIObject();
  return ServeInMainThread([&] { return windowing->HostWindowWrite(subFunction, a2, value, bytes); });
}

int APLTaskLocal::CloseHostWindow(int32_t number) {
  if (!OnOwnThread() || !windowing) return kNoWindowing;
  return ServeInMainThread([&] { return windowing->CloseHostWindow(number); });
}

int APLTaskLocal::SetUpHostWindow(int32_t number, const int32_t* settings, const uint8_t* title,
                                  int32_t titleLength) {
  if (!OnOwnThread() || !windowing) return kNoWindowing;
  return ServeInMainThread([&] {
    return windowing->SetUpHostWindow(number, settings, title, titleLength);
  });
}

int APLTaskLocal::RunToolboxList(ToolboxListRun& list) {
  if (!OnOwnThread() || !windowing) return TaskServices::RunToolboxList(list);
  OpenPendingWIObject();
  return ServeInMainThread([&] { return windowing->RunToolboxList(list); });
}

}  // namespace zelk
