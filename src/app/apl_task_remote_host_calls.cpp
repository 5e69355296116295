// The server's shell commands and external calls, run on this machine for
// a remote task.  A server may ask for anything, so nothing runs unless the
// task's gate allows it: the user's setting for shell commands or for
// external calls is "allow" (run them), "ask" (a box names the command or
// the declaration, and runs it on Yes) or anything else (refused, the
// default).  A refusal is an error reply of
// status 24, which the server reports as NONCE ERROR naming the client's
// refusal.  The request is checked before the user is asked or anything
// runs: the command no longer than the shell runner takes, the
// declaration bounded, the argument a whole exchange array, copied out of
// the link's buffer first.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/apl_task_remote.h"
#include "app/front_end.h"
#include "base/error_codes.h"
#include "base/task_console.h"
#include "host/exchange/host_text.h"
#include "host/foreign/external_calls.h"
#include "host/system/shell_runner.h"
#include "interpreter/engine/byte_order.h"
#include "link/link_host_calls.h"

namespace zelk {

namespace lh = link_host_calls;

// The libraries a server's external calls loaded here, and their
// declarations read: kept for the task's life, as a local task keeps its own.
struct RemoteExternalCalls {
  ExternalLibraries libraries;
  ExternalPlans plans;
};

namespace {

// What a server's shell command is handed while it runs: nothing is shown
// (its output is the reply), the windows go on between its polls, and an
// interrupt of this task stops it.
class HostCallConsole final : public TaskConsole {
 public:
  explicit HostCallConsole(APLTask& task) : task_(task) {}
  void WriteSessionChar(uint8_t) override {}
  bool GetTaskInterruptClearing() override { return true; }
  int PollInterpreter() override {
    task_.Yield();
    if (!task_.interruptPending) return 0;
    task_.interruptPending = false;
    return 1;
  }

 private:
  APLTask& task_;
};

// Clears a flag however the scope is left.
struct FlagWhile {
  explicit FlagWhile(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagWhile() { flag_ = false; }
  FlagWhile(const FlagWhile&) = delete;
  FlagWhile& operator=(const FlagWhile&) = delete;
  bool& flag_;
};

}  // namespace

bool APLTaskRemote::HostCallAllowed(ServerReach reach, const GateQuestion& question) {
  const bool allowed = gate_.Allows(reach, question);
  // The link may have failed while the box was up.
  if (lost_) throw LinkFailure(&link_, kLostMessage);
  return allowed;
}

void APLTaskRemote::ServeHostCall(const LinkHeader& h) {
  const int pair = GetFrontEnd().settings.translationPair;
  // What the box shows: the program's characters, each as itself.
  auto shown = [](const std::string& internal) { return InternalToUtf8(internal); };

  if (h.code == lh::kShellCommand) {
    // Everything is copied out of the link's buffer before the user is asked.
    uint32_t length = 0;
    const char* text =
        h.itemCount >= 2 && link_.ItemKind(0) == link_item::kString ? link_.GetString(0, &length) : nullptr;
    const int32_t asked = h.itemCount >= 2 && link_.ItemKind(1) == link_item::kInteger ? link_.GetInt(1) : 0;
    auto reply = [&](int64_t n, const std::string& output) {
      link_.StartReply(n >= 0 ? uint64_t(n) + 64 : 0);
      link_.AddInt(int32_t(n));
      if (n >= 0) link_.AddString(output);
      Reply();
    };
    if (text == nullptr) return reply(shellrun::kFailed, {});
    std::string command(text, length);
    // The arrows the shell runner skips do not count against the length.
    const size_t skipped = !command.empty() && (uint8_t(command[0]) == 85 || uint8_t(command[0]) == 89);
    if (command.size() - skipped > shellrun::kLongestCommand) return reply(shellrun::kTooLong, {});
    if (!HostCallAllowed(ServerReach::kShellCommands, {"asks to run this shell command on this computer:",
                                                       shown(command.substr(skipped)), "Run it?"}))
      return ReplyRefused(gate_.QuestionWithdrawn() ? lh::kInterruptedStatus : lh::kRefusedStatus);
    const uint32_t timeLimit = uint32_t(std::clamp(asked, lh::kShortestTimeLimit, lh::kLongestTimeLimit));
    LinkBuffer output(lh::kLargestReply);
    output[0] = 0;
    int64_t n;
    {
      FlagWhile running(servingHostCall_);
      interruptPending = false;
      HostCallConsole console(*this);
      n = HostRunShellCommand(&console, reinterpret_cast<const uint8_t*>(command.data()),
                              uint32_t(command.size()), output.data(), lh::kLargestReply, timeLimit);
    }
    if (lost_) throw LinkFailure(&link_, kLostMessage);
    if (n < 0) return reply(n, {});
    // The reply's text ends at a NUL; its count says as much.
    const size_t count = std::find(output.begin(), output.begin() + n, 0) - output.begin();
    return reply(int64_t(count), std::string(reinterpret_cast<const char*>(output.data()), count));
  }

  // The external call: no left argument, the right one or none, the
  // declaration.
  auto answer = [&](int code) {
    link_.StartReply();
    link_.AddInt(code);
    Reply();
  };
  if (h.itemCount < 3 || link_.ItemKind(2) != link_item::kString) return answer(errc::kDomain);
  if (link_.ItemKind(0) != link_item::kNull) return answer(errc::kDomain);
  std::vector<uint8_t> argument;
  if (link_.ItemKind(1) == link_item::kArray) {
    uint32_t bytes = 0;
    const uint8_t* array = link_.GetArray(1, &bytes);
    if (array == nullptr) return answer(errc::kDomain);
    argument.assign(array, array + bytes);
  } else if (link_.ItemKind(1) != link_item::kNull) {
    return answer(errc::kDomain);
  }
  uint32_t length = 0;
  const char* text = link_.GetString(2, &length);
  if (text == nullptr) return answer(errc::kDomain);
  if (length > lh::kLongestDeclaration) return answer(errc::kSystemLimit);
  const std::string declaration(text, length);
  if (!HostCallAllowed(ServerReach::kExternalCalls,
                       {"asks to call this external function on this computer:", shown(declaration), "Call it?"}))
    return ReplyRefused(gate_.QuestionWithdrawn() ? lh::kInterruptedStatus : lh::kRefusedStatus);
  if (!externalCalls_) externalCalls_ = std::make_shared<RemoteExternalCalls>();
  LinkBuffer result(lh::kLargestReply);
  int code;
  {
    FlagWhile running(servingHostCall_);
    const uint8_t* right = argument.empty() ? nullptr : argument.data();
    code = CallExternalFunction(
        ExternalCallContext{externalCalls_->libraries, externalCalls_->plans, pair}, declaration, right,
        right, right == nullptr ? nullptr : right + argument.size(), result.data(), lh::kLargestReply);
  }
  if (lost_) throw LinkFailure(&link_, kLostMessage);
  uint32_t resultBytes = 0;
  if (code == 0) {
    // The result goes only when it is a sound array within what was written.
    std::memcpy(&resultBytes, result.data() + 4, 4);
    if (resultBytes < 16 || resultBytes > lh::kLargestReply ||
        TakeExchangeArray(result.data(), resultBytes) != ArrayConversion::kDone)
      code = errc::kDomain;
  }
  link_.StartReply(code == 0 ? uint64_t(resultBytes) + 64 : 0);
  link_.AddInt(code);
  if (code == 0) link_.AddItem(link_item::kArray, result.data());
  Reply();
}

}  // namespace zelk
