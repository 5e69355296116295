// The front end's name services: one object's text for an editor, and the
// names of a class in the caller's rows, never past them.
#include "interpreter/sysfn/host_name_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/engine/scripted_session.h"
#include "terminal/front_end_names.h"

namespace zelk {
namespace {

class HostNameServicesTest : public ::testing::Test {
 protected:
  // Runs the typed lines in a fresh workspace, which stays for the test.
  void Run(const std::vector<std::string>& lines) {
    kept_.Run(lines);
    ws_ = kept_.ws.get();
  }

  HostListing List(const std::string& name) {
    const std::string internal = Utf8LineToInternal(name);
    return ListObjectForHost(*ws_, reinterpret_cast<const uint8_t*>(internal.data()),
                             uint32_t(internal.size()));
  }

  static std::string Text(const std::vector<uint8_t>& internal) {
    std::string utf8 = InternalToUtf8(std::string_view(
        reinterpret_cast<const char*>(internal.data()), internal.size()));
    for (char& c : utf8)
      if (c == '\r') c = '\n';
    return utf8;
  }

  test::KeptSession kept_;
  Workspace* ws_ = nullptr;
};

TEST_F(HostNameServicesTest, AFunctionIsListedLineByLineWithItsTimeStamp) {
  Run({"⎕FX 'R←A PLUS B' '⍝ adds' 'R←A+B'"});
  const HostListing listing = List("PLUS");
  EXPECT_EQ(listing.code, HostListing::kListed);
  EXPECT_EQ(listing.kind, 0);
  EXPECT_EQ(Text(listing.text), "R←A PLUS B\n⍝ adds\nR←A+B");
  EXPECT_NE(listing.date, 0u);
}

TEST_F(HostNameServicesTest, ACharacterMatrixIsListedAfterItsNameWithoutTrailingBlanks) {
  Run({"M←3 4⍴'AB  CD  EFGH'", "E←0 3⍴''"});
  HostListing listing = List(" M ");
  EXPECT_EQ(listing.code, HostListing::kListed);
  EXPECT_EQ(listing.kind, 1);
  EXPECT_EQ(Text(listing.text), "M\nAB\nCD\nEFGH");
  listing = List("E");
  EXPECT_EQ(listing.code, HostListing::kListed);
  EXPECT_EQ(Text(listing.text), "E\n");
}

TEST_F(HostNameServicesTest, WhatCannotBeListedAnswersByCode) {
  Run({"V←'text'", "N←2 2⍴1", "1 ⎕FX 'R←LOCKED' 'R←1'", "X←1", "⎕EX 'X'",
       "⎕FX 'R←LABELLED' 'L1:R←1'"});
  const struct {
    const char* name;
    int code;
  } cases[] = {
      {"V", HostListing::kNotListable},      {"N", HostListing::kNotListable},
      {"LOCKED", HostListing::kNotListable}, {"⎕IO", HostListing::kNotListable},
      {"1X", HostListing::kNotListable},     {"A B", HostListing::kNotListable},
      {"", HostListing::kNotListable},       {"NEVER", HostListing::kNoValue},
      {"X", HostListing::kNoValue},          {"L1", HostListing::kNoValue},
  };
  for (const auto& c : cases) {
    const HostListing listing = List(c.name);
    EXPECT_EQ(listing.code, c.code) << c.name;
    EXPECT_EQ(listing.kind, -1) << c.name;
    EXPECT_TRUE(listing.text.empty()) << c.name;
  }
}

TEST_F(HostNameServicesTest, AMatrixWhoseTextDoesNotFitTheFreeSpaceIsRefused) {
  Run({"M←(2,⌊⎕WA÷3.5)⍴'ab'"});
  const HostListing listing = List("M");
  EXPECT_EQ(listing.code, HostListing::kNoRoom);
  EXPECT_EQ(listing.kind, -1);
  EXPECT_TRUE(listing.text.empty());
}

// Names laid out in a buffer with guard bytes after it.
struct NameRows {
  std::vector<uint8_t> bytes;
  uint64_t length;
  NameRows(uint64_t length, uint8_t guard = 0xEE) : bytes(length + 16, guard), length(length) {}
  std::string Row(uint32_t r, uint32_t width) const {
    std::string row(reinterpret_cast<const char*>(bytes.data()) + r * width, width);
    return InternalToUtf8(row);
  }
  bool GuardKept() const {
    for (uint64_t i = length; i < bytes.size(); ++i)
      if (bytes[i] != 0xEE) return false;
    return true;
  }
};

TEST_F(HostNameServicesTest, FunctionNamesAreListedSortedWithoutLockedOnes) {
  Run({"⎕FX 'R←ZED' 'R←1'", "⎕FX 'R←ALPHA' 'R←1'", "⎕FX 'R←(F OP) B' 'R←F B'",
       "1 ⎕FX 'R←HIDDEN' 'R←1'", "V←1", "M←2 2⍴'AB'"});
  NameRows rows(6 * 5);
  EXPECT_EQ(ListNamesForHost(*ws_, kHostFunctionClass, rows.bytes.data(), rows.length, 6, 5), 3u);
  EXPECT_EQ(rows.Row(0, 5), "ALPHA");
  EXPECT_EQ(rows.Row(1, 5), "OP   ");
  EXPECT_EQ(rows.Row(2, 5), "ZED  ");
  EXPECT_EQ(rows.Row(3, 5), "     ");
  EXPECT_TRUE(rows.GuardKept());
}

TEST_F(HostNameServicesTest, VariableNamesAreThoseOfCharacterMatrices) {
  Run({"M←2 2⍴'AB'", "B←1 2⍴'X'", "V←'text'", "N←2 2⍴1", "⎕FX 'R←F' 'R←1'"});
  NameRows rows(4 * 3);
  EXPECT_EQ(ListNamesForHost(*ws_, kHostVariableClass, rows.bytes.data(), rows.length, 4, 3), 2u);
  EXPECT_EQ(rows.Row(0, 3), "B  ");
  EXPECT_EQ(rows.Row(1, 3), "M  ");
  EXPECT_EQ(ListNamesForHost(*ws_, 2, rows.bytes.data(), rows.length, 4, 3), 0u);
  EXPECT_TRUE(rows.GuardKept());
}

TEST_F(HostNameServicesTest, NamesStayInsideTheCallersRowsAndWidth) {
  Run({"⎕FX 'R←LONGNAME' 'R←1'", "⎕FX 'R←A' 'R←1'", "⎕FX 'R←B' 'R←1'", "⎕FX 'R←C' 'R←1'"});
  // Fewer rows than names; a name wider than a row is left out, not cut.
  NameRows two(2 * 4);
  EXPECT_EQ(ListNamesForHost(*ws_, kHostFunctionClass, two.bytes.data(), two.length, 2, 4), 2u);
  EXPECT_TRUE(two.GuardKept());
  for (uint32_t r = 0; r < 2; ++r) EXPECT_NE(two.Row(r, 4), "LONG") << r;
  // More rows asked for than the buffer holds: only whole rows inside it.
  NameRows short_(10);
  EXPECT_EQ(ListNamesForHost(*ws_, kHostFunctionClass, short_.bytes.data(), short_.length, 9, 4),
            2u);
  EXPECT_TRUE(short_.GuardKept());
  // No rows: only blanks.
  NameRows none(8);
  EXPECT_EQ(ListNamesForHost(*ws_, kHostFunctionClass, none.bytes.data(), none.length, 0, 4), 0u);
  EXPECT_EQ(none.Row(0, 8), "        ");
  EXPECT_TRUE(none.GuardKept());
  NameRows narrow(8);
  EXPECT_EQ(ListNamesForHost(*ws_, kHostFunctionClass, narrow.bytes.data(), narrow.length, 4, 0),
            0u);
  EXPECT_TRUE(narrow.GuardKept());
}

TEST_F(HostNameServicesTest, TheLookupOfAHostNameAnswersTheKindAndTheText) {
  Run({"⎕FX 'R←PLUS B' 'R←B'", "M←1 2⍴'AB'", "N←1"});
  NameLookup lookup = GetNameTimestamp(*ws_, "PLUS");
  EXPECT_EQ(lookup.answer, 0);
  EXPECT_EQ(Text(lookup.text), "R←PLUS B\nR←B");
  EXPECT_NE(lookup.date, 0u);
  lookup = GetNameTimestamp(*ws_, "M");
  EXPECT_EQ(lookup.answer, 1);
  EXPECT_EQ(Text(lookup.text), "M\nAB");
  // No value: 0 without a text; anything else -1.
  for (const char* name : {"NEVER", "N", "", "A2345678901234567890123456789012345678"}) {
    lookup = GetNameTimestamp(*ws_, name);
    EXPECT_EQ(lookup.answer, std::string(name) == "NEVER" ? 0 : -1) << name;
    EXPECT_TRUE(lookup.text.empty()) << name;
    EXPECT_EQ(lookup.date, 0u) << name;
  }
}

}  // namespace
}  // namespace zelk
