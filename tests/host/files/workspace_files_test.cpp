// Workspace files on the host: a save replaces the old file only once its
// successor is complete (a failure at any call leaves the old file and no
// temporary), the temporaries killed saves left and those running saves
// hold, the header probe's table, the stream's ends, the LIB
// layout and the folder listing as a matrix.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/exchange/host_error_text.h"
#include "host/exchange/host_text.h"
#include "host/files/hangup_signals.h"
#include "host/files/whole_files.h"
#include "host/files/workspace_files.h"
#include "support/killed_writers.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

// Fails the n-th call (counted from 1) of one kind with EIO.
class FaultyCalls : public WorkspaceFileCalls {
 public:
  FaultyCalls(std::string kind, int n) : kind_(std::move(kind)), left_(n) {}

  int MakeTemporary(char* pathTemplate, mode_t mode) override {
    return Fails("MakeTemporary") ? -1 : WorkspaceFileCalls::MakeTemporary(pathTemplate, mode);
  }
  ssize_t Write(int fd, const void* data, size_t count) override {
    if (Fails("Write")) return -1;
    if (kind_ == "ShortWrite" && count > 1) return WorkspaceFileCalls::Write(fd, data, count / 2);
    return WorkspaceFileCalls::Write(fd, data, count);
  }
  int SetAttribute(int fd, const char* name, const void* value, size_t size) override {
    return Fails("SetAttribute") ? -1 : WorkspaceFileCalls::SetAttribute(fd, name, value, size);
  }
  int Sync(int fd) override { return Fails("Sync") ? -1 : WorkspaceFileCalls::Sync(fd); }
  int Close(int fd) override {
    const int closed = WorkspaceFileCalls::Close(fd);
    return Fails("Close") ? -1 : closed;
  }
  int Rename(const char* from, const char* to) override {
    return Fails("Rename") ? -1 : WorkspaceFileCalls::Rename(from, to);
  }

 private:
  bool Fails(const char* kind) {
    if (kind_ != kind || left_ <= 0 || --left_ != 0) return false;
    errno = EIO;
    return true;
  }
  std::string kind_;
  int left_;
};

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t FilesIn(const std::string& folder) {
  return size_t(std::distance(std::filesystem::directory_iterator(folder),
                              std::filesystem::directory_iterator()));
}

int Save(WorkspaceFileCalls& io, const std::string& path, const std::string& first,
         const std::string& second, int32_t& osError) {
  const std::span<const uint8_t> pieces[2] = {
      {reinterpret_cast<const uint8_t*>(first.data()), first.size()},
      {reinterpret_cast<const uint8_t*>(second.data()), second.size()}};
  return SaveWorkspaceFile(io, path, pieces, osError);
}

TEST(SaveWorkspaceFile, WritesThePiecesInOrderAndLeavesNoTemporary) {
  test::TemporaryFolder folder;
  const std::string path = folder / "WS";
  int32_t osError = 0;
  ASSERT_EQ(Save(PosixWorkspaceFileCalls(), path, "heap part", "+stack", osError), wsfile::kDone);
  EXPECT_EQ(Contents(path), "heap part+stack");
  ASSERT_EQ(Save(PosixWorkspaceFileCalls(), path, "again", "", osError), wsfile::kDone);
  EXPECT_EQ(Contents(path), "again");
  EXPECT_EQ(FilesIn(folder.path()), 1u);
}

