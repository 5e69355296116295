#include "base/charset.h"

#include <gtest/gtest.h>

#include "base/unicode_map.h"

namespace zelk {
namespace {

TEST(CharacterSet, LettersFoldByTheTopBit) {
  for (uint8_t c = ch::kCapitalA; c <= ch::kCapitalZ; ++c) {
    EXPECT_EQ(kInternalCharacterSet[c], 'A' + (c - ch::kCapitalA));
    EXPECT_EQ(kInternalCharacterSet[c | ch::kSmallBit], 'a' + (c - ch::kCapitalA));
  }
  EXPECT_EQ(kInternalCharacterSet[ch::kDelta], 0x2206);
  EXPECT_EQ(kInternalCharacterSet[ch::kDeltaUnderbar], 0x2359);
}

TEST(CharacterSet, ClassesAtTheirBorders) {
  EXPECT_TRUE(IsNameLetter(ch::kDelta));
  EXPECT_TRUE(IsNameLetter(ch::kDeltaUnderbar));
  EXPECT_TRUE(IsNameLetter(ch::kSmallA));
  EXPECT_FALSE(IsNameLetter(124));  // ⊣
  EXPECT_FALSE(IsNameLetter(ch::kHighMinus));
  EXPECT_FALSE(IsNameLetter(ch::kDiamond));
  EXPECT_TRUE(IsDigit('0'));
  EXPECT_TRUE(IsDigit('9'));
  EXPECT_FALSE(IsDigit(ch::kLeftParen));
}

TEST(CharacterSet, SkipBlanksOverBlanksAndTabs) {
  const uint8_t text[] = {ch::kBlank, ch::kTab, ch::kBlank};
  const uint8_t* p = text;
  uint32_t n = 3;
  EXPECT_EQ(SkipBlanks(n, p), 1);
  EXPECT_EQ(n, 0u);
  const uint8_t text2[] = {ch::kTab, 'X' + 32};
  p = text2;
  n = 2;
  EXPECT_EQ(SkipBlanks(n, p), 0);
  EXPECT_EQ(*p, 'X' + 32);
  uint8_t c = 0;
  EXPECT_EQ(NextInputChar(c, n, p), 4);
  EXPECT_EQ(NextInputChar(c, n, p), 0);
}

TEST(UnicodeMap, BothDirections) {
  struct Row {
    uint32_t codePoint;
    uint8_t code;
  } rows[] = {
      {0x0000, 0},   {0x0001, 1},   {0x2212, ch::kMinus}, {0x002D, ch::kMinus},
      {0x2227, ch::kCaret}, {0x005E, ch::kCaret}, {0x03C1, ch::kRho},
      {0x25CA, ch::kDiamond}, {0x22C4, ch::kDiamond}, {0x0009, ch::kTab},
      {0xFFFF, ch::kQuestionMark}, {0x1F600, ch::kQuestionMark},
      {0x12190, ch::kQuestionMark},  // not ← through its low 16 bits
      {0x2395, ch::kQuad}, {0x00E9, 190}, {0x20AC, 253},
  };
  for (const Row& r : rows) EXPECT_EQ(UnicodeToInternalChar(r.codePoint), r.code) << r.codePoint;
  EXPECT_EQ(InternalCharToUnicode(0), 0x20);
  EXPECT_EQ(InternalCharToUnicode(254), 0x20);
  EXPECT_EQ(InternalCharToUnicode(ch::kLeftArrow), 0x2190);
  // The and shows as ∧ and is written to the host as ^; every other code is
  // written as it shows.
  EXPECT_EQ(InternalCharToUnicode(ch::kCaret), 0x2227);
  EXPECT_EQ(HostTextCharacter(ch::kCaret), 0x005E);
  for (int c = 0; c < 256; ++c)
    if (c != ch::kCaret) EXPECT_EQ(HostTextCharacter(uint8_t(c)), kInternalCharacterSet[c]) << c;
  // Every code whose character is its own maps back to itself or a lower twin.
  for (int c = 0; c < 256; ++c) {
    const uint8_t back = UnicodeToInternalChar(InternalCharToUnicode(uint8_t(c)));
    if (kInternalCharacterSet[c] != 0) {
      EXPECT_EQ(kInternalCharacterSet[back], kInternalCharacterSet[c]) << c;
      EXPECT_LE(back, c);
    }
  }
}

TEST(UnicodeMap, EveryCodePointFindsTheLowestCodeElseItsLookAlike) {
  // The lookup table agrees with a plain search of the character set, then
  // of the look-alikes; the question mark stands for none, except for the
  // question mark's own code point.
  struct LookAlike {
    uint32_t codePoint;
    uint8_t code;
  };
  const LookAlike lookAlikes[] = {
      {0x005E, 41}, {0x00A6, 77}, {0x03B1, 65}, {0x03B2, 220}, {0x03B5, 69}, {0x03B9, 73}, {0x03C1, 82},
      {0x03C9, 87}, {0x2013, 95}, {0x2019, 75}, {0x201C, 160}, {0x201D, 160}, {0x2028, 13},
      {0x2029, 13}, {0x203E, 64}, {0x2044, 47}, {0x2212, 95}, {0x2215, 47}, {0x2223, 77},
      {0x223C, 84}, {0x22C6, 80}, {0x25AF, 76}, {0x25CA, 96}};
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    int expected = -1;
    for (int code = 0; code < 256 && expected < 0; ++code)
      if (kInternalCharacterSet[size_t(code)] == u) expected = code;
    for (const LookAlike& a : lookAlikes)
      if (expected < 0 && a.codePoint == u) expected = a.code;
    uint8_t found = 0;
    ASSERT_EQ(FindInternalChar(u, found), expected >= 0) << u;
    ASSERT_EQ(UnicodeToInternalChar(u), expected >= 0 ? expected : ch::kQuestionMark) << u;
    if (expected >= 0) {
      ASSERT_EQ(found, expected) << u;
    }
  }
}

}  // namespace
}  // namespace zelk
