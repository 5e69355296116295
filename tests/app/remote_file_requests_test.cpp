// A server's file requests as the remote task serves them, the test as a
// hostile server on the other end of a socket pair: it may say anything,
// in any order, and wait as long as it likes between two requests, which
// no real server can be made to do on cue.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/apl_task_remote.h"
#include "app/front_end.h"
#include "app/remote_request_test_support.h"
#include "app/remote_session_test_support.h"
#include "link/apl_link.h"

namespace zelk::testing {
namespace {

namespace fs = std::filesystem;

struct FileRequests : RemoteTaskOnAPair {
  std::string library;

  FileRequests() {
    frontEnd.settings = Settings(home.Folders());
    library = home.path() + "/library";
    fs::create_directories(library);
    frontEnd.settings.block.library0 = library;
    Connect();
  }
};

// A )SAVE is a temporary written beside the workspace's name (2034) that
// then takes the name (2047).  Between the two the user may save a
// workspace of his own under that name: the rename is refused then, and
// his file stays as he saved it; a save that meets no new file ends as
// ever.
TEST(RemoteFileRequests, TheRenameThatEndsASaveChecksTheNameAgain) {
  FileRequests f;
  for (const bool userSavesMeanwhile : {true, false}) {
    SCOPED_TRACE(userSavesMeanwhile);
    const std::string name = f.library + (userSavesMeanwhile ? "/RACED" : "/PLAIN");
    const LinkHeader& opened = f.Ask(2034, [&](APLLink& l) { l.AddString(name); });
    ASSERT_EQ(opened.code, link_code::kReply);
    ASSERT_EQ(f.server->GetInt(0), 0);
    const int32_t handle = f.server->GetInt(1);
    const std::string path = f.server->GetString(2), temporary = f.server->GetString(3);
    const std::string planted = "the server's workspace";
    f.Ask(2027, [&](APLLink& l) {
      l.AddInt(handle);
      l.AddBlock(planted.data(), uint32_t(planted.size()));
    });
    f.Ask(2029, [&](APLLink& l) { l.AddInt(handle); });
    if (userSavesMeanwhile) std::ofstream(path) << "the user's workspace";
    f.Ask(2047, [&](APLLink& l) {
      l.AddString(temporary);
      l.AddString(path);
    });
    EXPECT_EQ(f.server->GetInt(0), userSavesMeanwhile ? -1 : 0);
    EXPECT_EQ(FileText(path), userSavesMeanwhile ? "the user's workspace" : planted);
  }
}

// Nothing a server session makes is a program: the execute bits it asks
// for a new file are not given.
TEST(RemoteFileRequests, AServerSessionsFilesAreNeverPrograms) {
  FileRequests f;
  const std::string path = f.library + "/run.sh";
  f.Ask(2040, [&](APLLink& l) {
    l.AddString(path);
    l.AddInt(04777);
  });
  ASSERT_GE(f.server->GetInt(0), 0);
  struct stat made {};
  ASSERT_EQ(stat(path.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07111, 0u);
}

}  // namespace
}  // namespace zelk::testing