TEST(SaveWorkspaceFile, AFailureAtAnyCallBeforeTheRenameKeepsTheOldFile) {
  struct Fault {
    const char* kind;
    int n;
  };
  // The attributes are set twice (type, creator); the old file's
  // permissions are read from its status, without opening it, so the
  // first file closed is the temporary.
  const Fault faults[] = {{"MakeTemporary", 1}, {"Write", 1}, {"Write", 2}, {"ShortWrite", 0},
                          {"SetAttribute", 1},  {"SetAttribute", 2}, {"Sync", 1},
                          {"Close", 1},         {"Rename", 1}};
  for (const Fault& fault : faults) {
    SCOPED_TRACE(std::string(fault.kind) + " " + std::to_string(fault.n));
    test::TemporaryFolder folder;
    const std::string path = folder / "WS";
    int32_t osError = 0;
    ASSERT_EQ(Save(PosixWorkspaceFileCalls(), path, "old contents", "", osError), wsfile::kDone);
    FaultyCalls faulty(fault.kind, fault.n);
    osError = 0;
    // A short write is not a failure by itself: the rest is written after it.
    const int saved = Save(faulty, path, std::string(100, 'n'), std::string(50, 's'), osError);
    if (std::string(fault.kind) == "ShortWrite") {
      EXPECT_EQ(saved, wsfile::kDone);
      EXPECT_EQ(Contents(path), std::string(100, 'n') + std::string(50, 's'));
    } else {
      EXPECT_EQ(saved, wsfile::kFailed);
      EXPECT_EQ(osError, EIO);
      EXPECT_EQ(Contents(path), "old contents");
    }
    EXPECT_EQ(FilesIn(folder.path()), 1u);
  }
}

TEST(SaveWorkspaceFile, AFolderThatCannotBeFlushedIsReportedWithTheNewFileInPlace) {
  test::TemporaryFolder folder;
  const std::string path = folder / "WS";
  FaultyCalls faulty("Sync", 2);  // the file's flush, then the folder's
  int32_t osError = 0;
  EXPECT_EQ(Save(faulty, path, "new", "", osError), wsfile::kFailed);
  EXPECT_EQ(Contents(path), "new");
}

TEST(SaveWorkspaceFile, ASymbolicLinkKeepsPointingAtTheSavedFile) {
  // The link stays a link and the file it names (in another folder) gets
  // the new contents; a link to nothing stays too, and the file is made
  // where it leads.
  test::TemporaryFolder library;
  test::TemporaryFolder shared;
  const std::string real = shared / "REAL";
  const std::string link = library / "WS";
  int32_t osError = 0;
  ASSERT_EQ(Save(PosixWorkspaceFileCalls(), real, "old", "", osError), wsfile::kDone);
  std::filesystem::create_symlink(real, link);
  ASSERT_EQ(Save(PosixWorkspaceFileCalls(), link, "new", "", osError), wsfile::kDone);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Contents(real), "new");
  EXPECT_EQ(FilesIn(shared.path()), 1u);
  EXPECT_EQ(FilesIn(library.path()), 1u);

  const std::string dangling = library / "GONE";
  std::filesystem::create_symlink(shared / "NONE", dangling);
  ASSERT_EQ(Save(PosixWorkspaceFileCalls(), dangling, "x", "", osError), wsfile::kDone);
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  EXPECT_EQ(Contents(shared / "NONE"), "x");
  EXPECT_EQ(FilesIn(shared.path()), 2u);
  EXPECT_EQ(FilesIn(library.path()), 2u);
}

TEST(SaveWorkspaceFile, AMissingFolderFails) {
  test::TemporaryFolder folder;
  int32_t osError = 0;
  EXPECT_EQ(Save(PosixWorkspaceFileCalls(), folder / "none/WS", "x", "", osError),
            wsfile::kFailed);
  EXPECT_EQ(osError, ENOENT);
}

// Another ZELK that starts while a save runs, and clears its libraries of
// what killed saves left, passes over the temporary this save holds.
class CleanedWhileWriting : public WorkspaceFileCalls {
 public:
  explicit CleanedWhileWriting(std::string folder) : folder_(std::move(folder)) {}
  ssize_t Write(int fd, const void* data, size_t count) override {
    removed += RemoveStaleTemporaries(folder_);
    return WorkspaceFileCalls::Write(fd, data, count);
  }
  int removed = 0;

 private:
  std::string folder_;
};

