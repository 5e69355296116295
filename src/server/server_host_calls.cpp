// A server session's shell commands and external calls, run on the
// client's machine.  The client runs them only when its user allows it;
// what it answers is checked here before the interpreter sees it: a reply
// without its items, a text shorter or longer than its count or a code no
// call gives is a failure, never read past.
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/charset.h"
#include "host/system/shell_runner.h"
#include "link/apl_link.h"
#include "link/link_database_files.h"
#include "link/link_host_calls.h"
#include "server/link_step.h"
#include "server/server_task.h"

namespace zelk {

namespace {

namespace lh = link_host_calls;

constexpr int kDomain = 12;

// The codes an external call may answer (besides 0).
bool IsExternalCallCode(int32_t code) {
  switch (code) {
    case 4: case 8: case 12: case 16: case 20: case 24: case 44: case 88: case 104: case 112:
      return true;
    default:
      return false;
  }
}

// A path after its links where they resolve, else as it stands, without
// the "/" at its end.
std::string Resolved(const std::string& path) {
  char real[PATH_MAX];
  std::string resolved = realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  return resolved;
}

bool Within(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            (folder == "/" || path[folder.size()] == '/'));
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool ServerTask::PathInClientFolders(const std::string& path) {
  // The client's folders as they are now: the user may have served another
  // since the session began.  A client that kept its folders to itself
  // leaves the session on this machine's files, and one that does not
  // tell them now may serve any: either way every folder may hold the
  // session's files.
  if (!ClientHostNow()) return true;
  const ClientHostData& client = ClientHost();
  const std::string resolved = Resolved(path);
  std::vector<std::string> folders(client.libraries.begin(), client.libraries.end());
  folders.push_back(client.documents);
  for (const std::string& given : folders) {
    const std::string folder = Trimmed(given);
    if (folder.empty()) continue;
    // A folder the client names from a place of its own (its current
    // folder, its "~") may be any of this machine's.
    if (folder[0] != '/') return true;
    if (Within(resolved, Resolved(folder)) || Within(path, folder)) return true;
  }
  return false;
}

int64_t ServerTask::RunShellCommandElsewhere(const uint8_t* command, uint32_t length, uint8_t* buffer,
                                             uint32_t room, uint32_t timeLimitSeconds) {
  const std::string text(reinterpret_cast<const char*>(command), length);
  // Only a command the client would read whole may go: a NUL would end it
  // early, and the client refuses a longer one as the shell runner does.
  if (text.find('\0') != std::string::npos) return shellrun::kFailed;
  ServiceTick();
  Flush();
  std::string output;
  const int64_t n = OnLink([&]() -> int64_t {
    link_.StartRequest(lh::kShellCommand, text.size() + 64);
    link_.AddString(text);
    link_.AddInt(int32_t(std::min<uint32_t>(timeLimitSeconds, lh::kLongestTimeLimit)));
    const LinkHeader& h = TransactTellingAnEnding();
    NoteAttention();
    if (h.code == link_code::kErrorReply)
      return h.status == lh::kRefusedStatus       ? kRefusedElsewhere
             : h.status == lh::kInterruptedStatus ? kInterruptedElsewhere
                                                  : shellrun::kFailed;
    if (h.code != link_code::kReply || h.itemCount < 1 || link_.ItemKind(0) != link_item::kInteger)
      return shellrun::kFailed;
    const int32_t answer = link_.GetInt(0);
    if (answer < 0)
      return answer == shellrun::kNoRoom || answer == shellrun::kTooLong ? answer : shellrun::kFailed;
    if (h.itemCount < 2 || link_.ItemKind(1) != link_item::kString) return shellrun::kFailed;
    uint32_t sent = 0;
    const char* chars = link_.GetString(1, &sent);
    // The count must be the text's own length.
    if (chars == nullptr || sent != uint32_t(answer)) return shellrun::kFailed;
    output.assign(chars, sent);
    return answer;
  });
  if (n < 0) return n;
  if (room == 0) {
    // The output into the session, with a line end after it.
    WriteSessionOutput(reinterpret_cast<const uint8_t*>(output.data()), uint32_t(output.size()));
    WriteSessionChar(ch::kNewline);
    return n;
  }
  // The text and a NUL after it must fit.
  if (uint64_t(n) + 1 > room) return shellrun::kNoRoom;
  std::memcpy(buffer, output.data(), output.size());
  buffer[n] = 0;
  return n;
}

int ServerTask::CallExternalElsewhere(std::string_view declaration, const uint8_t* right, uint64_t rightBytes,
                                      uint8_t* result, int64_t room) {
  if (declaration.find('\0') != std::string_view::npos) return kDomain;
  if (rightBytes > kLargestWindowValue) return 104;
  if (room <= 0) return 4;
  ServiceTick();
  Flush();
  return OnLink([&]() -> int {
    link_.StartRequest(lh::kExternalCall, rightBytes + declaration.size() + 128);
    // No left argument; the right one, or a null item when there is none.
    link_.AddItem(link_item::kArray, nullptr);
    link_.AddItem(link_item::kArray, right);
    link_.AddString(std::string(declaration));
    const LinkHeader& h = TransactTellingAnEnding();
    NoteAttention();
    if (h.code == link_code::kErrorReply)
      return h.status == lh::kRefusedStatus       ? int(kRefusedElsewhere)
             : h.status == lh::kInterruptedStatus ? int(kInterruptedElsewhere)
                                                  : kDomain;
    if (h.code != link_code::kReply || h.itemCount < 1 || link_.ItemKind(0) != link_item::kInteger)
      return kDomain;
    const int32_t code = link_.GetInt(0);
    if (code != 0) return IsExternalCallCode(code) ? code : kDomain;
    if (h.itemCount < 2 || link_.ItemKind(1) != link_item::kArray) return kDomain;
    // The array was checked whole on receipt; one larger than the room is
    // WS FULL, as the call itself answers.
    return link_.CopyArrayItem(1, result, uint64_t(room));
  });
}

int ServerTask::DatabaseFileElsewhere(const std::string& given, std::string& answer) {
  answer = "Refused: the client gave no answer";
  if (given.find('\0') != std::string::npos) return 1;
  // A plain name lies in the client's default library, as a workspace's does.
  std::string path = given;
  if (!path.starts_with("/") && !path.starts_with("~/")) {
    const std::string& library = ClientHost().libraries[0];
    if (!library.empty()) path = library + (library.ends_with("/") ? "" : "/") + path;
  }
  ServiceTick();
  Flush();
  return OnLink([&]() -> int {
    link_.StartRequest(link_database_files::kDatabaseFile, path.size() + 64);
    link_.AddString(path);
    const LinkHeader& h = TransactTellingAnEnding();
    NoteAttention();
    if (h.code != link_code::kReply || h.itemCount < 2 || link_.ItemKind(0) != link_item::kInteger ||
        link_.ItemKind(1) != link_item::kString)
      return 1;
    const int32_t code = link_.GetInt(0);
    const char* text = link_.GetString(1);
    if (text == nullptr) return 1;
    answer = text;
    // A path allowed is one the client's gate made whole: absolute, no link.
    if (code == 0 && (answer.empty() || answer[0] != '/')) {
      answer = "Refused: the client gave no path";
      return 1;
    }
    return code == 0 ? 0 : 1;
  });
}

}  // namespace zelk
