// ⎕AT: one kind of attribute of each named object, one row of integers per
// name: 1 its valences, 2 the time of its last definition, 3 its execution
// properties, 4 its size in bytes.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

void QuadAt(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