// A helper handed the temporary's name (a page printer) may leave it empty
// or put a file of its own there: what is there takes the destination's
// name only when it is the format asked for; anything else fails with the
// cause, the old file stays and nothing is left beside it.
TEST(WholeFileWriter, WhatAHelperLeftTakesTheNameOnlyInTheFormatAsked) {
  struct Case {
    const char* what;
    std::string left;  // what the helper leaves ("" nothing)
    bool ownFile;      // a file of its own renamed to the temporary's name
    int error;
  };
  const Case cases[] = {{"nothing", "", false, own_error::kNothingWritten},
                        {"nothing, its own file", "", true, own_error::kNothingWritten},
                        {"another format", "<html>", false, own_error::kNotTheFormatAsked},
                        {"another format, its own file", "<html>", true, own_error::kNotTheFormatAsked},
                        {"the format", "%PDF-1.4 page", false, 0},
                        {"the format, its own file", "%PDF-1.4 page", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TemporaryFolder folder;
    const std::string path = folder / "page.pdf";
    std::ofstream(path) << "old bytes";
    WholeFileWriter writer(path);
    writer.ExpectContent("%PDF-");
    ASSERT_EQ(writer.Begin(), 0);
    if (c.ownFile) {
      const std::string own = folder / "helper's";
      std::ofstream(own) << c.left;
      ASSERT_EQ(std::rename(own.c_str(), writer.TemporaryPath().c_str()), 0);
    } else if (!c.left.empty()) {
      std::ofstream(writer.TemporaryPath(), std::ios::binary) << c.left;
    }
    EXPECT_EQ(writer.Commit(), c.error);
    EXPECT_EQ(Contents(path), c.error == 0 ? c.left : "old bytes");
    EXPECT_EQ(FilesIn(folder.path()), 1u);
  }
}

// Someone who must know of a file before it has its name (the client's
// record of a server session's files) is told while the name is still
// free, so that no ending leaves the file there unnoted; a refusal leaves
// nothing, and a file that did not take its name is taken back.
TEST(WholeFileWriter, AWatchIsToldBeforeTheFileTakesItsNameAndOnlyWhenItDoes) {
  struct Watch : WholeFileWatch {
    std::vector<std::string> told;
    int refusal = 0;
    bool Watches(const std::string&) const override { return true; }
    int BeforePlacing(const std::string& target, int) override {
      told.push_back(std::filesystem::exists(target) ? "told, the file there" : "told, the name free");
      return refusal;
    }
    void NotPlaced(const std::string&) override { told.push_back("taken back"); }
  };
  struct Case {
    const char* what;
    int refusal;
    bool comesBetween;  // another file takes the name while it is written
    int error;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"made", 0, false, 0, {"told, the name free"}},
      {"refused", EACCES, false, EACCES, {"told, the name free"}},
      {"another file came", 0, true, EEXIST, {"told, the file there", "taken back"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TemporaryFolder folder;
    const std::string path = folder / "MADE";
    auto watch = std::make_shared<Watch>();
    watch->refusal = c.refusal;
    WholeFileWriter writer(path, WholeFileWriter::Place::kNewOnly);
    writer.Watch(watch);
    ASSERT_EQ(writer.Begin(), 0);
    ASSERT_EQ(writer.Write("made", 4), 0);
    if (c.comesBetween) std::ofstream(path) << "another's";
    EXPECT_EQ(writer.Commit(), c.error);
    EXPECT_EQ(watch->told, c.told);
    EXPECT_EQ(Contents(path), c.error == 0 ? "made" : c.comesBetween ? "another's" : "");
    EXPECT_EQ(FilesIn(folder.path()), c.error == 0 || c.comesBetween ? 1u : 0u);
  }
}

// The saves of an ending take a name only where nothing is, or where the
// file there is still one the work came from: whatever else stands there
// (another process's save of the same ending, the user's file, a link, a
// file put in place of the one the work came from) stays as it was, and
// the save fails with EEXIST for its caller to take the next name.  Of two
// saves that may replace the same file, the first does and the second
// finds another's file.
TEST(WholeFileWriter, ASaveAtAnEndingTakesOnlyAFreeNameOrItsOwnFile) {
  enum class There { kNothing, kOwn, kAnothers, kOwnReplacedSince, kLinkToOwn };
  struct Case {
    const char* what;
    There there;
    int error;
  };
  const Case cases[] = {
      {"nothing there", There::kNothing, 0},
      {"the file the work came from", There::kOwn, 0},
      {"another's file", There::kAnothers, EEXIST},
      {"the name's file replaced since", There::kOwnReplacedSince, EEXIST},
      {"a link to the file the work came from", There::kLinkToOwn, EEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TemporaryFolder folder;
    const std::string path = folder / "CONTINUE", loaded = folder / "LOADED";
    std::ofstream(loaded) << "loaded";
    const std::optional<FileIdentity> own = IdentityOfName(loaded);
    ASSERT_TRUE(own.has_value());
    std::string before;
    switch (c.there) {
      case There::kNothing:
        break;
      case There::kOwn:
        ASSERT_EQ(std::rename(loaded.c_str(), path.c_str()), 0);
        before = "loaded";
        break;
      case There::kAnothers:
        std::ofstream(path) << "another's";
        before = "another's";
        break;
      case There::kOwnReplacedSince: {
        ASSERT_EQ(std::rename(loaded.c_str(), path.c_str()), 0);
        const std::string since = folder / "SINCE";
        std::ofstream(since) << "saved since";
        ASSERT_EQ(std::rename(since.c_str(), path.c_str()), 0);
        before = "saved since";
        break;
      }
      case There::kLinkToOwn:
        ASSERT_EQ(symlink(loaded.c_str(), path.c_str()), 0);
        before = "loaded";
        break;
    }
    WholeFileWriter writer(path, WholeFileWriter::Place::kNewOrOwn);
    writer.MayReplace({*own});
    ASSERT_EQ(writer.Begin(), 0);
    ASSERT_EQ(writer.Write("the work", 8), 0);
    EXPECT_EQ(writer.Commit(), c.error);
    EXPECT_EQ(Contents(path), c.error == 0 ? "the work" : before);
    EXPECT_EQ(writer.Placed().has_value(), c.error == 0);
    if (c.error == 0) EXPECT_EQ(writer.Placed(), IdentityOfName(path));
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      EXPECT_FALSE(IsTemporaryName(entry.path().filename().string())) << entry.path();
  }
  // Two ending saves of the same work: the first takes the place of the
  // file both came from, the second finds the first's file there.
  test::TemporaryFolder folder;
  const std::string path = folder / "CONTINUE";
  std::ofstream(path) << "loaded by both";
  const std::optional<FileIdentity> own = IdentityOfName(path);
  WholeFileWriter first(path, WholeFileWriter::Place::kNewOrOwn), second(path, WholeFileWriter::Place::kNewOrOwn);
  for (WholeFileWriter* writer : {&first, &second}) {
    writer->MayReplace({*own});
    ASSERT_EQ(writer->Begin(), 0);
    ASSERT_EQ(writer->Write(writer == &first ? "first" : "second", writer == &first ? 5 : 6), 0);
  }
  EXPECT_EQ(first.Commit(), 0);
  EXPECT_EQ(second.Commit(), EEXIST);
  EXPECT_EQ(Contents(path), "first");
}

// A writer that may replace its own file takes a turn on the folder, which
// another writer may hold (one stopped while it held it).  A name nothing
// holds needs no turn, and an ending waits for the turn only a moment; the
// file there is never replaced without it.  Run in a child, which notes its
// ending half way; its exit status tells the first check that failed.
TEST(SaveWorkspaceFile, AFreeNameOrAnEndingDoesNotWaitForTheFoldersTurn) {
  test::TemporaryFolder folder;
  const std::string loaded = folder / "LOADED";
  std::ofstream(loaded) << "loaded";
  const std::optional<FileIdentity> own = IdentityOfName(loaded);
  ASSERT_TRUE(own.has_value());
  const int holder = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  struct Case {
    const char* name;    // the name saved to
    bool ending;         // an ending has been noted
    int error;           // what the commit answers
    const char* stands;  // what the name holds then
  };
  const Case cases[] = {
      {"FREE1", false, 0, "the work"}, {"FREE2", false, 0, "the work"}, {"FREE3", false, 0, "the work"},
      {"FREE4", true, 0, "the work"},  {"LOADED", true, EEXIST, "loaded"}, {"LOADED", true, EEXIST, "loaded"},
      {"LOADED", true, EEXIST, "loaded"},
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failed = 10;
    for (const Case& c : cases) {
      if (c.ending) hangup::Note(SIGTERM);
      const std::string path = folder / c.name;
      WholeFileWriter writer(path, WholeFileWriter::Place::kNewOrOwn);
      writer.MayReplace({*own});
      if (writer.Begin() != 0 || writer.Write("the work", 8) != 0) _exit(2);
      if (writer.Commit() != c.error || Contents(path) != c.stands) _exit(failed);
      ++failed;
    }
    _exit(0);
  }
  // Each case waiting for the turn would take five seconds.
  int status = 0;
  pid_t ended = 0;
  for (int looks = 0; looks < 150 && ended == 0; ++looks) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) usleep(100000);
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  close(holder);
  ASSERT_EQ(ended, child) << "the writes waited for the folder's turn";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SaveWorkspaceFile, ARunningSaveHoldsItsTemporary) {
  test::TemporaryFolder folder;
  const std::string path = folder / "WS";
  CleanedWhileWriting cleaned(folder.path());
  int32_t osError = 0;
  EXPECT_EQ(Save(cleaned, path, "heap part", "+stack", osError), wsfile::kDone);
  EXPECT_EQ(cleaned.removed, 0);
  EXPECT_EQ(Contents(path), "heap part+stack");
  EXPECT_EQ(FilesIn(folder.path()), 1u);
}

// Only what a writer made is a temporary a cleaner takes: a regular file
// whose name has the form and carries the mark made from that very file,
// and no running write holds it.  A file of the user's named like one (of
// the form or not, a copy of a temporary, a link, a folder, a pipe) is
// never touched, nor is anything waited for.
TEST(RemoveStaleTemporaries, RemovesOnlyTheTemporariesNoWriteHolds) {
  test::TemporaryFolder folder;
  test::TemporaryFolder elsewhere;
  // A write under way holds its temporary.
  WholeFileWriter running(folder / "RUNNING");
  ASSERT_EQ(running.Begin(), 0);
  const std::string held = std::filesystem::path(running.TemporaryPath()).filename().string();
  const std::vector<std::string> killedWriters = test::TemporariesOfKilledWriters(folder.path(), 2);
  ASSERT_EQ(killedWriters.size(), 2u);
  const std::string killed = killedWriters[0], second = killedWriters[1];
  ASSERT_TRUE(IsTemporaryName(killed)) << killed;
  // The user's own files, named as temporaries are or nearly.
  const std::string ofTheForm = std::string(kWholeFileTemporaryPrefix) + "abc123.0123456789abcdef";
  const std::string copied = std::string(kWholeFileTemporaryPrefix) + "Copy01." + TemporaryMark(1, "Copy01");
  for (const std::string& name : {std::string(".zelk-save-Kill01"), std::string(".zelk-save-abc123"), ofTheForm,
                                  copied, std::string("CONTINUE")})
    std::ofstream(folder / name) << "the user's";
  std::filesystem::copy_file(folder / killed, folder / ("copy of " + killed));
  std::ofstream(elsewhere / "TARGET") << "kept";
  const std::string link = std::string(kWholeFileTemporaryPrefix) + "Link01." + TemporaryMark(2, "Link01");
  std::filesystem::create_symlink(elsewhere / "TARGET", folder / link);
  std::filesystem::create_directory(folder / (std::string(kWholeFileTemporaryPrefix) + "Dir001.0000000000000000"));
  ASSERT_EQ(mkfifo((folder / (std::string(kWholeFileTemporaryPrefix) + "Fifo01.0000000000000000")).c_str(), 0600), 0);

  auto names = [&] {
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      all.push_back(entry.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  };
  std::vector<std::string> expected = names();
  expected.erase(std::find(expected.begin(), expected.end(), killed));
  expected.erase(std::find(expected.begin(), expected.end(), second));
  EXPECT_EQ(RemoveStaleTemporaries(folder.path()), 2);
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(Contents(elsewhere / "TARGET"), "kept");
  EXPECT_EQ(Contents(folder / ofTheForm), "the user's");
  // The listings pass over the temporaries of the form, and show the
  // user's files that only look like them.
  const std::vector<std::string> listed = FolderEntryNames(folder.path());
  EXPECT_EQ(std::count(listed.begin(), listed.end(), held), 0);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), ".zelk-save-abc123"), 1);
  // Once the write that held it has gone, its temporary goes too; so does
  // one a writer left in a folder a later write begins in.
  running.Abandon();
  EXPECT_TRUE(std::filesystem::exists(folder / killed) == false);
  const std::string third = test::TemporariesOfKilledWriters(folder.path(), 1).at(0);
  ASSERT_TRUE(std::filesystem::exists(folder / third));
  EXPECT_EQ(WriteWholeFileReplacing(folder / "LATER", std::string_view("later")), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / third));
  EXPECT_EQ(RemoveStaleTemporaries(folder / "none"), 0);
}

