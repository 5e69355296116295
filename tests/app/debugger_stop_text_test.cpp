// The debugger stop's header and message: line ends expanded to CR LF and
// the whole bounded after that expansion, never ending inside a line end.
#include <gtest/gtest.h>

#include "app/debugger_stop_text.h"
#include "host/char_translation.h"
#include "interpreter/engine/charset.h"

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
    const std::string message = DebuggerStopMessage(c.internal);
    EXPECT_EQ(message, c.host) << c.name;
    EXPECT_LE(message.size(), kLongestStopText) << c.name;
  }
}

}  // namespace
}  // namespace zelk
