// ⎕OV: overlay packages.  0 ⎕OV names packs the named variables, functions
// and operators into one array, an empty integer vector whose object
// carries them; 1 ⎕OV package defines them (functions locked, stops and
// traces cleared), 2 ⎕OV package defines them as they were packed, 3 ⎕OV
// package lists their names.  A package may come from a file: every size,
// offset, count and name in it is checked before anything is defined.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

void QuadOv(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
