// Session glue: the attention poll and its deferral during a line, the host
// sink's dropped characters, line reading with the prompt replacement, and
// terminal control answers.
#include "interpreter/engine/session_glue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "support/recording_task.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

class SessionGlueTest : public ::testing::Test {
 protected:
  std::unique_ptr<Workspace> ws = test::MakeClearWorkspace();
  test::RecordingTask task{*ws};

  void SetUp() override {
    SetInterruptMode(*ws, 1);
    // A line is running: the executor has it marked as started.
    ws->orU16(hdr::kExecFlags, exec::kLineExecuting | exec::kLineStarted);
  }
  uint16_t Count() { return ws->u16(host::kAttentionCount); }
};

TEST_F(SessionGlueTest, AttentionsHeldOffChangeNothing) {
  SetInterruptMode(*ws, 0);
  EXPECT_FALSE(task.clearing);
  task.attentions = 1;
  EXPECT_EQ(test::RaisedCode(*ws, [&] { EXPECT_EQ(PollHostInterrupt(*ws), 1); }), 0);
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(ws->u16(hdr::kExecFlags) & exec::kAttentionPending);
}

TEST_F(SessionGlueTest, TurningAttentionsOffForgetsAPendingOne) {
  task.attentions = 1;
  PollHostInterrupt(*ws);
  EXPECT_EQ(Count(), 1);
  SetInterruptMode(*ws, 0);
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(ws->u16(hdr::kExecFlags) & exec::kAttentionPending);
}

TEST_F(SessionGlueTest, FirstAttentionDuringALineWaitsForItsEnd) {
  task.attentions = 1;
  EXPECT_EQ(test::RaisedCode(*ws, [&] { PollHostInterrupt(*ws); }), 0);
  EXPECT_EQ(Count(), 1);
  EXPECT_TRUE(ws->u16(hdr::kExecFlags) & exec::kAttentionPending);
  // Still inside the line: later polls leave it marked.
  EXPECT_EQ(test::RaisedCode(*ws, [&] { PollHostInterrupt(*ws); }), 0);
  // The line has ended; the next poll acts.
  ws->clearU16(hdr::kExecFlags, exec::kLineStarted);
  EXPECT_EQ(test::RaisedCode(*ws, [&] { PollHostInterrupt(*ws); }), errc::kInterrupt);
  EXPECT_EQ(Count(), 0);
}

TEST_F(SessionGlueTest, SecondAttentionDuringALineActsAtOnce) {
  task.attentions = 1;
  PollHostInterrupt(*ws);
  task.attentions = 1;
  EXPECT_EQ(test::RaisedCode(*ws, [&] { PollHostInterrupt(*ws); }), errc::kInterrupt);
  EXPECT_EQ(ws->u16(host::kPromptState), prompt::kNone);
}

TEST_F(SessionGlueTest, OutputPollsForAttentions) {
  ws->clearU16(hdr::kExecFlags, exec::kLineStarted);
  task.attentions = 1;
  EXPECT_EQ(test::RaisedCode(*ws, [&] { HostPutChar(*ws, 'a'); }), errc::kInterrupt);
  EXPECT_EQ(task.written.find('a'), std::string::npos);  // the character is not written
}

TEST_F(SessionGlueTest, HostSinkDropsNulAndLineEndAfterAPrompt) {
  HostPutChar(*ws, 'a');
  HostPutChar(*ws, 0);
  EXPECT_EQ(ws->u16(hdr::kOutputColumn), 1);
  MarkSessionPrompt(*ws);
  HostPutChar(*ws, 13);
  EXPECT_EQ(task.written, "a");
  std::string line;
  task.lines.push_back("x");
  ReadSessionLine(*ws, line);
  HostPutChar(*ws, 13);
  EXPECT_EQ(task.written, "a\r");
  EXPECT_EQ(ws->u16(hdr::kOutputColumn), 0);
}

