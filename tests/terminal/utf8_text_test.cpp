// The terminal's UTF-8 reader and writer: well-formed text round-trips
// through the internal character set, malformed input never stops it.
#include "terminal/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

#include "interpreter/sysfn/unicode_map.h"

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

TEST(Utf8Text, LinesTranslateAndMalformedBytesBecomeQuestionMarks) {
  const char question = char(UnicodeToInternalChar('?'));
  const std::string line = Utf8LineToInternal("\xE2\x8D\xB4" "x\xFF\tA\r");
  ASSERT_EQ(line.size(), 5u);
  EXPECT_EQ(uint8_t(line[0]), UnicodeToInternalChar(0x2374));
  EXPECT_EQ(uint8_t(line[1]), UnicodeToInternalChar('x'));
  EXPECT_EQ(line[2], question);
  EXPECT_EQ(line[3], ' ');  // a tab is a blank; the final CR is dropped
  EXPECT_EQ(uint8_t(line[4]), UnicodeToInternalChar('A'));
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
