// Application folders: their names, the stored workspace found at start-up
// and read as a workspace file, and the builder, which runs no shell,
// checks every step and leaves nothing half built.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/files/workspace_files.h"
#include "host/system/standalone_app.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string StoredFile(uint32_t kilobytes, size_t imageBytes) {
  std::string file(reinterpret_cast<const char*>(&kilobytes), 4);
  for (size_t i = 0; i < imageBytes; ++i) file += char('a' + i % 26);
  return file;
}

TEST(StandaloneApp, FolderAndApplicationNames) {
  struct Case {
    const char* destination;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {"Calc", "Calc.app", "Calc"},
      {"Calc.APP", "Calc.APP", "Calc"},
      {"/apps/My Calc", "/apps/My Calc.app", "My Calc"},
      {"/apps/Calc.app/", "/apps/Calc.app", "Calc"},
      {"It's.v2", "It's.v2.app", "It's.v2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StandaloneFolderPath(c.destination), c.folder) << c.destination;
    EXPECT_EQ(StandaloneAppName(StandaloneFolderPath(c.destination)), c.name) << c.destination;
  }
}

TEST(StandaloneApp, TheNameIsEscapedInInfoPlist) {
  const std::string plist = StandaloneInfoPlist("A&B <C> \"D\" 'E'");
  EXPECT_NE(plist.find("\t<key>CFBundleExecutable</key>\n"
                       "\t<string>A&amp;B &lt;C&gt; &quot;D&quot; &apos;E&apos;</string>\n"),
            std::string::npos)
      << plist;
  EXPECT_EQ(plist.find('\r'), std::string::npos);
  EXPECT_EQ(plist.rfind("</dict>\n</plist>\n"), plist.size() - 17);
}

TEST(StandaloneApp, TheProgramOfAnAppFolderFindsItsStoredWorkspace) {
  test::TemporaryFolder home;
  const ApplicationFiles plain = ApplicationFilesOf(home / "bin/zelk-window");
  EXPECT_EQ(plain.bundle, "");
  EXPECT_EQ(plain.resourceFile, home / "bin/zelk.rsrc");
  EXPECT_EQ(FindBundledWorkspace(plain.bundle), 0);

  const ApplicationFiles app = ApplicationFilesOf(home / "Calc.app/Calc");
  EXPECT_EQ(app.bundle, home / "Calc.app");
  EXPECT_EQ(app.resourceFile, home / "Calc.app/Resources/Calc.rsrc");
  const std::string stored = BundledWorkspacePath(app.bundle);
  EXPECT_EQ(stored, home / "Calc.app/Resources/Workspace");
  struct Case {
    uint32_t kilobytes;
    size_t imageBytes;
    int64_t found;
  };
  // 503 bytes in all do not count, 504 do; a stored size of 0 is -1.
  const Case cases[] = {{4096, 499, 0}, {4096, 500, 4096}, {0, 500, -1}, {10240, 2000, 10240}};
  EXPECT_EQ(FindBundledWorkspace(app.bundle), 0);  // no file
  for (const Case& c : cases) {
    Write(stored, StoredFile(c.kilobytes, c.imageBytes));
    EXPECT_EQ(FindBundledWorkspace(app.bundle), c.found) << c.imageBytes;
  }
}

TEST(StandaloneApp, TheStoredWorkspaceReadsAsAWorkspaceFile) {
  test::TemporaryFolder home;
  const std::string stored = home / "Calc.app/Resources/Workspace";
  const std::string file = StoredFile(4096, 1000);
  Write(stored, file);
  Write(home / "other", file);
  BundledWorkspaceFileCalls calls(stored);
  int32_t error = 0;
  EXPECT_EQ(WorkspaceFileSize(calls, stored, error), 1000);
  EXPECT_EQ(WorkspaceFileSize(calls, home / "other", error), 1004);
  std::vector<uint8_t> bytes(1000);
  const int fd = calls.Open(stored.c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(calls.Read(fd, bytes.data(), bytes.size()), 1000);
  calls.Close(fd);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), file.substr(4));
}

class Builder : public ::testing::Test {
 protected:
  void SetUp() override {
    Write(home / "bin/zelk-window", "#!/bin/sh\nexit 0\n");
    Write(home / "bin/zelk.rsrc", "resources");
    source = ApplicationFilesOf(home / "bin/zelk-window");
  }
  int Build(const std::string& destination) {
    const std::string heap = "heap bytes", stack = "stack";
    const std::span<const uint8_t> pieces[2] = {
        {reinterpret_cast<const uint8_t*>(heap.data()), heap.size()},
        {reinterpret_cast<const uint8_t*>(stack.data()), stack.size()}};
    return PackageStandaloneApp(destination, source, 10240, pieces);
  }
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  test::TemporaryFolder home;
  ApplicationFiles source;
};

TEST_F(Builder, BuildsTheFolder) {
  ASSERT_EQ(Build(home / "It's a \"Calc\""), 0);
  const std::string folder = home / "It's a \"Calc\".app";
  const std::string program = folder + "/It's a \"Calc\"";
  EXPECT_EQ(Contents(program), "#!/bin/sh\nexit 0\n");
  EXPECT_TRUE((fs::status(program).permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_EQ(Contents(folder + "/Resources/It's a \"Calc\".rsrc"), "resources");
  EXPECT_EQ(Contents(folder + "/PkgInfo"), "APPL????");
  EXPECT_EQ(Contents(folder + "/Info.plist"), StandaloneInfoPlist("It's a \"Calc\""));
  const uint32_t kilobytes = 10240;
  EXPECT_EQ(Contents(folder + "/Resources/Workspace"),
            std::string(reinterpret_cast<const char*>(&kilobytes), 4) + "heap bytesstack");
  // The program of the new folder finds its stored workspace.
  EXPECT_EQ(ApplicationFilesOf(program).bundle, folder);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"It's a \"Calc\".app", "bin"}));
}

TEST_F(Builder, ReplacesAFolderOnlyWithACompleteOne) {
  Write(home / "Calc.app/old", "old");
  ASSERT_EQ(Build(home / "Calc"), 0);
  EXPECT_FALSE(fs::exists(home / "Calc.app/old"));
  EXPECT_TRUE(fs::exists(home / "Calc.app/Calc"));

  // A failure (here the resource file is gone) answers 68, removes what it
  // built and leaves the old folder as it was.
  Write(home / "Calc.app/old", "old");
  fs::remove(home / "bin/zelk.rsrc");
  EXPECT_EQ(Build(home / "Calc"), 68);
  EXPECT_EQ(Contents(home / "Calc.app/old"), "old");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Calc.app", "bin"}));

  // So does a destination in a folder that cannot be written.
  fs::create_directories(home / "locked");
  fs::permissions(home / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  if (access((home / "locked").c_str(), W_OK) != 0) {
    Write(home / "bin/zelk.rsrc", "resources");
    EXPECT_EQ(Build(home / "locked/Calc"), 68);
    EXPECT_TRUE(fs::is_empty(home / "locked"));
  }
  fs::permissions(home / "locked", fs::perms::owner_all);
}

TEST_F(Builder, NeedsTheRunningProgram) {
  source.executable.clear();
  EXPECT_EQ(Build(home / "Calc"), 68);
  EXPECT_FALSE(fs::exists(home / "Calc.app"));
}

}  // namespace
}  // namespace zelk