TEST(ProbeWorkspaceFile, ChecksTheHeader) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int expected;
  };
  const auto header = [](uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t length) {
    std::vector<uint8_t> h(30, 0);
    h[0] = b0, h[1] = b1, h[2] = b2, h[3] = b3, h[6] = length;
    return h;
  };
  const Case cases[] = {
      {"current mark", header(0x58, 0x02, '2', '2', 5), wsfile::kDone},
      {"current mark, any number", header(0xFF, 0xFF, '2', '2', 11), wsfile::kDone},
      {"name length 0", header(0x58, 0x02, '2', '2', 0), wsfile::kNotWorkspace},
      {"name length 12", header(0x58, 0x02, '2', '2', 12), wsfile::kNotWorkspace},
      {"refused mark", header(0x00, 0x01, 'd', 'd', 5), wsfile::kNotWorkspace},
      {"old number 799", header(0x03, 0x1F, 0, 0, 5), wsfile::kDone},
      {"old number 800", header(0x03, 0x20, 0, 0, 5), wsfile::kNotWorkspace},
      {"shorter than the probe", std::vector<uint8_t>(29, 5), wsfile::kNotWorkspace},
      {"empty", {}, wsfile::kNotWorkspace},
  };
  test::TemporaryFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / "F";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    uint8_t buffer[kWorkspaceProbeBytes];
    int32_t osError = 0;
    EXPECT_EQ(ProbeWorkspaceFile(PosixWorkspaceFileCalls(), path, sizeof buffer, buffer, osError),
              c.expected);
  }
  uint8_t buffer[kWorkspaceProbeBytes];
  int32_t osError = 0;
  EXPECT_EQ(ProbeWorkspaceFile(PosixWorkspaceFileCalls(), folder / "missing", sizeof buffer,
                               buffer, osError),
            wsfile::kNotFound);
  EXPECT_EQ(WorkspaceFileSize(PosixWorkspaceFileCalls(), folder / "missing", osError), -1);
  EXPECT_EQ(WorkspaceFileSize(PosixWorkspaceFileCalls(), folder.path(), osError), -1);
}

