// The server-session policy read from the settings and written back.
#include "host/settings/server_policy.h"

#include <optional>
#include <string>

namespace zelk {
namespace {

// The mode a setting's word names, letters in either case; none for any
// other text.
std::optional<ReachMode> ModeOfWord(std::string_view word) {
  std::string lowered(word);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (lowered == "refuse") return ReachMode::kRefuse;
  if (lowered == "ask") return ReachMode::kAsk;
  if (lowered == "allow") return ReachMode::kAllow;
  return std::nullopt;
}

std::string SettingsBlock::*OwnSetting(ServerReach reach) {
  switch (reach) {
    case ServerReach::kChildTasks: return &SettingsBlock::server_child_tasks;
    case ServerReach::kShellCommands: return &SettingsBlock::server_shell_commands;
    case ServerReach::kExternalCalls: return &SettingsBlock::server_external_calls;
    case ServerReach::kFunctionKeys: return &SettingsBlock::server_function_keys;
    case ServerReach::kClipboard: return &SettingsBlock::server_clipboard;
    case ServerReach::kNetwork: return &SettingsBlock::server_network;
    case ServerReach::kUserFiles: return &SettingsBlock::server_user_files;
  }
  return &SettingsBlock::server_child_tasks;
}

}  // namespace

ReachMode ServerReachMode(const SettingsBlock& settings, ServerReach reach) {
  const std::string& own = settings.*OwnSetting(reach);
  // The older setting covers shell commands and external calls alone.
  const bool older = reach == ServerReach::kShellCommands || reach == ServerReach::kExternalCalls;
  const std::string& word = own.empty() && older ? settings.server_host_calls : own;
  return ModeOfWord(word).value_or(ReachMode::kRefuse);
}

void SetServerReachMode(SettingsBlock& settings, ServerReach reach, ReachMode mode) {
  settings.*OwnSetting(reach) = ReachModeWord(mode);
}

const char* ReachModeWord(ReachMode mode) {
  switch (mode) {
    case ReachMode::kAsk: return "ask";
    case ReachMode::kAllow: return "allow";
    case ReachMode::kRefuse: break;
  }
  return "refuse";
}

}  // namespace zelk
