// The translation pairs, the charset names of them, the string and buffer
// translations, the seven-bit code and the overstrikes.
#include "host/exchange/char_translation.h"

#include <gtest/gtest.h>

#include <string>

#include "base/charset.h"

namespace zelk {
namespace {

TEST(CharTranslation, CharsetLettersChooseThePair) {
  const std::pair<const char*, int> cases[] = {
      {"", 3},  {"mac", 3},   {"M", 3}, {"windows", 2}, {"w", 2}, {"Latin1", 1},
      {"l", 1}, {"ascii", 1}, {"A", 1}, {"x", 0},       {"9", 0}, {" m", 0},
  };
  for (const auto& [charset, pair] : cases) EXPECT_EQ(TranslationPairOfCharset(charset), pair) << charset;
}

TEST(CharTranslation, StringsStopAtTheirNul) {
  const std::string internal = {char(ch::kRho), char(ch::kCapitalA), 0, char(ch::kCapitalA + 1)};
  EXPECT_EQ(InternalToHostString(internal), std::string("\xDD" "A"));
  EXPECT_EQ(HostToInternalString(std::string("\xDD" "A\0B", 4)),
            std::string({char(ch::kRho), char(ch::kCapitalA)}));
  EXPECT_EQ(InternalToHostString(""), "");
  // Under pair 1 the internal line end is the host's LF, and both host line
  // ends come back as it.
  EXPECT_EQ(InternalToHostString("\r", 1), "\n");
  EXPECT_EQ(HostToInternalString("\r\n", 1), "\r\r");
  EXPECT_EQ(HostToInternalString("\r\n", 3), "\r\n");
}

TEST(CharTranslation, BufferDirections) {
  const uint8_t capitals[] = {97, 98, 122};
  uint8_t out[3] = {1, 2, 3};
  for (int pair = 1; pair <= 3; ++pair) {
    ASSERT_EQ(TranslateBuffer(capitals, out, 3, kTranslateInternalToHost, pair), 0);
    EXPECT_EQ(std::string(out, out + 3), "ABZ") << pair;
    ASSERT_EQ(TranslateBuffer(out, out, 3, kTranslateHostToInternal, pair), 0);
    EXPECT_EQ(std::string(out, out + 3), std::string(capitals, capitals + 3)) << pair;
  }
  uint8_t untouched[3] = {1, 2, 3};
  EXPECT_EQ(TranslateBuffer(capitals, untouched, 3, 0), 12);
  EXPECT_EQ(TranslateBuffer(capitals, untouched, 3, 2), 12);
  EXPECT_EQ(TranslateBuffer(capitals, untouched, -1, 1), 0);
  EXPECT_EQ(untouched[0], 1);
  // The tables a plug-in gets are the pair's own.
  EXPECT_EQ(InternalToHostTable(2)[ch::kRho], InternalToHostChar(ch::kRho, 2));
  EXPECT_EQ(HostToInternalTable(1)[0xDD], HostToInternalChar(0xDD, 1));
}

// The screen set of every pair: each character of the interpreter goes to
// it and back as itself, and on every code where the host set has a
// character the two agree, both ways.
TEST(CharTranslation, TheScreenSetKeepsEveryCharacterAndAgreesWithTheHostSet) {
  for (int pair = 1; pair <= 3; ++pair) {
    for (int c = 0; c < 256; ++c) {
      const uint16_t u = kInternalCharacterSet[size_t(c)];
      const bool character = u >= 0x20 && !(u >= 0x7F && u < 0xA0);
      const uint8_t host = InternalToHostChar(uint8_t(c), pair);
      if (HostToInternalChar(host, pair) == c) {
        EXPECT_EQ(InternalToScreenChar(uint8_t(c), pair), host) << pair << " " << c;
        EXPECT_EQ(ScreenToInternalChar(host, pair), c) << pair << " " << c;
      }
      if (character) EXPECT_EQ(ScreenToInternalChar(InternalToScreenChar(uint8_t(c), pair), pair), c) << pair << " " << c;
    }
  }
  // ⍬ in the default pair, which has no host code for it, and a text.
  EXPECT_EQ(InternalToHostChar(ch::kZilde), 0);
  EXPECT_NE(InternalToScreenChar(ch::kZilde), 0);
  const std::string internal = {char(ch::kRho), char(ch::kZilde), char(0), char(ch::kCapitalA)};
  EXPECT_EQ(ScreenToInternalString(InternalToScreenString(internal)), internal);
}

TEST(CharTranslation, SevenBitCode) {
  // Small letters and capitals share a code; controls below 32 read as the
  // set's box characters, but backspace, LF and CR.
  EXPECT_EQ(InternalToSevenBit(ch::kCapitalA), InternalToSevenBit(ch::kCapitalA + 128));
  EXPECT_EQ(SevenBitToInternal(1), 0x81);
  for (uint8_t c : {8, 10, 13}) EXPECT_EQ(SevenBitToInternal(c), c);
  EXPECT_EQ(SevenBitToInternal(72), 123);
  EXPECT_EQ(SevenBitToInternal(123), 72);
  EXPECT_EQ(SevenBitToInternal(127), 255);
  EXPECT_EQ(SevenBitToInternal(128 + 65), SevenBitToInternal(65));
}

TEST(Overstrikes, ComposeInEitherOrder) {
  struct Case {
    uint8_t a, b, composed;
  };
  const Case cases[] = {
      {32, 0x4F, 0x4F},  // a blank gives the other part
      {0x4F, 32, 0x4F},
      {0x4D, 0x7B, 0x11},  // | ∆ is ⍋
      {0x7B, 0x4D, 0x11},
      {0x54, 0x28, 0x0E},  // ~ ∨ is ⍱
      {0x28, 0x29, 0x60},  // ∨ ^ is ⋄
      {0x26, 0x23, 0x60},  // > < too
      {0x61, 0x46, 0xE1},  // A underscored
      {0x7B, 0x46, 0xFB},  // ∆ underscored
      {0x22, 0x5F, 0x7C},  // the last row
      {0x52, 0x52, 0x52},  // two alike
      {0x52, 0x49, 0},     // ⍴ ⍳ make nothing
  };
  for (const Case& c : cases) EXPECT_EQ(ComposeOverstrike(c.a, c.b), c.composed) << int(c.a) << " " << int(c.b);
}

TEST(Overstrikes, DecomposeOnlyTheFirstRows) {
  EXPECT_EQ(DecomposeOverstrike(0x0E).first, 0x54);
  EXPECT_EQ(DecomposeOverstrike(0x0E).second, 0x28);
  EXPECT_EQ(DecomposeOverstrike(0xE1).first, 0x61);
  EXPECT_EQ(DecomposeOverstrike(0xE1).second, 0x46);
  EXPECT_EQ(DecomposeOverstrike(0xCA).second, 0x4F);  // ö: the last row that decomposes
  // ⋄ and the other compose-only characters stay whole, as does a letter.
  for (uint8_t c : {0x60, 0xA3, 0x48, 0x7C, 0x61}) {
    EXPECT_EQ(DecomposeOverstrike(c).first, c);
    EXPECT_EQ(DecomposeOverstrike(c).second, 0);
  }
  // What decomposes composes back.
  for (int c = 0; c < 256; ++c) {
    const Overstrike parts = DecomposeOverstrike(uint8_t(c));
    if (parts.second != 0) {
      EXPECT_EQ(ComposeOverstrike(parts.first, parts.second), c) << c;
    }
  }
}

}  // namespace
}  // namespace zelk
