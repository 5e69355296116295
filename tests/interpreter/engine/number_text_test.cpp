// Numbers to text: exact texts at several ⎕PP values, the E form, the
// full-precision form and the token-stepping helpers.
#include "interpreter/engine/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/numeric_literals.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

// The number text buffer as it shows: high minus and E in their glyphs.
std::string Shown(const Workspace& ws) {
  std::string shown;
  for (unsigned char c : NumberTextOf(ws)) {
    if (c == numchar::kHighMinus)
      shown += "¯";
    else if (c == numchar::kExponent)
      shown += 'E';
    else
      shown += char(c);
  }
  return shown;
}

class NumberTextTest : public ::testing::Test {
 protected:
  std::unique_ptr<Workspace> ws = test::MakeClearWorkspace();
  void SetPrecision(int pp) { ws->setU16(sysvalue::kPrintPrecision, uint16_t(pp)); }
  void SetFullPrecision(bool on) {
    if (on)
      ws->orU16(hdr::kExecFlags, exec::kFullPrecision);
    else
      ws->clearU16(hdr::kExecFlags, exec::kFullPrecision);
  }
  std::string Text(double v, int16_t mode = 0) {
    DoubleToText(*ws, v, mode);
    return Shown(*ws);
  }
};

struct Row {
  const char* name;
  int pp;
  double value;
  const char* text;
};

TEST_F(NumberTextTest, DisplayFormAtPrintPrecision) {
  const Row rows[] = {
      {"1E10 is E form", 10, 1e10, "1E10"},
      {"tenth", 10, 0.1, "0.1"},
      {"third", 10, 1.0 / 3, "0.3333333333"},
      {"two thirds round up", 10, 2.0 / 3, "0.6666666667"},
      {"negative small", 10, -2.5e-7, "¯2.5E¯7"},
      {"twelve digits", 10, 123456789012.0, "1.23456789E11"},
      {"eleven digits", 10, 12345678901.0, "1.23456789E10"},
      {"eleven digits at 15", 15, 12345678901.0, "12345678901"},
      {"ten digits", 10, 1234567890.0, "1234567890"},
      {"2^31 as a float", 10, 2147483648.0, "2147483648"},
      {"1.5E9 integral", 10, 1.5e9, "1500000000"},
      {"1E-4 plain", 10, 1e-4, "0.0001"},
      {"small plain", 10, 0.000123456789, "0.000123456789"},
      {"1E-5 E form", 10, 1e-5, "1E¯5"},
      {"pi", 10, 3.14159265358979, "3.141592654"},
      {"0.1+0.2", 10, 0.1 + 0.2, "0.3"},
      {"zero", 10, 0.0, "0"},
      {"negative zero", 10, -0.0, "0"},
      {"largest double", 10, std::numeric_limits<double>::max(), "1.797693135E308"},
      {"infinity", 10, std::numeric_limits<double>::infinity(), "1.797693135E308"},
      {"minus infinity", 10, -std::numeric_limits<double>::infinity(), "¯1.797693135E308"},
      {"smallest subnormal", 10, 5e-324, "4.940656458E¯324"},
      {"negative subnormal", 10, -1e-320, "¯9.999888672E¯321"},
      {"half below 2^31", 10, 2147483647.5, "2147483647"},
      {"half below 2^31 at 5", 5, 2147483647.5, "2.1475E9"},
      {"exact half rounds down", 1, 2.5, "2"},
      {"above half rounds up", 1, std::nextafter(2.5, 3.0), "3"},
      {"carry lengthens", 1, 9.999, "1E1"},
      {"integer ignores precision", 1, 25.0, "25"},
      {"0.15 lies below", 1, 0.15, "0.1"},
      {"carry to E form", 2, 99.96, "1E2"},
      {"two digits", 2, 123.456, "1.2E2"},
      {"two digits large", 2, 1234567.5, "1.2E6"},
      {"three digits", 3, 12345678.9, "1.23E7"},
      {"carry to 0.001", 3, 0.00099996, "0.001"},
      {"three digits small", 3, 9.99e-5, "9.99E¯5"},
      {"half rounds down at 5", 5, 100000.5, "1E5"},
      {"within integer tolerance", 10, 3.0000000000001, "3"},
      {"negative integral float", 10, -1e9, "¯1000000000"},
      {"negative fraction", 10, -0.5, "¯0.5"},
      {"huge", 10, 1e300, "1E300"},
      {"tiny normal", 10, 2.2250738585072014e-308, "2.225073859E¯308"},
  };
  for (const Row& row : rows) {
    SetPrecision(row.pp);
    EXPECT_EQ(Text(row.value), row.text) << row.name;
  }
}

