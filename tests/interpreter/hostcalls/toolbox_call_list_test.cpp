// Toolbox call lists as the interpreter walks them: the rows, the argument
// stack, the variables the rows name and the byte order of the structures,
// with a drawing side that records each call it is handed.  Every fault of
// a list stops it with an APL error and leaves memory outside the
// variables it names alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/toolbox_calls.h"
#include "host/exchange/char_translation.h"
#include "interpreter/engine/header.h"
#include "interpreter/hostcalls/host_channel.h"
#include "support/recording_task.h"
#include "support/test_workspace.h"
#include "support/typed_lines.h"

namespace zelk {
namespace {

// A front end with one window: every list runs, focused or not, and each
// call is kept.  The window measures 300 by 200.
class DrawingTask : public test::RecordingTask {
 public:
  using RecordingTask::RecordingTask;
  class Surface : public ToolboxSurface {
   public:
    explicit Surface(std::vector<ToolboxCall>& calls) : calls_(calls) {}
    int Perform(ToolboxCall& call) override {
      if (call.trap == toolbox_trap::kWindowSize) {
        call.results[0] = 300;
        call.results[1] = 200;
      } else if (call.trap == 0xA89A) {  // GetPen
        call.point[0] = 0x0102;
        call.point[1] = -2;
      } else if (call.trap == 0xA88C) {  // StringWidth
        call.results[0] = 0x0A0B;
      } else if (call.trap == 0xA919) {  // GetWTitle
        call.text = "Title";
      } else if (call.trap == 0xA8CB || call.trap == 0xA9A0) {  // OpenPoly, GetResource
        call.results[0] = 0x01020304;
      }
      calls_.push_back(call);
      return 0;
    }

   private:
    std::vector<ToolboxCall>& calls_;
  };
  int RunToolboxList(ToolboxListRun& list) override {
    focused = list.NeedsFocus();
    Surface surface(calls);
    return list.Run(surface);
  }
  std::vector<ToolboxCall> calls;
  bool focused = false;
};

// One row of a list.
struct Row {
  uint8_t bytes[6];
};
Row Call(int32_t trap) {
  const uint32_t t = uint32_t(trap);
  return {{0, 0, uint8_t(t >> 24), uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t)}};
}
Row Push16(uint16_t n) { return {{2, 0, uint8_t(n >> 8), uint8_t(n), 0, 0}}; }
Row Push32(uint32_t n) { return {{3, 0, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}}; }
// The internal code of a character.
uint8_t In(char c) { return uint8_t(Utf8LineToInternal(std::string(1, c))[0]); }
// A row naming a variable: the name right-aligned in four characters.
Row Named(uint8_t kind, const std::string& name) {
  Row row{{kind, 0, In(' '), In(' '), In(' '), In(' ')}};
  for (size_t i = 0; i < name.size(); ++i) row.bytes[2 + 4 - name.size() + i] = In(name[i]);
  return row;
}
Row PushVar(const std::string& name) { return Named(1, name); }
Row Result(const std::string& name) { return Named(5, name); }

// An APL expression of the bytes (internal codes) as a character vector.
std::string Bytes(const std::vector<uint8_t>& bytes) {
  std::string text = "⎕AV[⎕IO+";
  if (bytes.size() == 1) text += ",";
  for (uint8_t b : bytes) text += std::to_string(b) + " ";
  return text + "]";
}

class ToolboxList : public ::testing::Test {
 protected:
  // Runs the rows as a list; the error code it raised, 0 for none.
  int Run(const std::vector<Row>& rows) {
    std::vector<uint8_t> bytes;
    for (const Row& row : rows) bytes.insert(bytes.end(), row.bytes, row.bytes + 6);
    const std::string list = rows.empty() ? "L←0 6⍴''" : "L←" + std::to_string(rows.size()) + " 6⍴" + Bytes(bytes);
    test::TypeLine(*ws, list);
    return test::RaisedCode(*ws, [&] { test::TypeLine(*ws, "L ⍈[1000] 1 1"); });
  }
  void Type(const std::string& line) { test::TypeLine(*ws, line); }
  // The value of an expression as the session shows it.
  std::string Show(const std::string& expression) {
    task.written.clear();
    Type(expression);
    std::string shown = task.written;
    while (!shown.empty() && shown.back() == 13) shown.pop_back();
    return shown;
  }

