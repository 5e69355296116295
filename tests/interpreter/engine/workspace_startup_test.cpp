// The host block of a new task and the clear workspace, field by field.
#include "interpreter/engine/workspace_startup.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "interpreter/engine/heap.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/scripted_session.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/recording_task.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::MakeClearWorkspace;

TEST(ClearWorkspace, HeaderFields) {
  auto ws = MakeClearWorkspace();
  const uint32_t S = ws->size();
  struct Field {
    const char* name;
    int64_t offset;
    int width;
    uint32_t expected;
  };
  const Field fields[] = {
      {"short name length", hdr::kShortName, 1, 8},
      {"heap top", hdr::kHeapTop, 4, 17692},
      {"lowest hole", hdr::kLowestHole, 4, 0},
      {"hole bytes", hdr::kHoleBytes, 4, 0},
      {"stack pointer", hdr::kStackPointer, 4, S - 4},
      {"state indicator head", hdr::kSiHead, 4, S - 4},
      {"workspace size", hdr::kWorkspaceSize, 4, S},
      {"word at S - 4", S - 4, 4, 0},
      {"execution flags", hdr::kExecFlags, 2, exec::kImmediate},
      {"seed", hdr::kRandomSeed, 4, 16807},
      {"ct exponent", hdr::kComparisonTolerance, 2, 0x3FD3},
      {"ct high", hdr::kComparisonTolerance + 2, 4, 0xE12E1342},
      {"ct low", hdr::kComparisonTolerance + 6, 4, 0x4BB40E10},
      {"attention setting", hdr::kAttentionMode, 2, 1},
      {"poll countdown", hdr::kPollCountdown, 2, 50},
      {"poll reload", hdr::kPollReload, 2, 50},
      {"user records", hdr::kUserRecordCount, 2, 1026},
      {"records per bucket", hdr::kRecordsPerBucket, 2, 38},
      {"compaction threshold", hdr::kCompactionThreshold, 4, (S - 4 - 17692) / 100},
      {"⎕IO name word", 1032, 4, 0x034C696F},
      {"⎕IO", 1036, 2, 1},
      {"⎕PP", 1052, 2, 10},
      {"⎕PW", 1068, 2, 80},
      {"⎕PR", 1148, 2, 32},
      {"⎕CS", 1164, 2, 0},
      {"⎕LX kind", 1016 + 8, 1, 5},
      {"⎕CS name length", 1160 + 9, 1, 3},
      {"step flags", hdr::kStepFlags, 1, 0},
      {"workspace name length", hdr::kWorkspaceName, 1, 8},
      {"first back pointer", 17688, 4, 0},
  };
  for (const Field& f : fields) {
    uint32_t actual = f.width == 1 ? ws->u8(f.offset) : f.width == 2 ? ws->u16(f.offset) : ws->u32(f.offset);
    EXPECT_EQ(actual, f.expected) << f.name;
  }
  EXPECT_EQ(std::memcmp(ws->at(hdr::kShortName + 1, 11), "clear ws   ", 11), 0);
  EXPECT_EQ(std::memcmp(ws->at(hdr::kWorkspaceName + 1, 8), "clear ws", 8), 0);
  for (int64_t off = 1176; off < 1272; ++off) EXPECT_EQ(ws->u8(off), 0) << "free record byte " << off;
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(ClearWorkspace, PrintWidthOutsideItsRangeBecomesEighty) {
  const int widths[][2] = {{39, 80}, {40, 40}, {132, 132}, {390, 390}, {391, 80}, {-5, 80}};
  for (auto [given, expected] : widths) {
    Workspace ws(test::kTestBlockBytes, InterpreterVocabulary());
    TaskStartSettings settings;
    settings.printWidth = given;
    LayOutTask(ws, settings);
    BuildClearWorkspace(ws);
    EXPECT_EQ(ws.u16(1068), expected) << given;
    EXPECT_EQ(ws.u16(host::kPrintWidth), expected) << given;
  }
}

TEST(TaskLayout, HostBlockFields) {
  Workspace ws(test::kTestBlockBytes + 3, InterpreterVocabulary());
  TaskStartSettings settings;
  settings.libraries[0] = "/home/apl";
  settings.libraries[1] = std::string(300, 'x');
  settings.userNumber = 77;
  settings.taskId = 5;
  LayOutTask(ws, settings);
  EXPECT_EQ(ws.size(), uint32_t(test::kTestBlockBytes - 9992));
  EXPECT_EQ(ws.u32(host::kWorkspaceSize), ws.size());
  EXPECT_EQ(ws.u32(host::kUserNumber), 77u);
  EXPECT_EQ(ws.u32(host::kTaskId), 5u);
  EXPECT_EQ(ws.u16(host::kPromptReplacement), 32);
  EXPECT_EQ(ws.u32(host::kExtension), host::FourChars('.', 'a', 'w', 's'));
  EXPECT_EQ(std::memcmp(ws.at(host::kLibraryTable, 10), "/home/apl ", 10), 0);
  // A row longer than 255 characters is cut; the rest of a short row is blank.
  EXPECT_EQ(ws.u8(host::kLibraryTable + 255 + 254), 'x');
  EXPECT_EQ(ws.u8(host::kLibraryTable + 2 * 255), ' ');

  Workspace child(test::kTestBlockBytes, InterpreterVocabulary());
  TaskStartSettings childSettings;
  childSettings.parent = &ws;
  childSettings.libraries[0] = "/elsewhere";
  LayOutTask(child, childSettings);
  EXPECT_EQ(std::memcmp(child.at(host::kLibraryTable, 2550), ws.at(host::kLibraryTable, 2550), 2550), 0);
}

TEST(ClearWorkspace, FirstClearOfATaskWithAStartUpTextIsSilent) {
  Workspace ws(test::kTestBlockBytes, InterpreterVocabulary());
  TaskStartSettings settings;
  settings.silentFirstClear = true;
  LayOutTask(ws, settings);
  test::RecordingTask task(ws);
  const auto clear = [&] {
    try {
      ClearWorkspace(ws);
    } catch (const RestartInterpreterLoop& restart) {
      return restart;
    }
    ADD_FAILURE() << "a clear workspace restarts the read-execute loop";
    return RestartInterpreterLoop{};
  };
  const RestartInterpreterLoop first = clear();
  EXPECT_EQ(task.written, "");
  EXPECT_FALSE(first.endLineFirst);
  EXPECT_EQ(ws.u16(host::kAttentionMode), 1);
  EXPECT_TRUE(task.clearing);
  // Every later clear names the clear workspace and ends its line.
  const RestartInterpreterLoop second = clear();
  EXPECT_EQ(task.written, "clear ws");
  EXPECT_TRUE(second.endLineFirst);
  EXPECT_EQ(ws.u16(host::kAttentionMode), 1);
}

TEST(TaskLayout, ImageAccessOutsideTheBlockIsRefused) {
  Workspace ws(test::kTestBlockBytes, InterpreterVocabulary());
  // A copy of the accessor, as a hot routine keeps in a local, refuses what
  // the workspace refuses and reaches the same bytes.
  ImageAccess copy = ws;
  for (ImageAccess* image : {static_cast<ImageAccess*>(&ws), &copy}) {
    EXPECT_THROW(image->u32(ws.size() - 2), ImageBoundsFault);
    EXPECT_THROW(image->u8(-9993), ImageBoundsFault);
    EXPECT_THROW(image->setU16(int64_t(ws.size()) - 1, 7), ImageBoundsFault);
    EXPECT_THROW(image->at(0, -1), ImageBoundsFault);
    EXPECT_NO_THROW(image->u8(-9992));
    EXPECT_NO_THROW(image->u32(ws.size() - 4));
  }
  copy.setU32(ws.size() - 4, 0x01020304);
  EXPECT_EQ(ws.u32(ws.size() - 4), 0x01020304u);
  EXPECT_EQ(copy.base(), ws.base());
  EXPECT_EQ(copy.size(), ws.size());
}

// Bytes of the task's block that the system holds in memory now.
uint64_t ResidentBytes(Workspace& ws) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t pages = (ws.blockBytes() + page - 1) / page;
  std::vector<unsigned char> resident(pages);
  if (mincore(ws.block(), ws.blockBytes(), resident.data()) != 0) return UINT64_MAX;
  uint64_t count = 0;
  for (unsigned char r : resident) count += r & 1;
  return count * page;
}

