#include "interpreter/engine/numeric_literals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

// ASCII with ~ for ¯: digits, E, e, full stop and blanks keep their codes
// except the letters.
std::string Literal(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    if (c == '~')
      out.push_back(char(ch::kHighMinus));
    else if (c == 'E')
      out.push_back(char(ch::kCapitalE));
    else if (c == 'e')
      out.push_back(char(ch::kSmallE));
    else if (c == 'X')
      out.push_back(char(ch::kCapitalA + 23));
    else if (c == '+')
      out.push_back(char(ch::kPlus));
    else
      out.push_back(c);
  }
  return out;
}

uint64_t BitsOf(double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

struct Scanned {
  NumberScanResult r;
  uint8_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> data;  // the constant's bytes up to its count field
  std::vector<uint8_t> all;   // everything written
};

Scanned Scan(Workspace& ws, std::string_view ascii, bool longForm = false) {
  const std::string text = Literal(ascii);
  const int64_t at = ws.u32(hdr::kHeapTop);
  ws.setU32(hdr::kNameAllocation, ws.u32(hdr::kStackPointer));
  Scanned s;
  s.r = ScanNumber(ws, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), 0, at,
                   longForm);
  s.count = ws.u32(numhdr::kElementCount);
  if (s.r.bytesWritten != 0) {
    s.type = ws.u8(at + s.r.bytesWritten - 1);
    const uint8_t* p = ws.at(at, s.r.bytesWritten);
    s.all.assign(p, p + s.r.bytesWritten);
    const uint32_t countBytes = s.count < 0xFFFF ? 3 : 7;
    s.data.assign(p, p + s.r.bytesWritten - countBytes);
  }
  return s;
}

std::vector<uint8_t> Ints(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> out;
  for (int32_t v : values)
    for (int k = 3; k >= 0; --k) out.push_back(uint8_t(uint32_t(v) >> (8 * k)));
  return out;
}

std::vector<uint8_t> Doubles(std::initializer_list<double> values) {
  std::vector<uint8_t> out;
  for (double v : values)
    for (int k = 7; k >= 0; --k) out.push_back(uint8_t(BitsOf(v) >> (8 * k)));
  return out;
}

TEST(NumericLiterals, StrandsTakeTheSmallestType) {
  struct Row {
    const char* text;
    uint8_t type;
    uint32_t count;
    std::vector<uint8_t> data;
  } rows[] = {
      {"1 0 1", marker::kBoolean, 3, {0xA0, 0, 0, 0}},
      {"0", marker::kBoolean, 1, {0, 0, 0, 0}},
      {"0 1 2", marker::kInteger, 3, Ints({0, 1, 2})},
      {"1 ~1", marker::kInteger, 2, Ints({1, -1})},
      {"~0", marker::kInteger, 1, Ints({0})},
      {"00012", marker::kInteger, 1, Ints({12})},
      {"2147483647", marker::kInteger, 1, Ints({2147483647})},
      {"~2147483648", marker::kInteger, 1, Ints({INT32_MIN})},
      {"2147483648", marker::kFloat, 1, Doubles({2147483648.0})},
      {"~2147483649", marker::kFloat, 1, Doubles({-2147483649.0})},
      {"1 2.5 3", marker::kFloat, 3, Doubles({1, 2.5, 3})},
      {"1E2", marker::kFloat, 1, Doubles({100})},
      {"1e2", marker::kFloat, 1, Doubles({100})},
      {".5E2", marker::kFloat, 1, Doubles({50})},
      {"1.E2", marker::kFloat, 1, Doubles({100})},
      {"1.", marker::kFloat, 1, Doubles({1})},
      {"~.5", marker::kFloat, 1, Doubles({-0.5})},
      {"3.5E~2", marker::kFloat, 1, Doubles({0.035})},
      {"0.0", marker::kFloat, 1, Doubles({0})},
      {"~0.0", marker::kFloat, 1, Doubles({0})},  // no negative zero
      {"1E~320", marker::kFloat, 1, Doubles({1e-320})},
      {"1E~400", marker::kFloat, 1, Doubles({0})},
      {"0E400", marker::kFloat, 1, Doubles({0})},
      {"12345678901234567890123", marker::kFloat, 1, Doubles({12345678901234567890123.0})},
      {"1\x89\x89 2 ", marker::kInteger, 2, Ints({1, 2})},  // tabs separate too
  };
  for (const Row& r : rows) {
    auto ws = test::MakeClearWorkspace();
    const Scanned s = Scan(*ws, r.text);
    EXPECT_EQ(s.r.fault, NumberFault::None) << r.text;
    EXPECT_EQ(s.type, r.type) << r.text;
    EXPECT_EQ(s.count, r.count) << r.text;
    EXPECT_EQ(s.data, r.data) << r.text;
    EXPECT_EQ(ws->u8(numhdr::kElementType), r.type) << r.text;
  }
}

