// The ⎕F functions where a session cannot reach: a write failing at each
// write of a create and of a duplicate, ties whose file turns out unusable
// after it is opened, two tasks of one process holding and waiting, the
// host text of a FILE I/O ERROR under a trap, and components damaged on
// disk.  Each task keeps its files in a folder of the test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "host/files/host_files.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/line_test_base.h"
#include "interpreter/engine/quad_input.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/files/component_functions.h"
#include "interpreter/files/component_task.h"
#include "support/component_objects.h"
#include "support/faulty_host_files.h"
#include "support/temporary_folder.h"

namespace zelk::test {
namespace {

using Mode = FaultyHostFiles::Mode;

// Fails writes on purpose over the POSIX services, which it owns.
class FaultyPosixHost : public FaultyHostFiles {
 public:
  explicit FaultyPosixHost(std::unique_ptr<HostFileAccess> real)
      : FaultyHostFiles(*real), real_(std::move(real)) {}

 private:
  std::unique_ptr<HostFileAccess> real_;
};

// A task's session whose attention can be raised while the task waits.
struct InterruptibleSession : ScriptedSession {
  bool attention = false;
  bool GetTaskInterruptClearing() override { return true; }
  bool CheckTaskInterrupt() override { return attention; }
};

// An interpreter task whose every library lies in one folder; waits for busy
// files are short and do not sleep.
struct FileTask {
  explicit FileTask(const std::string& folder) : ws(MakeClearWorkspace()) {
    ws->services = &session;
    session.ws = ws.get();
    ws->heapCheck = true;
    InstallComponentFiles(*ws, [this, folder](TaskServices& services) {
      auto real = std::make_unique<PosixHostFiles>(&services, HostFileTiming{2, 1, 1}, [folder] {
        LibraryFolders folders;
        folders.defaultFolder = folders.homeFolder = folders.library10 = folder;
        return folders;
      });
      auto host = std::make_unique<FaultyPosixHost>(std::move(real));
      faults = host.get();
      return host;
    });
  }
  std::string Run(const std::string& line) { return RunTypedLine(*ws, session, line); }
  // The task asks for a line of session input, as its prompt does.
  void AskForInput() {
    session.lines.push_back("");
    std::string line;
    ReadSessionLine(*ws, line);
  }