TEST(WorkspaceStream, ReportsTheEndOfDataAndAMissingStream) {
  test::TemporaryFolder folder;
  WorkspaceStream stream(PosixWorkspaceFileCalls());
  uint8_t buffer[8];
  int32_t osError = 0;
  EXPECT_EQ(stream.Read(4, buffer, osError), wsfile::kFailed);
  EXPECT_EQ(stream.OpenForRead(folder / "missing", osError), wsfile::kNotFound);
  std::ofstream(folder / "S") << "abcdef";
  ASSERT_EQ(stream.OpenForRead(folder / "S", osError), wsfile::kDone);
  EXPECT_EQ(stream.Read(4, buffer, osError), wsfile::kDone);
  EXPECT_EQ(stream.Read(4, buffer, osError), wsfile::kEndOfData);
  EXPECT_EQ(stream.Close(osError), wsfile::kDone);
  EXPECT_EQ(stream.Read(1, buffer, osError), wsfile::kFailed);
}

// A named pipe nobody writes to is no workspace: listing its folder, probing
// it, opening it as a stream and saving over it answer at once instead of
// waiting for a writer (the session hung in )LIB of a folder holding one),
// and the refusals say what the name holds.
TEST(ListWorkspaceNames, ANamedPipeIsNoWorkspaceAndNeverWaits) {
  test::TemporaryFolder folder;
  ASSERT_EQ(mkfifo((folder / "PIPE").c_str(), 0600), 0);
  const std::string saved(kWorkspaceProbeBytes, '\0');
  std::vector<uint8_t> probe(kWorkspaceProbeBytes);
  int32_t osError = 0;
  // A save over the pipe is refused with the reason, and the pipe stays.
  EXPECT_EQ(Save(PosixWorkspaceFileCalls(), folder / "PIPE", saved, "", osError), wsfile::kFailed);
  EXPECT_EQ(HostErrorText(osError), "Is a named pipe, not a file");
  EXPECT_TRUE(std::filesystem::is_fifo(folder / "PIPE"));
  ASSERT_EQ(Save(PosixWorkspaceFileCalls(), folder / "WS", saved, "", osError), wsfile::kDone);
  ASSERT_EQ(mkfifo((folder / "PIPE2").c_str(), 0600), 0);
  // The saved file is marked a workspace; the pipes beside it are not.
  EXPECT_EQ(ListWorkspaceNames(PosixWorkspaceFileCalls(), folder.path(), 0), std::vector<std::string>{"WS"});
  EXPECT_EQ(ProbeWorkspaceFile(PosixWorkspaceFileCalls(), folder / "PIPE2", probe.size(),
                               probe.data(), osError),
            wsfile::kFailed);
  EXPECT_EQ(HostErrorText(osError), "Is a named pipe, not a file");
  osError = 0;
  WorkspaceStream stream(PosixWorkspaceFileCalls());
  EXPECT_EQ(stream.OpenForRead(folder / "PIPE2", osError), wsfile::kFailed);
  EXPECT_EQ(HostErrorText(osError), "Is a named pipe, not a file");
  EXPECT_EQ(stream.Read(4, probe.data(), osError), wsfile::kFailed);
}

