#include "environment/environment.h"

#include "app/front_end.h"

namespace zelk {

void InstallEnvironment(FrontEnd& frontEnd) {
  (void)frontEnd;
}

}  // namespace zelk
