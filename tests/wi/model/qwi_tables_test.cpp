// The class, member and event tables and their lookups.
#include "wi/model/qwi_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zelk {
namespace {

const std::string kDelta(1, char(123));

TEST(QwiTables, MemberLookupIsExactAndDeltaNamesAreUserProperties) {
  const struct {
    std::string name;
    int member;
  } cases[] = {
      {"caption", 8},  {"title", 8},       {"Caption", -1},  {kDelta + "anything", 10},
      {kDelta, 10},    {"", -1},           {"colour", 14},   {"color", 14},
      {"self", 99},    {"new", 261},       {"set", 262},     {"delete", 268},
      {"create", 317}, {"transform", 352}, {"linelen", 303}, {"nosuchmember", -1},
      {"plainlogin", 353},
  };
  for (const auto& c : cases) EXPECT_EQ(QwiPropertyIdFromName(c.name), c.member) << c.name;
}

TEST(QwiTables, EventLookupWantsLowerCaseAndALeadingOn) {
  const struct {
    const char* name;
    int code;
  } cases[] = {
      {"onclick", 24},  {"onClick", 999}, {"click", 999},  {"on", 999},
      {"onselection", 24}, {"onactivate", 7}, {"ondisconnect", 52}, {"onclicks", 999},
      {"", 999},
  };
  for (const auto& c : cases) EXPECT_EQ(QwiEventCodeFromName(c.name), c.code) << c.name;
}

TEST(QwiTables, ClassLookupGivesTheTablesSpelling) {
  std::string_view spelling;
  EXPECT_EQ(QwiClassIdFromName("window", &spelling), 0);
  EXPECT_EQ(spelling, "Window");
  EXPECT_EQ(QwiClassIdFromName("form", &spelling), 0);
  EXPECT_EQ(spelling, "Form");
  EXPECT_EQ(QwiClassIdFromName("choosecolour", &spelling), 46);
  EXPECT_EQ(spelling, "ChooseColour");
  EXPECT_EQ(QwiClassIdFromName("Form", &spelling), -1) << "the caller lowers the name";
  EXPECT_EQ(QwiClassIdFromName("nosuchclass", &spelling), -1);
  EXPECT_TRUE(spelling.empty());
}

TEST(QwiTables, NumbersAreNamedByTheirFirstRow) {
  EXPECT_EQ(QwiMemberName(8), "caption");
  EXPECT_EQ(QwiMemberName(14), "color");
  EXPECT_EQ(QwiEventName(7), "onFocus");
  EXPECT_EQ(QwiEventName(24), "onClick");
  EXPECT_EQ(QwiClassName(0), "Form");
  EXPECT_EQ(QwiClassName(17), "Combo");
  for (int unnamed : {23, 24, 25, 31, 32, 35, 42, 43, 47, 49, 59})
    EXPECT_TRUE(QwiClassName(unnamed).empty()) << unnamed;
}

TEST(QwiTables, SizesAndCoverage) {
  EXPECT_EQ(QwiClassTable().size(), 56u);
  EXPECT_EQ(QwiEventTable().size(), 58u);
  EXPECT_EQ(QwiMemberTable().size(), 368u);
  // Every member number but 10 has a name, and every event code 1 to 52.
  for (int member = 0; member < qwi::kMemberCount; ++member)
    EXPECT_EQ(QwiMemberName(member).empty(), member == 10) << member;
  for (int code = 1; code <= 52; ++code) EXPECT_FALSE(QwiEventName(code).empty()) << code;
  // Synonyms are adjacent rows: a number never comes back after another.
  for (auto table : {QwiClassTable(), QwiEventTable(), QwiMemberTable()}) {
    std::set<int> seen;
    int previous = -2;
    for (const QwiNameRow& row : table) {
      if (row.number != previous) {
        EXPECT_TRUE(seen.insert(row.number).second) << row.name;
      }
      previous = row.number;
    }
  }
}

}  // namespace
}  // namespace zelk