// A session that notes, as each line is read, how much of its block is
// resident, and ends when a broken workspace floods it with output.
class MeasuredSession : public test::ScriptedSession {
 public:
  std::vector<uint64_t> residentAtRead;
  bool ReadTaskLine(std::string& line) override {
    residentAtRead.push_back(ResidentBytes(*ws));
    return ScriptedSession::ReadTaskLine(line);
  }
  void WriteSessionChar(uint8_t ch) override {
    if (output.size() > kMostOutput) throw EndSession{};
    ScriptedSession::WriteSessionChar(ch);
  }

 private:
  static constexpr size_t kMostOutput = 1 << 16;
};

constexpr size_t kGigabyteBlock = size_t(1) << 30;
constexpr uint64_t kMegabyte = uint64_t(1) << 20;

// A gigabyte workspace costs memory only for what it holds: starting it
// touches a few pages, a large value makes its pages resident, and a clear
// workspace gives them back.
TEST(LargeWorkspace, StartsSmallRunsStatementsAndClearGivesPagesBack) {
  Workspace ws(kGigabyteBlock, InterpreterVocabulary());
  MeasuredSession session;
  session.ws = &ws;
  ws.services = &session;
  for (const char* line : {"2×⍳5", "X←10000000⍴2.5", "X[10000000]", ")CLEAR", "⍴X", "10?10"})
    session.lines.push_back(Utf8LineToInternal(line));
  RunInterpreterTask(ws, TaskStartSettings{});
  ws.services = nullptr;

  EXPECT_EQ(test::TranscriptOf(session.output),
            "      2×⍳5\n2 4 6 8 10\n"
            "      X←10000000⍴2.5\n"
            "      X[10000000]\n2.5\n"
            "      )CLEAR\nCLEAR WS\n"
            "      ⍴X\nVALUE ERROR\n      ⍴X\n       ∧\n"
            "      10?10\n2 8 5 6 3 1 7 10 4 9\n      ");
  EXPECT_EQ(ws.size(), uint32_t(kGigabyteBlock - host::kBlockBytes));
  ASSERT_EQ(session.residentAtRead.size(), 7u);
  // At the first prompt: the header, the fixed records and the stack's top.
  EXPECT_LT(session.residentAtRead[0], 4 * kMegabyte);
  // Ten million doubles are resident once X holds them ...
  EXPECT_GT(session.residentAtRead[3], uint64_t(8) * 10000000);
  // ... and go back to the system with the workspace that held them.
  EXPECT_LT(session.residentAtRead[4], 4 * kMegabyte);
  EXPECT_EQ(VerifyHeap(ws), "");
}

