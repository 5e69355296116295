// The client's record of the files server sessions made: a file is known by
// what it is, not by its name, and nothing a name holds forges a line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/waits_on_others.h"
#include "host/files/hangup_signals.h"
#include "host/files/server_made_files.h"
#include "host/files/whole_files.h"
#include "host/settings/settings.h"
#include "support/freed_inodes.h"
#include "support/killed_writers.h"
#include "support/private_mounts.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

void WriteServerFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string RecordText(const std::string& record) {
  std::ifstream in(record, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int RecordLines(const std::string& record) {
  std::ifstream in(record);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

TEST(ServerMadeFiles, AFileIsKnownByWhatItIsNotByItsName) {
  test::TemporaryFolder folder;
  const std::string record = folder / "record";
  const std::string made = folder / "NEWWS", other = folder / "OTHER";
  WriteServerFile(made, "the server's");
  WriteServerFile(other, "the user's");
  ASSERT_TRUE(NoteServerMadeFile(record, made, "127.0.0.1 port 1134"));
  EXPECT_EQ(ServerThatMadeFile(record, made), "127.0.0.1 port 1134");
  EXPECT_EQ(ServerThatMadeFile(record, other), "");
  EXPECT_EQ(ServerThatMadeFile(record, folder / "missing"), "");

  // Renamed, or written into, it is still the server's.
  const std::string moved = folder / "MOVED";
  ASSERT_EQ(std::rename(made.c_str(), moved.c_str()), 0);
  std::ofstream(moved, std::ios::app) << " and more";
  EXPECT_EQ(ServerThatMadeFile(record, moved), "127.0.0.1 port 1134");
  // A file put in its place, as a save puts one (a new file renamed over
  // it), is not.
  const std::string fresh = folder / "fresh";
  WriteServerFile(fresh, "the user's save");
  ASSERT_EQ(std::rename(fresh.c_str(), moved.c_str()), 0);
  EXPECT_EQ(ServerThatMadeFile(record, moved), "");
  // Reached through a link, it is the file the link leads to.
  const std::string link = folder / "link";
  std::filesystem::create_symlink(moved, link);
  EXPECT_EQ(ServerThatMadeFile(record, link), "");
  ASSERT_TRUE(NoteServerMadeFile(record, moved, "127.0.0.1 port 1134"));
  EXPECT_EQ(ServerThatMadeFile(record, link), "127.0.0.1 port 1134");
  // No record, no server.
  EXPECT_EQ(ServerThatMadeFile(folder / "no record", other), "");
  EXPECT_EQ(ServerThatMadeFile("", other), "");
  EXPECT_FALSE(NoteServerMadeFile("", other, "x"));
}

// Another process that holds the record's lock (one stopped while it wrote
// it) keeps a writer waiting, not without end: the wait hears the task's
// attention (the task of the thread's scope) in every slice, and gives up
// with the record as it was.
TEST(ServerMadeFiles, AWaitForTheRecordsLockHearsTheTask) {
  struct Task : TaskConsole {
    void WriteSessionChar(uint8_t) override {}
    void SleepTask(uint32_t) override { ++slept; }
    bool WaitInterrupted() override { return slept >= 3; }
    int slept = 0;
  };
  test::TemporaryFolder folder;
  const std::string record = folder / "record", made = folder / "NEWWS";
  WriteServerFile(made, "the server's");
  WriteServerFile(record, "");
  const int holder = open(record.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  Task task;
  {
    WaitsOnOthersScope scope(&task);
    int error = 0;
    EXPECT_FALSE(NoteServerMadeFile(record, made, "127.0.0.1 port 1134", &error));
    EXPECT_EQ(error, EINTR);
  }
  EXPECT_EQ(task.slept, 3);
  EXPECT_EQ(RecordText(record), "");
  close(holder);
  EXPECT_TRUE(NoteServerMadeFile(record, made, "127.0.0.1 port 1134"));
}

// A process stopped while it holds the record's lock costs an ending no
// more than a moment: each road to the record gives up at once, a note is
// written aside (a file of its own beside the record) and the workspace it
// marks is saved; readers read the notes aside as the record's lines, and
// the next writer takes them in.  Run in a child, which notes its ending;
// its exit status tells the first check that failed.
TEST(ServerMadeFiles, AnEndingDoesNotWaitForTheRecordsLockAndKeepsItsNotesAside) {
  test::TemporaryFolder folder;
  const std::string record = folder / "record", made = folder / "SERVERWS", later = folder / "LATER";
  WriteServerFile(made, "the server's");
  WriteServerFile(later, "the server's too");
  WriteServerFile(record, "");
  const int holder = open(record.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    hangup::Note(SIGTERM);
    struct Road {
      const char* what;
      bool (*call)(const std::string& record, const std::string& path);
      bool answer;  // what the road answers at the ending
    };
    const Road roads[] = {
        {"writable", [](const std::string& r, const std::string&) { return ServerMadeFilesWritable(r); }, true},
        {"note", [](const std::string& r, const std::string& p) { return NoteServerMadeFile(r, p, "server"); }, true},
        {"forget", [](const std::string& r, const std::string& p) { return ForgetServerMadeFile(r, p); }, false},
        {"moving",
         [](const std::string& r, const std::string& p) { return NoteServerMadeFilesMoving(r, p, p + "2"); }, false},
        {"moved", [](const std::string& r, const std::string& p) { return NoteServerMadeFilesMoved(r, p, p + "2"); },
         false},
        {"known", [](const std::string& r, const std::string& p) { return ServerThatMadeFile(r, p).has_value(); },
         false},
    };
    int failed = 10;
    for (const Road& road : roads) {
      if (road.call(record, made) != road.answer) _exit(failed);
      ++failed;
    }
    _exit(0);
  }
  // Every road gives up in a moment: all of them together come nowhere
  // near one full wait of a writer.
  int status = 0;
  pid_t ended = 0;
  for (int looks = 0; looks < kRecordWaitSeconds * 10 / 2 && ended == 0; ++looks) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) usleep(100000);
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_EQ(ended, child) << "the ending waited for the record's lock";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(RecordText(record), "");
  close(holder);
  // Read as a line of the record, and taken into it by the next writer.
  EXPECT_EQ(ServerThatMadeFile(record, made), "server");
  ASSERT_TRUE(NoteServerMadeFile(record, later, "other server"));
  EXPECT_EQ(RecordLines(record), 2);
  int beside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) beside += entry.path() != record;
  EXPECT_EQ(beside, 2);  // the two workspaces
  EXPECT_EQ(ServerThatMadeFile(record, made), "server");
  EXPECT_EQ(ServerThatMadeFile(record, later), "other server");
}

// A name with a line end in it (a server chose it) is kept whole on its
// own line: it neither marks another file nor unmarks one, and the record
// reads back after it.
TEST(ServerMadeFiles, ANameHoldingALineEndForgesNoLine) {
  test::TemporaryFolder folder;
  const std::string record = folder / "record";
  const std::string users = folder / "MINE";
  WriteServerFile(users, "the user's");
  struct stat info {};
  ASSERT_EQ(stat(users.c_str(), &info), 0);
  const std::string forged = "x\n" + std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) +
                             " - -\tevil\t" + users;
  const std::string tricky = folder / forged.substr(0, forged.find('/'));
  WriteServerFile(tricky, "the server's");
  ASSERT_TRUE(NoteServerMadeFile(record, tricky, "host\nwith a line end"));
  EXPECT_EQ(ServerThatMadeFile(record, users), "");
  EXPECT_EQ(ServerThatMadeFile(record, tricky), "host\nwith a line end");
  // Noted again, it has one line still.
  ASSERT_TRUE(NoteServerMadeFile(record, tricky, "other"));
  EXPECT_EQ(ServerThatMadeFile(record, tricky), "other");
  std::ifstream in(record);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  EXPECT_EQ(lines, 1);
}

// The record fails closed: one that is there but cannot be read answers
// nothing (whether a server session made the file is not known), and one
// that cannot be written says so before a file is made.  No record at all
// is known to name nothing: a server session makes no file unless it is
// noted.
TEST(ServerMadeFiles, ARecordThatCannotBeReadOrWrittenSaysSo) {
  test::TemporaryFolder folder;
  const std::string file = folder / "NEWWS";
  WriteServerFile(file, "a workspace");
  const std::string directory = folder / "a folder", link = folder / "a link", missing = folder / "no record";
  std::filesystem::create_directory(directory);
  ASSERT_TRUE(NoteServerMadeFile(folder / "real", file, "server"));
  std::filesystem::create_symlink(folder / "real", link);
  struct Case {
    std::string record;
    int error;  // 0: usable
  } cases[] = {{directory, EISDIR}, {link, ELOOP}, {folder / "no such folder/record", ENOENT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    EXPECT_EQ(ServerThatMadeFile(c.record, file), c.error == ENOENT ? std::optional<std::string>("") : std::nullopt);
    int error = 0;
    EXPECT_FALSE(ServerMadeFilesWritable(c.record, &error));
    EXPECT_EQ(error, c.error);
    error = 0;
    EXPECT_FALSE(NoteServerMadeFile(c.record, file, "server", &error));
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(ServerThatMadeFile(missing, file), std::optional<std::string>(""));
  EXPECT_TRUE(ServerMadeFilesWritable(missing));
  EXPECT_EQ(ServerThatMadeFile(link, file), std::nullopt);
  EXPECT_EQ(ServerThatMadeFile(folder / "real", file), std::optional<std::string>("server"));
}

// Past a thousand lines a note drops the lines of files no longer where
// they were noted.  A file or folder a server session moved is told to the
// record, so its files' lines name where they are now and pruning keeps
// their mark.
TEST(ServerMadeFiles, PruningKeepsTheMarkOfAFileMoved) {
  test::TemporaryFolder folder;
  const std::string record = folder / "record";
  std::filesystem::create_directory(folder / "SUB");
  const std::string inside = folder / "SUB/NEWWS", alone = folder / "ALONE";
  WriteServerFile(inside, "in a folder");
  WriteServerFile(alone, "on its own");
  ASSERT_TRUE(NoteServerMadeFile(record, inside, "server"));
  ASSERT_TRUE(NoteServerMadeFile(record, alone, "server"));
  ASSERT_EQ(std::rename((folder / "SUB").c_str(), (folder / "MOVED").c_str()), 0);
  ASSERT_TRUE(NoteServerMadeFilesMoved(record, folder / "SUB", folder / "MOVED"));
  ASSERT_EQ(std::rename(alone.c_str(), (folder / "RENAMED").c_str()), 0);
  ASSERT_TRUE(NoteServerMadeFilesMoved(record, alone, folder / "RENAMED"));
  // A thousand lines of files gone, then one note more prunes.
  {
    std::ofstream out(record, std::ios::app);
    for (int k = 0; k < 1100; ++k) out << "1 " << 1000000 + k << " - -\tgone\t" << folder / "gone" << k << "\n";
  }
  const std::string last = folder / "LAST";
  WriteServerFile(last, "last");
  ASSERT_TRUE(NoteServerMadeFile(record, last, "server"));
  EXPECT_EQ(ServerThatMadeFile(record, folder / "MOVED/NEWWS"), std::optional<std::string>("server"));
  EXPECT_EQ(ServerThatMadeFile(record, folder / "RENAMED"), std::optional<std::string>("server"));
  std::ifstream in(record);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  EXPECT_EQ(lines, 3);
}

// A file removed leaves the record (a line that stayed would name a file
// no longer there); a file still there under that name keeps its line.
// Before a rename the record notes the mark at both names, so that a
// rename that then fails, or succeeds, loses no mark.
TEST(ServerMadeFiles, RemovalsAndRenamesKeepTheRecordTrue) {
  test::TemporaryFolder folder;
  const std::string record = folder / "record";
  const std::string gone = folder / "WS~abc123", kept = folder / "KEPT";
  WriteServerFile(gone, "a temporary");
  WriteServerFile(kept, "a workspace");
  ASSERT_TRUE(NoteServerMadeFile(record, gone, "server"));
  ASSERT_TRUE(NoteServerMadeFile(record, kept, "server"));
  ASSERT_EQ(std::remove(gone.c_str()), 0);
  ASSERT_TRUE(ForgetServerMadeFile(record, gone));
  ASSERT_TRUE(ForgetServerMadeFile(record, kept));
  EXPECT_EQ(RecordText(record).find("WS~abc123"), std::string::npos) << RecordText(record);
  EXPECT_EQ(ServerThatMadeFile(record, kept), std::optional<std::string>("server"));

  const std::string renamed = folder / "A LONGER NAME";
  ASSERT_TRUE(NoteServerMadeFilesMoving(record, kept, renamed));
  EXPECT_EQ(ServerThatMadeFile(record, kept), std::optional<std::string>("server"));
  ASSERT_EQ(std::rename(kept.c_str(), renamed.c_str()), 0);
  ASSERT_TRUE(NoteServerMadeFilesMoved(record, kept, renamed));
  EXPECT_EQ(ServerThatMadeFile(record, renamed), std::optional<std::string>("server"));
  EXPECT_EQ(RecordLines(record), 1) << RecordText(record);
}

// An inode is given again once its file is gone.  A server session's file
// that the user removed himself (the record was not told) leaves its line
// behind, and a file of the user's that takes the freed inode is his, not
// the server's: a line with a birth time tells the two apart, and a line
// without one (a file system that keeps none) names a file only while its
// path leads to it.  Either kind of line keeps the mark of its file where
// the file is, and after a move the record was told of.
TEST(ServerMadeFiles, AFileThatTakesAFreedInodeIsNotTheOneNoted) {
  for (const bool born : {true, false}) {
    SCOPED_TRACE(born ? "a line with the file's birth time" : "a line without a birth time");
    test::TemporaryFolder folder;
    const std::string record = folder / "record", made = folder / "MADE", moved = folder / "MOVED";
    WriteServerFile(made, "the server's");
    std::optional<MadeFileIdentity> identity = MadeFileIdentityAt(made);
    ASSERT_TRUE(identity.has_value());
    // A file system that keeps no birth time has lines of the second kind only.
    if (born && !identity->born) continue;
    identity->born = born;
    ASSERT_TRUE(NoteServerMadeFile(record, made, *identity, "server"));
    EXPECT_EQ(ServerThatMadeFile(record, made), std::optional<std::string>("server"));
    ASSERT_EQ(std::rename(made.c_str(), moved.c_str()), 0);
    ASSERT_TRUE(NoteServerMadeFilesMoved(record, made, moved));
    EXPECT_EQ(ServerThatMadeFile(record, moved), std::optional<std::string>("server"));

    // The user removes it, and saves a file of his own that takes its inode.
    const std::string mine = folder / "MINE";
    if (!test::ReplaceByFileAtItsInode(moved, mine, "the user's"))
      GTEST_SKIP() << "no new file took the freed inode here";
    EXPECT_EQ(ServerThatMadeFile(record, mine), std::optional<std::string>("")) << RecordText(record);
    // At the very path of the line only the birth time tells them apart.
    if (born) {
      ASSERT_EQ(std::rename(mine.c_str(), moved.c_str()), 0);
      EXPECT_EQ(ServerThatMadeFile(record, moved), std::optional<std::string>("")) << RecordText(record);
    }
  }
}

// A file remembered from one moment to the next is known by the one
// identity (device, inode and birth time: server_made_files.h), so that a
// file that takes a freed inode is never taken for the one that went.
// Every other source that reads an inode is named here with its reason,
// and a new one fails until it is.
TEST(ServerMadeFiles, EveryFileRememberedIsKnownByTheOneIdentity) {
  namespace fs = std::filesystem;
  const std::map<std::string, const char*> known = {
      {"host/files/server_made_files.cpp", "the one identity"},
      {"host/files/whole_files.cpp",
       "an open file against its name at the same moment (no inode is given again while its file is open), "
       "and the temporaries' marks"},
      {"host/files/host_files.cpp", "a component file held open against its name or another open file"},
  };
  const auto readsAnInode = [](const std::string& code) {
    const auto partOfAName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (const char* word : {"st_ino", "stx_ino", "st_dev", "stx_dev_major", "stx_dev_minor"})
      for (size_t at = code.find(word); at != std::string::npos; at = code.find(word, at + 1)) {
        const size_t end = at + std::strlen(word);
        if ((at == 0 || !partOfAName(code[at - 1])) && (end >= code.size() || !partOfAName(code[end]))) return true;
      }
    return false;
  };
  const fs::path sources = fs::path(ZELK_TESTS_DIR) / ".." / "src";
  std::set<std::string> unknown;
  for (const auto& entry : fs::recursive_directory_iterator(sources)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".cpp" && extension != ".h") continue;
    const std::string relative = fs::relative(entry.path(), sources).string();
    if (known.count(relative) != 0) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      if (readsAnInode(line.substr(0, line.find("//")))) unknown.insert(relative + ": " + line);
  }
  EXPECT_TRUE(unknown.empty()) << [&] {
    std::string text = "files that compare inodes outside the one identity (use MadeFileIdentityAt and SameMadeFile):\n";
    for (const std::string& line : unknown) text += "  " + line + "\n";
    return text;
  }();
}

// A client killed while a server session saved leaves the save's
// temporary, noted in the record as one: the next start takes it away with
// its line wherever it lies.  A temporary a running save still holds, a
// file of the user's the record wrongly calls one, and a file the session
// made stay, with their lines.
TEST(ServerMadeFiles, AtStartTheTemporariesOfKilledSavesGoWithTheirLines) {
  test::TemporaryFolder folder;
  const std::string preferences = folder / "preferences", elsewhere = folder / "elsewhere";
  std::filesystem::create_directories(preferences);
  std::filesystem::create_directories(elsewhere);
  const std::string record = preferences + "/" + kServerMadeFilesName;
  auto note = [&record](const std::string& path, int fd, MadeFileKind kind) {
    const std::optional<MadeFileIdentity> identity = MadeFileIdentityOfDescriptor(fd);
    return identity && NoteServerMadeFile(record, path, *identity, "server", kind);
  };
  auto noteFile = [&note](const std::string& path, MadeFileKind kind) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool noted = fd >= 0 && note(path, fd, kind);
    if (fd >= 0) close(fd);
    return noted;
  };
  const std::string killed = elsewhere + "/" + test::TemporariesOfKilledWriters(elsewhere, 1).at(0);
  ASSERT_TRUE(noteFile(killed, MadeFileKind::kTemporary));
  WholeFileWriter running(elsewhere + "/RUNNING");
  ASSERT_EQ(running.Begin(), 0);
  ASSERT_TRUE(note(running.TemporaryPath(), running.Descriptor(), MadeFileKind::kTemporary));
  const std::string users = elsewhere + "/WS~abc123", made = elsewhere + "/MADE";
  WriteServerFile(users, "the user's");
  WriteServerFile(made, "the session's");
  ASSERT_TRUE(noteFile(users, MadeFileKind::kTemporary));
  ASSERT_TRUE(noteFile(made, MadeFileKind::kMade));
  ASSERT_EQ(RecordLines(record), 4) << RecordText(record);

  Settings settings;
  settings.folders.preferences = preferences;
  const std::string home = folder / "home";
  std::filesystem::create_directories(home);
  const char* oldHome = std::getenv("HOME");
  const std::optional<std::string> savedHome = oldHome ? std::optional<std::string>(oldHome) : std::nullopt;
  setenv("HOME", home.c_str(), 1);
  RemoveStaleTemporariesAtStart(settings);
  if (savedHome) setenv("HOME", savedHome->c_str(), 1);
  else unsetenv("HOME");

  EXPECT_FALSE(std::filesystem::exists(killed));
  EXPECT_EQ(ServerThatMadeFile(record, killed), std::optional<std::string>(""));
  EXPECT_TRUE(std::filesystem::exists(running.TemporaryPath()));
  EXPECT_EQ(ServerThatMadeFile(record, running.TemporaryPath()), std::optional<std::string>("server"));
  EXPECT_EQ(RecordText(users), "the user's");
  EXPECT_EQ(ServerThatMadeFile(record, users), std::optional<std::string>("server"));
  EXPECT_EQ(ServerThatMadeFile(record, made), std::optional<std::string>("server"));
  EXPECT_EQ(RecordLines(record), 3) << RecordText(record);
}

// The record on a full disc: a note that would make it longer fails with
// the cause and leaves every line it had (it was emptied, and a workspace
// a server session saved lost its mark).  Run in a child with a small file
// system of its own; its exit status tells the first check that failed.
TEST(ServerMadeFiles, ARecordThatCannotGrowKeepsItsLines) {
  test::TemporaryFolder folder;
  const std::string disc = folder / "disc";
  std::filesystem::create_directory(disc);
  const std::vector<test::PrivateMount> mounts = {{disc, "64k", "", false}};
  if (!test::PrivateMountsAvailable(mounts)) GTEST_SKIP() << "this system lets no process mount file systems of its own";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!test::EnterPrivateMounts(mounts)) _exit(2);
    const std::string record = disc + "/record", marked = disc + "/MARKED", other = disc + "/OTHER";
    WriteServerFile(marked, "a workspace with a latent expression");
    WriteServerFile(other, "another");
    if (!NoteServerMadeFile(record, marked, "server")) _exit(3);
    const std::string before = RecordText(record);
    {
      std::ofstream filler(disc + "/filler", std::ios::binary);
      const std::string block(4096, 'f');
      while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
      }
    }
    int error = 0;
    const std::string longer = disc + "/" + std::string(200, 'L');
    if (NoteServerMadeFile(record, other, "server", &error)) _exit(4);
    if (error != ENOSPC) _exit(5);
    if (NoteServerMadeFilesMoving(record, marked, longer, &error) || error != ENOSPC) _exit(6);
    if (RecordText(record) != before) _exit(7);
    if (ServerThatMadeFile(record, marked) != std::optional<std::string>("server")) _exit(8);
    // Nothing is left beside it.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(disc)) entries += entry.path().empty() ? 0 : 1;
    _exit(entries == 4 ? 0 : 9);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zelk
