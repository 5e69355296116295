// A server's file requests as the remote task serves them, the test as a
// hostile server on the other end of a socket pair: it may say anything,
// in any order, and wait as long as it likes between two requests, which
// no real server can be made to do on cue.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/apl_task_remote.h"
#include "app/front_end.h"
#include "app/remote_request_test_support.h"
#include "app/remote_session_test_support.h"
#include "host/files/server_made_files.h"
#include "support/freed_inodes.h"
#include "support/mounted_child.h"
#include "support/private_mounts.h"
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

// A file the session made is its own to replace while it is that file.
// The user removes it and puts a file of his own at its name, which takes
// the freed inode: that file is his, and neither a new file the session
// makes there (2040) nor the end of a save it began while its own file
// stood there (2034, 2047) replaces it.
TEST(RemoteFileRequests, AFileOfTheUsersAtAFreedInodeIsNotTheSessions) {
  FileRequests f;
  const auto userReplaces = [](const std::string& path) {
    return test::ReplaceByFileAtItsInode(path, path, "the user's");
  };
  // A native file the session makes, then makes again.
  const std::string made = f.library + "/MADE";
  const auto create = [&] {
    f.Ask(2040, [&](APLLink& l) {
      l.AddString(made);
      l.AddInt(0644);
    });
    const int32_t fd = f.server->GetInt(0);
    if (fd >= 0) f.Ask(2042, [&](APLLink& l) { l.AddInt(fd); });
    return fd;
  };
  ASSERT_GE(create(), 0);
  ASSERT_GE(create(), 0) << "the session's own file is its to make again";
  if (!userReplaces(made)) GTEST_SKIP() << "no new file took the freed inode here";
  EXPECT_LT(create(), 0);
  EXPECT_EQ(FileText(made), "the user's");

  // A workspace the session saved, then saves again: the user's file comes
  // between the save's beginning and its end.
  const std::string workspace = f.library + "/SAVED";
  const auto save = [&](bool userComesBetween) {
    f.Ask(2034, [&](APLLink& l) { l.AddString(workspace); });
    if (f.server->GetInt(0) != 0) return -1;
    const int32_t handle = f.server->GetInt(1);
    const std::string path = f.server->GetString(2), temporary = f.server->GetString(3);
    const std::string text = "the server's workspace";
    f.Ask(2027, [&](APLLink& l) {
      l.AddInt(handle);
      l.AddBlock(text.data(), uint32_t(text.size()));
    });
    f.Ask(2029, [&](APLLink& l) { l.AddInt(handle); });
    if (userComesBetween && !userReplaces(path)) return -2;
    f.Ask(2047, [&](APLLink& l) {
      l.AddString(temporary);
      l.AddString(path);
    });
    return int(f.server->GetInt(0));
  };
  ASSERT_EQ(save(false), 0);
  const int ended = save(true);
  if (ended == -2) GTEST_SKIP() << "no new file took the freed inode here";
  EXPECT_EQ(ended, -1);
  EXPECT_EQ(FileText(workspace), "the user's");
}

// Nothing a server session makes is a program: the execute bits it asks
// for a new file are not given.
TEST(RemoteFileRequests, AServerSessionsFilesAreNeverPrograms) {
  FileRequests f;
  const std::string path = f.library + "/run";
  f.Ask(2040, [&](APLLink& l) {
    l.AddString(path);
    l.AddInt(04777);
  });
  ASSERT_GE(f.server->GetInt(0), 0);
  struct stat made {};
  ASSERT_EQ(stat(path.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07111, 0u);
}

// A save that never ends (its server gone half way, or taking its
// temporary away itself) leaves no temporary and no line of one in the
// client's record of server-made files: what is removed leaves the record
// too.  The workspace the session saved before keeps its line.
TEST(RemoteFileRequests, ATemporaryTakenAwayLeavesTheRecord) {
  for (const bool serverRemovesIt : {true, false}) {
    SCOPED_TRACE(serverRemovesIt);
    FileRequests f;
    const std::string record = f.home.Folders().preferences + "/" + kServerMadeFilesName;
    const LinkHeader& opened = f.Ask(2034, [&](APLLink& l) { l.AddString(f.library + "/BIG"); });
    ASSERT_EQ(opened.code, link_code::kReply);
    ASSERT_EQ(f.server->GetInt(0), 0);
    const int32_t handle = f.server->GetInt(1);
    const std::string temporary = f.server->GetString(3);
    ASSERT_NE(FileText(record).find(temporary), std::string::npos) << FileText(record);
    const std::string part = "half a workspace";
    f.Ask(2027, [&](APLLink& l) {
      l.AddInt(handle);
      l.AddBlock(part.data(), uint32_t(part.size()));
    });
    if (serverRemovesIt) {
      f.Ask(2029, [&](APLLink& l) { l.AddInt(handle); });
      f.Ask(2030, [&](APLLink& l) { l.AddString(temporary); });
      EXPECT_EQ(f.server->GetInt(0), 0);
    } else {
      f.task.reset();
    }
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(FileText(record).find(temporary), std::string::npos) << FileText(record);
  }
}

// A rename the record cannot note (its disc is full, and the new name is
// longer) is not made, and the record keeps every line it had: it was
// emptied, and a workspace the session saved lost its mark.  The
// preferences folder is a small file system of the child's own that runs
// this.
TEST(RemoteFileRequests, DISABLED_ARenameTheRecordCannotNoteIsRefused) {
  const char* preferences = std::getenv("ZELK_FULL_PREFERENCES");
  if (preferences == nullptr) GTEST_SKIP();
  FileRequests f;
  f.frontEnd.settings.folders.preferences = preferences;
  const std::string record = std::string(preferences) + "/" + kServerMadeFilesName;
  const std::string made = f.library + "/MADE", longer = f.library + "/" + std::string(200, 'L');
  f.Ask(2040, [&](APLLink& l) {
    l.AddString(made);
    l.AddInt(0644);
  });
  const int32_t fd = f.server->GetInt(0);
  ASSERT_GE(fd, 0);
  f.Ask(2042, [&](APLLink& l) { l.AddInt(fd); });
  const std::string lines = FileText(record);
  ASSERT_NE(lines.find(made), std::string::npos);
  {
    std::ofstream filler(std::string(preferences) + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
    }
  }
  f.Ask(2047, [&](APLLink& l) {
    l.AddString(made);
    l.AddString(longer);
  });
  EXPECT_EQ(f.server->GetInt(0), -1);
  EXPECT_TRUE(fs::exists(made));
  EXPECT_FALSE(fs::exists(longer));
  EXPECT_EQ(FileText(record), lines);
}

TEST(RemoteFileRequests, OnAFullDiscARenameTheRecordCannotNoteIsRefused) {
  test::TemporaryFolder folder;
  const std::string preferences = folder / "preferences";
  fs::create_directory(preferences);
  const std::vector<test::PrivateMount> mounts = {{preferences, "64k", "", false}};
  if (!test::PrivateMountsAvailable(mounts)) GTEST_SKIP() << "this system lets no process mount file systems of its own";
  EXPECT_EQ(RunInMountedChild(mounts, "RemoteFileRequests.DISABLED_ARenameTheRecordCannotNoteIsRefused",
                              {"ZELK_FULL_PREFERENCES=" + preferences}),
            "");
}

}  // namespace
}  // namespace zelk::testing
