#include "app/application_version.h"

#ifndef ZELK_VERSION
#define ZELK_VERSION "0.0.0"
#endif

namespace zelk {

const char* ZelkApplicationVersion() { return ZELK_VERSION; }

}  // namespace zelk
