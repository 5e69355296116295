// What an interface object may reach on this machine for its program.  A
// task of this machine reaches what its user may; the objects of a server
// session live in this process too, but the client's gate of that session
// (app/client_gate.h) decides what they may reach: a file a program names
// in a member or method only inside the allowed folders, a task of this
// machine only as the user's settings allow.  A name the user chose in a
// file dialog is the user's own choice and is not confined.
#pragma once

#include <string>

#include "wi/model/qwi_object.h"

namespace zelk {

// A path (POSIX form) a program handed to a member: 0 with `path` the file
// to use (for a server session, the real path inside the allowed folders),
// or qwi_error::kRefused with `path` left as it was.
int QwiConfinePath(QwiTaskSite* task, std::string& path);

// Whether the object's program may start a task of this machine: always
// for a task of this machine; for a server session as the user's setting
// says (a box asking `question` when it says ask).
bool QwiMayStartLocalTask(QwiTaskSite* task, const std::string& question);

}  // namespace zelk
