// The state-indicator text a front end asks for: the same display as the
// commands, captured whole in the free space instead of written, with the
// session's column and output flags given back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "interpreter/commands/state_indicator_display.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/scripted_session.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

// F suspended at line 2 under G, called from a typed line.
struct Suspended {
  Workspace ws{1 << 20, InterpreterVocabulary()};
  test::ScriptedSession session;
  Suspended() {
    for (const char* line : {"∇Z←F X;A", "A←1", "Z←X÷0", "∇", "∇Z←G Y;B", "Z←1+F Y", "∇", "G 7"})
      session.lines.push_back(Utf8LineToInternal(line));
    session.ws = &ws;
    ws.services = &session;
    RunInterpreterTask(ws, TaskStartSettings{});
    session.output.clear();
  }
  ~Suspended() { ws.services = nullptr; }

  std::optional<std::string> Text(int32_t levels, uint8_t mode) {
    const std::optional<std::vector<uint8_t>> text = StateIndicatorForHost(ws, levels, mode);
    if (!text) return std::nullopt;
    return test::TranscriptOf(std::string(text->begin(), text->end()));
  }
};

TEST(StateIndicatorForHost, GivesTheCommandsDisplaysAsText) {
  Suspended s;
  const struct {
    int32_t levels;
    uint8_t mode;
    const char* text;
  } cases[] = {
      {kAllLevels, 0, "F[2] *  \nG[1]    \n"},
      {1, 0, "F[2] *  \n"},
      {0, 0, ""},
      {kAllLevels, simode::kNames, "F[2] *  Z       X       A       \nG[1]    Z       Y       B       \n"},
      {kAllLevels, simode::kStatements,
       "F[2]    Z←X÷0\n          ∧\nG[1]    Z←1+F Y\n             ∧\n*       G 7\n         ∧\n"},
  };
  for (const auto& c : cases) {
    const uint16_t column = s.ws.u16(hdr::kOutputColumn);
    EXPECT_EQ(s.Text(c.levels, c.mode), std::optional<std::string>(c.text)) << c.levels << " " << int(c.mode);
    // Nothing reached the session, and the session's state is as it was.
    EXPECT_EQ(s.session.output, "");
    EXPECT_EQ(s.ws.u16(hdr::kOutputColumn), column);
    EXPECT_EQ(s.ws.u8(hdr::kOutputFlags) & (outflag::kCaptureOnly | outflag::kNoWrap | outflag::kCaptureOverflow), 0);
    EXPECT_EQ(VerifyHeap(s.ws), "");
  }
}

TEST(StateIndicatorForHost, RefusesANegativeCountAndShowsNothingWhenEmpty) {
  Suspended s;
  EXPECT_EQ(s.Text(-1, 0), std::nullopt);
  EXPECT_EQ(s.session.output, "");
  test::ScriptedSession empty;
  Workspace ws(1 << 20, InterpreterVocabulary());
  empty.ws = &ws;
  ws.services = &empty;
  RunInterpreterTask(ws, TaskStartSettings{});
  const std::optional<std::vector<uint8_t>> text = StateIndicatorForHost(ws, kAllLevels, 0);
  ws.services = nullptr;
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->empty());
}

// A text that would run into the stack is no text, and the capture's
// overflow does not linger to stop the next output.
TEST(StateIndicatorForHost, ATextLargerThanTheFreeSpaceIsNone) {
  Workspace ws(1 << 17, InterpreterVocabulary());
  test::ScriptedSession session;
  // Forty levels deep, then a variable takes all but a few hundred bytes.
  for (const char* line : {"∇Z←F X", "Z←X÷0", "∇", "∇R←H N", "→(N=0)/3", "R←H N-1", "R←F 1", "∇",
                           "H 40", "V←(⌊(⎕WA-400)÷8)⍴1.5"})
    session.lines.push_back(Utf8LineToInternal(line));
  session.ws = &ws;
  ws.services = &session;
  RunInterpreterTask(ws, TaskStartSettings{});
  ASSERT_EQ(session.output.find(Utf8LineToInternal("WS FULL")), std::string::npos);
  EXPECT_EQ(StateIndicatorForHost(ws, kAllLevels, simode::kStatements), std::nullopt);
  EXPECT_EQ(ws.u8(hdr::kOutputFlags) & outflag::kCaptureOverflow, 0);
  EXPECT_EQ(ws.u16(hdr::kExecFlags) & exec::kCaptureOverflow, 0);
  // The newest level alone still fits.
  const std::optional<std::vector<uint8_t>> newest = StateIndicatorForHost(ws, 1, 0);
  ASSERT_TRUE(newest.has_value());
  EXPECT_EQ(test::TranscriptOf(std::string(newest->begin(), newest->end())), "F[1] *  \n");
  EXPECT_EQ(VerifyHeap(ws), "");
  ws.services = nullptr;
}

}  // namespace
}  // namespace zelk
