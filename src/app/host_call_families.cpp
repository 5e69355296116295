// The front end's table of host-call families and the per-task record.
#include "app/host_call_families.h"

#include "app/apl_task_local.h"
#include "app/front_end.h"
#include "components/model/timer_screen_mouse.h"
#include "interpreter/hostcalls/host_channel.h"

namespace zelk {

void HostCallFamilyTable::Register(int32_t family, HostCallReadEntry read,
                                   HostCallWriteEntry write) {
  if (family < 0 || family > hostcall::kLastFamily) return;
  entries_[size_t(family)] = Entries{read, write};
}

bool HostCallFamilyTable::Serves(int32_t family) const {
  return family >= 0 && family <= hostcall::kLastFamily &&
         (entries_[size_t(family)].read != nullptr || entries_[size_t(family)].write != nullptr);
}

int HostCallFamilyTable::Read(int32_t family, int32_t subFunction, int32_t a2, int32_t a3,
                              const uint8_t* name, uint32_t nameLength, uint8_t* destination,
                              int64_t room) const {
  if (family < 0 || family > hostcall::kLastFamily) return hostcall::kNotOffered;
  const HostCallReadEntry read = entries_[size_t(family)].read;
  if (read == nullptr) return hostcall::kNotOffered;
  return read(subFunction, a2, a3, name, nameLength, destination, room);
}

int HostCallFamilyTable::Write(int32_t family, int32_t subFunction, int32_t a2, int32_t a3,
                               const uint8_t* name, uint32_t nameLength, const uint8_t* value,
                               uint64_t bytes) const {
  if (family < 0 || family > hostcall::kLastFamily) return hostcall::kNotOffered;
  const HostCallWriteEntry write = entries_[size_t(family)].write;
  if (write == nullptr) return hostcall::kNotOffered;
  return write(subFunction, a2, a3, name, nameLength, value, bytes);
}

APLTask* HostCallTask() {
  if (auto* task = dynamic_cast<APLTask*>(tasks::Task::Current())) return task;
  if (FrontEnd* frontEnd = FrontEnd::Current()) return frontEnd->hostCallTask;
  return nullptr;
}

HostCallState& GetTaskHostCallState() {
  if (auto* task = dynamic_cast<APLTaskLocal*>(HostCallTask())) {
    if (Workspace* ws = task->GetWorkspace()) return HostChannelOf(*ws).host;
  }
  if (FrontEnd* frontEnd = FrontEnd::Current()) return frontEnd->mainThreadHostCalls;
  // No front end at all (a program's own tests of a service): one record.
  static HostCallState lone;
  return lone;
}

HostCallState& HostCallStateOf(APLTask& task) {
  if (auto* local = dynamic_cast<APLTaskLocal*>(&task)) {
    if (Workspace* ws = local->GetWorkspace()) return HostChannelOf(*ws).host;
  }
  if (FrontEnd* frontEnd = FrontEnd::Current()) return frontEnd->mainThreadHostCalls;
  static HostCallState lone;
  return lone;
}

void RestoreProgramCursor(APLTask& task) {
  auto* local = dynamic_cast<APLTaskLocal*>(&task);
  Workspace* ws = local != nullptr ? local->GetWorkspace() : nullptr;
  if (ws == nullptr) return;
  HostCallState& state = HostChannelOf(*ws).host;
  if (state.cursorFlag == 0) return;
  state.cursorFlag = 0;
  if (Screen != nullptr) Screen->SetCursor(0);
}

}  // namespace zelk