// Each decimal becomes the double nearest to it, as a correctly rounding
// reader gives it.
TEST(NumericLiterals, DecimalsRoundToTheNearestDouble) {
  const char* texts[] = {
      "0.1", "0.2", "0.3", "0.30000000000000004", "1.7976931348623157E308",
      "2.2250738585072014E~308", "4.9406564584124654E~300", "9007199254740993",
      "123456789012345678901234567890", "3.141592653589793238462643383279",
      "1E23", "8.5E~5", "0.000001", "2.5E~10", "6.02214076E23", "1E~307", "1.00000000000000011102230246251565404236316680908203125",
  };
  for (const char* t : texts) {
    auto ws = test::MakeClearWorkspace();
    const Scanned s = Scan(*ws, t);
    ASSERT_EQ(s.r.fault, NumberFault::None) << t;
    std::string c(t);
    for (char& x : c)
      if (x == '~') x = '-';
    const double expected = std::strtod(c.c_str(), nullptr);
    ASSERT_EQ(s.type, marker::kFloat) << t;
    EXPECT_EQ(s.data, Doubles({expected})) << t;
  }
  // Below the smallest normal double: the nearest subnormal, down to half
  // the smallest one, below which the nearest double is 0.
  const std::pair<const char*, uint64_t> subnormals[] = {
      {"4.9406564584124654E~324", 1},
      {"4.9E~324", 1},
      {"2.4703282292062328E~324", 1},
      {"2.4703282292062327E~324", 0},
      {"~4.9E~324", 0x8000000000000001ull},
      {"1E~310", 0x000012688B70E62Bull},
      {"2.2250738585072009E~308", 0x000FFFFFFFFFFFFFull},
      {"2.225073858507201E~308", 0x000FFFFFFFFFFFFFull},
      {"2.2250738585072014E~308", 0x0010000000000000ull},
  };
  for (const auto& [t, bits] : subnormals) {
    auto ws = test::MakeClearWorkspace();
    const Scanned s = Scan(*ws, t);
    ASSERT_EQ(s.r.fault, NumberFault::None) << t;
    ASSERT_EQ(s.type, marker::kFloat) << t;
    EXPECT_EQ(s.data, Doubles({std::bit_cast<double>(bits)})) << t;
  }
  // 0.1 is the double nearest to it, not the one just below.
  auto ws = test::MakeClearWorkspace();
  EXPECT_EQ(Scan(*ws, "0.1").data, Doubles({0.1}));
  EXPECT_EQ(BitsOf(0.1), 0x3FB999999999999Aull);
}

TEST(NumericLiterals, HalfwayCasesNeedEveryDigit) {
  // 2^53 + 1 is halfway between two doubles; a digit far out decides.
  std::string text = "9007199254740993";
  std::string above = text + "." + std::string(850, '0') + "1";
  auto ws = test::MakeClearWorkspace();
  EXPECT_EQ(Scan(*ws, text).data, Doubles({9007199254740992.0}));
  EXPECT_EQ(Scan(*ws, above).data, Doubles({9007199254740994.0}));
}

TEST(NumericLiterals, HowAStrandEnds) {
  struct Row {
    const char* text;
    NumberEnd end;
    char next;
    uint32_t count;
  } rows[] = {
      {"1 2 3", NumberEnd::EndOfText, 0, 3},
      {"1 2 ", NumberEnd::EndOfText, 0, 2},
      {"3E", NumberEnd::BeforeChar, 'E', 1},
      {"3E~", NumberEnd::BeforeChar, 'E', 1},
      {"12+", NumberEnd::BeforeChar, '+', 1},
      {"1 2 X", NumberEnd::BeforeChar, 'X', 2},
      {"1~2", NumberEnd::NotANumber, '~', 1},
      {".", NumberEnd::NotANumber, '.', 0},
      {"~", NumberEnd::NotANumber, '~', 0},
      {"1 .", NumberEnd::NotANumber, '.', 1},
      {"1.2.3", NumberEnd::NotANumber, '.', 1},
      {"1E2.5", NumberEnd::NotANumber, '.', 1},
  };
  for (const Row& r : rows) {
    auto ws = test::MakeClearWorkspace();
    const Scanned s = Scan(*ws, r.text);
    EXPECT_EQ(s.r.end, r.end) << r.text;
    if (r.next != 0) {
      EXPECT_EQ(char(s.r.next), Literal(std::string(1, r.next))[0]) << r.text;
    }
    EXPECT_EQ(s.count, r.count) << r.text;
    if (r.count == 0) {
      EXPECT_EQ(s.r.bytesWritten, 0u) << r.text;
    }
  }
}