TEST_F(SessionGlueTest, DiscardSinkColumn) {
  ws->setU16(hdr::kOutputColumn, 5);
  DiscardOutputChar(*ws, 'a');
  DiscardOutputChar(*ws, 15);
  EXPECT_EQ(ws->u16(hdr::kOutputColumn), 6);
  DiscardOutputChar(*ws, 13);
  EXPECT_EQ(ws->u16(hdr::kOutputColumn), 0);
}

TEST_F(SessionGlueTest, ReadingALine) {
  ws->orU16(hdr::kExecFlags, exec::kAttentionPending);
  task.lines.push_back("1+2");
  std::string line;
  EXPECT_EQ(ReadSessionLine(*ws, line), kLineRead);
  EXPECT_EQ(line, "1+2");
  EXPECT_FALSE(ws->u16(hdr::kExecFlags) & exec::kAttentionPending);
  task.interruptRead = true;
  task.lines.push_back("");
  EXPECT_EQ(ReadSessionLine(*ws, line), kReadInterrupted);
  EXPECT_THROW(ReadSessionLine(*ws, line), EndSession);
}

TEST_F(SessionGlueTest, QuoteQuadPromptIsReplacedWhereTheUserLeftIt) {
  SetHostPromptReplacement(*ws, ' ');
  task.currentLine = "NAME: ";
  task.lines.push_back("Joe");
  uint8_t buffer[64];
  uint32_t length = sizeof buffer;
  EXPECT_NE(ReadCharacterInput(*ws, length, buffer), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "      Joe");

  // No replacement: the prompt is kept; the room cuts the line.
  SetHostPromptReplacement(*ws, 0xFFFF);
  task.currentLine = "NAME: ";
  task.lines.push_back("Joe");
  std::string line;
  EXPECT_EQ(ReadLineWithPrompt(*ws, line, 8), kLineRead);
  EXPECT_EQ(line, "NAME: Jo");
}

TEST_F(SessionGlueTest, TerminalControlAnswers) {
  int32_t results[4] = {-1, 0, 0, 0};
  SessionTerminalControl(*ws, results, nullptr, 0);
  EXPECT_EQ(results[0], 4);
  results[0] = -2;
  SessionTerminalControl(*ws, results, nullptr, 0);
  EXPECT_EQ(results[0], 12);
  const int32_t one[1] = {3};
  results[0] = 0;
  SessionTerminalControl(*ws, results, one, 1);
  EXPECT_EQ(results[0], 20);
  results[0] = 7;
  SessionTerminalControl(*ws, results, nullptr, 0);
  EXPECT_EQ(results[0], 88);  // this task has no session window
}

TEST_F(SessionGlueTest, AccountInformationAndVersion) {
  uint32_t info[7];
  FillAccountInfo(*ws, info);
  EXPECT_EQ(info[0], HostUserNumber(*ws));
  EXPECT_EQ(info[4], 600u);
  uint32_t record[7];
  GetInterpreterVersion(record);
  EXPECT_EQ(record[4], 600u);
  EXPECT_EQ(record[0] + record[3] + record[5] + record[6], 0u);
}

// A key whose wait began a minute before midnight, read just after it.
class KeyAcrossMidnight : public test::RecordingTask {
 public:
  explicit KeyAcrossMidnight(Workspace& ws) : RecordingTask(ws), ws_(ws) {}
  int ReadTaskKey() override {
    ws_.setU32(host::kInputWaitStart, MinuteBeforeNow());
    return 'k';
  }
  static uint32_t MinuteBeforeNow() { return (ReadClockMs() + kDay - 60000) % kDay; }
  static uint32_t ReadClockMs() { return ReadHostClock().milliseconds; }
  static constexpr uint32_t kDay = 86400000;

 private:
  Workspace& ws_;
};

