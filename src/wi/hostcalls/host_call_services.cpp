// The family table of the window side's host-call families, and the
// installation of the whole window side.
#include "wi/hostcalls/host_call_services.h"

#include <memory>

#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/host_call_families.h"
#include "host/calls/resource_family.h"
#include "host/settings/function_key_texts.h"
#include "wi/hostcalls/host_clipboard.h"
#include "wi/hostcalls/host_menus.h"
#include "wi/hostcalls/host_system_info.h"
#include "wi/tasks/qwi_task_port.h"

namespace zelk {

namespace {

int FunctionKeysReadEntry(int32_t, int32_t, int32_t, const uint8_t*, uint32_t,
                          uint8_t* destination, int64_t room) {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd == nullptr) return hostcall::kNotOffered;
  return FunctionKeysRead(frontEnd->functionKeys, destination, room,
                          frontEnd->settings.translationPair);
}

int FunctionKeysWriteEntry(int32_t, int32_t, int32_t, const uint8_t*, uint32_t,
                           const uint8_t* value, uint64_t bytes) {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd == nullptr) return hostcall::kNotOffered;
  // A text the keys could not type whole is refused with the reason.
  return FunctionKeysWrite(frontEnd->functionKeys, value, bytes, frontEnd->settings.translationPair,
                           &GetTaskHostCallState().failureReason);
}

int ResourceReadEntry(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t*, uint32_t,
                      uint8_t* destination, int64_t room) {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd == nullptr) return hostcall::kNotOffered;
  return ResourceRead(frontEnd->programResources, frontEnd->settings.folders, subFunction, a2, a3,
                      destination, room);
}

int ResourceWriteEntry(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t*, uint32_t,
                       const uint8_t* value, uint64_t bytes) {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd == nullptr) return hostcall::kNotOffered;
  return ResourceWrite(frontEnd->programResources, frontEnd->settings.folders, subFunction, a2,
                       a3, value, bytes);
}

}  // namespace

void InstallHostCallFamilies(FrontEnd& frontEnd) {
  HostCallFamilyTable& table = frontEnd.hostCallFamilies;
  table.Register(hostcall::kSystemFamily, HostCallSystemRead, HostCallSystemWrite);
  table.Register(hostcall::kMenuFamily, HostCallMenuRead, HostCallMenuWrite);
  table.Register(hostcall::kClipboardFamily, HostCallClipboardRead, HostCallClipboardWrite);
  table.Register(hostcall::kFunctionKeyFamily, FunctionKeysReadEntry, FunctionKeysWriteEntry);
  table.Register(hostcall::kResourceFamily, ResourceReadEntry, ResourceWriteEntry);
}

void InstallWindowingObjects(FrontEnd& frontEnd) {
  frontEnd.makers.systemObject = [](APLTask& task) {
    task.windowing = std::make_unique<QwiTaskPort>(task);
  };
  InstallHostCallFamilies(frontEnd);
}

}  // namespace zelk
