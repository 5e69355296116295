// Monadic ⍕ against the session display of the same value, and the rounding
// and digit rules of the field writers.  (Attentions during long formats:
// long_primitive_attention_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/line_test_base.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/sysfn/format_numbers.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

class FormatLineTest : public test::LineTestBase {};

// Every value shape the display tests show: ⍕ of it, shown, is the display
// of the value itself, line for line and blank for blank.
TEST_F(FormatLineTest, MonadicFormatIsWhatTheSessionShows) {
  const std::vector<std::string> values = {
      "5", "¯5", "1.5", "¯0.25", "1E10", "1E¯10", "0", "1 2 3", "1 ¯2 3.5", "1 0 1 1",
      "⍳0", "2 3⍴⍳6", "2 2⍴¯2147483648 1 2 3", "2 2⍴1.5 ¯20 3 4", "2 2⍴0.5 ¯0.25 1E¯5 1E¯4",
      "2 2⍴1E10 1 2.5 3", "2 36⍴1 0 0 1", "2 3 4⍴⍳24", "2 2 2 2⍴⍳16", "3 0⍴0", "0 3⍴0",
      "(1 2)(3 4)", "(1 2)(2 2⍴⍳4)", "1 'abc' 2.5", "(2 2⍴'abcd')(⍳3)",
      "2 2⍴(1 2)(3 4)5 'x'", "((1 2)(3 4))(5 6)", "2 2⍴(2 2⍴1)(3)(⍳2)('ab')",
      "(⍳0)(1 2)", "2 3 2⍴(1 2)(3 4)"};
  const std::vector<std::string> settings = {"⎕PP←10", "⎕PP←3", "⎕CS←4"};
  for (const std::string& setting : settings) {
    Run(setting);
    for (const std::string& v : values) {
      const std::string shown = Run(v);
      EXPECT_EQ(Run("⍕" + v), shown) << setting << "  " << v;
      EXPECT_EQ(Run("⍕⍕" + v), shown) << setting << "  " << v;
    }
  }
}

TEST_F(FormatLineTest, MonadicFormatKeepsTheSessionColumn) {
  // A matrix after other output still starts a line of its own.
  EXPECT_EQ(Run("⍞←'abc' ⋄ X←⍕2 2⍴⍳4 ⋄ 2 2⍴⍳4"), "abc\n1 2\n3 4\n");
}

TEST_F(FormatLineTest, ResultShapes) {
  EXPECT_EQ(Run("⍴⍕2 3⍴⍳6"), "2 5\n");
  EXPECT_EQ(Run("⍴⍕2 3 4⍴⍳24"), "2 3 11\n");
  EXPECT_EQ(Run("⍴⍕(1 2)(3 4)"), "10\n");
  EXPECT_EQ(Run("⍴⍕(1 2)(2 2⍴⍳4)"), "2 11\n");
  EXPECT_EQ(Run("⍴⍕'abc'"), "3\n");
  EXPECT_EQ(Run("⍴⍕5"), "1\n");
  EXPECT_EQ(Run("⍴⍕0 3⍴0"), "0 0\n");
  EXPECT_EQ(Run("⍕[1]1 2"), "AXIS ERROR\n      ⍕[1]1 2\n      ∧\n");
}

// Digit strings, rounding with the carry, and the fixed and exponent writers.
struct FixedCase {
  const char* name;
  int32_t integer;
  double value;  // used when integer is 0
  int64_t precision;
  int mode;
  const char* expected;
};

std::string Typed(const FieldText& text) {
  std::string s;
  for (uint8_t c : text.Text())
    s.push_back(c == fmtchar::kHighMinus ? '~' : c == fmtchar::kLetterE ? 'E' : char(c));
  return s;
}

