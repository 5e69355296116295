// The cursor context's token scanner over lines of host text: each token's
// text and kind, names classed by the task, control keywords with their
// indentation, comments, and nothing in runtime mode.
#include <gtest/gtest.h>

#include "environment/apl_token_scanner.h"
#include "host/char_translation.h"
#include "host/host_text.h"

namespace zelk {
namespace {

// A line typed in UTF-8, as the text windows hold it (host characters).
std::string Host(const std::string& utf8) { return InternalToHostString(HostTextToInternal(utf8)); }

std::string Scan(const std::string& utf8, bool runtime = false) {
  const std::string text = Host(utf8);
  // The task knows F (a function), G (a global), L (a localised variable).
  NameClassLookup lookup = [](std::string_view name) -> std::optional<int> {
    const std::string shown = InternalToUtf8(name);
    if (shown == "F") return 0;
    if (shown == "G") return 3;
    if (shown == "L") return 0x83;
    if (shown == "⎕IO") return 9;
    return std::nullopt;
  };
  std::string out;
  size_t at = 0;
  for (;;) {
    ScannedToken comment;
    std::optional<ScannedToken> token = ScanAPLToken(text, at, lookup, runtime, &comment);
    if (!token) {
      if (comment.kind == apl_token::kComment) out += "[" + InternalToUtf8(HostToInternalString(text.substr(at))) + "]12";
      break;
    }
    out += "[" + InternalToUtf8(HostToInternalString(text.substr(at, token->end - at))) + "]" +
           std::to_string(token->kind);
    if (token->indentBefore || token->indentAfter) {
      out += "(" + std::to_string(token->indentBefore) + "," + std::to_string(token->indentAfter) + ")";
    }
    at = token->end;
  }
  return out;
}

TEST(APLTokenScanner, LinesAsTokens) {
  struct Case {
    const char* line;
    const char* tokens;
  };
  const Case cases[] = {
      {"G←F⍳10 ⍝ note", "[G]5[←]1[F]4[⍳]1[10]11[ ]13[⍝ note]12"},
      {"L+X", "[L]6[+]1[X]15"},
      {":If G>0", "[:If]2(0,1)[ ]13[G]5[>]1[0]11"},
      {":EndIf", "[:EndIf]2(-1,0)"},
      {":ElseIf", "[:ElseIf]2(-1,1)"},
      {":Foo", "[:Foo]7"},
      {"'it''s'→L", "['it''s']10[→]2[L]6"},
      {"\"say\"", "[\"say\"]10"},
      {"⎕IO←1.5E¯3", "[⎕IO]3[←]1[1.5E¯3]11"},
      {"¯2 A⋄B", "[¯2]11[ ]13[A]15[⋄]14[B]15"},
      {"'open", "['open]10"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.line), c.tokens) << c.line;
  EXPECT_EQ(Scan("G←1", true), "") << "runtime mode";
}

}  // namespace
}  // namespace zelk
