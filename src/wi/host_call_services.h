// The host-call families of the window side, given to the front end's
// table: one line per family in InstallHostCallFamilies.
#pragma once

namespace zelk {

class FrontEnd;

// Registers every family the window side serves.  Called with the
// windowing objects' installation, so every front end with interface
// objects has them.
void InstallHostCallFamilies(FrontEnd& frontEnd);

}  // namespace zelk
