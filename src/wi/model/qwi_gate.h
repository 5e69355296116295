// What an interface object may reach on this machine for its program.  A
// task of this machine reaches what its user may; the objects of a server
// session live in this process too, but the client's gate of that session
// (app/client_gate.h) decides what they may reach: a file a program names
// in a member or method only inside the allowed folders; a task of this
// machine, the clipboard and the network only as the user's settings
// allow; its print settings are its own.  A name the user chose in a file
// dialog, and what the user does with the keys and the mouse in a
// program's window (a copy or a paste of his own), are the user's own and
// pass no gate.
#pragma once

#include <functional>
#include <string>

#include "app/client_gate.h"
#include "wi/model/qwi_object.h"

namespace zelk {

struct TPrintSpecification;

// A path (POSIX form) a program handed to a member: 0 with `path` the file
// to use (for a server session, the real path inside the allowed folders),
// or qwi_error::kRefused with `path` left as it was.
int QwiConfinePath(QwiTaskSite* task, std::string& path);
// The same for a file the program has an object write (replacing what is
// there): for a server session also refused when the file is one the
// session did not make and the user does not allow it to be replaced; the
// file the object then leaves there, however it writes it, is the
// session's once the request is over (ClientGate::NoteWriting).
int QwiConfineWrittenPath(QwiTaskSite* task, std::string& path);

// The system's reason a file cannot be written at `path` (a folder that is
// not there, one not writable, ...), found by opening it for writing; a
// file made only to ask is taken away again.  Empty when it can be.
std::string QwiWhyNotWritable(const std::string& path);

// Whether the program may have an object make a new file named `name` in a
// folder it reaches: always for a task of this machine; for a server
// session never under a name a hangup save keeps for another's save
// (ClientGate::IsKeptName: CONTINUE and every name beginning with it,
// another server session's SERVER-... copy).
bool QwiMayMakeFile(QwiTaskSite* task, const std::string& name);
// An object of the program has made the file at `path`: for a server
// session the file is its own, and the client's record of server-made
// files names it.  False when the record cannot (the caller takes the file
// back: unmarked, it would be taken for the user's).
bool QwiNoteMadeFile(QwiTaskSite* task, const std::string& path);

// Whether the object's program may start a task of this machine: always
// for a task of this machine; for a server session as the user's setting
// says (a box asking `question` when it says ask).
bool QwiMayStartLocalTask(QwiTaskSite* task, const GateQuestion& question);

// Whether the program may read the clipboard (what the user copied in any
// program) or replace what it holds: 0 for a task of this machine; for a
// server session as the user's setting says, qwi_error::kRefused when it
// may not.
enum class ClipboardUse { kRead, kReplace };
int QwiMayUseClipboard(QwiTaskSite* task, ClipboardUse use);

// Whether the program may make an object that reaches the network from
// this machine (its loopback services too), or open a task on an
// interpreter server: always for a task of this machine; for a server
// session as the user's setting says (a box asking `question`).
bool QwiMayReachNetwork(QwiTaskSite* task, const GateQuestion& question);

// Whether the object's program runs in an interpreter server.
bool QwiIsServerSession(QwiTaskSite* task);

// Where the program's printed pages go when no file was named (and pages a
// printer did not take are kept): empty for a task of this machine (the
// user's home folder); for a server session a folder its files are
// confined to.
std::string QwiPrintFolder(QwiTaskSite* task);

// What notes each file a print job of the program leaves on this machine
// (TPrinter::jobFileMade): nothing for a task of this machine; for a
// server session its gate, which records the file as the session's.
std::function<bool(const std::string& path)> QwiPrintedFileNote(QwiTaskSite* task);

// The print record the program's printing uses and its printer objects and
// print dialogs set: the application's for a task of this machine; for a
// server session its own, so that what it sets never reaches the user's
// own sessions.
TPrintSpecification& QwiPrintRecord(QwiTaskSite* task);

}  // namespace zelk