TEST(NumericLiterals, OverflowIsAFaultNotTheLargestDouble) {
  for (const char* t : {"1E309", "~1E309", "1E400", "1 2 1.8E308", "99999999999E300"}) {
    auto ws = test::MakeClearWorkspace();
    EXPECT_EQ(Scan(*ws, t).r.fault, NumberFault::Overflow) << t;
  }
  auto ws = test::MakeClearWorkspace();
  EXPECT_EQ(Scan(*ws, "1.7976931348623157E308").r.fault, NumberFault::None);
}

TEST(NumericLiterals, BooleansPackThirtyTwoToAWord) {
  auto ws = test::MakeClearWorkspace();
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "1 ";
  const Scanned s = Scan(*ws, forty);
  EXPECT_EQ(s.type, marker::kBoolean);
  EXPECT_EQ(s.data, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}));
}

TEST(NumericLiterals, CountLimitOfTheShortForm) {
  std::string many;
  for (int i = 0; i < 65540; ++i) many += "2 ";
  {
    auto ws = test::MakeClearWorkspace(4 * 1024 * 1024);
    const Scanned s = Scan(*ws, many);
    EXPECT_EQ(s.r.fault, NumberFault::SystemLimit);
    EXPECT_EQ(s.count, 65534u);
  }
  {
    auto ws = test::MakeClearWorkspace(4 * 1024 * 1024);
    const Scanned s = Scan(*ws, many, true);
    EXPECT_EQ(s.r.fault, NumberFault::None);
    EXPECT_EQ(s.count, 65540u);
    // The long count: u32, then 0xFFFF, then the marker.
    const size_t n = s.all.size();
    EXPECT_EQ(s.all[n - 1], marker::kInteger);
    EXPECT_EQ(s.all[n - 2], 0xFF);
    EXPECT_EQ(s.all[n - 3], 0xFF);
    EXPECT_EQ(s.all[n - 7] | s.all[n - 6] << 8 | s.all[n - 5] << 16, 65540);
  }
}

TEST(NumericLiterals, NoRoomIsWsFull) {
  auto ws = test::MakeClearWorkspace();
  const std::string text = Literal("1 2 3 4 5 6 7 8 9");
  const int64_t at = ws->u32(hdr::kHeapTop);
  ws->setU32(hdr::kNameAllocation, uint32_t(at + 80));
  const NumberScanResult r =
      ScanNumber(*ws, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), 0, at,
                 false);
  EXPECT_EQ(r.fault, NumberFault::WsFull);
  EXPECT_EQ(ws->u32(numhdr::kElementCount), 3u);
}

TEST(NumericLiterals, ScanOnlyWritesNoTrailer) {
  auto ws = test::MakeClearWorkspace();
  ws->orU8(hdr::kModeFlags, mode::kSystemFunctionNumber);
  const Scanned s = Scan(*ws, "5 6");
  EXPECT_EQ(s.r.bytesWritten, 8u);
  EXPECT_EQ(ws->u8(numhdr::kElementType), marker::kInteger);
  EXPECT_EQ(ws->u32(numhdr::kDataStart), ws->u32(hdr::kHeapTop));
}

TEST(NumericLiterals, DivideU64ByU32) {
  uint32_t low = 0x00000005;
  EXPECT_EQ(DivideU64ByU32(&low, 0, 2), 1u);
  EXPECT_EQ(low, 2u);
  low = 0x12345678;
  const uint64_t dividend = 0x0000000712345678ull;
  EXPECT_EQ(DivideU64ByU32(&low, 7, 2147483647u), uint32_t(dividend % 2147483647u));
  EXPECT_EQ(low, uint32_t(dividend / 2147483647u));
}

}  // namespace
}  // namespace zelk
