// The host-call families of the window side, given to the front end's
// table: one line per family in InstallHostCallFamilies.
#pragma once

namespace zelk {

class FrontEnd;

// Registers every family the window side serves.  Called with the
// windowing objects' installation, so every front end with interface
// objects has them.
void InstallHostCallFamilies(FrontEnd& frontEnd);

// Installs the window side: the System object's maker (every local task
// gets its port) and the host-call families.
void InstallWindowingObjects(FrontEnd& frontEnd);

}  // namespace zelk
