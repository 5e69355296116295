// Every request a server session sends its client, and whether the client
// may hold it while a person answers: a box or dialog of the program's,
// the gate's question (may the server do this?), the editor, the stopped
// dialog, a menu.  A request that may wait for a person is sent by the
// server's ending-aware road: told of the server's ending, the client
// takes away what it shows, the request answers INTERRUPT where the
// program waits, and the session comes to its prompt to be saved.  A
// request here that does not wait answers at once, or after work that
// takes only a while.
#pragma once

#include <cstdint>

#include "link/apl_link.h"
#include "link/link_database_files.h"
#include "link/link_file_locks.h"
#include "link/link_host_calls.h"

namespace zelk::link_requests {

struct ServerRequestKind {
  uint16_t code;
  const char* name;
  bool waitsForPerson;
};

// One row for each code from kFirstServerRequest to kLastServerRequest.
// The client's file requests (2025-2051) are declared with the server's
// file service; their numbers stand here.  Those that change a file of the
// user's may put the gate's question (server_user_files "ask") too; they
// are not yet sent by the ending-aware road and are marked as they are
// sent.
inline constexpr ServerRequestKind kServerRequestKinds[] = {
    {link_code::kServerEndSession, "the session's end", false},
    {link_code::kClientInformation, "the client's information", false},
    {link_code::kReadKey, "a key read (the program's wait for a key)", true},
    {link_code::kGetCurrentLine, "the session's current line", false},
    {link_code::kReadLine, "a line read (⎕, ⍞, the prompt)", true},
    {link_code::kOutput, "output", false},
    {link_code::kSessionControl, "a session control", false},
    {link_code::kSetCursor, "the cursor set", false},
    {link_code::kGetCursorInfo, "the cursor read", false},
    {link_code::kWorkspaceRenamed, "the workspace renamed", false},
    {link_code::kRequestEdit, "the editor a program waits for", true},
    {link_code::kRequestChart, "a chart", false},
    {link_code::kOpenPendingWIObject, "a windowing object opened", false},
    {link_code::kErrorOutput, "error output", false},
    {link_code::kSetFunctionKey, "a function key set (the gate's question)", true},
    {link_code::kGetFunctionKey, "a function key read (the gate's question)", true},
    {link_code::kWISet, "a member set (a box, dialog or menu of the program's)", true},
    {link_code::kWIGet, "a member read (a box, dialog or menu of the program's)", true},
    {link_code::kWIEventService, "the event service", false},
    {link_code::kWIObjectVisible, "an object's visibility", false},
    {link_code::kWICurrentEventObject, "the event's object", false},
    {link_code::kNotifyStopped, "the stopped dialog", true},
    {link_code::kSessionPrint, "session printing (a failure told in a box nobody waits for)", false},
    {link_host_calls::kExternalCall, "an external call (the gate's question)", true},
    {link_host_calls::kShellCommand, "a shell command (the gate's question)", true},
    {2025, "a file opened", false},
    {2026, "a file read", false},
    {2027, "a file written", false},
    {2028, "a file's position", false},
    {2029, "a file closed", false},
    {2030, "a file deleted", false},
    {2031, "a workspace opened", false},
    {2032, "a workspace's size", false},
    {2033, "a workspace deleted", false},
    {2034, "a workspace created", false},
    {2035, "a listing begun", false},
    {2036, "a listing's next entry", false},
    {2037, "a listing ended", false},
    {2038, "a file error's text", false},
    {2039, "a folder listed", false},
    {2040, "a native file created", false},
    {2041, "a native file opened", false},
    {2042, "a native file closed", false},
    {2043, "a native file erased", false},
    {2044, "a native file's position", false},
    {2045, "a native file read", false},
    {2046, "a native file written", false},
    {2047, "a file renamed", false},
    {2048, "a native file resized", false},
    {2049, "a file's type set", false},
    {2050, "a file's type read", false},
    {2051, "a native file locked", false},
    {link_file_locks::kComponentOpen, "a component file opened", false},
    {link_file_locks::kComponentLock, "a component file locked", false},
    {link_database_files::kDatabaseFile, "a database file", false},
};

// Each code of the range has its row, in order, once: a request added to
// the link without one here does not build.
constexpr bool EveryServerRequestHasARow() {
  uint16_t next = link_code::kFirstServerRequest;
  for (const ServerRequestKind& kind : kServerRequestKinds)
    if (kind.code != next++) return false;
  return next == link_code::kLastServerRequest + 1;
}
static_assert(EveryServerRequestHasARow(), "a request of the server's has no row in kServerRequestKinds");

// Whether the client may hold a request of this code while a person
// answers.
constexpr bool WaitsForPerson(uint16_t code) {
  for (const ServerRequestKind& kind : kServerRequestKinds)
    if (kind.code == code) return kind.waitsForPerson;
  return false;
}

}  // namespace zelk::link_requests
