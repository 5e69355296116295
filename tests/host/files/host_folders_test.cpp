// Where the host keeps its files: the folders found from the environment,
// folder creation and the ctime text of the preference file.
#include "host/files/host_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/temporary_folder.h"
#include "support/utc_time_zone.h"

namespace zelk {
namespace {

TEST(HostFolders, FromTheEnvironment) {
  struct Case {
    const char* title;
    std::map<std::string, std::string> environment;
    const char* preferences;
    const char* workspaces;
  };
  const Case cases[] = {
      {"home only", {{"HOME", "/home/ann"}}, "/home/ann/.config/ZELK",
       "/home/ann/.local/share/ZELK/workspaces"},
      {"XDG folders",
       {{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data/"}},
       "/cfg/ZELK", "/data/ZELK/workspaces"},
      {"relative XDG folders are ignored",
       {{"HOME", "/home/ann/"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", ""}},
       "/home/ann/.config/ZELK", "/home/ann/.local/share/ZELK/workspaces"},
  };
  for (const Case& c : cases) {
    const HostFolders folders = HostFoldersFromEnvironment([&](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(folders.preferences, c.preferences) << c.title;
    EXPECT_EQ(folders.workspaces, c.workspaces) << c.title;
  }
}

TEST(HostFolders, ApplicationFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/zelk/zelk", "/opt/zelk"},   {"/opt/zelk/bin/zelk", "/opt/zelk"},
      {"/opt/zelk/Bin/zelk", "/opt/zelk"}, {"/usr/sbin/zelk", "/usr/sbin"},
      {"/bin/zelk", "/"},                {"/zelk", "/"},
      {"zelk", ""},
  };
  for (const auto& [executable, folder] : cases)
    EXPECT_EQ(AppFolderFromExecutable(executable), folder) << executable;
  const HostFolders app{"", "", "/opt/zelk"};
  EXPECT_EQ(PathInAppFolder(app, "help", "aplhelp.afl"), "/opt/zelk/help/aplhelp.afl");
  EXPECT_EQ(PathInAppFolder(app, "", "x"), "/opt/zelk/x");
  EXPECT_EQ(PathInAppFolder(app, "ws", ""), "/opt/zelk/ws/");
  EXPECT_EQ(PathInAppFolder(HostFolders{"", "", "/"}, "ws", ""), "/ws/");
  EXPECT_EQ(PathInAppFolder(HostFolders{}, "ws", ""), "");
}

TEST(HostFolders, FoldersAreMadeWhenMissing) {
  test::TemporaryFolder home;
  const HostFolders folders = home.Folders();
  EXPECT_EQ(PreferencesFilePath(folders), folders.preferences + "/ZELK Preferences");
  EXPECT_TRUE(std::filesystem::is_directory(folders.preferences));
  EXPECT_EQ(PathInPreferencesFolder(folders, "ZELK Other Preferences"),
            folders.preferences + "/ZELK Other Preferences");
  EXPECT_EQ(DefaultWorkspaceFolder(folders), folders.workspaces);
  EXPECT_TRUE(std::filesystem::is_directory(folders.workspaces));
  EXPECT_EQ(std::filesystem::status(folders.workspaces).permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // A file in the way is no folder.
  test::WriteWholeFile(home / "file", "x");
  EXPECT_FALSE(EnsureFolder(home / "file"));
  EXPECT_FALSE(EnsureFolder(home / "file/below"));
  EXPECT_TRUE(EnsureFolder(home.path()));
  EXPECT_EQ(PreferencesFilePath(HostFolders{}), "");
  EXPECT_EQ(DefaultWorkspaceFolder(HostFolders{}), "");
}

TEST(CtimeText, Form) {
  const test::UtcTimeZone utc;
  EXPECT_EQ(CtimeText(0), "Thu Jan  1 00:00:00 1970\n");
  EXPECT_EQ(CtimeText(1796943180), "Thu Dec 10 22:53:00 2026\n");
  EXPECT_EQ(CtimeText(1796803507), "Wed Dec  9 08:05:07 2026\n");
}

}  // namespace
}  // namespace zelk
