// ⎕SQL: the right argument's keyword and arguments handed to the task's
// database connections (host/foreign/sql_interface.h), whose three-item answer, or
// list of ties, becomes the result.  The plug-ins are found in the folder
// "bin" of the application folder unless a call names a path.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// ⎕SQL R on connection 0, and L ⎕SQL R on connection L.
void QuadSqlMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadSqlDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
