// The system-error dump: its layout, its numbering next to earlier dumps, a
// file its owner alone may read, and no partial file after a failed write.
#include "interpreter/commands/system_error_dump.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/exchange/host_text.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/scripted_session.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/temporary_folder.h"
#include "support/test_workspace.h"
#include "support/workspace_images.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SystemErrorDump, HoldsTheHostBlockPartZerosAndTheImageToTheHeapTop) {
  test::TemporaryFolder folder;
  auto ws = test::MakeClearWorkspace();
  ws->setU8(host::kChannelNames, 0xA5);
  ws->setU8(host::kChannelNames + 1023, 0x5A);
  const std::optional<std::string> path = WriteSystemErrorDump(*ws, folder.path() + "/");
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, folder / "ravarud0.dmp");
  const std::vector<uint8_t> bytes = FileBytes(*path);
  const uint32_t top = ws->u32(hdr::kHeapTop);
  ASSERT_EQ(bytes.size(), 1024u + 8192u + top);
  EXPECT_EQ(bytes[0], 0xA5);
  EXPECT_EQ(bytes[1023], 0x5A);
  for (size_t i = 1024; i < 1024 + 8192; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_TRUE(std::equal(bytes.begin() + 9216, bytes.end(), ws->at(0, top)));
  struct stat info {};
  ASSERT_EQ(stat(path->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SystemErrorDump, TakesTheFirstFreeNumberAndNeverOverwrites) {
  test::TemporaryFolder folder;
  auto ws = test::MakeClearWorkspace();
  { std::ofstream(folder / "ravarud0.dmp") << "earlier"; }
  { std::ofstream(folder / "ravarud2.dmp") << "earlier"; }
  const std::string into = folder.path() + "/";
  EXPECT_EQ(WriteSystemErrorDump(*ws, into), folder / "ravarud1.dmp");
  EXPECT_EQ(WriteSystemErrorDump(*ws, into), folder / "ravarud3.dmp");
  for (int i = 4; i <= 10; ++i) EXPECT_EQ(WriteSystemErrorDump(*ws, into), folder / ("ravarud" + std::to_string(i) + ".dmp"));
  EXPECT_EQ(FileBytes(folder / "ravarud0.dmp").size(), 7u);
  EXPECT_EQ(FileBytes(folder / "ravarud2.dmp").size(), 7u);
}

TEST(SystemErrorDump, AFailedWriteLeavesNoFile) {
  test::TemporaryFolder folder;
  auto ws = test::MakeClearWorkspace();
  // The disk fills after the first part; then a write that goes through in
  // part, then fails.
  int calls = 0;
  const DumpWriter full = [&](int descriptor, const void* bytes, size_t count) -> ssize_t {
    if (++calls == 1) return ::write(descriptor, bytes, count);
    errno = ENOSPC;
    return -1;
  };
  EXPECT_EQ(WriteSystemErrorDump(*ws, folder.path() + "/", full), std::nullopt);
  const DumpWriter half = [&](int descriptor, const void* bytes, size_t count) -> ssize_t {
    if (count > 100) return ::write(descriptor, bytes, 100);
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(WriteSystemErrorDump(*ws, folder.path() + "/", half), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  // A folder that is not there: no dump, and nothing else happens.
  EXPECT_EQ(WriteSystemErrorDump(*ws, folder / "missing/"), std::nullopt);
}

TEST(SystemErrorDump, GoesToLibraryZerosFolder) {
  auto ws = test::MakeClearWorkspace();
  std::vector<uint8_t> row(kMountTableBytes, ' ');
  const std::string folder = HostTextToInternal("/tmp/dumps");
  std::copy(folder.begin(), folder.end(), row.begin());
  std::vector<uint8_t> table(kMountTableBytes);
  ExchangeMountTable(*ws, uint32_t(kMountTableBytes), row.data(), table.data());
  EXPECT_EQ(LibraryZeroFolder(*ws), "/tmp/dumps/");
}

// A session whose workspace is found inconsistent while a line is read: the
// task is asked for the dump before the user is told and the workspace is
// cleared, and the session goes on.
class InconsistentSession : public test::ScriptedSession {
 public:
  int dumps = 0;
  int reads = 0;
  bool ReadTaskLine(std::string& line) override {
    if (++reads == 2) throw SystemErrorSignal{};
    return ScriptedSession::ReadTaskLine(line);
  }
  void SaveSystemErrorDump() override {
    ++dumps;
    // The workspace is still the one found inconsistent.
    dumpedBeforeReport = output.find(Utf8LineToInternal("SYSTEM ERROR")) == std::string::npos;
  }
  bool dumpedBeforeReport = false;
};

TEST(SystemErrorDump, IsTakenBeforeTheUserIsToldAndTheWorkspaceCleared) {
  InconsistentSession session;
  for (const char* line : {"A←1", "A", "2+2"}) session.lines.push_back(Utf8LineToInternal(line));
  Workspace ws(1 << 20, InterpreterVocabulary());
  session.ws = &ws;
  ws.services = &session;
  RunInterpreterTask(ws, TaskStartSettings{});
  ws.services = nullptr;
  EXPECT_EQ(session.dumps, 1);
  EXPECT_TRUE(session.dumpedBeforeReport);
  EXPECT_EQ(test::TranscriptOf(session.output),
            "      A←1\n      \nSYSTEM ERROR\nCLEAR WS\n      A\nVALUE ERROR\n      A\n      ∧\n      2+2\n4\n      ");
}

// The tests' line task runs the task's own loop: an internal fault is
// reported as the task reports it (the workspace cleared, the lines going
// on) instead of ending the test binary.  Two faults: the session level
// told that an execute runs (the end of a line looks for its frame), and a
// stack pointer outside the workspace (a push reaches past its end).
TEST(SystemErrorDump, TheTestsLineTaskReportsAnInternalFaultAsTheTaskDoes) {
  struct Case {
    const char* name;
    void (*damage)(Workspace&);
  };
  const Case cases[] = {
      {"execute flags at the session level",
       [](Workspace& ws) { ws.orU16(hdr::kExecFlags, exec::kNestedInput | exec::kExecuteInProgress); }},
      {"stack pointer past the end",
       [](Workspace& ws) { ws.setU32(hdr::kStackPointer, uint32_t(ws.size()) + 64); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LineTask task(1 << 20, false);
    task.Run({"A←1"});
    c.damage(task.ws());
    EXPECT_EQ(task.Run({"2+2", "A", "3+3"}),
              "      2+2\n\nSYSTEM ERROR\nCLEAR WS\n      A\nVALUE ERROR\n      A\n      ∧\n"
              "      3+3\n6\n      ");
    EXPECT_TRUE(task.Cleared());
  }
}

}  // namespace
}  // namespace zelk
