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
#include <memory>
#include <string>

#include "app/client_gate.h"
#include "wi/model/qwi_object.h"

namespace zelk {

struct TPrintSpecification;

// A path (POSIX form) a program handed to a member: 0 with `path` the file
// to use (for a server session, the real path inside the allowed folders),
// or qwi_error::kRefused with `path` left as it was.
int QwiConfinePath(QwiTaskSite* task, std::string& path);

// A text about a file (a library's or the system's reason for a failure)
// as the program may read it: for a server session every mention of
// `real`, the path its gate confined the program's name to, says `named`,
// the name the program gave (where the client keeps its folders is none
// of the session's business).  A task of this machine reads it as it is.
std::string QwiTextAsNamed(QwiTaskSite* task, std::string text, const std::string& real, const std::string& named);

// The files an object writes for its program, while the value lives (on
// the thread that writes them).  Each path is confined as QwiConfinePath
// confines it; for a server session it is also refused when the file
// there is one the session did not make and the user does not allow it to
// be changed so, and every file written whole there (or made in a folder
// given) is the session's: the client's record of server-made files notes
// it just before it takes its name, and only when it does (a write refused
// or failed notes nothing).  A task of this machine writes as its user may.
class QwiWrittenFiles {
 public:
  explicit QwiWrittenFiles(QwiTaskSite* task);
  ~QwiWrittenFiles();
  QwiWrittenFiles(const QwiWrittenFiles&) = delete;
  QwiWrittenFiles& operator=(const QwiWrittenFiles&) = delete;
  // A file written whole (replacing what is there), or removed: 0 with
  // `path` the file to use, or qwi_error::kRefused.
  int Confine(std::string& path, FileChange change = FileChange::kReplace);
  // A folder the object makes new files in (never in another's place): 0
  // with `folder` the folder to use, or qwi_error::kRefused.
  int ConfineFolder(std::string& folder);

 private:
  QwiTaskSite* task_;
  std::shared_ptr<ClientGate::WriteWatch> watch_;
  std::unique_ptr<WholeFileWatchScope> scope_;
};

// Whether the program may have an object make a new file at `path`, under a
// name the object chose, in a folder it reaches (confined): always for a
// task of this machine; for a server session never under a name a hangup
// save keeps for another's save (ClientGate::IsKeptName: CONTINUE and every
// name beginning with it, another server session's SERVER-... copy), nor
// where programs of this machine read files unasked (a hidden name, a
// place of host/settings/start_up_places.h), nor when the client's record
// of server-made files cannot note it.
bool QwiMayMakeFile(QwiTaskSite* task, const std::string& path);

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
// (TPrinter::jobWatch): nothing for a task of this machine; for a server
// session its gate's watch, which records the file as the session's just
// before it takes its name.
std::shared_ptr<WholeFileWatch> QwiPrintWatch(QwiTaskSite* task);

// The print record the program's printing uses and its printer objects and
// print dialogs set: the application's for a task of this machine; for a
// server session its own, so that what it sets never reaches the user's
// own sessions.
TPrintSpecification& QwiPrintRecord(QwiTaskSite* task);

}  // namespace zelk