TEST_F(NumberTextTest, EFormHasExactlyPrecisionDigits) {
  SetPrecision(10);
  EXPECT_EQ(Text(1e10, 1), "1.000000000E10");
  EXPECT_EQ(Text(-2.5e-7, 1), "¯2.500000000E¯7");
  EXPECT_EQ(DoubleToText(*ws, 0.5, 1), -1);
  EXPECT_EQ(Shown(*ws), "5.000000000E¯1");
  EXPECT_EQ(Text(0.0, 1), "0.000000000E0");
  EXPECT_EQ(Text(3.0, 1), "3.000000000E0");  // no integer form outside mode 0
  SetPrecision(1);
  EXPECT_EQ(Text(2.5, 1), "2E0");
  EXPECT_EQ(Text(0.0, 1), "0E0");
}

// The digits and the exponent of an E-form text, "d.dddE¯x" or "d.ddde-x".
std::pair<std::string, int> DigitsAndExponent(const std::string& text) {
  std::string digits;
  size_t i = 0;
  for (; i < text.size() && text[i] != 'E' && text[i] != 'e'; ++i)
    if (text[i] >= '0' && text[i] <= '9') digits += text[i];
  const std::string exponent = text.substr(i + 1);
  const bool negative = exponent.rfind("¯", 0) == 0 || exponent[0] == '-';
  const size_t start = exponent.find_first_of("0123456789");
  const int magnitude = std::stoi(exponent.substr(start));
  return {digits, negative ? -magnitude : magnitude};
}

// At every precision the digits shown are the value's own, rounded: the
// library's exact conversion gives the same, except on an exact half (which
// rounds down here).  Random doubles of every exponent, and doubles next to
// a half of a 15-digit place, where the scaled integer alone misjudges.
TEST_F(NumberTextTest, DigitsAreTheExactValueRounded) {
  uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::vector<double> values = {3.245370116688715, 8.109906889532505e-5, 3.143823769030915e233,
                                6.202840737385925e-205, 1.568705719775855e-192};
  for (int i = 0; i < 3000; ++i) {
    const double v = std::bit_cast<double>(next() & 0x7FFFFFFFFFFFFFFFu);
    if (std::isfinite(v) && v != 0) values.push_back(v);
  }
  char buffer[1200];
  for (const double v : values) {
    std::snprintf(buffer, sizeof buffer, "%.800e", v);
    const std::string exact = DigitsAndExponent(buffer).first;
    for (int pp = 1; pp <= 15; ++pp) {
      const std::string rest = exact.substr(size_t(pp));
      if (rest.find_first_not_of('0', 1) == std::string::npos && rest[0] == '5') continue;
      SetPrecision(pp);
      std::snprintf(buffer, sizeof buffer, "%.*e", pp - 1, v);
      EXPECT_EQ(DigitsAndExponent(Text(v, 1)), DigitsAndExponent(buffer)) << buffer;
    }
  }
}

TEST_F(NumberTextTest, ResultIsTheExponentOfTheEForm) {
  SetPrecision(10);
  EXPECT_EQ(DoubleToText(*ws, 1e10, 0), 10);
  EXPECT_EQ(DoubleToText(*ws, 1e-5, 0), -5);
  EXPECT_EQ(DoubleToText(*ws, 42.0, 0), 0);
  EXPECT_EQ(DoubleToText(*ws, 0.0, 1), 0);
}

