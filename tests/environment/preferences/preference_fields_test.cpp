// The preference field parsers, as tables of texts and what they give.
#include "environment/preferences/preference_fields.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

struct NumberCase {
  const char* name;
  const char* text;
  bool ok;
  int32_t value;
};

TEST(PreferenceFields, PrintWidthTakesDigitsInItsRangeAndNothingElse) {
  const NumberCase cases[] = {
      {"lowest", "40", true, 40},
      {"highest", "390", true, 390},
      {"leading blanks", "  100", true, 100},
      {"below", "39", false, 0},
      {"above", "391", false, 0},
      {"trailing blank", "100 ", false, 0},
      {"trailing text", "100x", false, 0},
      {"sign", "+100", false, 0},
      {"minus", "-100", false, 0},
      {"no digits", "", false, 0},
      {"wraps 32 bits", "4294967336", false, 0},  // 2^32 + 40
      {"wraps 64 bits", "18446744073709551656", false, 0},
  };
  for (const NumberCase& c : cases) {
    const auto r = ParseBoundedNumber(c.text, 40, 390);
    EXPECT_EQ(r.ok, c.ok) << c.name;
    if (c.ok) EXPECT_EQ(r.value, c.value) << c.name;
    else EXPECT_EQ(r.message, "Please enter a number between 40 and 390") << c.name;
  }
}

TEST(PreferenceFields, ADisabledFieldIsNeverRefused) {
  EXPECT_TRUE(ParseBoundedNumber("junk", 40, 390, false).ok);
  EXPECT_EQ(ParseBoundedNumber("junk", 40, 390, false).value, 0);
  EXPECT_EQ(ParseBoundedNumber("100", 40, 390, false).value, 100);
  EXPECT_EQ(ParseBoundedNumber("99999999999", 40, 390, false).value, 390);
}

TEST(PreferenceFields, MarginsInBothUnits) {
  EXPECT_EQ(FormatMargin(1270, false), "0.50");
  EXPECT_EQ(FormatMargin(1270, true), "12.70");
  EXPECT_EQ(FormatMargin(2540, false), "1.00");
  struct MarginCase {
    const char* text;
    bool metric;
    bool ok;
    int32_t value;
  } cases[] = {
      {"1.25", false, true, 3175}, {"1", false, true, 2540},      {" 10 ", true, true, 1000},
      {".5", true, true, 50},      {"1000", true, true, 100000},  {"1000.01", true, false, 0},
      {"1,25", false, false, 0},   {"-1", false, false, 0},       {"", true, false, 0},
      {"1e2", true, false, 0},     {"inf", true, false, 0},       {"39.37", false, true, 99999},   {"39.38", false, false, 0},
  };
  for (const auto& c : cases) {
    const auto r = ParseMargin(c.text, c.metric);
    EXPECT_EQ(r.ok, c.ok) << c.text;
    if (c.ok) EXPECT_EQ(r.value, c.value) << c.text;
    else EXPECT_EQ(r.message, kMarginMessage) << c.text;
  }
}

TEST(PreferenceFields, WorkspaceSizes) {
  struct SizeCase {
    const char* text;
    bool local;
    bool ok;
    int32_t value;
    const char* message;
  } cases[] = {
      {"800KB", true, true, 800, ""},
      {"800 kb", true, true, 800, ""},
      {"800k", true, true, 800, ""},
      {"3.5MB", true, true, 3584, ""},
      {"5GB", false, true, 5242880, ""},
      {"5GB", true, false, 0, kLocalSizeMessage},
      {"800000", true, true, 781, ""},
      {"99KB", true, false, 0, "The minimum workspace size is 100 KB"},
      {"12 KBs", true, false, 0, kLocalSizeMessage},
      {"2GB", true, true, 2097152, ""},
      {"2.1GB", true, false, 0, kLocalSizeMessage},
      {"20.0 MB", true, true, 20480, ""},
      // Past the setting's 32-bit count of KB: refused, not wrapped.
      {"2048GB", false, false, 0, kServerSizeMessage},
      {"2047.99GB", false, true, 2147473162, ""},
      {"-5MB", false, false, 0, kServerSizeMessage},
      {"", true, false, 0, kLocalSizeMessage},
      {"MB", true, false, 0, kLocalSizeMessage},
  };
  for (const auto& c : cases) {
    const auto r = ParseWorkspaceSize(c.text, c.local);
    EXPECT_EQ(r.ok, c.ok) << c.text;
    if (c.ok) EXPECT_EQ(r.value, c.value) << c.text;
    else EXPECT_EQ(r.message, c.message) << c.text;
  }
  EXPECT_EQ(FormatWorkspaceSize(800), "800 KB");
  EXPECT_EQ(FormatWorkspaceSize(20480), "20.0 MB");
  EXPECT_EQ(ParseWorkspaceSize(FormatWorkspaceSize(20480), true).value, 20480);
}

TEST(PreferenceFields, PortsFromOneTo65535) {
  const NumberCase cases[] = {
      {"lowest", "1", true, 1},        {"highest", "65535", true, 65535}, {"blanks", " 1134 ", true, 1134},
      {"zero", "0", false, 0},         {"above", "65536", false, 0},      {"trailing", "80x", false, 0},
      {"empty", "", false, 0},         {"sign", "-1", false, 0},          {"wraps", "4294967376", false, 0},
  };
  for (const NumberCase& c : cases) {
    const auto r = ParsePort(c.text);
    EXPECT_EQ(r.ok, c.ok) << c.name;
    if (c.ok) EXPECT_EQ(r.value, c.value) << c.name;
    else EXPECT_EQ(r.message, kPortMessage) << c.name;
  }
}

}  // namespace
}  // namespace zelk
