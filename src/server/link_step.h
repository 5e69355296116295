// A step of the server task on its link.  A lost link ends the session as
// an end of input would, so that the interpreter unwinds through its own
// way out, and the server process ends with kLinkLostExit.
#pragma once

#include "interpreter/engine/recovery.h"
#include "link/apl_link.h"

namespace zelk {

// The exit code of a session whose client went away.
inline constexpr int kLinkLostExit = 3;

template <typename Step>
auto OnLink(Step step) -> decltype(step()) {
  try {
    return step();
  } catch (const LinkFailure&) {
    throw EndSession{kLinkLostExit};
  }
}

}  // namespace zelk