  std::unique_ptr<Workspace> ws = test::MakeClearWorkspace();
  DrawingTask task{*ws};
};

TEST_F(ToolboxList, ListsOfTheWrongFormAreRefusedAndAnEmptyListDoesNothing) {
  EXPECT_EQ(Run({}), 0);
  EXPECT_FALSE(task.focused);
  EXPECT_TRUE(task.calls.empty());
  for (const char* value : {"L←2 5⍴'ABCDEFGHIJ'", "L←2 6⍴⍳12", "L←6⍴'ABCDEF'", "L←1 1 6⍴'ABCDEF'"}) {
    Type(value);
    EXPECT_EQ(test::RaisedCode(*ws, [&] { Type("L ⍈[1000] 1 1"); }), 24) << value;
  }
}

TEST_F(ToolboxList, ArgumentsComeOffTheStackInPushOrderAndStructuresInTheHostsOrder) {
  Type("RECT←" + Bytes({0, 10, 0, 20, 1, 44, 255, 254}));  // 10 20 300 ¯2
  ASSERT_EQ(Run({PushVar("RECT"), Push16(7), Push16(0xFFFF), Call(0xA893), Call(0xA8A1)}), 0);
  ASSERT_EQ(task.calls.size(), 2u);
  EXPECT_TRUE(task.focused);
  // MoveTo took the two numbers (the second pushed is its second), the
  // 16-bit one signed; FrameRect then took the one word left.
  EXPECT_EQ(task.calls[0].trap, 0xA893);
  EXPECT_EQ(task.calls[0].number[0], 7);
  EXPECT_EQ(task.calls[0].number[1], -1);
  EXPECT_EQ(task.calls[1].trap, 0xA8A1);
  EXPECT_EQ(std::vector<int16_t>(task.calls[1].rect, task.calls[1].rect + 4),
            (std::vector<int16_t>{10, 20, 300, -2}));
}

TEST_F(ToolboxList, ResultsFillTheResultVariableAndNeverRunPastIt) {
  Type("R←8⍴1000");
  ASSERT_EQ(Run({Result("R"), Call(-1), Call(-1)}), 0);
  EXPECT_EQ(Show("R"), "300 200 300 200 1000 1000 1000 1000");
  // A third pair has no room in a vector of 5: the call does not run.
  Type("R←5⍴1000");
  task.calls.clear();
  EXPECT_EQ(Run({Result("   R"), Call(-1), Call(-1), Call(-1)}), 20);
  EXPECT_EQ(Show("R"), "300 200 300 200 1000");
  EXPECT_EQ(task.calls.size(), 2u);
  // A result variable of floats takes no results.
  Type("R←4⍴0.5");
  EXPECT_EQ(Run({Result("R"), Call(-1)}), 12);
  EXPECT_EQ(Show("R"), "0.5 0.5 0.5 0.5");
  // Without a result variable the results go nowhere.
  EXPECT_EQ(Run({Call(-1)}), 0);
}

TEST_F(ToolboxList, StructuresAreWrittenBackHighByteFirstWithinTheirVariable) {
  Type("P←4⍴' '");
  Type("W←6⍴' '");
  ASSERT_EQ(Run({PushVar("P"), Call(0xA89A)}), 0);
  EXPECT_EQ(Show("⎕AV⍳P"), Show("⎕IO+1 2 255 254"));
  // StringWidth's width: 16 bits high byte first, in the slot's first two bytes.
  Type("S←" + Bytes({2, In('A'), In('B')}));
  ASSERT_EQ(Run({Result("W"), PushVar("S"), Call(0xA88C)}), 0);
  EXPECT_EQ(Show("⎕AV⍳2↑W"), Show("⎕IO+10 11"));
  EXPECT_EQ(task.calls.back().text, "AB");
  // A point has no room in three characters, nor in a float vector.
  Type("P←3⍴' '");
  EXPECT_EQ(Run({PushVar("P"), Call(0xA89A)}), 20);
  Type("P←2⍴0.5");
  EXPECT_EQ(Run({PushVar("P"), Call(0xA89A)}), 12);
  EXPECT_EQ(Show("P"), "0.5 0.5");
}

TEST_F(ToolboxList, FaultsStopTheListWithAnErrorAfterTheRowsBeforeThem) {
  Type("RECT←8⍴' '");
  Type("SHRT←4⍴' '");
  Type("SCAL←5");
  Type("T←'HELLO'");
  struct Case {
    const char* what;
    std::vector<Row> rows;
    int code;
  } cases[] = {
      {"a trap not offered", {Call(0xA0FF)}, 24},
      {"a negative number not offered", {Call(-6)}, 24},
      {"too few arguments", {Push16(1), Call(0xA891)}, 20},
      {"no arguments at all", {Call(0xA8A1)}, 20},
      {"a missing variable", {PushVar("NONE")}, 28},
      {"a scalar", {PushVar("SCAL")}, 28},
      {"a result variable that is a matrix", {Result("L")}, 28},
      {"a number where an address goes", {Push32(1000), Call(0xA8A1)}, 12},
      {"a rectangle too short", {PushVar("SHRT"), Call(0xA8A1)}, 20},
      {"text outside its variable", {PushVar("T"), Push16(3), Push16(3), Call(0xA885)}, 20},
      {"a negative count of text", {PushVar("T"), Push16(0), Push16(0xFFFF), Call(0xA885)}, 12},
      {"the copy without a saved address", {Result("T"), Call(-4)}, 12},
  };
  for (const Case& c : cases) {
    task.calls.clear();
    std::vector<Row> rows = {Push16(5), Push16(6), Call(0xA893)};
    rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    rows.push_back(Call(0xA8A2));
    EXPECT_EQ(Run(rows), c.code) << c.what;
    ASSERT_FALSE(task.calls.empty()) << c.what;
    EXPECT_EQ(task.calls.front().trap, 0xA893) << c.what;
    EXPECT_EQ(task.calls.back().trap, 0xA893) << c.what << ": nothing after the fault ran";
  }
}

TEST_F(ToolboxList, TheStackHoldsAHundredWords) {
  std::vector<Row> rows(99, Push16(1));
  rows.push_back(Call(0xA89E));
  EXPECT_EQ(Run(rows), 0);
  // The hundredth push with rows still to come stops the list.
  rows.assign(100, Push16(1));
  rows.push_back(Call(0xA89E));
  EXPECT_EQ(Run(rows), 24);
  // Unless it is the last row.
  rows.pop_back();
  EXPECT_EQ(Run(rows), 0);
}

TEST_F(ToolboxList, PolygonHandlesComeBackHighByteFirstAndTheVolumeFlushAnswersNoError) {
  Type("H←3⍴7");
  Type("PAT←8⍴' '");
  EXPECT_EQ(Run({Result("H"), Call(0xA8CB), Push32(0), Call(0xA013), Push32(5), Push16(1),
                 Push16(0xFFFE), Call(0xA8CE), Push32(5), PushVar("PAT"), Call(0xA8CA)}),
                0);
  // The handle's bytes 1 2 3 4 read in the host's order; the flush's 0.
  EXPECT_EQ(Show("H"), "67305985 0 7");
  ASSERT_EQ(task.calls.size(), 3u) << "the flush is the list's own";
  EXPECT_EQ(task.calls[1].trap, 0xA8CE);
  EXPECT_EQ(task.calls[1].number[0], 5);
  EXPECT_EQ(task.calls[1].number[1], 1);
  EXPECT_EQ(task.calls[1].number[2], -2);
  EXPECT_EQ(task.calls[2].number[0], 5);
  // Each polygon call checks its arguments as the others do.
  EXPECT_EQ(Run({Call(0xA8CD)}), 20);
  EXPECT_EQ(Run({Push32(5), Push32(1000), Call(0xA8CA)}), 12);
}

TEST_F(ToolboxList, CursorRecordsCrossWholeAndResourceHandlesComeBackHighByteFirst) {
  Type("CUR←68⍴⎕AV[⎕IO+1 2]");
  Type("SHRT←67⍴⎕AV[⎕IO+1 2]");
  Type("H←2⍴7");
  EXPECT_EQ(Run({PushVar("CUR"), Call(0xA851), Result("H"), Push32(0x50494354), Push16(128),
                 Call(0xA9A0)}),
            0);
  EXPECT_FALSE(task.focused);
  ASSERT_EQ(task.calls.size(), 2u);
  EXPECT_EQ(task.calls[0].text.size(), 68u);
  EXPECT_EQ(uint8_t(task.calls[0].text[0]), 1);
  EXPECT_EQ(uint8_t(task.calls[0].text[67]), 2);
  EXPECT_EQ(task.calls[1].number[0], 0x50494354);
  EXPECT_EQ(task.calls[1].number[1], 128);
  EXPECT_EQ(Show("H"), "67305985 7");
  // A record short of its 68 bytes stops the list; so does a missing ID.
  EXPECT_EQ(Run({PushVar("SHRT"), Call(0xA851)}), 20);
  EXPECT_EQ(Run({Push32(0x50494354), Call(0xA9A0)}), 20);
}

TEST_F(ToolboxList, OnlyListsThatDrawAskForTheWindow) {
  EXPECT_EQ(Run({Call(0xA852), Call(0xA853), Push32(0), Call(-5)}), 0);
  EXPECT_FALSE(task.focused);
  EXPECT_EQ(Run({Call(0xA852), Call(0xA89E)}), 0);
  EXPECT_TRUE(task.focused);
}

TEST_F(ToolboxList, ParamTextJoinsItsPartsWithEmptyLinesAndRefusesWhatItCannotHoldWhole) {
  Type("A←" + Bytes({1, In('A')}));
  Type("B←" + Bytes({3, In('B'), 13, In('C')}));
  ASSERT_EQ(Run({PushVar("A"), PushVar("B"), Push32(0), Push32(0), Call(0xA98B)}), 0);
  const ToolboxListState& state = HostChannelOf(*ws).toolbox;
  // Line ends are the internal code 13.
  const std::string expected = {char(In('A')), 13, 13, char(In('B')), 13, 13, char(In('C')), '\0'};
  EXPECT_EQ(state.alertText, expected);
  // Parts that make more than the text holds, a part with a NUL (where
  // the text would end) and a character with no Unicode equivalent are
  // refused, and the text before stays.
  Type("LONG←" + Bytes(std::vector<uint8_t>(1, 200)) + ",200⍴'X'");
  EXPECT_EQ(Run({PushVar("LONG"), PushVar("LONG"), PushVar("LONG"), PushVar("LONG"), Call(0xA98B)}), 20);
  Type("Z←" + Bytes({3, In('a'), 0, In('b')}));
  EXPECT_EQ(Run({PushVar("Z"), Push32(0), Push32(0), Push32(0), Call(0xA98B)}), 12);
  Type("U←" + Bytes({1, 223}));
  EXPECT_EQ(Run({PushVar("U"), Push32(0), Push32(0), Push32(0), Call(0xA98B)}), 12);
  EXPECT_EQ(state.alertText, expected);
  // What the text holds whole, it takes.
  Type("FULL←" + Bytes(std::vector<uint8_t>(1, 255)) + ",255⍴'X'");
  ASSERT_EQ(Run({PushVar("FULL"), Push32(0), Push32(0), Push32(0), Call(0xA98B)}), 0);
  EXPECT_EQ(state.alertText.size(), ToolboxListState::kAlertTextBytes);
}

TEST_F(ToolboxList, TitlesAndAlertsCarryTheirText) {
  // A title comes back length-prefixed, cut to the buffer's room.
  Type("B←8⍴' '");
  ASSERT_EQ(Run({Push32(0x00500000 + 12), PushVar("B"), Call(0xA919)}), 0);
  EXPECT_EQ(Show("(⎕AV⍳1↑B),1↓B"), Show("(⎕IO+5),'Title  '"));
  Type("B←3⍴' '");
  ASSERT_EQ(Run({Push32(0x00500000 + 12), PushVar("B"), Call(0xA919)}), 0);
  EXPECT_EQ(Show("(⎕AV⍳1↑B),1↓B"), Show("(⎕IO+2),'Ti'"));
  // A port of 0 does nothing.
  task.calls.clear();
  EXPECT_EQ(Run({Push32(0), PushVar("B"), Call(0xA91A)}), 0);
  EXPECT_TRUE(task.calls.empty());
  // The alert shows what ParamText built, without its NUL.
  Type("A←" + Bytes({2, In('H'), In('I')}));
  ASSERT_EQ(Run({PushVar("A"), Push32(0), Push32(0), Push32(0), Call(0xA98B), Push16(128),
                 Push32(0), Call(0xA986)}),
            0);
  EXPECT_FALSE(task.focused);
  EXPECT_EQ(task.calls.back().trap, 0xA986);
  EXPECT_EQ(task.calls.back().text, "HI");
}

// Every call that shows a text (drawn, measured, a title, a text box, a
// text record's) hands the drawing side the program's characters in the
// screen's set, which draws and gives back every one of them; a text the
// screen would give back as another stops the list before the call, and an
// alert's text goes as UTF-8, as a message box takes it.
TEST_F(ToolboxList, EveryTextShownIsTheProgramsCharactersOrStopsTheList) {
  struct Case {
    const char* what;
    std::vector<Row> rows;  // TX is the text, PT the same length-prefixed
  };
  const Row window = Push32(0x00500000 + 12);
  const std::vector<Case> cases = {
      {"DrawText", {PushVar("TX"), Push16(0), Push16(4), Call(0xA885)}},
      {"StringWidth", {PushVar("PT"), Call(0xA88C)}},
      {"SetWTitle", {window, PushVar("PT"), Call(toolbox_trap::kSetWindowTitle)}},
      {"TETextBox", {PushVar("TX"), Push32(4), PushVar("R"), Push16(0), Call(toolbox_trap::kTETextBox)}},
      {"TESetText", {PushVar("TX"), Push32(4), Push32(7), Call(toolbox_trap::kTESetText)}},
      {"TEInsert", {PushVar("TX"), Push32(4), Push32(7), Call(toolbox_trap::kTEInsert)}},
  };
  Type("R←4⍴1000");
  for (const char* text : {"⍬⍳ü∆", "Aé⍙⌹"}) {
    const std::string internal = Utf8LineToInternal(text);
    Type(std::string("TX←'") + text + "' ⋄ PT←⎕AV[⎕IO+4],TX");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " " + text);
      task.calls.clear();
      ASSERT_EQ(Run(c.rows), 0);
      ASSERT_EQ(task.calls.size(), 1u);
      EXPECT_EQ(task.calls[0].text, InternalToScreenString(internal));
    }
  }
  // The backspace the screen codes twice comes back as the other code.
  Type("TX←'A',⎕AV[⎕IO+8],'BC' ⋄ PT←⎕AV[⎕IO+4],TX");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    task.calls.clear();
    EXPECT_EQ(Run(c.rows), 12);
    EXPECT_TRUE(task.calls.empty());
  }
  // The alert: the parts as UTF-8, ⍬ and the and among them.
  Type("A←⎕AV[⎕IO+3],'⍬∧ü' ⋄ B←⎕AV[⎕IO+1],'⍳'");
  ASSERT_EQ(Run({PushVar("A"), PushVar("B"), Push32(0), Push32(0), Call(0xA98B), Push16(128), Push32(0),
                 Call(0xA986)}),
            0);
  EXPECT_EQ(task.calls.back().text, "⍬∧ü\r\r⍳");
}

