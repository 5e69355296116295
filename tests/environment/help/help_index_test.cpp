// The help index: made from pages, read back, searched and ranked, the
// result page, and every check of the reader against damaged indexes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "environment/help/help_index.h"
#include "environment/help/help_index_builder.h"

namespace zelk {
namespace {

struct Doc {
  const char* name;
  const char* title;
  std::vector<std::string> words;
};

HelpIndex IndexOf(const std::vector<Doc>& docs) {
  HelpIndexBuilder builder;
  for (const Doc& d : docs) builder.AddDocument(d.name, d.title, d.words);
  std::string error;
  std::string bytes = builder.Serialize(&error);
  EXPECT_FALSE(bytes.empty()) << error;
  return ParseHelpIndex(bytes);
}

std::string NameOf(const HelpIndex& index, uint16_t d) {
  return index.names.c_str() + index.nameOffsets[d];
}

// "name:score" for each hit in ranked order; "none" for no match.
std::string Ranked(const HelpIndex& index, const std::string& words, bool all,
                   const std::string& exclude = "") {
  try {
    HelpRanking r = RankHelpDocuments(index, words, all, exclude);
    std::string out;
    for (const HelpSearchHit& h : r.hits) {
      if (!out.empty()) out += ' ';
      out += NameOf(index, h.document) + ":" + std::to_string(h.score);
    }
    return out;
  } catch (const ESearchNoMatches&) {
    return "none";
  }
}

TEST(HelpIndex, QueryWordsAreSplitLoweredStrippedAndStopWordsDropped) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"The APL help", {}},
      {"Help,", {}},
      {"(rho)", {"rho"}},
      {"'", {"'"}},
      {"((x", {"x"}},
      {"((", {"("}},
      {"Print FILE", {"print", "file"}},
      {"rho.", {"rho"}},
      {"'quoted'", {"quoted"}},
      {"⎕IO", {"⎕io"}},
      {"ÄB", {"Äb"}},  // only A-Z are lowered
      {"print  sprint\tprinter", {"print", "sprint", "printer"}},
  };
  for (const Case& c : cases) EXPECT_EQ(HelpQueryWords(c.text), c.words) << c.text;
}

TEST(HelpIndex, WeightsFollowWhereTheWordMatches) {
  HelpIndex index = IndexOf({{"exact.htm", "Exact", {"print", "print"}},
                             {"start.htm", "Start", {"printer"}},
                             {"compound.htm", "Compound", {"file_print"}},
                             {"inside.htm", "Inside", {"sprint"}},
                             {"other.htm", "Other", {"nothing"}}});
  EXPECT_EQ(Ranked(index, "print", true),
            "exact.htm:8 start.htm:3 compound.htm:2 inside.htm:1");
  EXPECT_EQ(Ranked(index, "PRINT", false),
            "exact.htm:8 start.htm:3 compound.htm:2 inside.htm:1");
  // Exclusion takes word starts only: the page whose only match lies
  // inside a word stays.
  EXPECT_EQ(Ranked(index, "print", true, "print"), "inside.htm:1");
  EXPECT_EQ(Ranked(index, "missing", true), "none");
  EXPECT_EQ(Ranked(index, "the of", true), "none");
  EXPECT_EQ(Ranked(index, "", true, "print"), "none");
}

TEST(HelpIndex, AllWordsKeepsOnlyPagesHoldingEveryWord) {
  HelpIndex index = IndexOf({{"both.htm", "Both", {"alpha", "beta"}},
                             {"alpha.htm", "Alpha", {"alpha"}},
                             {"beta.htm", "Beta", {"beta", "beta", "beta", "gamma"}}});
  EXPECT_EQ(Ranked(index, "alpha beta", true), "both.htm:8");
  EXPECT_EQ(Ranked(index, "alpha beta", false), "beta.htm:12 both.htm:8 alpha.htm:4");
  // A later word that misses a page removes it for good.
  EXPECT_EQ(Ranked(index, "alpha gamma beta", true), "none");
  EXPECT_EQ(Ranked(index, "beta", false, "gamma"), "both.htm:4");
}

// An index of its seven sections as given.
std::string RawIndex(const std::vector<std::string>& sections) {
  std::string out;
  for (const std::string& s : sections) {
    uint32_t n = static_cast<uint32_t>(s.size());
    out += static_cast<char>(n >> 24);
    out += static_cast<char>(n >> 16);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n);
    out += s;
  }
  return out;
}

