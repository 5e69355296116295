#include "components/base/ansi_string.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/resources/exception.h"

namespace zelk {
namespace {

TEST(AnsiString, NullStringsHaveNoBuffer) {
  AnsiString null_string(static_cast<const char*>(nullptr));
  EXPECT_EQ(null_string.Length(), 0u);
  EXPECT_TRUE(null_string.IsEmpty());
  EXPECT_EQ(null_string.c_str(), nullptr);
  AnsiString copy(null_string);
  EXPECT_EQ(copy.c_str(), nullptr);
  copy.AppendCString("text");
  EXPECT_STREQ(copy.c_str(), "text");
  AnsiString empty;
  ASSERT_NE(empty.c_str(), nullptr);
  EXPECT_EQ(empty.c_str()[0], 0);
}

TEST(AnsiString, AppendsAndAssignsItself) {
  AnsiString s("abc");
  s.AppendString(s);
  EXPECT_STREQ(s.c_str(), "abcabc");
  const char* buffer = s.c_str();
  s = s;
  EXPECT_EQ(s.c_str(), buffer);
  s.AssignChars(s.c_str() + 3, 3);
  EXPECT_STREQ(s.c_str(), "abc");
}

TEST(AnsiString, HoldsBytesByLengthAndConcatenates) {
  AnsiString with_nul("a\0b", 3);
  EXPECT_EQ(with_nul.Length(), 3u);
  EXPECT_FALSE(with_nul == AnsiString("a"));
  EXPECT_EQ(AnsiString(std::string("a\0b", 3)), with_nul);  // a standard string keeps its NULs
  const unsigned char pstring[] = {2, 'x', 'y'};
  EXPECT_EQ(AnsiString(pstring) + 'z', AnsiString("xyz"));
  EXPECT_EQ('<' + AnsiString("p") + ">", AnsiString("<p>"));
  EXPECT_EQ(AnsiString(-42), AnsiString("-42"));
}

TEST(AnsiString, ComparesWithAndWithoutCase) {
  EXPECT_EQ(AnsiString::CompareIC(AnsiString("abc"), AnsiString("ABC")), 0);
  EXPECT_NE(AnsiString::CompareIC(AnsiString("abc"), AnsiString("ABD")), 0);
  EXPECT_NE(AnsiString::CompareIC(AnsiString("abc"), AnsiString("ab")), 0);
  EXPECT_LT(AnsiString::Compare(AnsiString("abc"), AnsiString("abd")), 0);
}

TEST(AnsiString, ConvertsIntegersStrictly) {
  EXPECT_EQ(AnsiString("  42\t").ToInt(), 42);
  EXPECT_EQ(AnsiString("").ToInt(), 0);
  EXPECT_EQ(AnsiString(" \t ").ToInt(), 0);
  EXPECT_EQ(AnsiString("-7").ToInt(), -7);
  EXPECT_EQ(AnsiString("99999999999").ToInt(), INT32_MAX);
  for (const char* bad : {"42x", "4 2", "x", "0x10"}) {
    EXPECT_THROW(AnsiString(bad).ToInt(), LException) << bad;
  }
}

TEST(AnsiString, ConvertsDoublesWithTheDecimalSeparator) {
  AnsiString plain(" 1.5 ");
  EXPECT_DOUBLE_EQ(plain.ToDouble(), 1.5);
  AnsiString huge("1e999");
  EXPECT_THROW(huge.ToDouble(), LException);
  DecimalSeparator = ',';
  AnsiString with_point("1.5");
  EXPECT_THROW(with_point.ToDouble(), LException);
  AnsiString with_comma("1,5");
  EXPECT_DOUBLE_EQ(with_comma.ToDouble(), 1.5);
  EXPECT_STREQ(with_comma.c_str(), "1,5");
  DecimalSeparator = '.';
}

struct PatternCase {
  const char* pattern;
  double value;
  const char* expected;
};

class FormatByPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(FormatByPattern, Formats) {
  const PatternCase& c = GetParam();
  EXPECT_EQ(AnsiString::FormatByPattern(AnsiString(c.pattern), c.value).ToStdString(), c.expected)
      << c.pattern << " " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatByPattern,
    ::testing::Values(PatternCase{"#,##0.00", 1234567.891, "1,234,567.89"},
                      PatternCase{"#,##0.00", -1234567.891, "-1,234,567.89"},
                      PatternCase{"0.00;(0.00);'zero'", -3.5, "(3.50)"},
                      PatternCase{"0.00;(0.00);'zero'", 0, "zero"},
                      PatternCase{"0.00;(0.00);'zero'", 2, "2.00"},
                      PatternCase{"0.00;", -3.5, "3.50"},
                      PatternCase{"00.0", -5, "-05.0"},
                      PatternCase{"000", 7, "007"},
                      PatternCase{"0.####", 1.25, "1.25"},
                      PatternCase{"0.0##", 2.5, "2.5"},
                      PatternCase{"#.##", 1, "1.0"},
                      PatternCase{"0.00E+00", 12345, "1.23E+04"},
                      PatternCase{"0.0e-00", -1234.5, "-1.2e03"},
                      PatternCase{"#", 0.4, "0"},
                      PatternCase{"", 3.25, "3.25"},
                      PatternCase{"#,##0", 123456, "123,456"},
                      PatternCase{"\"$\"#,##0.00", 1234.5, "$1,234.50"},
                      PatternCase{"0.0 'kg;g'", 2.25, "2.2 kg;g"}));

TEST(FormatByPatternSeparators, UsesTheSeparatorsAndDropsNul) {
  DecimalSeparator = ',';
  ThousandSeparator = '.';
  EXPECT_EQ(AnsiString::FormatByPattern(AnsiString("#,##0.00"), 1234.5).ToStdString(), "1.234,50");
  ThousandSeparator = 0;
  EXPECT_EQ(AnsiString::FormatByPattern(AnsiString("#,##0.00"), 1234.5).ToStdString(), "1234,50");
  DecimalSeparator = '.';
  ThousandSeparator = ',';
}

}  // namespace
}  // namespace zelk