TEST_F(ToolboxList, TheByteCopyReadsOnlyBlocksTheMemoryFamilyGave) {
  Type("P←⍇[1000] 19 6 8");
  Type("'ABCDEFGH' ⍈[1000] 19 9 P 0");
  Type("C←4⍴' '");
  // The address goes on the stack as a 32-bit number.
  const int32_t address = std::stoi(Show("P"));
  ASSERT_EQ(Run({Push32(uint32_t(address)), Call(-5), Result("C"), Call(-4)}), 0);
  EXPECT_EQ(Show("C"), Show("'ABCD'"));
  // An address no block holds.
  Type("C←4⍴' '");
  EXPECT_EQ(Run({Push32(uint32_t(address) + 6), Call(-5), Result("C"), Call(-4)}), 12);
  EXPECT_EQ(Run({Push32(12345), Call(-5), Result("C"), Call(-4)}), 12);
  EXPECT_EQ(Show("C"), "    ");
}

TEST_F(ToolboxList, WithoutAWindowAListThatDrawsAnswersLogicalUnitNotFound) {
  test::RecordingTask plain(*ws);
  EXPECT_EQ(Run({Push16(1), Push16(1), Call(0xA891)}), 88);
  EXPECT_EQ(Run({Call(0xA852), Call(0xA856)}), 0);
}

TEST_F(ToolboxList, OpenPictureIsRefusedWithItsMessage) {
  task.written.clear();
  EXPECT_EQ(Run({Call(0xA8F3)}), 24);
  EXPECT_NE(task.written.find(Utf8LineToInternal("MAKEPICTURE")), std::string::npos);
}

}  // namespace
}  // namespace zelk
