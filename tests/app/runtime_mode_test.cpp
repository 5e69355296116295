// A workspace saved as an application folder, and the program in that
// folder started in runtime mode: the stored workspace is loaded (its latent
// expression runs), no preference file is written, and the session (with
// the program) ends as soon as the workspace asks for an ordinary line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/apl_shell.h"
#include "app/apl_task_local.h"
#include "app/app_test_support.h"
#include "host/files/server_made_files.h"

namespace zelk::testing {
namespace {

namespace fs = std::filesystem;

// Runs a program with its home in the folder given, under the offscreen
// driver; its exit status, or -1 when it did not end within the time.
int RunProgram(const std::string& program, const std::string& home, int seconds) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RuntimeMode, ABuiltApplicationRunsItsWorkspaceAndEnds) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  const std::string marker = h.home / "ran";
  // The latent expression writes a file: proof that the stored workspace
  // was loaded and started.
  ASSERT_TRUE(h.TypeLine("⎕LX←'''" + marker + "'' ⎕NCREATE 1 ⋄ ''done'' ⎕NAPPEND 1 ⋄ ⎕NUNTIE 1'"));
  auto* task = static_cast<APLTaskLocal*>(h.frontEnd.FirstShell()->task);
  // Built on the main thread while the task waits for input.
  ASSERT_EQ(task->SaveAsExecutable(h.home / "Calc"), 0);
  const std::string folder = h.home / "Calc.app";
  ASSERT_TRUE(fs::exists(folder + "/Calc"));
  ASSERT_TRUE(fs::exists(folder + "/Resources/Calc.rsrc"));
  ASSERT_TRUE(fs::exists(folder + "/Resources/Workspace"));
  // The session goes on unchanged after the build.
  ASSERT_TRUE(h.TypeLine("2+2"));

  test::TemporaryFolder runHome;
  EXPECT_EQ(RunProgram(folder + "/Calc", runHome.path(), 60), 0);
  // The four characters of 'done' (internal codes).
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_EQ(fs::exists(marker) ? fs::file_size(marker) : 0, 4u);
  // Runtime mode neither reads nor writes the preference file.
  EXPECT_FALSE(fs::exists(runHome.path() + "/config/ZELK/ZELK Preferences"));

  // A workspace loaded from a file a session on an interpreter server
  // made: an application would run its latent expression as the user each
  // time it starts, so none is built of it, until he sets ⎕LX himself.
  const std::string record = h.frontEnd.settings.folders.preferences + "/" + kServerMadeFilesName;
  ASSERT_TRUE(h.TypeLine(")SAVE " + h.home / "SERVERS"));
  fs::create_directories(h.frontEnd.settings.folders.preferences);
  ASSERT_TRUE(NoteServerMadeFile(record, h.home / "SERVERS", "127.0.0.1 port 1134"));
  ASSERT_TRUE(h.TypeLine(")LOAD " + h.home / "SERVERS"));
  EXPECT_EQ(task->SaveAsExecutable(h.home / "Planted"), 36);
  EXPECT_FALSE(fs::exists(h.home / "Planted.app"));
  ASSERT_TRUE(h.TypeLine("⎕LX←⎕LX"));
  EXPECT_EQ(task->SaveAsExecutable(h.home / "Mine"), 0);
  EXPECT_TRUE(fs::exists(h.home / "Mine.app/Mine"));
}

}  // namespace
}  // namespace zelk::testing
