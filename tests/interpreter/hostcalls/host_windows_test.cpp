// Family 5 as the interpreter sends it to the front end: which requests
// open a window (a close, the "new" request for "{wn" and the number, then
// the set-up with the title from the name buffer), which close one, and
// which go on as they are.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "support/recording_task.h"
#include "support/test_workspace.h"
#include "support/typed_lines.h"

namespace zelk {
namespace {

class WindowTask : public test::RecordingTask {
 public:
  using RecordingTask::RecordingTask;
  int AssignWIProperty(std::string_view member, std::string_view object, std::string_view,
                       const uint8_t* value, uint64_t bytes) override {
    std::string name;
    for (char c : object) name.push_back(char(InternalToHostChar(uint8_t(c))));
    std::string cls;
    XArrayGetStringAlloc(value, bytes, cls);
    log.push_back(std::string(member) + " " + name + " " + cls);
    return 0;
  }
  int CloseHostWindow(int32_t number) override {
    log.push_back("close " + std::to_string(number));
    return 0;
  }
  int SetUpHostWindow(int32_t number, const int32_t* settings, const uint8_t* title,
                      int32_t titleLength) override {
    std::string entry = "setup " + std::to_string(number) + " " + std::to_string(settings[0]) + ".." +
                        std::to_string(settings[14]);
    if (titleLength >= 0) entry += " '" + std::string(reinterpret_cast<const char*>(title), size_t(titleLength)) + "'";
    log.push_back(entry);
    return 0;
  }
  int HostWindowWrite(int32_t subFunction, int32_t a2, const uint8_t* value, uint64_t bytes) override {
    // Characters as they came (the host's set).
    std::string text;
    if (value[8] == xarray::kCharacter && bytes >= 16) {
      uint32_t count;
      std::memcpy(&count, value + 12, 4);
      text.assign(reinterpret_cast<const char*>(value + 16), count);
    }
    log.push_back("write " + std::to_string(subFunction) + " " + std::to_string(a2) + " " + text);
    return 0;
  }
  std::vector<std::string> log;
};

class HostWindows : public ::testing::Test {
 protected:
  int Write(const std::string& line) {
    task.log.clear();
    return test::RaisedCode(*ws, [&] { test::TypeLine(*ws, line); });
  }
  std::unique_ptr<Workspace> ws = test::MakeClearWorkspace();
  WindowTask task{*ws};
};

TEST_F(HostWindows, OpeningClosesTheNumberMakesTheObjectAndSetsItUp) {
  ASSERT_EQ(Write("(⎕AV[⎕IO+5],'Shape') ⍈[1000] 6 1"), 0);
  ASSERT_EQ(Write("50 50 250 350 1 0 1 0 0 0 0 0 0 0 1 ⍈[1000] 5 12"), 0);
  EXPECT_EQ(task.log, (std::vector<std::string>{"close 12", "new {wn12 window", "setup 12 50..1 'Shape'"}));
  // A Document; a title byte longer than the buffer holds is cut to it; a
  // buffer of one byte leaves the title alone.
  ASSERT_EQ(Write("(⎕AV[⎕IO+9],'Tex') ⍈[1000] 6 1"), 0);
  ASSERT_EQ(Write("1 2 3 4 0 0 0 0 0 0 0 0 0 1 0 ⍈[1000] 5 99"), 0);
  EXPECT_EQ(task.log, (std::vector<std::string>{"close 99", "new {wn99 document", "setup 99 1..0 'Tex'"}));
  ASSERT_EQ(Write("(,⎕AV[⎕IO+3]) ⍈[1000] 6 1"), 0);
  ASSERT_EQ(Write("(15⍴1) ⍈[1000] 5 10"), 0);
  EXPECT_EQ(task.log, (std::vector<std::string>{"close 10", "new {wn10 document", "setup 10 1..1"}));
}

TEST_F(HostWindows, VectorsOfOtherLengthsAndNumbersOutsideTheRangeAreRefused) {
  struct Case {
    const char* line;
    int code;
    std::vector<std::string> log;
  } cases[] = {
      {"(0⍴0) ⍈[1000] 5 12", 0, {"close 12"}},
      {"'' ⍈[1000] 5 12", 0, {"close 12"}},
      {"(14⍴0) ⍈[1000] 5 12", 24, {}},
      {"(15⍴0) ⍈[1000] 5 5", 24, {}},
      {"(0⍴0) ⍈[1000] 5 5", 24, {}},
      {"'abc' ⍈[1000] 5 12", 24, {}},
      {"(2 15⍴0) ⍈[1000] 5 12", 24, {}},
      // Window 20: a vector whose length is not 1 opens or closes it;
      // anything else sets the font height of window a2.
      {"(0⍴0) ⍈[1000] 5 20", 0, {"close 20"}},
      {"14 ⍈[1000] 5 20 11", 0, {"write 117 11 "}},
      {"(,14) ⍈[1000] 5 20 11", 0, {"write 117 11 "}},
      // The rest goes on with its numbers; text in the host's characters.
      {"'Abc' ⍈[1000] 5 112 11", 0, {"write 112 11 Abc"}},
      {"3 ⍈[1000] 5 105", 0, {"write 105 0 "}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Write(c.line), c.code) << c.line;
    EXPECT_EQ(task.log, c.log) << c.line;
  }
}

TEST_F(HostWindows, WithoutAFrontEndThatHasWindowsEveryRequestIsANonceError) {
  test::RecordingTask plain(*ws);
  EXPECT_EQ(test::RaisedCode(*ws, [&] { test::TypeLine(*ws, "⍇[1000] 5 100"); }), 24);
  EXPECT_EQ(test::RaisedCode(*ws, [&] { test::TypeLine(*ws, "(15⍴0) ⍈[1000] 5 12"); }), 24);
  EXPECT_EQ(test::RaisedCode(*ws, [&] { test::TypeLine(*ws, "1 ⍈[1000] 5 100"); }), 24);
}

}  // namespace
}  // namespace zelk
