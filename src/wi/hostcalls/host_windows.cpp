// Finding the windows that the host-call families address by number.
#include "wi/hostcalls/host_windows.h"

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/host_call_families.h"
#include "app/shell_window.h"
#include "components/model/form.h"
#include "host/calls/host_call_channel.h"
#include "wi/model/qwi_object.h"
#include "wi/tasks/qwi_factory.h"
#include "wi/tasks/qwi_host_windows.h"
#include "wi/tasks/qwi_task_port.h"

namespace zelk {

APLTask* CallingTask() { return HostCallTask(); }

QwiObj* FindHostWindowObject(APLTask& task, int32_t windowNumber) {
  // 0 to 2 are the session window and the printer page, never an object.
  if (windowNumber <= hostwindow::kPrinterPage) return nullptr;
  auto* port = dynamic_cast<QwiTaskPort*>(task.windowing.get());
  return port != nullptr ? FindHostWindowObject(&port->System(), windowNumber) : nullptr;
}

TForm* FindHostWindowOf(APLTask& task, int32_t windowNumber) {
  auto* port = dynamic_cast<QwiTaskPort*>(task.windowing.get());
  return FindProgramHostWindow(port != nullptr ? &port->System() : nullptr, task, windowNumber);
}

TForm* FindHostWindow(int32_t windowNumber) {
  APLTask* task = CallingTask();
  return task != nullptr ? FindHostWindowOf(*task, windowNumber) : nullptr;
}

}  // namespace zelk