TEST(ListLibraryText, LaysNamesOutInColumnsOfTwelve) {
  EXPECT_EQ(ListLibraryText({}, 80), "\n");
  EXPECT_EQ(ListLibraryText({"A", "BB"}, 80), "A           BB          \n");
  // A name of twelve characters or more is followed by one blank.
  EXPECT_EQ(ListLibraryText({"ABCDEFGHIJKLM", "X"}, 80), "ABCDEFGHIJKLM X           \n");
  // A new line once the column passes the width less 12.
  EXPECT_EQ(ListLibraryText({"A", "B", "C", "D"}, 40),
            "A           B           C           \nD           \n");
}

// The listing's five header words and its rows, or the code when it fails;
// bytes from the room on must stay as they were, and a failure writes
// nothing.
struct Listing {
  int code;
  std::vector<uint32_t> words;
  std::string rows;
};

Listing ListInto(const std::string& folder, int64_t room) {
  constexpr uint8_t kUntouched = 0xEE;
  std::vector<uint8_t> buffer(size_t(room) + 64, kUntouched);
  Listing listing{ListWorkspaceFolder(folder, buffer.data(), room), {}, {}};
  for (size_t i = listing.code == 0 ? size_t(room) : 0; i < buffer.size(); ++i)
    if (buffer[i] != kUntouched) ADD_FAILURE() << "byte " << i << " written";
  if (listing.code != 0) return listing;
  listing.words.resize(5);
  std::memcpy(listing.words.data(), buffer.data(), 20);
  listing.rows.assign(reinterpret_cast<const char*>(buffer.data()) + 20,
                      listing.words[3] * listing.words[4]);
  return listing;
}

