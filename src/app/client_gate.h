// ClientGate: everything a server session asks of this machine passes
// here.  A session whose interpreter runs in an interpreter server is a
// stranger to this machine: it reaches files only inside the library
// folders and the Documents folder (real paths, checked by prefix), and
// starts a local child task, runs a shell command, calls native code, sets
// or reads the function keys, uses the clipboard or reaches the network
// only as the user's settings allow (host/settings/server_policy.h): refused, asked
// each time in a box, or allowed.  The remote task serves its server's
// file, workspace, shell, external-call and function-key requests through
// its gate, and the session's interface objects (which live in this
// process) ask the same gate before they open a file the program named,
// start a task, touch the clipboard or are made to reach the network.  The
// gate keeps the session's print settings apart from the user's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/dialogs/printer.h"
#include "host/settings/server_policy.h"

namespace zelk {

class APLTask;

class ClientGate {
 public:
  // The gate of the server session `task`: its boxes are shown on the main
  // thread, reached through the task when asked on the task's thread.
  explicit ClientGate(APLTask& task) : task_(task) {}
  ClientGate(const ClientGate&) = delete;
  ClientGate& operator=(const ClientGate&) = delete;

  // Whether the server may do this now: the setting, or the user's answer
  // to a box asking `question` (Yes and No, No the default).  On any thread.
  bool Allows(ServerReach reach, const std::string& question);
  // The question of such a box (host characters): what the server asks,
  // `what` whole when it fits the box, else its beginning with a note that
  // it was cut, so that the user knows he has not seen it all; then the
  // ending.
  static std::string Question(const std::string& asks, const std::string& what, const std::string& ending);

  // The folders a server's path may reach (real paths): the library
  // folders and the Documents folder.
  std::vector<std::string> AllowedFolders() const;
  // The real path a server's path stands for when it lies inside an allowed
  // folder (the file itself need not exist, its folder must); empty when
  // it does not.  A relative path is taken from this process's folder.
  std::string ConfinedPath(const std::string& path) const;
  // Where the server's printed pages go when no file was named, and pages
  // a printer did not take are kept: the Documents folder when it is one
  // of the allowed folders, else the first of them (empty when none
  // exists).
  std::string PrintFolder() const;
  // The session's own print record, which its printing uses and its
  // programs and dialogs set (page format, destination, copies, a file
  // named), so that the user's own sessions keep theirs.  Made at first
  // use from the user's record, less the file he named there: the
  // session's pages go to PrintFolder until a file is named in its own
  // print dialog.
  TPrintSpecification& PrintRecord();

 private:
  APLTask& task_;
  std::unique_ptr<TPrintSpecification> printRecord_;
};

}  // namespace zelk
