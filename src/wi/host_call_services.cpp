// The family table of the window side's host-call families.
#include "wi/host_call_services.h"

#include "app/front_end.h"
#include "app/host_call_families.h"
#include "wi/host_clipboard.h"
#include "wi/host_function_keys.h"
#include "wi/host_menus.h"
#include "wi/host_resources.h"
#include "wi/host_system_info.h"

namespace zelk {

void InstallHostCallFamilies(FrontEnd& frontEnd) {
  HostCallFamilyTable& table = frontEnd.hostCallFamilies;
  table.Register(hostcall::kSystemFamily, HostCallSystemRead, HostCallSystemWrite);
  table.Register(hostcall::kMenuFamily, HostCallMenuRead, HostCallMenuWrite);
  table.Register(hostcall::kClipboardFamily, HostCallClipboardRead, HostCallClipboardWrite);
  table.Register(hostcall::kFunctionKeyFamily, HostCallFunctionKeysRead,
                 HostCallFunctionKeysWrite);
  table.Register(hostcall::kResourceFamily, HostCallResourceRead, HostCallResourceWrite);
}

}  // namespace zelk