TEST(SessionTimes, ConnectAndKeyingTimesRunOnPastMidnight) {
  constexpr uint32_t kDay = KeyAcrossMidnight::kDay;
  constexpr uint32_t kMinute = 60000, kSlack = 5000;
  auto ws = test::MakeClearWorkspace();
  // The session started a minute later in the day than the clock reads now:
  // it started yesterday, a day less a minute ago.
  ws->setU32(host::kSessionStartTime, (KeyAcrossMidnight::ReadClockMs() + kMinute) % kDay);
  uint32_t info[7];
  FillAccountInfo(*ws, info);
  EXPECT_GE(info[2], kDay - kMinute - kSlack);
  EXPECT_LT(info[2], kDay);
  EXPECT_EQ(info[6], info[2]);

  // A wait that began a minute ago counts one minute, whichever side of
  // midnight it began on.
  KeyAcrossMidnight task(*ws);
  ws->setU32(host::kKeyingTime, 0);
  EXPECT_EQ(ReadSessionKey(*ws), 'k');
  EXPECT_GE(ws->u32(host::kKeyingTime), kMinute);
  EXPECT_LT(ws->u32(host::kKeyingTime), kMinute + kSlack);
}

TEST_F(SessionGlueTest, ClockValuesArePacked) {
  uint32_t time = 0;
  const ClockReading now = ReadClock(*ws);
  EXPECT_LT(now.milliseconds, 86400000u);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.year, 2020);
  const uint32_t date = ReadTaskFileTimestamp(*ws, time);
  EXPECT_GE(date / 10000, 1u);
  EXPECT_LE(date / 10000, 12u);
  EXPECT_LT(time / 10000, 24u);
  EXPECT_LT(time / 100 % 100, 60u);
}

// A task whose clock stands still.
class StoppedClock : public test::RecordingTask {
 public:
  StoppedClock(Workspace& ws, ClockReading at) : RecordingTask(ws), at_(at) {}
  bool ReadFixedClock(ClockReading& reading) override {
    reading = at_;
    return true;
  }

 private:
  ClockReading at_;
};

TEST(SessionClock, EveryReadingComesFromTheTasksClock) {
  auto ws = test::MakeClearWorkspace();
  StoppedClock task(*ws, ClockReading{50709250, 2095, 3, 7});  // 14:05:09.250
  const ClockReading now = ReadClock(*ws);
  EXPECT_EQ(now.year, 2095);
  EXPECT_EQ(now.milliseconds, 50709250u);
  uint32_t fileTime = 0;
  EXPECT_EQ(ReadTaskFileTimestamp(*ws, fileTime), 30795u);  // stored with two digits
  EXPECT_EQ(fileTime, 140509u);
  // Connect and keying time count on the same clock: none passes.
  ws->setU32(host::kSessionStartTime, now.milliseconds);
  ws->setU32(host::kKeyingTime, 0);
  task.lines.push_back("x");
  std::string line;
  EXPECT_EQ(ReadSessionLine(*ws, line), kLineRead);
  uint32_t info[7];
  FillAccountInfo(*ws, info);
  EXPECT_EQ(info[2], 0u);
  EXPECT_EQ(info[3], 0u);
}

TEST(SessionClock, TheTimeFormatCodeIsStoredHighByteFirst) {
  auto ws = test::MakeClearWorkspace();
  SetHostTimeFormat(*ws, 0x8304);  // date first, clock 3, date style 4
  EXPECT_EQ(ws->u8(host::kTimeFormat), 0x83);
  EXPECT_EQ(ws->u8(host::kTimeFormat + 1), 0x04);
  EXPECT_EQ(TimeFormatCode(*ws, host::kTimeFormat), 0x8304);
}

TEST_F(SessionGlueTest, DelayEndsEarlyOnAnAttention) {
  ws->clearU16(hdr::kExecFlags, exec::kLineStarted | exec::kLineExecuting);
  ws->orU16(hdr::kExecFlags, exec::kAttentionPending);
  EXPECT_EQ(HostDelay(*ws, 10000), 0u);
}

