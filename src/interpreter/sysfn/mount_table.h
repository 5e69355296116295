// ⎕MOUNT: the task's library mount table, ten rows of 255 characters naming
// the folders of libraries 0 to 9 (a blank row: the default workspace
// folder).  A character argument replaces the first rows and returns the
// whole table as a matrix; a numeric one replaces the table's first bytes
// four at a time and returns its first 2520 bytes as 630 integers.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

void QuadMount(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
               uint32_t propertyWord);

}  // namespace zelk
