#include "environment/environment.h"

#include "app/front_end.h"
#include "environment/printing.h"

namespace zelk {

void InstallEnvironment(FrontEnd& frontEnd) {
  InstallPrinting(frontEnd);
}

}  // namespace zelk