std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
std::string Posting(uint16_t doc, uint16_t count) {
  return {static_cast<char>(doc >> 8), static_cast<char>(doc), static_cast<char>(count >> 8),
          static_cast<char>(count)};
}
std::string Record(uint32_t word, uint32_t postings, uint32_t offset) {
  return Be32(word) + Be32(postings) + Be32(offset);
}

enum class Outcome { kFound, kInvalid, kReadErr };

Outcome SearchRaw(const std::string& bytes) {
  try {
    HelpIndex index = ParseHelpIndex(bytes);
    RankHelpDocuments(index, "word", false, "");
    return Outcome::kFound;
  } catch (const ESearchInvalid&) {
    return Outcome::kInvalid;
  } catch (const ESearchReadErr&) {
    return Outcome::kReadErr;
  } catch (const ESearchNoMatches&) {
    return Outcome::kFound;
  }
}

TEST(HelpIndex, DamagedIndexesAreRefused) {
  const std::string names = std::string("a.htm\0", 6);
  const std::string titles = std::string("A\0", 2);
  const std::string pool = std::string("word\0", 5);
  const std::string postings = Posting(0, 1) + Posting(0, 2);
  auto index = [&](std::string s1, std::string s2, std::string s3, std::string s4, std::string s5,
                   std::string s6, std::string s7) { return RawIndex({s1, s2, s3, s4, s5, s6, s7}); };
  const std::string good = index(names, Be32(0), titles, Be32(0), pool, postings, Record(0, 2, 0));
  struct Case {
    const char* what;
    std::string bytes;
    Outcome outcome;
  } cases[] = {
      {"sound", good, Outcome::kFound},
      {"postings end exactly at the end of their section", index(names, Be32(0), titles, Be32(0), pool, postings, Record(0, 1, 4)), Outcome::kFound},
      {"trailing bytes are not looked at", good + "junk", Outcome::kFound},
      {"empty names", index("", Be32(0), titles, Be32(0), pool, postings, Record(0, 2, 0)), Outcome::kInvalid},
      {"names over 1 MiB", index(std::string(0x100001, 'a'), Be32(0), titles, Be32(0), pool, postings, Record(0, 2, 0)), Outcome::kInvalid},
      {"name offsets not a multiple of 4", index(names, Be32(0) + "x", titles, Be32(0), pool, postings, Record(0, 2, 0)), Outcome::kInvalid},
      {"title offsets of another count", index(names, Be32(0), titles, Be32(0) + Be32(0), pool, postings, Record(0, 2, 0)), Outcome::kInvalid},
      {"postings not a multiple of 4", index(names, Be32(0), titles, Be32(0), pool, postings + "x", Record(0, 2, 0)), Outcome::kInvalid},
      {"records not a multiple of 12", index(names, Be32(0), titles, Be32(0), pool, postings, Record(0, 2, 0) + "x"), Outcome::kInvalid},
      {"postings beyond their section", index(names, Be32(0), titles, Be32(0), pool, postings, Record(0, 2, 4)), Outcome::kInvalid},
      // 4 × 0x40000000 wraps to 0 in 32 bits; the check is done in 64.
      {"a count that wraps 32 bits", index(names, Be32(0), titles, Be32(0), pool, postings, Record(0, 0x40000000, 0)), Outcome::kInvalid},
      {"a huge posting offset", index(names, Be32(0), titles, Be32(0), pool, postings, Record(0, 1, 0xFFFFFFFC)), Outcome::kInvalid},
      {"a word offset outside the pool", index(names, Be32(0), titles, Be32(0), pool, postings, Record(5, 2, 0)), Outcome::kInvalid},
      {"a document beyond the last", index(names, Be32(0), titles, Be32(0), pool, Posting(1, 1), Record(0, 1, 0)), Outcome::kInvalid},
      {"no bytes", "", Outcome::kReadErr},
      {"a cut length", good.substr(0, 2), Outcome::kReadErr},
      {"a cut section", good.substr(0, good.size() - 3), Outcome::kReadErr},
  };
  for (const Case& c : cases) EXPECT_EQ(SearchRaw(c.bytes), c.outcome) << c.what;
}

std::string ResultPage(const HelpIndex& index, const std::string& words, bool all,
                       const std::string& exclude) {
  std::ostringstream out;
  WriteHelpResultPage(out, index, RankHelpDocuments(index, words, all, exclude), words, all,
                      exclude, "file:///help");
  return out.str();
}

