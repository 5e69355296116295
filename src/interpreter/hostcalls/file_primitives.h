// The file-access primitives: component files without ties.  ⍇ reads (and,
// dyadic, answers queries and renumbers files), ⍈ writes, ⍗ deletes a
// component or erases a file, ⍐ sets size limits and holds.  A file is named
// by its number in the container file of a library, the library given as
// an axis (0 without one, whatever ⎕IO); the right argument is file,
// component, user and passnumber, missing ones 0.  The user must be the
// task's own (0 stands for it).  Library 1000 is the host-call channel for
// monadic ⍇ and dyadic ⍈, and refused by the other forms.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

void FilePrimitiveRead(Workspace& ws, uint32_t left, uint32_t right, uint32_t function,
                       uint32_t property);
void FilePrimitiveQuery(Workspace& ws, uint32_t left, uint32_t right, uint32_t function,
                        uint32_t property);
void FilePrimitiveWrite(Workspace& ws, uint32_t left, uint32_t right, uint32_t function,
                        uint32_t property);
void FilePrimitiveDeleteComponent(Workspace& ws, uint32_t left, uint32_t right,
                                  uint32_t function, uint32_t property);
void FilePrimitiveEraseFile(Workspace& ws, uint32_t left, uint32_t right, uint32_t function,
                            uint32_t property);
void FilePrimitiveSetSizeLimit(Workspace& ws, uint32_t left, uint32_t right, uint32_t function,
                               uint32_t property);
void FilePrimitiveHold(Workspace& ws, uint32_t left, uint32_t right, uint32_t function,
                       uint32_t property);

}  // namespace zelk