TEST_F(SessionGlueTest, DelayWaitsTheTimeAskedAndPolls) {
  ws->clearU16(hdr::kExecFlags, exec::kLineStarted | exec::kLineExecuting);
  const uint32_t elapsed = HostDelay(*ws, 30);
  EXPECT_GE(elapsed, 30u);
  EXPECT_LT(elapsed, 5000u);
  EXPECT_GT(task.polls, 0);
}

TEST_F(SessionGlueTest, MountTableExchange) {
  uint8_t source[3] = {'a', 'b', 'c'};
  uint8_t copy[kMountTableBytes];
  EXPECT_EQ(ExchangeMountTable(*ws, 3, source, copy), copy + kMountTableBytes);
  EXPECT_EQ(copy[0], 'a');
  EXPECT_EQ(copy[2], 'c');
  EXPECT_EQ(ws->u8(host::kLibraryTable + 1), 'b');
}

// The table as the host block holds it, for comparing whole.
std::vector<uint8_t> MountTable(Workspace& ws) {
  const uint8_t* table = ws.at(host::kLibraryTable, kMountTableBytes);
  return {table, table + kMountTableBytes};
}

TEST_F(SessionGlueTest, MountTableCopyReadsAndReplaces) {
  // A table whose every entry is full, so that padding shows.
  std::vector<uint8_t> old(kMountTableBytes);
  for (uint32_t i = 0; i < kMountTableBytes; ++i) old[i] = uint8_t(ch::kCapitalA + i % 26);
  struct Case {
    const char* name;
    uint32_t count;
    uint32_t blankFrom, blankTo;  // the entry's tail the copy pads
  };
  const uint32_t width = uint32_t(MountRowWidth());
  const Case cases[] = {
      {"n = 0 reads the table unchanged", 0, 0, 0},
      {"one whole entry", width, 0, 0},
      {"part of the first entry", 4, 4, width},
      {"into the third entry", 2 * width + 10, 2 * width + 10, 3 * width},
      {"the whole table", kMountTableBytes, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memcpy(ws->at(host::kLibraryTable, kMountTableBytes), old.data(), kMountTableBytes);
    std::vector<uint8_t> source(kMountTableBytes, 'z');
    std::vector<uint8_t> out(kMountTableBytes + 1, 0xEE);
    EXPECT_EQ(CopyMountTable(*ws, c.count, source.data(), out.data()),
              out.data() + kMountTableBytes);
    std::vector<uint8_t> expected = old;
    for (uint32_t i = 0; i < c.count; ++i) expected[i] = 'z';
    for (uint32_t i = c.blankFrom; i < c.blankTo; ++i) expected[i] = ch::kBlank;
    EXPECT_EQ(MountTable(*ws), expected);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
    EXPECT_EQ(out[kMountTableBytes], 0xEE);  // nothing past the table's bytes
  }
}

TEST_F(SessionGlueTest, MountTableRefusesMoreThanItHolds) {
  const std::vector<uint8_t> before = MountTable(*ws);
  const uint8_t hostBlockByte = ws->u8(host::kLibraryTable + kMountTableBytes);
  std::vector<uint8_t> source(kMountTableBytes + 1, 'z');
  std::vector<uint8_t> out(kMountTableBytes, 0xEE);
  for (uint32_t count : {kMountTableBytes + 1, uint32_t(host::kBlockBytes), 0xFFFFFFFFu}) {
    EXPECT_EQ(CopyMountTable(*ws, count, source.data(), out.data()), nullptr);
    EXPECT_EQ(ExchangeMountTable(*ws, count, source.data(), out.data()), nullptr);
  }
  EXPECT_EQ(MountTable(*ws), before);
  EXPECT_EQ(ws->u8(host::kLibraryTable + kMountTableBytes), hostBlockByte);
  EXPECT_EQ(out, std::vector<uint8_t>(kMountTableBytes, 0xEE));
}

}  // namespace
}  // namespace zelk
