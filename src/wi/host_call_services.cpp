// The family table of the window side's host-call families.
#include "wi/host_call_services.h"

#include "app/front_end.h"
#include "app/host_call_families.h"

namespace zelk {

void InstallHostCallFamilies(FrontEnd& frontEnd) {
  HostCallFamilyTable& table = frontEnd.hostCallFamilies;
  (void)table;
}

}  // namespace zelk