// A task's start-up writes everything a clear workspace needs and relies on
// nothing else being zero: in a block whose every byte held something else,
// a session runs as in a block fresh from the system.
TEST(ClearWorkspace, DoesNotRelyOnAZeroBlock) {
  const std::vector<std::string> typed = {
      "A←3 4⍴⍳12", "A", "10?10", "(1 2)(3 'ab')", "⌹3 3⍴1 2 3 0 1 4 5 6 0",
      "(5 2⍴⍳10)⌹5 2⍴1 0 0 1 1 1 2 3 4 5", "1 0 1∨0 0 1", "B"};
  const std::string fresh = test::RunScriptedSession(typed, nullptr, false);
  Workspace ws(1 << 20, InterpreterVocabulary());
  std::memset(ws.block(), 0x5A, ws.blockBytes());
  MeasuredSession session;
  session.ws = &ws;
  ws.services = &session;
  for (const std::string& line : typed) session.lines.push_back(Utf8LineToInternal(line));
  RunInterpreterTask(ws, TaskStartSettings{});
  ws.services = nullptr;
  EXPECT_EQ(test::TranscriptOf(session.output), fresh);
}

TEST(SessionClock, TimeAndLocalDateComeFromOneReading) {
  // Repeated so that a second boundary falls between two readings of a
  // clock that is read twice.
  for (int i = 0; i < 20000; ++i) {
    std::tm local{};
    const uint32_t ms = MillisecondsSinceMidnight(local);
    const uint32_t seconds = uint32_t((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec);
    ASSERT_EQ(ms / 1000, seconds);
  }
}

}  // namespace
}  // namespace zelk
