// The terminal's UTF-8 reader and writer: well-formed text round-trips
// through the internal character set, malformed input never stops it.
#include "terminal/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/charset.h"
#include "base/unicode_map.h"

namespace zelk {
namespace {

TEST(Utf8Text, DecodesEachSequenceLength) {
  const std::pair<std::string, uint32_t> rows[] = {
      {"A", 0x41}, {"\xC2\xAF", 0xAF}, {"\xE2\x8D\xB4", 0x2374}, {"\xF0\x9F\x98\x80", 0x1F600}};
  for (const auto& [bytes, codePoint] : rows) {
    size_t used = 0;
    EXPECT_EQ(DecodeUtf8(bytes, used), codePoint);
    EXPECT_EQ(used, bytes.size());
  }
}

TEST(Utf8Text, MalformedSequencesTakeOneByteAndGiveTheReplacement) {
  const std::pair<const char*, std::string> rows[] = {
      {"stray continuation", "\x80"},
      {"overlong slash", "\xC0\xAF"},
      {"overlong three bytes", "\xE0\x80\xAF"},
      {"surrogate", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"truncated", "\xE2\x8D"},
      {"lead without continuation", "\xE2" "A"},
      {"invalid lead", "\xFF"},
  };
  for (const auto& [name, bytes] : rows) {
    size_t used = 0;
    EXPECT_EQ(DecodeUtf8(bytes, used), kReplacementCharacter) << name;
    EXPECT_EQ(used, 1u) << name;
  }
}

TEST(Utf8Text, TypedCharactersWithoutAnInternalCodeAreUnreadable) {
  const struct {
    const char* name;
    uint32_t codePoint;
    uint8_t code;
  } rows[] = {
      {"APL glyph", 0x2374, UnicodeToInternalChar(0x2374)},
      {"question mark itself", '?', ch::kQuestionMark},
      {"look-alike minus sign", 0x2212, ch::kMinus},
      {"tab", '\t', ch::kBlank},
      {"NUL", 0, ch::kUnreadable},
      {"carriage return", '\r', ch::kUnreadable},
      {"escape", 0x1B, ch::kUnreadable},
      {"delete", 0x7F, ch::kUnreadable},
      {"C1 next line", 0x85, ch::kUnreadable},
      {"line separator", 0x2028, ch::kUnreadable},
      {"paragraph separator", 0x2029, ch::kUnreadable},
      {"vulgar fraction one third", 0x2153, ch::kUnreadable},
      {"emoji", 0x1F600, ch::kUnreadable},
      {"malformed input", kReplacementCharacter, ch::kUnreadable},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(TypedCharToInternal(r.codePoint), r.code) << r.name;
    EXPECT_EQ(CodePointsToInternal(&r.codePoint, 1), std::string(1, char(r.code))) << r.name;
  }
}

TEST(Utf8Text, ALineKeepsAnUnreadableMarkWhereTheShownLineKeepsTheCharacter) {
  // Sized by hand: the NUL is part of the line.
  const std::string typed("\xE2\x8D\xB4x\xFF\tA\x00\xF0\x9F\x98\x80", 12);
  const std::string line = Utf8LineToInternal(typed);
  ASSERT_EQ(line.size(), 7u);
  EXPECT_EQ(uint8_t(line[0]), UnicodeToInternalChar(0x2374));
  EXPECT_EQ(uint8_t(line[1]), UnicodeToInternalChar('x'));
  EXPECT_EQ(uint8_t(line[2]), ch::kUnreadable);
  EXPECT_EQ(uint8_t(line[3]), ch::kBlank);
  EXPECT_EQ(uint8_t(line[4]), UnicodeToInternalChar('A'));
  EXPECT_EQ(uint8_t(line[5]), ch::kUnreadable);
  EXPECT_EQ(uint8_t(line[6]), ch::kUnreadable);
  // One shown character per internal character: the caret finds its column.
  EXPECT_EQ(Utf8LineAsShown(typed), "⍴x\xEF\xBF\xBD A\xEF\xBF\xBD\xF0\x9F\x98\x80");
}

TEST(Utf8Text, AplTextRoundTrips) {
  const std::string typed = "      X←⍳10 ⋄ +/X×¯1 ⍝ sum";
  EXPECT_EQ(InternalToUtf8(Utf8LineToInternal(typed)), typed);
}

TEST(Utf8Text, EncodesEveryLength) {
  std::string out;
  for (uint32_t cp : {0x41u, 0xAFu, 0x2374u, 0x1F600u, 0xD800u}) AppendUtf8(out, cp);
  EXPECT_EQ(out, "A\xC2\xAF\xE2\x8D\xB4\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zelk
