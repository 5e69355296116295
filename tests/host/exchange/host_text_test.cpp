// Messages for standard error and the log are UTF-8 whatever they name:
// UTF-8 passes whole, and a byte of the screen's one-byte set (the text a
// window holds, such as an editor's refusal naming a character of its
// header) becomes that character.
#include "host/exchange/host_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

bool IsUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    size_t used = 1;
    if (uint8_t(text[at]) >= 0x80 && (DecodeUtf8(std::string_view(text).substr(at), used), used == 1)) return false;
    at += used;
  }
  return true;
}

TEST(MessageText, EveryMessageIsUtf8) {
  const struct {
    const char* name;
    std::string message;
    std::string shown;  // empty: only whole UTF-8 is asked
  } cases[] = {
      {"ASCII", "saved as CONTINUE in /home/u/", "saved as CONTINUE in /home/u/"},
      {"UTF-8 whole, a NUL among it", std::string("R←⍴FOO ⍬\0é", 17), std::string("R←⍴FOO ⍬\0é", 17)},
      {"a character of the screen's set", "the character \"\xDD\" has no place in a header",
       "the character \"⍴\" has no place in a header"},
      {"screen characters beside UTF-8", "⍴\xDD⍴\xDD", "⍴⍴⍴⍴"},
      {"a sequence cut short", "\xE2\x8D", ""},
      {"a lone continuation byte and a byte no sequence begins with", "a\x8Fz\xFF", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = MessageTextAsUtf8(c.message);
    EXPECT_TRUE(IsUtf8(shown)) << shown;
    if (!c.shown.empty()) EXPECT_EQ(shown, c.shown);
  }
}

}  // namespace
}  // namespace zelk