TEST(ListWorkspaceFolder, WritesACharacterMatrixWithinHalfTheRoom) {
  test::TemporaryFolder folder;
  for (const char* name : {"B", "ABC", ".zelk-save-A1b2C3.0123456789abcdef"}) std::ofstream(folder / name) << "x";
  std::filesystem::create_directory(folder / "DIR");
  // The names with a NUL each take 10 bytes, and 1,024 must stay spare in
  // half the room.
  const Listing listed = ListInto(folder.path(), 2 * (1024 + 10));
  EXPECT_EQ(listed.code, 0);
  EXPECT_EQ(listed.words, (std::vector<uint32_t>{0, 20 + 12, 0x8000B, 3, 3}));
  EXPECT_EQ(listed.rows, HostTextToInternal("ABCB  DIR"));
  EXPECT_EQ(ListInto(folder.path(), 2 * (1024 + 10) - 1).code, 4);

  // An empty folder, or none, is a 0 x 0 matrix, once half the room holds a
  // kilobyte.
  test::TemporaryFolder empty;
  for (const std::string& where : {empty.path(), empty / "none"}) {
    EXPECT_EQ(ListInto(where, 2048).words, (std::vector<uint32_t>{0, 20, 0x8000B, 0, 0}));
    EXPECT_EQ(ListInto(where, 2047).code, 4);
  }
}

