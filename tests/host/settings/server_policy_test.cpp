// What a server session may do on this machine, as the settings say: each
// kind of reach on its own setting, the two host-call kinds following the
// older server_host_calls while their own settings are empty, and nothing
// else following it.
#include "host/settings/server_policy.h"

#include <gtest/gtest.h>

#include "host/settings/settings.h"

namespace zelk::testing {
namespace {

TEST(ServerPolicy, EachReachReadsItsOwnSettingOrTheOlderOne) {
  struct Case {
    const char* name;
    const char* hostCalls;
    const char* shell;
    const char* external;
    const char* child;
    ReachMode shellMode, externalMode, childMode;
  } cases[] = {
      {"the defaults", "refuse", "", "", "refuse", ReachMode::kRefuse, ReachMode::kRefuse, ReachMode::kRefuse},
      // The older setting covers shell commands and external calls, never a
      // task of this machine.
      {"older allow", "allow", "", "", "", ReachMode::kAllow, ReachMode::kAllow, ReachMode::kRefuse},
      {"older ask", "ASK", "", "", "", ReachMode::kAsk, ReachMode::kAsk, ReachMode::kRefuse},
      // A setting of its own wins, either way.
      {"own narrows", "allow", "refuse", "ask", "", ReachMode::kRefuse, ReachMode::kAsk, ReachMode::kRefuse},
      {"own widens", "refuse", "Allow", "", "allow", ReachMode::kAllow, ReachMode::kRefuse, ReachMode::kAllow},
      // Any other text refuses, and does not fall back on the older one.
      {"unknown words", "allow", "yes", "always", "sure", ReachMode::kRefuse, ReachMode::kRefuse,
       ReachMode::kRefuse},
  };
  Settings settings;
  LoadDefaultSettings(settings);
  EXPECT_EQ(settings.block.server_host_calls, "refuse");
  EXPECT_EQ(settings.block.server_child_tasks, "refuse");
  for (const Case& c : cases) {
    SettingsBlock block = settings.block;
    block.server_host_calls = c.hostCalls;
    block.server_shell_commands = c.shell;
    block.server_external_calls = c.external;
    block.server_child_tasks = c.child;
    EXPECT_EQ(ServerReachMode(block, ServerReach::kShellCommands), c.shellMode) << c.name;
    EXPECT_EQ(ServerReachMode(block, ServerReach::kExternalCalls), c.externalMode) << c.name;
    EXPECT_EQ(ServerReachMode(block, ServerReach::kChildTasks), c.childMode) << c.name;
  }
}

// The function keys, the clipboard, the network and the user's own files
// are refused until their own settings say otherwise; the older setting
// never opens them.
TEST(ServerPolicy, FunctionKeysClipboardNetworkAndFilesFollowOnlyTheirOwnSettings) {
  struct Reach {
    ServerReach reach;
    std::string SettingsBlock::*setting;
  } const reaches[] = {{ServerReach::kFunctionKeys, &SettingsBlock::server_function_keys},
                       {ServerReach::kClipboard, &SettingsBlock::server_clipboard},
                       {ServerReach::kNetwork, &SettingsBlock::server_network},
                       {ServerReach::kUserFiles, &SettingsBlock::server_user_files}};
  Settings settings;
  LoadDefaultSettings(settings);
  for (const Reach& r : reaches) {
    EXPECT_EQ(settings.block.*r.setting, "refuse");
    SettingsBlock block = settings.block;
    block.server_host_calls = "allow";
    block.*r.setting = "";
    EXPECT_EQ(ServerReachMode(block, r.reach), ReachMode::kRefuse);
    block.*r.setting = "Ask";
    EXPECT_EQ(ServerReachMode(block, r.reach), ReachMode::kAsk);
    SetServerReachMode(block, r.reach, ReachMode::kAllow);
    EXPECT_EQ(block.*r.setting, "allow");
    EXPECT_EQ(ServerReachMode(block, r.reach), ReachMode::kAllow);
  }
}

}  // namespace
}  // namespace zelk::testing