TEST(FormatNumbers, FixedFieldText) {
  const FixedCase cases[] = {
      {"quarter in ⍕", 0, 0.25, 2, fmtmode::kNumeric, ".25"},
      {"quarter in ⍺", 0, 0.25, 2, fmtmode::kFieldWidths, "0.25"},
      {"zero with decimals", 0, 0.0, 2, fmtmode::kNumeric, ".00"},
      {"zero at precision 0", 0, 0.0, 0, fmtmode::kNumeric, "0"},
      {"tiny negative shows zero", 0, -0.004, 2, fmtmode::kNumeric, ".00"},
      {"negative rounds up", 0, -0.006, 2, fmtmode::kNumeric, "~.01"},
      {"half rounds up", 0, 0.5, 0, fmtmode::kNumeric, "1"},
      {"two and a half", 0, 2.5, 0, fmtmode::kNumeric, "3"},
      {"minus two and a half", 0, -2.5, 0, fmtmode::kNumeric, "~3"},
      {"carry to a new digit", 0, 99.996, 2, fmtmode::kNumeric, "100.00"},
      {"eighteen digits", 0, 123456789012345678.0, 2, fmtmode::kNumeric,
       "123456789012346000.00"},
      {"integer with decimals", 12345, 0, 8, fmtmode::kNumeric, "12345.00000000"},
      {"one with thirteen decimals", 1, 0, 13, fmtmode::kNumeric, "1.0000000000000"},
      {"digits past fifteen are zeros", 0, 0.1234567890123456789, 18, fmtmode::kNumeric,
       ".123456789012346000"},
      {"most negative integer", -2147483647 - 1, 0, 0, fmtmode::kNumeric, "~2147483648"},
  };
  auto ws = test::MakeClearWorkspace();
  const FormatControls fc;
  for (const FixedCase& c : cases) {
    const FormatDigits d =
        c.integer != 0 ? IntegerDigits(c.integer) : ExtendedDigits(*ws, DoubleToExtendedValue(c.value));
    FieldText text;
    text.Reset(64);
    WriteFixedField(d, c.precision, c.mode, fc, text);
    EXPECT_EQ(Typed(text), c.expected) << c.name;
  }
}

TEST(FormatNumbers, ExponentFieldText) {
  struct Case {
    double value;
    int64_t digits;
    const char* expected;
  } cases[] = {{12345, 3, "1.23E004 "}, {0.00012345, 3, "1.23E~004"}, {5, 1, "5E000 "},
               {-5, 2, "~5.0E000 "},    {1.5, 17, "1.5000000000000000E000 "},
               {1e300, 2, "1.0E300 "}};
  auto ws = test::MakeClearWorkspace();
  for (const Case& c : cases) {
    FieldText text;
    text.Reset(64);
    WriteExponentialField(*ws, DoubleToExtendedValue(c.value), c.digits, text);
    EXPECT_EQ(Typed(text), c.expected) << c.value;
  }
  // ⎕PP and the fifteen-digit flag are given back.
  EXPECT_EQ(ws->u16(sysvalue::kPrintPrecision), 10);
  EXPECT_EQ(ws->u16(hdr::kExecFlags) & exec::kFullPrecision, 0);
}

// A field keeps its characters right-justified; a character typed while the
// leftmost place holds anything but a blank overflows it.
TEST(FormatNumbers, FieldOverflow) {
  auto ws = test::MakeClearWorkspace();
  FormatControls fc;
  uint8_t field[4];
  FieldText text;
  text.Reset(4);
  for (char c : std::string("1234")) text.Type(uint8_t(c));
  text.Place(*ws, fmtmode::kNumeric, fc, field);
  EXPECT_EQ(std::string(field, field + 4), "1234");
  text.Type('5');
  EXPECT_TRUE(text.Overflowed());
  EXPECT_EQ(test::RaisedCode(*ws, [&] { text.Place(*ws, fmtmode::kNumeric, fc, field); }),
            errc::kDomain);
  text.Place(*ws, fmtmode::kFieldWidths, fc, field);
  EXPECT_EQ(std::string(field, field + 4), std::string(4, char(fmtchar::kStar)));
  fc.overflowFill = '#';
  text.Place(*ws, fmtmode::kNumeric, fc, field);
  EXPECT_EQ(std::string(field, field + 4), "####");
  // Leading blanks pushed out on the left are no overflow.
  text.Reset(2);
  for (char c : std::string("  12")) text.Type(uint8_t(c));
  EXPECT_FALSE(text.Overflowed());
  // A huge precision costs no more than the field is wide.
  text.Reset(3);
  for (int i = 0; i < 1000000; ++i) text.Type('0');
  EXPECT_TRUE(text.Overflowed());
  EXPECT_LT(text.Text().size(), 10u);
}

}  // namespace
}  // namespace zelk
