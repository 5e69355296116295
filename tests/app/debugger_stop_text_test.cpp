// The debugger stop's header and message: line ends expanded to CR LF and
// the whole bounded after that expansion, never ending inside a line end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/debugger_stop_text.h"
#include "base/charset.h"
#include "host/exchange/char_translation.h"

namespace zelk {
namespace {

std::string Internal(const std::string& host) { return HostToInternalString(host); }

TEST(DebuggerStopTexts, HeaderAndMessage) {
  EXPECT_EQ(DebuggerStopHeader("AVG", 3), "Stopped at AVG line number 3");
  EXPECT_EQ(DebuggerStopHeader("", 0), "Stopped in Execute");

  const std::string cr(1, char(ch::kNewline));
  struct Case {
    const char* name;
    std::string internal;
    std::string host;
  };
  const Case cases[] = {
      {"plain", Internal("DOMAIN ERROR"), "DOMAIN ERROR"},
      {"line ends doubled", Internal("DOMAIN ERROR") + cr + Internal("f[1] x") + cr,
       "DOMAIN ERROR\r\nf[1] x\r\n"},
      {"empty", "", ""},
      {"bounded after expansion", std::string(200, char(ch::kNewline)), [] {
         std::string s;
         for (int i = 0; i < 149; ++i) s += "\r\n";
         return s;
       }()},
      {"a line end that does not fit whole is left out",
       Internal(std::string(298, 'A')) + cr + Internal("B"), std::string(298, 'A')},
      {"long text", Internal(std::string(400, 'X')), std::string(kLongestStopText, 'X')},
  };
  for (const Case& c : cases) {
    const std::string message = DebuggerStopMessage(c.internal, kDefaultTranslationPair);
    EXPECT_EQ(message, c.host) << c.name;
    EXPECT_LE(message.size(), kLongestStopText) << c.name;
  }
}

// The message's characters come through the pair the settings choose: an
// error's line and caret read the same in every pair, byte for byte as
// that pair's host set writes them.
TEST(DebuggerStopTexts, TheMessageTakesTheTranslationPair) {
  const std::string cr(1, char(ch::kNewline));
  const std::string line = Internal("F[2] Z") + char(ch::kLeftArrow) + Internal("Z") + char(ch::kTimes) + Internal("0");
  const std::string caret = Internal("       ") + char(ch::kCaret);
  const std::string internal = Internal("DOMAIN ERROR") + cr + line + cr + caret;
  std::vector<std::string> messages;
  for (int pair = 1; pair <= 3; ++pair) {
    SCOPED_TRACE(pair);
    const std::string message = DebuggerStopMessage(internal, pair);
    EXPECT_EQ(message, InternalToHostString(Internal("DOMAIN ERROR"), pair) + "\r\n" +
                           InternalToHostString(line, pair) + "\r\n" + InternalToHostString(caret, pair));
    messages.push_back(message);
  }
  // The pairs write the APL characters differently: the pair matters.
  EXPECT_NE(messages[0], messages[2]);
  EXPECT_NE(messages[1], messages[2]);
}

TEST(DebuggerStops, SteppingAndTheStoppedDialogsAnswer) {
  struct Step {
    int resumeMode;
    uint32_t stackPointer, last;
    bool passes;
  };
  const Step steps[] = {
      {1, 900, 1000, true},  {1, 1000, 1000, false}, {1, 1100, 1000, false},
      {3, 900, 1000, true},  {3, 1000, 1000, true},  {3, 1100, 1000, false},
      {2, 900, 1000, false}, {0, 900, 1000, false},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(SteppingPassesLine(s.resumeMode, s.stackPointer, s.last), s.passes)
        << s.resumeMode << " " << s.stackPointer;
  }
  EXPECT_EQ(AnswerOfStoppedDialog(2, false), stop_answer::kSuspend);
  EXPECT_EQ(AnswerOfStoppedDialog(2, true), stop_answer::kSuspend);
  EXPECT_EQ(AnswerOfStoppedDialog(3, false), stop_answer::kGoOn);
  EXPECT_EQ(AnswerOfStoppedDialog(3, true), stop_answer::kSuspend);
  EXPECT_EQ(AnswerOfStoppedDialog(1, false), stop_answer::kDebugger);
  EXPECT_EQ(AnswerOfStoppedDialog(1, true), stop_answer::kSuspend);
  EXPECT_EQ(kRuntimeDebuggerStopAnswer, 0);
}

}  // namespace
}  // namespace zelk
