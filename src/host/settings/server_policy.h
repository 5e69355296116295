// What a server session may do on this machine, as the user's settings say.
// A session whose interpreter runs in an interpreter server reaches this
// machine only through the client; these kinds of reach go further than
// the session's own windows and the library folders, and each is refused,
// asked of the user each time, or allowed, on its own setting:
//   local child tasks (an APL object opened without a host: a task of this
//     machine, which may then do anything its user may)  server_child_tasks
//   shell commands (⎕HOST, )HOST)                       server_shell_commands
//   external calls (⎕NA: native code)                   server_external_calls
//   the function keys (⎕PFKEY: a key's text is typed into every session
//     window of this machine)                           server_function_keys
//   the clipboard (what the user copied in any program)  server_clipboard
//   the network (the Socket, HTTPClient, Sendmail, Getmail and Browser
//     objects, and APL objects on an interpreter server: connections
//     from this machine, to its own services too)        server_network
//   the user's own files (a file in the folders a server session reaches
//     that the session did not make itself: replacing it, writing into
//     it, renaming or deleting it; a workspace the user then loads runs
//     its latent expression as the user)                 server_user_files
// The two host-call settings fall back on the older server_host_calls,
// which covers both, while they are empty.  Any other text than "ask" or
// "allow" (letters in either case) refuses.
#pragma once

#include <iterator>
#include <string_view>

#include "host/settings/settings.h"

namespace zelk {

enum class ServerReach {
  kChildTasks,
  kShellCommands,
  kExternalCalls,
  kFunctionKeys,
  kClipboard,
  kNetwork,
  kUserFiles,
};
// Every kind, in order.
inline constexpr ServerReach kEveryServerReach[] = {
    ServerReach::kChildTasks, ServerReach::kShellCommands, ServerReach::kExternalCalls, ServerReach::kFunctionKeys,
    ServerReach::kClipboard,  ServerReach::kNetwork,       ServerReach::kUserFiles,
};
static_assert(std::size(kEveryServerReach) == size_t(ServerReach::kUserFiles) + 1,
              "a kind of reach is missing from kEveryServerReach");
enum class ReachMode { kRefuse, kAsk, kAllow };

// The mode the settings give a kind of reach.
ReachMode ServerReachMode(const SettingsBlock& settings, ServerReach reach);
// Stores a mode in the reach's own setting.
void SetServerReachMode(SettingsBlock& settings, ServerReach reach, ReachMode mode);
// The setting's word for a mode: "refuse", "ask" or "allow".
const char* ReachModeWord(ReachMode mode);

}  // namespace zelk
