#include "environment/environment.h"

#include "app/front_end.h"
#include "environment/help_viewer.h"

namespace zelk {

void InstallEnvironment(FrontEnd& frontEnd) {
  InstallHelp(frontEnd);
}

}  // namespace zelk
