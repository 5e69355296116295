// Finding and replacing on a plain text: the search over every position,
// wrapping, case, whole APL names, and the dialog's operations with the
// status they report.
#include "environment/editor/find_replace.h"

#include <gtest/gtest.h>

#include "environment/editor_text_support.h"

namespace zelk {
namespace {

using editor_test::Host;
using editor_test::StringTarget;

struct SearchCase {
  const char* name;
  std::string text, pattern;
  int32_t start;
  FindOptions options;
  int32_t expected;
};

constexpr FindOptions kForward{false, true, false, false};
constexpr FindOptions kForwardWrap{false, true, false, true};
constexpr FindOptions kBackward{true, true, false, false};
constexpr FindOptions kBackwardWrap{true, true, false, true};
constexpr FindOptions kAnyCase{false, false, false, false};
constexpr FindOptions kWhole{false, true, true, false};

TEST(FindReplaceTest, SearchTable) {
  const SearchCase cases[] = {
      {"forward from inside a match", "abcabc", "abc", 1, kForward, 3},
      {"forward past the last match", "abcabc", "abc", 4, kForward, -1},
      {"wrap finds the first before the start", "abcabc", "abc", 4, kForwardWrap, 0},
      {"start at the end wraps to the start", "bbba", "a", 4, kForwardWrap, 3},
      {"start at the end without wrap", "bbba", "a", 4, kForward, -1},
      {"the last position is tried when wrapping", "abcd", "d", 4, kForwardWrap, 3},
      {"round the whole text without a match", "abcabc", "x", 2, kForwardWrap, -1},
      {"the start itself is tried once", "xa", "a", 1, kForwardWrap, 1},
      {"negative start begins at 0", "abc", "a", -5, kForward, 0},
      {"backward finds the match at the start", "abcabc", "abc", 2, kBackward, 0},
      {"backward from the last match", "abcabc", "abc", 5, kBackward, 3},
      {"backward wraps to the end", "xxabc", "abc", 1, kBackwardWrap, 2},
      {"backward start past the end", "abcx", "abc", 9, kBackwardWrap, 0},
      {"comparison stops at the end of text", "ab", "abc", 0, kForwardWrap, -1},
      {"a pattern longer than the text", "a", "aa", 0, kForward, -1},
      {"empty pattern", "abc", "", 0, kForward, -1},
      {"empty text", "", "a", 0, kForwardWrap, -1},
      {"any case finds capitals", "xABC", "abc", 0, kAnyCase, 1},
      {"case kept", "xABC", "abc", 0, kForward, -1},
      {"non-ASCII letters match only themselves", "\x83", "\x8E", 0, kAnyCase, -1},
      {"non-ASCII byte matches itself", "a\x8E", "\x8E", 0, kAnyCase, 1},
      {"whole name after an arrow", Host("XY←X"), "X", 0, kWhole, 3},
      {"a system name right after a name", Host("A⎕IO"), Host("⎕IO"), 0, kWhole, -1},
      {"a system name after a function", Host("A+⎕IO"), Host("⎕IO"), 0, kWhole, 2},
      {"a name at the end of the text", Host("1+ABC"), "ABC", 0, kWhole, 2},
      {"inside a longer name", "ABCD", "BC", 0, kWhole, -1},
      {"a match beginning with a symbol", Host("AB+C"), Host("+C"), 0, kWhole, 2},
      {"a name run on from before", Host("AB+C"), Host("B+"), 0, kWhole, -1},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(SearchAplText(c.text, c.pattern, c.start, c.options), c.expected) << c.name;
  }
}

// Each position is tried once: a search of a long text without a match
// stops after one round.
TEST(FindReplaceTest, OneRoundOverALongText) {
  std::string text(200000, 'a');
  EXPECT_EQ(SearchAplText(text, "b", 100000, kForwardWrap), -1);
  EXPECT_EQ(SearchAplText(text, "b", 100000, kBackwardWrap), -1);
}

TEST(FindReplaceTest, FindNextSelectsAndReports) {
  FindRequest request{"abc", "", {false, true, false, true}};
  StringTarget target("abc abc x", 8, 0);
  EXPECT_EQ(FindNextIn(target, request), (FindStatus{kFindWrapped, true, false}));
  EXPECT_EQ(target.start, 0);
  EXPECT_EQ(target.length, 3);
  EXPECT_EQ(target.broughtToFront, 1);
  EXPECT_EQ(FindNextIn(target, request), (FindStatus{kFindDidNotWrap, false, false}));
  EXPECT_EQ(target.start, 4);

  // Nothing found: the selection stays.
  request.pattern = "zz";
  EXPECT_EQ(FindNextIn(target, request), (FindStatus{kFindNotFound, true, false}));
  EXPECT_EQ(target.start, 4);
  EXPECT_EQ(target.length, 3);
}

// Backwards from a match at the very start goes on to the last match
// (with wrap) instead of finding the same one again.
TEST(FindReplaceTest, FindPreviousFromTheStart) {
  FindRequest request{"ab", "", {true, true, false, true}};
  StringTarget target("ab ab ab", 0, 2);
  EXPECT_EQ(FindNextIn(target, request).text, kFindWrapped);
  EXPECT_EQ(target.start, 6);
  EXPECT_EQ(FindNextIn(target, request).text, kFindDidNotWrap);
  EXPECT_EQ(target.start, 3);

  request.options.wrap = false;
  target.SelectRange(0, 2);
  EXPECT_EQ(FindNextIn(target, request).text, kFindNotFound);
}

TEST(FindReplaceTest, ReplaceAndFindNextGoesOnPastTheReplacement) {
  FindRequest request{"a", "aa", {false, true, false, false}};
  StringTarget target("a a", 0, 1);
  EXPECT_EQ(ReplaceAndFindNextIn(target, request).text, kFindDidNotWrap);
  EXPECT_EQ(target.text, "aa a");
  EXPECT_EQ(target.start, 3);
  EXPECT_EQ(ReplaceAndFindNextIn(target, request), (FindStatus{kFindNotFound, true, true}));
  EXPECT_EQ(target.text, "aa aa");

  // A selection that is not the pattern is not replaced; the search goes on.
  StringTarget other("xa", 0, 1);
  ReplaceAndFindNextIn(other, request);
  EXPECT_EQ(other.text, "xa");
  EXPECT_EQ(other.start, 1);
  // A read-only text is searched but never changed.
  StringTarget readOnly("a a", 0, 1, true);
  ReplaceAndFindNextIn(readOnly, request);
  EXPECT_EQ(readOnly.text, "a a");
}

struct ReplaceAllCase {
  const char* name;
  std::string text;
  int32_t selectionStart, selectionLength;
  FindRequest request;
  std::string expectedText;
  std::string expectedStatus;
};

TEST(FindReplaceTest, ReplaceAllTable) {
  const ReplaceAllCase cases[] = {
      {"wrap replaces the whole text whatever the caret", "a b a b", 4, 0, {"a", "x", {true, true, false, true}},
       "x b x b", "2 strings replaced"},
      {"forwards from the caret", "a b a b", 1, 0, {"a", "x", {false, true, false, false}}, "a b x b",
       "1 string replaced"},
      {"backwards from the caret", "a b a b", 3, 0, {"a", "x", {true, true, false, false}}, "x b a b",
       "1 string replaced"},
      {"forwards, a by aa, ends", "aaa", 0, 0, {"a", "aa", {false, true, false, false}}, "aaaaaa",
       "3 strings replaced"},
      {"backwards, a by aa, ends", "aaa", 3, 0, {"a", "aa", {true, true, false, false}}, "aaaaaa",
       "3 strings replaced"},
      {"backwards, ab by b, never revisits", "aabb", 4, 0, {"ab", "b", {true, true, false, false}}, "abb",
       "1 string replaced"},
      {"by nothing", "xaxax", 0, 0, {"a", "", {false, true, false, true}}, "xxx", "2 strings replaced"},
      {"none", "xyz", 0, 0, {"a", "b", {false, true, false, true}}, "xyz", "0 strings replaced"},
      {"whole names only", Host("A AB A"), 0, 0, {"A", "C", {false, true, true, true}}, Host("C AB C"),
       "2 strings replaced"},
  };
  for (const ReplaceAllCase& c : cases) {
    StringTarget target(c.text, c.selectionStart, c.selectionLength);
    FindStatus status = ReplaceAllIn(target, c.request);
    EXPECT_EQ(target.text, c.expectedText) << c.name;
    EXPECT_EQ(status, (FindStatus{c.expectedStatus, true, true})) << c.name;
  }
}

TEST(FindReplaceTest, ReplaceAllLeavesAReadOnlyTextAlone) {
  StringTarget target("aaa", 0, 0, true);
  int32_t count = -1;
  ReplaceAllIn(target, {"a", "b", {false, true, false, true}}, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(target.text, "aaa");
}

// Replacing a by aa backwards over a long run ends after one replacement
// per original match.
TEST(FindReplaceTest, BackwardReplaceAllEndsOnALongRun) {
  StringTarget target(std::string(2000, 'a'), 2000, 0);
  int32_t count = 0;
  ReplaceAllIn(target, {"a", "aa", {true, true, false, false}}, &count);
  EXPECT_EQ(count, 2000);
  EXPECT_EQ(target.text.size(), 4000u);
}

}  // namespace
}  // namespace zelk