TEST(HelpIndex, ResultPageEscapesTextsAndEncodesNames) {
  HelpIndex index = IndexOf({{"a b.htm", "<\"Quoted\" & 'so'>", {"rho", "shape"}},
                             {"c.htm", "Plain", {"rho"}}});
  std::string page = ResultPage(index, "rho <b>&", false, "");
  EXPECT_NE(page.find("<P>Documents matching <I>any</I> of these words: <FONT FACE=\"ZELK Mac\" SIZE=\"-1\">"
                      "rho &lt;b&gt;&amp;</FONT></P>\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<LI><A HREF=\"file:///help/a%20b.htm\"><FONT FACE=\"ZELK Mac\" SIZE=\"-1\">"
                      "&lt;&quot;Quoted&quot; &amp; &#39;so&#39;&gt;</FONT></A>&nbsp;&nbsp;<SMALL>(4)</SMALL></LI>\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<P><B><I>2 matches</I></B></P>"), std::string::npos);
  EXPECT_NE(page.find("[ <A HREF=\"file:///help/ch.htm\">Contents</A> | "
                      "<A HREF=\"file:///help/help_index.htm\">Index</A> ]</CENTER></BODY></HTML>\n"),
            std::string::npos);
  page = ResultPage(index, "rho shape", true, "plain");
  EXPECT_NE(page.find("Documents matching <I>all</I> of these words: "), std::string::npos);
  EXPECT_NE(page.find("<P><B><I>1 match</I></B></P>"), std::string::npos);
  EXPECT_NE(page.find("<P>Excluding documents containing: "), std::string::npos);
  // One effective word: the heading is singular, the text shown whole.
  page = ResultPage(index, "The rho", true, "");
  EXPECT_NE(page.find("<P>Documents matching search word: <FONT FACE=\"ZELK Mac\" SIZE=\"-1\">The rho</FONT>"),
            std::string::npos);
  page = ResultPage(index, "rho", false, "shape");
  EXPECT_NE(page.find("<P>Excluding documents containing: <FONT FACE=\"ZELK Mac\" SIZE=\"-1\">shape</FONT></P>\n"),
            std::string::npos);
}

TEST(HelpIndex, DocumentNamesOutsideTheHelpFolderAreRefused) {
  for (const char* name : {"/etc/passwd", "../secret.htm", "a/../../b.htm", ".."}) {
    HelpIndex index = IndexOf({{name, "T", {"rho"}}});
    EXPECT_THROW(ResultPage(index, "rho", true, ""), ESearchInvalid) << name;
  }
  HelpIndex index = IndexOf({{"sub/..x.htm", "T", {"rho"}}});
  EXPECT_NO_THROW(ResultPage(index, "rho", true, ""));
}

TEST(HelpIndex, PagesGiveTheirTitleWordsAndExamples) {
  std::string title;
  std::string text = HelpPageText(
      "<html><head><title>⎕IO &amp; friends</title><style>p{x:1}</style></head>"
      "<body><script>hidden()</script><p>The Index&nbsp;origin: ⎕io and ⍳5 and )LOAD.</p>"
      "<!-- a comment --></body></html>",
      &title);
  EXPECT_EQ(title, "⎕IO & friends");
  std::vector<std::string> words = HelpPageWords(text);
  EXPECT_EQ(words, (std::vector<std::string>{"index", "origin", "⎕io", "⍳", "5", ")load"}));
  std::vector<std::string> examples = HelpPageExamples(
      "<pre class=\"example\"><kbd>      1 2&lt;3</kbd>\n1 1\n<kbd>      ÷0</kbd>\nDOMAIN ERROR\n"
      "      ÷0\n      ∧\n</pre><PRE CLASS=\"example\"><kbd>      'x'</kbd>\nx\n</PRE>");
  ASSERT_EQ(examples.size(), 2u);
  EXPECT_EQ(examples[0], "      1 2<3\n1 1\n      ÷0\nDOMAIN ERROR\n\\      ÷0\n\\      ∧\n");
  EXPECT_EQ(examples[1], "      'x'\nx\n");
}

TEST(HelpIndex, BuilderRefusesWhatTheIndexCannotHold) {
  HelpIndexBuilder empty;
  std::string error;
  EXPECT_TRUE(empty.Serialize(&error).empty());
  HelpIndexBuilder wordless;
  wordless.AddDocument("a.htm", "A", {});
  std::string bytes = wordless.Serialize(&error);
  ASSERT_FALSE(bytes.empty());
  EXPECT_THROW(RankHelpDocuments(ParseHelpIndex(bytes), "x", true, ""), ESearchNoMatches);
}

}  // namespace
}  // namespace zelk
