// Where the window application's ending puts a session's work when the
// library does not take it (its folder is a file here; a full or read-only
// disc is met the same way): the home folder, and when that takes nothing
// either, a folder of the user's alone made for it under the temporary
// folder, told on the standard error with why each folder before it did
// not take it.  Nothing is lost for want of a place.
//
// The ending is the process's: the application runs headless in a child
// process, whose standard error comes through a pipe, and the saved
// workspace is loaded again by the terminal front end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "app/front_end.h"
#include "environment/session_test_support.h"
#include "host/files/hangup_signals.h"
#include "host/settings/settings.h"
#include "platform/os/clock.h"
#include "support/temporary_folder.h"
#include "support/zelk_process.h"
#include "terminal/utf8_text.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HangupSaveFolders, AWorkspaceNeitherTheLibraryNorTheHomeFolderTakesGoesToAPrivateFolder) {
  struct Case {
    const char* name;
    bool homeIsAFile;  // the home folder takes nothing either
    // Standard error's line after "the workspace of session 1 ".
    const char* told;
  };
  const Case cases[] = {
      {"the library a file", false, "was saved as CONTINUE in HOME/ (the library LIB did not take it: Not a directory)"},
      {"the library and the home folder files", true,
       "was saved as CONTINUE in PRIVATE (the library LIB did not take it: Not a directory, nor HOME/: Not a "
       "directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TemporaryFolder folder;
    const std::string home = folder.path() + "/home", temporary = folder.path() + "/tmp";
    std::filesystem::create_directories(temporary);
    if (c.homeIsAFile) {
      test::WriteWholeFile(home, "not a folder");
    } else {
      std::filesystem::create_directories(home);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      dup2(fds[1], 2);
      alarm(120);
      hangup::CatchSignals(true);
      {
        SessionHarness h;
        os::UseFakeClock(false);
        if (!h.Start() || !h.Ready() || !h.Enter("KEPT←'the work' ⋄ ⎕FX 'LOOP' 'L:→L'")) _exit(2);
        std::string library = LibraryFolder(h.frontEnd.settings, 0);
        std::fprintf(stderr, "library %s\n", library.c_str());
        library.pop_back();
        std::error_code ignored;
        std::filesystem::remove_all(library, ignored);
        if (FILE* file = std::fopen(library.c_str(), "w")) std::fclose(file);
        if (setenv("HOME", home.c_str(), 1) != 0 || setenv("TMPDIR", temporary.c_str(), 1) != 0) _exit(3);
        // Stopped inside a running program, as the ending finds it.
        APLTask* task = h.frontEnd.FirstShell()->task;
        if (task->SubmitLine(Utf8LineToInternal("LOOP")) != 0 ||
            !h.RunUntil([&] { return !task->IsWaitingForInput(); }, 10))
          _exit(4);
        kill(getpid(), SIGHUP);
        h.RunUntil([&] { return h.exited || !h.app->Running(); }, 60);
        // The harness goes with the scope: the saves' outcome is told then.
      }
      std::fflush(stderr);
      _exit(0);
    }
    close(fds[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
    close(fds[0]);
    int status = -1;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    const size_t at = said.find("library ");
    ASSERT_NE(at, std::string::npos) << said;
    const std::string library = said.substr(at + 8, said.find('\n', at) - at - 8);
    // The private folder is the one thing in the temporary folder, there
    // only when it was needed.
    std::vector<std::filesystem::path> made;
    for (const auto& entry : std::filesystem::directory_iterator(temporary)) made.push_back(entry.path());
    std::string told = c.told;
    if (c.homeIsAFile) {
      ASSERT_EQ(made.size(), 1u) << said;
      EXPECT_EQ(made[0].filename().string().rfind("ZELK-saved-work-", 0), 0u) << made[0];
      struct stat info {};
      ASSERT_EQ(lstat(made[0].c_str(), &info), 0);
      EXPECT_TRUE(S_ISDIR(info.st_mode));
      EXPECT_EQ(info.st_mode & 07777, 0700u);
      EXPECT_EQ(info.st_uid, geteuid());
    } else {
      EXPECT_TRUE(made.empty()) << said;
    }
    const std::string privateFolder = made.empty() ? std::string() : made[0].string() + "/";
    for (const auto& [word, path] : {std::pair<std::string, std::string>{"LIB", library},
                                     {"HOME", home},
                                     {"PRIVATE", privateFolder}})
      for (size_t place; (place = told.find(word)) != std::string::npos;) told.replace(place, word.size(), path);
    EXPECT_TRUE(Contains(said, "the workspace of session 1 " + told + "\n")) << said;
    const std::string saved = (c.homeIsAFile ? privateFolder : home + "/") + "CONTINUE";
    test::TemporaryFolder loader;
    test::ZelkProcess zelk(loader.path());
    ASSERT_TRUE(zelk.ready());
    EXPECT_TRUE(Contains(zelk.Type(")LOAD " + saved), "SAVED")) << said;
    EXPECT_EQ(zelk.Type("KEPT"), "the work\n");
    EXPECT_EQ(zelk.Type(")SI"), "LOOP[1] *\n");
  }
}

}  // namespace
}  // namespace zelk::testing