TEST_F(NumberTextTest, TrailingBlankFollowsTheText) {
  SetPrecision(10);
  DoubleToText(*ws, 0.25, 0);
  const uint16_t length = ws->u16(hdr::kNumberTextLength);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(ws->u8(hdr::kNumberText + length), numchar::kBlank);
  IntegerToText(*ws, 7);
  EXPECT_EQ(ws->u8(hdr::kNumberText + 1), numchar::kBlank);
}

TEST_F(NumberTextTest, IntegerText) {
  const std::pair<int32_t, const char*> rows[] = {
      {0, "0"}, {-1, "¯1"}, {7, "7"}, {2147483647, "2147483647"},
      {std::numeric_limits<int32_t>::min(), "¯2147483648"}};
  for (const auto& [value, text] : rows) {
    IntegerToText(*ws, value);
    EXPECT_EQ(Shown(*ws), text) << value;
  }
}

// Under the full-precision flag a float is written so that it reads back to
// the same double: no integer tolerance, up to 17 digits.
TEST_F(NumberTextTest, FullPrecisionReadsBackToTheSameDouble) {
  SetPrecision(10);
  SetFullPrecision(true);
  const std::pair<double, const char*> rows[] = {
      {3.0000000000001, "3.0000000000001"},
      {3.0, "3"},
      {-7.0, "¯7"},
      {1.0 / 3, "0.3333333333333333"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {2147483648.0, "2147483648"},
      {-2147483648.0, "¯2147483648"},
      {1e15, "1E15"},
      {123456789012345.6, "123456789012345.6"},
      {1e-5, "1E¯5"},
      {0.0001, "0.0001"},
      {5e-324, "5E¯324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
      {-2.5e-7, "¯2.5E¯7"},
  };
  for (const auto& [value, text] : rows) EXPECT_EQ(Text(value), text) << text;
  // The E form of format by specification keeps its fixed 15 digits.
  EXPECT_EQ(Text(1.0 / 3, 1), "3.33333333333333E¯1");
  SetFullPrecision(false);
  EXPECT_EQ(Text(3.0000000000001), "3");
}

// Reads a number text back as the tokenizer does: digits, point, E, ¯.
double ReadBack(const std::string& text) {
  std::string digits;
  int64_t exponent = 0, pointShift = 0;
  bool negative = false, inExponent = false, negativeExponent = false, afterPoint = false;
  int64_t e = 0;
  for (unsigned char c : text) {
    if (c == numchar::kHighMinus) {
      (inExponent ? negativeExponent : negative) = true;
    } else if (c == numchar::kPoint) {
      afterPoint = true;
    } else if (c == numchar::kExponent) {
      inExponent = true;
    } else if (inExponent) {
      e = e * 10 + (c - '0');
    } else {
      digits += char(c);
      if (afterPoint) --pointShift;
    }
  }
  exponent = pointShift + (negativeExponent ? -e : e);
  bool overflow = false;
  return DecimalToNearestDouble(digits.data(), uint32_t(digits.size()), exponent, negative,
                                overflow);
}

// The point of the full-precision form: a listed constant, read back, is the
// same double.
TEST_F(NumberTextTest, FullPrecisionTextReadsBackExactly) {
  SetFullPrecision(true);
  std::vector<double> values = {0.1, 1.0 / 3, 2.0 / 3, 3.0000000000001, 1e300, 1.23456789e-200,
                                2.2250738585072014e-308, 3.141592653589793, 1e22, 9007199254740993.0,
                                -0.1 - 0.2, std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::denorm_min(), 1e-310,
                                std::bit_cast<double>(uint64_t(0x000FFFFFFFFFFFFF))};
  uint64_t seed = 12345;
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    // Every finite exponent field: subnormals (field 0) read back too.
    const uint64_t exponent = (seed >> 11) % 2047;
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    values.push_back(std::bit_cast<double>(exponent << 52 | (seed >> 12)));
  }
  for (double v : values) {
    DoubleToText(*ws, v, 0);
    const std::string text = NumberTextOf(*ws);
    EXPECT_LE(text.size(), 24u);
    EXPECT_EQ(ReadBack(text), v) << Shown(*ws);
  }
}

TEST_F(NumberTextTest, ExtendedValuesConvertDirectly) {
  SetPrecision(10);
  // 1/3 truncated to 64 bits, as the extended divide leaves it.
  ExtendedToText(*ws, 0x3FFD, 0xAAAAAAAA, 0xAAAAAAAA, 0);
  EXPECT_EQ(Shown(*ws), "0.3333333333");
  ExtendedToText(*ws, 0xC002, 0xF0000000, 0, 0);  // -15
  EXPECT_EQ(Shown(*ws), "¯15");
  ExtendedToText(*ws, 0, 0, 0, 0);
  EXPECT_EQ(Shown(*ws), "0");
  // A mantissa without its leading bit is normalised: 0x40000000 at
  // exponent 0x4001 is 2.
  ExtendedToText(*ws, 0x4001, 0x40000000, 0, 0);
  EXPECT_EQ(Shown(*ws), "2");
  ExtendedToText(*ws, 0x3FFE, 0x00000001, 0, 1);  // tiny and unnormalised: no endless scaling
  EXPECT_EQ(Shown(*ws), "2.328306437E¯10");  // 2^-32
}

TEST_F(NumberTextTest, DivideInPlace) {
  uint32_t word = 86399999;
  EXPECT_EQ(DivideInPlace(word, 1000), 999u);
  EXPECT_EQ(word, 86399u);
}

// A stored line read backwards: [count bytes of data][count u16][marker].
TEST_F(NumberTextTest, StepsBackOverInlineConstants) {
  const int64_t start = 20000;
  // Three integers: 12 data bytes, count 3, marker 7.
  ws->setU16(start + 12, 3);
  ws->setU8(start + 14, 7);
  EXPECT_EQ(StepBackOverToken(*ws, start + 15), start);
  // Forty booleans take two words.
  ws->setU16(start + 8, 40);
  ws->setU8(start + 10, 5);
  EXPECT_EQ(SkipInlineConstant(*ws, 5, start + 10), start);
  // A long string: 0xFFFF and a 32-bit count before it.
  const int64_t text = start + 100;
  ws->setU32(text + 70000, 70000);
  ws->setU16(text + 70004, 0xFFFF);
  ws->setU8(text + 70006, 11);
  EXPECT_EQ(SkipInlineConstant(*ws, 11, text + 70006), text);
  // A primitive symbol is one odd byte; a name two bytes.
  ws->setU8(start + 201, 45);
  EXPECT_EQ(StepBackOverToken(*ws, start + 202), start + 201);
  ws->setU8(start + 301, 8);
  EXPECT_EQ(StepBackOverToken(*ws, start + 302), start + 300);
}

TEST(NumberTextBuffer, IntegerTextCountsDigitsButNotTheBlank) {
  auto ws = test::MakeClearWorkspace();
  struct Case {
    int32_t value;
    std::vector<uint8_t> text;
  } cases[] = {
      {0, {'0'}},
      {-2147483648, {ch::kHighMinus, '2', '1', '4', '7', '4', '8', '3', '6', '4', '8'}},
      {907, {'9', '0', '7'}},
  };
  for (const Case& c : cases) {
    ws->setU16(hdr::kNumberTextLength, 0);
    const int64_t end = AppendIntegerText(*ws, c.value, hdr::kNumberText);
    ASSERT_EQ(ws->u16(hdr::kNumberTextLength), c.text.size());
    EXPECT_EQ(end, hdr::kNumberText + int64_t(c.text.size()));
    EXPECT_EQ(ws->u8(end), ch::kBlank);
    for (size_t i = 0; i < c.text.size(); ++i) EXPECT_EQ(ws->u8(hdr::kNumberText + i), c.text[i]);
  }
  EXPECT_EQ(BitToText(*ws, 0x80000001u), 2u);
  EXPECT_EQ(ws->u8(hdr::kNumberText), '1');
  EXPECT_EQ(ws->u16(hdr::kNumberTextLength), 1);
}

}  // namespace
}  // namespace zelk