  InterruptibleSession session;
  std::unique_ptr<Workspace> ws;
  FaultyHostFiles* faults = nullptr;
};

// The report of a FILE I/O ERROR on a line, with the host's text first.
std::string IoError(const std::string& text, const std::string& line) {
  return text + "\nFILE I/O ERROR\n      " + line + "\n      ∧\n";
}

// Runs `line` once for each write it makes, that write failing in the
// given way, and `examine` after each; answers the writes the line makes.
template <typename Examine>
uint64_t EachWriteFailing(FileTask& task, Mode mode, const std::string& line, Examine&& examine) {
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    task.faults->Arm(n, mode);
    const std::string shown = task.Run(line);
    const bool fired = task.faults->fired();
    task.faults->Disarm();
    if (!fired) {
      EXPECT_EQ(shown, "");
      return n - 1;
    }
    EXPECT_EQ(shown, IoError("Input/output error", line));
    examine();
  }
}

TEST(ComponentFunctions, ACreateFailingAtAnyWriteLeavesNoFileAndNoTie) {
  for (const Mode mode : {Mode::kOnlyThat, Mode::kFromThen}) {
    TemporaryFolder folder;
    FileTask task(folder.path());
    const uint64_t writes = EachWriteFailing(task, mode, "'made' ⎕FCREATE 1", [&] {
      EXPECT_FALSE(std::filesystem::exists(folder / "made.aqf"));
      EXPECT_EQ(task.Run("⍴⎕FNUMS"), "0\n");
    });
    EXPECT_GT(writes, 1u);
    EXPECT_EQ(task.Run("'one' ⎕FAPPEND 1"), "1\n");
  }
}

TEST(ComponentFunctions, ADuplicateFailingAtAnyWriteLeavesNoCopyAndNoTie) {
  for (const Mode mode : {Mode::kOnlyThat, Mode::kFromThen}) {
    TemporaryFolder folder;
    FileTask task(folder.path());
    ASSERT_EQ(task.Run("'source' ⎕FCREATE 1"), "");
    ASSERT_EQ(task.Run("'one' ⎕FAPPEND 1 ⋄ (1000⍴2.5) ⎕FAPPEND 1 ⋄ ⎕FDROP 1 1"), "1\n2\n");
    ASSERT_EQ(task.Run("(1 3⍴7 1 0) ⎕FSTAC 1"), "");
    const test::Bytes source = ReadFileBytes(folder / "source.aqf");
    const uint64_t writes = EachWriteFailing(task, mode, "'copy' ⎕FDUP 1", [&] {
      EXPECT_FALSE(std::filesystem::exists(folder / "copy.aqf"));
      EXPECT_FALSE(std::filesystem::exists(folder / "copyT.aqf"));
      EXPECT_EQ(task.Run("⎕FNUMS"), "1\n");
      EXPECT_EQ(ReadFileBytes(folder / "source.aqf"), source);
    });
    EXPECT_GT(writes, 5u);
    EXPECT_EQ(task.Run("'copy' ⎕FTIE 2 ⋄ (1000⍴2.5)≡⎕FREAD 2 2 ⋄ ⎕FRDAC 2"), "1\n7 1 0\n");
  }
}

TEST(ComponentFunctions, ATieWhoseFileFailsLaterLeavesNoTie) {
  TemporaryFolder folder;
  FileTask first(folder.path()), second(folder.path());
  // No component file at all: too short, or not one.
  WriteFileBytes(folder / "short.aqf", test::Bytes(100, 'x'));
  WriteFileBytes(folder / "junk.aqf", test::Bytes(4000, 'x'));
  for (const char* line : {"'short' ⎕FTIE 1", "'junk' ⎕FTIE 1", "'junk' ⎕FSTIE 1"}) {
    EXPECT_EQ(first.Run(line), std::string("DATA DAMAGED\n      ") + line + "\n      ∧\n");
    EXPECT_EQ(first.Run("⍴⎕FNUMS"), "0\n");
  }
  // A file another task holds: the shared tie's first look at it waits, in
  // vain, for the update lock.
  ASSERT_EQ(first.Run("'held' ⎕FCREATE 1 ⋄ ⎕FUNTIE 1 ⋄ 'held' ⎕FSTIE 1 ⋄ ⎕FHOLD 1"), "");
  EXPECT_EQ(second.Run("'held' ⎕FSTIE 1"),
            "FILE OR COMPONENT HELD\n      'held' ⎕FSTIE 1\n      ∧\n");
  EXPECT_EQ(second.Run("⍴⎕FNUMS"), "0\n");
  first.AskForInput();
  EXPECT_EQ(second.Run("'held' ⎕FSTIE 1 ⋄ ⎕FNUMS"), "1\n");
}

TEST(ComponentFunctions, HoldsAreGivenBackWhenTheTaskAsksForSessionInputOnly) {
  TemporaryFolder folder;
  FileTask first(folder.path()), second(folder.path());
  ASSERT_EQ(first.Run("'f' ⎕FCREATE 1 ⋄ ⎕FUNTIE 1 ⋄ 'f' ⎕FSTIE 1"), "");
  ASSERT_EQ(second.Run("'f' ⎕FSTIE 1"), "");
  const std::string held = "FILE OR COMPONENT HELD\n      'x' ⎕FAPPEND 1\n      ∧\n";
  ASSERT_EQ(first.Run("⎕FHOLD 1"), "");
  EXPECT_EQ(second.Run("'x' ⎕FAPPEND 1"), held);
  // A line read for ⍞ or for evaluated input keeps the holds.
  for (const uint16_t flag : {quadio::kCharacterInput, exec::kNestedInput}) {
    first.ws->orU16(hdr::kExecFlags, flag);
    first.AskForInput();
    first.ws->clearU16(hdr::kExecFlags, flag);
    EXPECT_EQ(second.Run("'x' ⎕FAPPEND 1"), held);
  }
  first.AskForInput();
  EXPECT_EQ(second.Run("'x' ⎕FAPPEND 1"), "1\n");
  // ⎕FHOLD of nothing gives back every hold at once.
  ASSERT_EQ(first.Run("⎕FHOLD 1"), "");
  EXPECT_EQ(second.Run("'y' ⎕FAPPEND 1"), "FILE OR COMPONENT HELD\n      'y' ⎕FAPPEND 1\n      ∧\n");
  ASSERT_EQ(first.Run("⎕FHOLD 0⍴0"), "");
  EXPECT_EQ(second.Run("'y' ⎕FAPPEND 1"), "2\n");
}

TEST(ComponentFunctions, AnAttentionEndsAHoldThatWaitsAndLeavesNothingHeld) {
  TemporaryFolder folder;
  FileTask first(folder.path()), second(folder.path());
  ASSERT_EQ(first.Run("'f' ⎕FCREATE 1 ⋄ 'g' ⎕FCREATE 2 ⋄ ⎕FUNTIE 1 2 ⋄ 'f' ⎕FSTIE 1 ⋄ 'g' ⎕FSTIE 2"), "");
  ASSERT_EQ(second.Run("'g' ⎕FSTIE 2 ⋄ 'f' ⎕FSTIE 1"), "");
  ASSERT_EQ(first.Run("⎕FHOLD 1"), "");
  // The second task waits for file 1; its attention ends the wait, and file
  // 2, free all along, is not left held.
  second.session.attention = true;
  EXPECT_EQ(second.Run("⎕FHOLD 2 1"), "INTERRUPT\n      ⎕FHOLD 2 1\n      ∧\n");
  second.session.attention = false;
  EXPECT_EQ(first.Run("'x' ⎕FAPPEND 2"), "1\n");
  first.AskForInput();
  EXPECT_EQ(second.Run("⎕FHOLD 2 1 ⋄ 'y' ⎕FAPPEND 1"), "1\n");
}

TEST(ComponentFunctions, AFileIoErrorShowsTheHostTextUnlessTrapped) {
  TemporaryFolder folder;
  FileTask task(folder.path());
  ASSERT_EQ(task.Run("'f' ⎕FCREATE 1"), "");
  EXPECT_EQ(task.Run("'f' ⎕FCREATE 2"), IoError("File exists", "'f' ⎕FCREATE 2"));
  // The error itself is class 6, subcode (68 - 36) / 4 + 1.
  TaskComponentFiles& files = ComponentFilesOf(*task.ws);
  for (const bool trapped : {false, true}) {
    task.session.output.clear();
    // Trapped: a function's line under its trap (a typed line runs under none).
    task.ws->setU32(hdr::kErrorTrap, trapped ? 1 : 0);
    if (trapped) task.ws->clearU16(hdr::kExecFlags, exec::kImmediate);
    EXPECT_EQ(RaisedCode(*task.ws, [&] { RaiseComponentFileError(*task.ws, files, 68); }), 68);
    EXPECT_EQ(task.ws->u16(hdr::kErrorClass), 6);
    EXPECT_EQ(task.ws->u16(hdr::kErrorSubcode), 9);
    const std::string shown = TranscriptOf(task.session.output);
    EXPECT_EQ(shown.rfind("File exists\nFILE I/O ERROR", 0) == 0, !trapped) << shown;
    EXPECT_EQ(shown.find("File exists") == std::string::npos, trapped) << shown;
  }
  task.ws->setU32(hdr::kErrorTrap, 0);
}

// A read the system has no memory for is memory refused, not a fault of
// the file: WS FULL, with no text of the file's, the file as it was.
TEST(ComponentFunctions, AReadTheSystemHasNoMemoryForIsWsFull) {
  TemporaryFolder folder;
  FileTask task(folder.path());
  ASSERT_EQ(task.Run("'f' ⎕FCREATE 1"), "");
  ASSERT_EQ(task.Run("Z←'kept' ⎕FAPPEND 1"), "");
  const struct {
    int error;
    const char* shown;  // the report's first lines
  } rows[] = {
      {ENOMEM, "WS FULL\n      W←⎕FREAD 1 1\n"},
      {EIO, "Input/output error\nFILE I/O ERROR\n      W←⎕FREAD 1 1\n"},
  };
  for (const auto& row : rows) {
    task.faults->FailReadsWith(row.error);
    const std::string shown = task.Run("W←⎕FREAD 1 1");
    task.faults->Disarm();
    EXPECT_EQ(shown.rfind(row.shown, 0), 0u) << shown;
    EXPECT_EQ(task.Run("⎕NC 'W'"), "0\n");
  }
  EXPECT_EQ(task.Run("⎕FREAD 1 1"), "kept\n");
}

// Overwrites the first place in a file where `find` lies with `replace`.
bool Patch(const std::string& path, const test::Bytes& find, const test::Bytes& replace) {
  test::Bytes bytes = ReadFileBytes(path);
  auto at = std::search(bytes.begin(), bytes.end(), find.begin(), find.end());
  if (at == bytes.end()) return false;
  std::copy(replace.begin(), replace.end(), at);
  WriteFileBytes(path, bytes);
  return true;
}

test::Bytes WordBytes(uint32_t w) {
  test::Bytes b(4);
  std::memcpy(b.data(), &w, 4);
  return b;
}

TEST(ComponentFunctions, AComponentDamagedOnDiskNeverReachesTheWorkspace) {
  TemporaryFolder folder;
  FileTask task(folder.path());
  ASSERT_EQ(task.Run("'f' ⎕FCREATE 1"), "");
  ASSERT_EQ(task.Run("(3⍴1234.5) ⎕FAPPEND 1 ⋄ 'QQQQQQQQQQ' ⎕FAPPEND 1 ⋄ ('RRRR' 7) ⎕FAPPEND 1"),
            "1\n2\n3\n");
  ASSERT_EQ(task.Run("'kept' ⎕FAPPEND 1"), "4\n");
  const std::string path = folder / "f.aqf";
  const double value = 1234.5, nan = std::nan("");
  test::Bytes stored(8), damaged(8);
  std::memcpy(stored.data(), &value, 8);
  std::memcpy(damaged.data(), &nan, 8);
  ASSERT_TRUE(Patch(path, stored, damaged));
  // Ten characters, said to be many more.
  test::Bytes text = WordBytes(10);
  for (const uint8_t q : InternalName("QQQQQQQQQQ")) text.push_back(q);
  test::Bytes longer = WordBytes(0x10000);
  ASSERT_TRUE(Patch(path, text, longer));
  // The nested vector's first item pointed into its offset table.
  test::Bytes items = WordBytes(2);
  const test::Bytes first = WordBytes(24);
  items.insert(items.end(), first.begin(), first.end());
  test::Bytes inside = WordBytes(2);
  const test::Bytes table = WordBytes(16);
  inside.insert(inside.end(), table.begin(), table.end());
  ASSERT_TRUE(Patch(path, items, inside));
  for (const char* line : {"⎕FREAD 1 1", "⎕FREAD 1 2", "⎕FREAD 1 3"})
    EXPECT_EQ(task.Run(line), std::string("DATA DAMAGED\n      ") + line + "\n      ∧\n");
  EXPECT_EQ(task.Run("⎕FREAD 1 4"), "kept\n");
}

}  // namespace
}  // namespace zelk::test