TEST(StreamPosition, MovesAndTellsInThirtyOneBits) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite("0123456789", 1, 10, f), 10u);
  struct Case {
    int32_t high, low;
    int origin;
    int result;
    int32_t position;  // where the stream stands afterwards
  };
  const Case cases[] = {
      {0, 4, SEEK_SET, 0, 4},
      {0, 3, SEEK_CUR, 0, 7},
      {0, 0, SEEK_END, 0, 10},
      {0, 0, SEEK_SET, 0, 0},
      // A high word, or a negative low word, is refused and moves nothing.
      {1, 0, SEEK_SET, -1, 0},
      {-1, 5, SEEK_SET, -1, 0},
      {0, -2, SEEK_END, -1, 0},
      {0, 20, SEEK_SET, 0, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.high) + " " + std::to_string(c.low) + " " + std::to_string(c.origin));
    EXPECT_EQ(SeekStream(f, c.high, c.low, c.origin), c.result);
    int32_t high = -7, low = -7;
    ASSERT_EQ(TellStream(f, high, low), 0);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(low, c.position);
  }
  // Read back from a position: the bytes there.
  ASSERT_EQ(SeekStream(f, 0, 6, SEEK_SET), 0);
  char two[2];
  ASSERT_EQ(std::fread(two, 1, 2, f), 2u);
  EXPECT_EQ(std::string(two, 2), "67");
  std::fclose(f);
  int32_t high = 0, low = 0;
  EXPECT_EQ(SeekStream(nullptr, 0, 0, SEEK_SET), -1);
  EXPECT_EQ(TellStream(nullptr, high, low), -1);
}

}  // namespace
}  // namespace zelk
