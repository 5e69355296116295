// ⎕UCS, ⎕AF and dyadic ⎕DR on values typed in the session, shown as the
// session shows them.
#include <gtest/gtest.h>

#include <string>

#include "interpreter/sysfn/character_codes.h"
#include "interpreter/sysfn/data_representation.h"
#include "interpreter/engine/unicode_map.h"
#include "support/system_function_call.h"

namespace zelk {
namespace {

class CharacterCodes : public test::SystemFunctionCall {
 protected:
  std::string Ucs(const std::string& right, test::Show show = test::Show::kValue) {
    return Call([](Workspace& ws, uint32_t l, uint32_t r) { QuadUcs(ws, l, r, 0, 0); }, "", right,
                show);
  }
  std::string Af(const std::string& right, test::Show show = test::Show::kValue) {
    return Call([](Workspace& ws, uint32_t l, uint32_t r) { QuadAf(ws, l, r, 0, 0); }, "", right,
                show);
  }
  std::string Dr(const std::string& left, const std::string& right, test::Show show = test::Show::kValue) {
    return Call([](Workspace& ws, uint32_t l, uint32_t r) { QuadDr(ws, l, r, 0, 0); }, left,
                right, show);
  }
};

struct Row {
  const char* argument;
  test::Show show;
  const char* shown;
};
constexpr auto kValue = test::Show::kValue;
constexpr auto kShape = test::Show::kShape;
constexpr auto kCodes = test::Show::kCodes;

TEST_F(CharacterCodes, UcsBothWays) {
  const Row rows[] = {
      {"'A⍴'", kValue, "65 9076"},
      {"0", kCodes, "0"},
      {"8722 961 9674", kValue, "-⍴⋄"},  // minus sign, rho, lozenge
      {"65535", kValue, "?"},
      {"8800.0", kValue, "≠"},
      {"1 0", kCodes, "1 0"},  // booleans: characters 1 and 0
      {"2 2⍴65 66 67 68", kValue, "AB\nCD"},
      {"65536", kValue, "DOMAIN ERROR"},
      {"¯1", kValue, "DOMAIN ERROR"},
      {"65.5", kValue, "DOMAIN ERROR"},
      {"1E10", kValue, "DOMAIN ERROR"},
      {"(1 2)(3 4)", kValue, "DOMAIN ERROR"},
      {"''", kShape, "0"},
      {"2 0⍴65", kShape, "2 0"},
      {"7", kShape, "(scalar)"},
  };
  for (const Row& r : rows) EXPECT_EQ(Ucs(r.argument, r.show), std::string(r.shown)) << r.argument;
}

TEST_F(CharacterCodes, AfBothWays) {
  const Row rows[] = {
      {"'AB'", kValue, "97 98"},
      {"65.0", kValue, "⍺"},
      {"256", kValue, "DOMAIN ERROR"},
      {"¯1", kValue, "DOMAIN ERROR"},
      {"65.5", kValue, "DOMAIN ERROR"},
      {"(1 2)(3 4)", kValue, "NONCE ERROR"},
      {"3 0⍴' '", kShape, "3 0"},
      {"0⍴0", kShape, "0"},
  };
  for (const Row& r : rows) EXPECT_EQ(Af(r.argument, r.show), std::string(r.shown)) << r.argument;
}

TEST_F(CharacterCodes, RoundTrips) {
  EXPECT_EQ(Af("'ABC'"), "97 98 99");
  EXPECT_EQ(Af(kPrevious), "ABC");
  // Internal code 0 has no character of its own: ⎕UCS makes it a blank,
  // and the blank does not come back as code 0.
  EXPECT_EQ(Af("0 215", kCodes), "0 215");
  EXPECT_EQ(Ucs(kPrevious), "32 32");
  EXPECT_EQ(Ucs(kPrevious, kCodes), "32 32");
}

TEST_F(CharacterCodes, EveryCodePointFindsTheLowestCodeOrItsLookAlike) {
  // The table lookup agrees with a plain search of the character set.
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    int expected = -1;
    for (int code = 0; code < 256 && expected < 0; ++code)
      if (kInternalCharacterSet[size_t(code)] == u) expected = code;
    if (expected >= 0) {
      ASSERT_EQ(UnicodeToInternalChar(u), expected) << u;
    }
  }
  const struct {
    uint32_t codePoint;
    uint8_t code;
  } alternatives[] = {{0x00A6, 77}, {0x03B1, 65}, {0x03B2, 220}, {0x03B5, 69}, {0x03B9, 73},
                      {0x03C1, 82}, {0x03C9, 87}, {0x2013, 95}, {0x2019, 75}, {0x201C, 160},
                      {0x201D, 160}, {0x2028, 13}, {0x2029, 13}, {0x203E, 64}, {0x2044, 47},
                      {0x2212, 95}, {0x2215, 47}, {0x2223, 77}, {0x2227, 41}, {0x223C, 84},
                      {0x22C6, 80}, {0x25AF, 76}, {0x25CA, 96}, {0x0001, 1}, {0xFFFF, 81},
                      {0x4E00, 81}, {0x10000, 81}};
  for (const auto& a : alternatives)
    EXPECT_EQ(UnicodeToInternalChar(a.codePoint), a.code) << a.codePoint;
}

TEST_F(CharacterCodes, DrReinterpretsTheBigEndianImage) {
  const struct {
    const char* left;
    const char* right;
    test::Show show;
    const char* shown;
  } rows[] = {
      {"4", "1", kCodes, "128"},  // the boolean 1: one bit
      {"4", "(⍳0)⍴1 2", kCodes, "0 0 0 1"},
      {"2", "⍵", kValue, "1"},
      {"2", "4 4⍴'ABCDEFGHIJKLMNOP'", kShape, "4 1"},
      {"2", "1.0", kValue, "1072693248 0"},
      {"3", "1072693248 0", kValue, "1"},
      {"3", "1072693248 0", kShape, "1"},
      {"1", "(⍳0)⍴1 2", kValue, "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1"},
      {"1", "1", kValue, "1"},
      {"4", "2 3⍴1", kCodes, "224 224"},  // each row padded alone
      {"4", "2 3⍴1", kShape, "2 1"},
      {"2", "5⍴1", kValue, "¯134217728"},
      {"2", "7", kValue, "7"},
      {"2", "⍵", kShape, "1"},
      {"3", "3⍴5", kShape, "2"},
      {"2", "⍵", kValue, "5 5 5 0"},
      {"1", "'A'", kValue, "0 1 1 0 0 0 0 1"},  // internal code 97
      {"4", "¯2", kCodes, "255 255 255 254"},
      {"2", "'ABCDE'", kValue, "1633837924 1694498816"},
      {"3", "0 1⍴1", kShape, "0 1"},
      {"3", "0⍴1", kShape, "0"},
      {"1", "0 3⍴'a'", kShape, "0 24"},
      {"2", "2 2⍴1 0 1 0", kValue, "¯2147483648\n¯2147483648"},
      {"2", "1.5", kValue, "1073217536 0"},
      {"1", "1.5", kShape, "64"},
      {"1", "2 2⍴1.5", kShape, "2 128"},
      {"2", "⍵", kValue, "1073217536 0 1073217536 0\n1073217536 0 1073217536 0"},
      {"4", "1.5", kCodes, "63 248 0 0 0 0 0 0"},
      {"3", "2147483647 ¯1", kValue, "DOMAIN ERROR"},  // a NaN pattern is no number
      {"3", "2146435072 0", kValue, "DOMAIN ERROR"},   // nor is infinity
      {"'a'", "1", kValue, "DOMAIN ERROR"},
      {"5", "1", kValue, "DOMAIN ERROR"},
      {"0", "1", kValue, "DOMAIN ERROR"},
      {"1.5", "1", kValue, "DOMAIN ERROR"},
      {"2.0", "1", kValue, "¯2147483648"},
      {"1 2", "1", kValue, "LENGTH ERROR"},
      {"⍳0", "1", kValue, "LENGTH ERROR"},
      {"1 1⍴2", "7", kValue, "7"},
      {"2 2⍴2", "7", kValue, "RANK ERROR"},
      {"(1 2)(3 4)", "1", kValue, "DOMAIN ERROR"},
      {"2", "(1 2)(3 4)", kValue, "DOMAIN ERROR"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(Dr(r.left, r.right, r.show), std::string(r.shown)) << r.left << " ⎕DR " << r.right;
}

}  // namespace
}  // namespace zelk
