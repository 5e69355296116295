// The help object: topics of tokens, pages opened in the browser, the
// search's messages and result pages, and the help folder the build makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "environment/help/help_index.h"
#include "environment/help/help_index_builder.h"
#include "environment/help/help_search.h"
#include "environment/help/help_topics.h"
#include "environment/help/help_viewer.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

std::string Description(const std::string& token) {
  HelpTopic found;
  if (!FindHelpTopic(token, &found)) return "none";
  return std::string(found.description);
}

TEST(HelpTopics, TokensFindTheirRows) {
  struct Case {
    const char* token;
    const char* description;
  } cases[] = {
      {"⎕io", "Index Origin"},
      {"⎕IO", "Index Origin"},
      {"   ⎕Io rest", "Index Origin"},
      {"⎕a", "Alphabet, Lower Case"},
      {"⎕A", "Alphabet, Upper Case"},
      {"⎕", "Quad input"},
      {"⎕NOSUCH", "none"},
      {")load", "Load workspace"},
      {")LOAD", "Load workspace"},
      {")", "none"},
      {":endif", "End of conditional block"},
      {":if", "Start conditional block"},
      {":IF", "Start conditional block"},
      {"'form'", "Form object"},
      {"'Form", "Form object"},
      {"'FORM'", "Form object"},
      {"'icon'", "Icon object"},
      {"'lowvalues'", "lowvalues  property"},
      {"'onReceive'", "onReceive"},
      {"'1abc'", "none"},
      {"'", "none"},
      {"+", "Conjugate"},
      {"+/", "none"},
      {"A", "none"},
      {"∆", "none"},
      {"⍀", "1st axis expand"},
      {"∧", "And"},
      {"^", "And"},
      {"]", "Axis"},
      {"←", "Assign"},
      {"", "none"},
      {"   ", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(Description(c.token), c.description) << c.token;
}

TEST(HelpTopics, TokensAreCutToThirtyBytes) {
  // A longer token is cut, so it finds only a key of exactly 30 bytes.
  EXPECT_EQ(Description("'" + std::string(40, 'x')), "none");
  EXPECT_EQ(Description(")SYMBOLS" + std::string(30, 'S')), "none");
}

TEST(HelpTopics, TablesHaveTheirRows) {
  const HelpTopicTables& t = HelpTables();
  EXPECT_EQ(t.systemNames.size(), 136u);
  EXPECT_EQ(t.commands.size(), 44u);
  EXPECT_EQ(t.controlKeywords.size(), 23u);
  EXPECT_EQ(t.windowingNames.size(), 462u);
  EXPECT_STREQ(t.systemNames.front().topic, "ch_020_070_010");
  EXPECT_STREQ(t.systemNames[1].topic, "ch_020_070_020");
  EXPECT_STREQ(t.systemNames.back().topic, "ch_020_070_890");
  HelpTopic found;
  ASSERT_TRUE(FindHelpTopic("⎕FAPPEND", &found));
  EXPECT_EQ(found.topic, "ch_020_071_010");
  ASSERT_TRUE(FindHelpTopic("⎕FWRITE", &found));
  EXPECT_EQ(found.topic, "ch_020_071_230");
  ASSERT_TRUE(FindHelpTopic("⎕TC", &found));
  std::string tc(found.topic);
  ASSERT_TRUE(FindHelpTopic("⎕TCNUL", &found));
  EXPECT_EQ(found.topic, tc);
  EXPECT_EQ(tc, "ch_020_070_770");
}

// Every topic of every table names a page of the built help folder.
TEST(HelpTopics, EveryTopicHasItsPage) {
  const HelpTopicTables& t = HelpTables();
  std::set<std::string> topics;
  for (auto rows : {t.systemNames, t.commands, t.controlKeywords, t.windowingNames})
    for (const HelpTopicRow& row : rows) topics.insert(row.topic);
  for (const HelpSymbolRow& row : t.symbols) topics.insert(row.topic);
  topics.insert("ch");
  topics.insert("help_index");
  for (const std::string& topic : topics)
    EXPECT_TRUE(std::filesystem::exists(std::string(ZELK_HELP_FOLDER) + "/" + topic + ".htm")) << topic;
}

struct Recorded {
  std::vector<std::string> messages;
  std::vector<std::string> urls;
  std::string refusal;               // what the browser answers ("": started)
  BrowserFailure failedLater;        // the last report for later
};

HelpViewer::Hooks RecordingHooks(Recorded& r) {
  HelpViewer::Hooks hooks;
  hooks.messageBox = [&r](const std::string& text, const std::string& caption, int flags) {
    r.messages.push_back(caption + "|" + text + "|" + std::to_string(flags));
    return 1;
  };
  hooks.openUrl = [&r](const std::string& url, const BrowserFailure& failedLater) {
    r.urls.push_back(url);
    r.failedLater = failedLater;
    return r.refusal;
  };
  hooks.reportCannot = [&r](const std::string& what) { r.messages.push_back("cannot|" + what); };
  return hooks;
}

void WritePage(const std::string& path, const std::string& title, const std::string& body) {
  std::ofstream(path) << "<html><head><title>" << title << "</title></head><body>" << body
                      << "</body></html>";
}

TEST(HelpViewer, WordsOfTextWindowsAreTriedAsWindowingNamesToo) {
  Recorded r;
  HelpViewer help("/nonexistent", RecordingHooks(r));
  struct Case {
    const char* word;
    const char* description;
  } cases[] = {
      {"Form", "Form object"},     {"caption", "caption property"}, {"⎕IO", "Index Origin"},
      {"⍴", "Shape of"},           {")SAVE", "Save workspace"},     {"NOSUCHNAME", "none"},
      {"  onClick", "onClick callback"}, {"", "none"},
  };
  for (const Case& c : cases) {
    std::string_view description, topic;
    std::string found = help.FindTopicOfWord(c.word, &description, &topic) ? std::string(description) : "none";
    EXPECT_EQ(found, c.description) << c.word;
  }
}

TEST(HelpViewer, TopicsOpenTheirPagesInTheBrowser) {
  test::TemporaryFolder folder;
  WritePage(folder / "ch.htm", "Contents", "");
  WritePage(folder / "help_index.htm", "Index", "");
  WritePage(folder / "ch_020_070_380.htm", "IO", "");
  Recorded r;
  HelpViewer help(folder.path(), RecordingHooks(r));
  EXPECT_TRUE(help.ShowTopic(""));
  EXPECT_TRUE(help.ShowTopic("INDEX"));
  EXPECT_TRUE(help.ShowTopic("ch_020_070_380"));
  EXPECT_TRUE(help.ShowTopic("ch_missing"));     // opens nothing, says which page is missing
  EXPECT_TRUE(help.ShowTopic("../ch"));          // never outside the folder
  std::string base = "file://" + folder.path();
  EXPECT_EQ(r.urls, (std::vector<std::string>{base + "/ch.htm", base + "/help_index.htm",
                                              base + "/ch_020_070_380.htm"}));
  // Without a dialog maker the search dialog is reported as not made.
  EXPECT_TRUE(help.ShowTopic("SEARCH"));
  EXPECT_EQ(r.messages,
            (std::vector<std::string>{"ZELK Error|Could not open the help page " + folder.path() +
                                          "/ch_missing.htm:\r\nthe page is not there|65",
                                      "cannot|Cannot search help index"}));
  EXPECT_TRUE(r.urls.size() == 3);
}

// A page no browser shows is reported naming its path: at once when the
// opener cannot start, later when it ends with a failure; no report comes
// once the help object has gone.
TEST(HelpViewer, PagesNoBrowserShowsAreReportedWithTheirPath) {
  test::TemporaryFolder folder;
  WritePage(folder / "ch.htm", "Contents", "");
  Recorded r;
  const std::string failure = "ZELK Error|Could not open the help page " + folder.path() + "/ch.htm:\r\n";
  {
    HelpViewer help(folder.path(), RecordingHooks(r));
    r.refusal = "the browser could not be started";
    EXPECT_TRUE(help.ShowTopic(""));
    r.refusal.clear();
    EXPECT_TRUE(help.ShowTopic(""));
    ASSERT_TRUE(r.failedLater);
    r.failedLater("no browser could show it");
    EXPECT_EQ(r.messages, (std::vector<std::string>{failure + "the browser could not be started|65",
                                                    failure + "no browser could show it|65"}));
  }
  r.failedLater("too late");
  EXPECT_EQ(r.messages.size(), 2u);
}

TEST(HelpViewer, SearchesReportFailuresAndKeepResultPagesUntilTheEnd) {
  test::TemporaryFolder folder;
  std::string help_folder = folder / "help dir";
  std::filesystem::create_directory(help_folder);
  Recorded r;
  std::vector<std::string> pages;
  std::string resultFolder;
  {
    HelpViewer help(help_folder, RecordingHooks(r));
    EXPECT_FALSE(SearchHelpIndex(help, "rho", true, ""));
    HelpIndexBuilder builder;
    builder.AddPage("rho.htm", "<title>Shape & reshape</title>rho reshape");
    builder.AddPage("iota.htm", "<title>Index</title>iota");
    std::string error;
    std::ofstream(help_folder + "/zelk_help.idx", std::ios::binary) << builder.Serialize(&error);
    EXPECT_FALSE(SearchHelpIndex(help, "The APL", true, ""));
    EXPECT_FALSE(SearchHelpIndex(help, "nothing", true, ""));
    EXPECT_TRUE(help.ResultPages().empty());
    EXPECT_TRUE(SearchHelpIndex(help, "rho", true, ""));
    auto pageText = [](const std::string& path) {
      std::ifstream in(path);
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    ASSERT_EQ(help.ResultPages().size(), 1u);
    EXPECT_EQ(pageText(help.ResultPages()[0]).find("iota.htm"), std::string::npos);
    // The next search writes the same page anew: one page however many
    // searches a run makes.
    EXPECT_TRUE(SearchHelpIndex(help, "iota rho", false, ""));
    pages = help.ResultPages();
    ASSERT_EQ(pages.size(), 1u);
    resultFolder = std::filesystem::path(pages[0]).parent_path();
    EXPECT_EQ(std::filesystem::status(resultFolder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    for (const std::string& page : pages) {
      EXPECT_TRUE(std::filesystem::exists(page));
      EXPECT_EQ(page.substr(page.size() - 4), ".htm");
    }
    const std::string text = pageText(pages[0]);
    EXPECT_NE(text.find("<A HREF=\"file://" + folder.path() + "/help%20dir/rho.htm\">"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("iota.htm"), std::string::npos);
    EXPECT_NE(text.find("Shape &amp; reshape"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(resultFolder), {}), 1);
    EXPECT_EQ(r.urls, (std::vector<std::string>{"file://" + pages[0], "file://" + pages[0]}));
  }
  EXPECT_EQ(r.messages,
            (std::vector<std::string>{
                "ZELK Error|Could not open help search index: " + help_folder + "/zelk_help.idx|65",
                "Searching ZELK Help|No matches found|257",
                "Searching ZELK Help|No matches found|257"}));
  for (const std::string& page : pages) EXPECT_FALSE(std::filesystem::exists(page));
  EXPECT_FALSE(std::filesystem::exists(resultFolder));
}

TEST(HelpViewer, ADamagedIndexIsReportedAndWritesNoPage) {
  test::TemporaryFolder folder;
  std::ofstream(folder / "zelk_help.idx", std::ios::binary) << std::string("\0\0\0\0", 4);
  std::ofstream(folder / "short.idx", std::ios::binary) << std::string("\0\0", 2);
  Recorded r;
  HelpViewer help(folder.path(), RecordingHooks(r));
  EXPECT_FALSE(SearchHelpIndex(help, "rho", true, ""));
  std::filesystem::rename(folder / "short.idx", folder / "zelk_help.idx");
  EXPECT_FALSE(SearchHelpIndex(help, "rho", true, ""));
  EXPECT_EQ(r.messages, (std::vector<std::string>{"ZELK Error|Invalid or corrupt help index file|65",
                                                  "ZELK Error|File error reading help index file|65"}));
  EXPECT_TRUE(help.ResultPages().empty());
}

// The help folder the build makes: searches of the real pages.
TEST(HelpViewer, TheBuiltIndexFindsThePages) {
  HelpIndex index = ReadHelpIndexFile(std::string(ZELK_HELP_FOLDER) + "/zelk_help.idx");
  auto best = [&](const std::string& words) {
    HelpRanking r = RankHelpDocuments(index, words, true, "");
    return std::string(index.titles.c_str() + index.titleOffsets[r.hits.front().document]);
  };
  struct Case {
    const char* words;
    const char* title;
  } cases[] = {
      {"⎕IO", "⎕IO Index Origin"},
      {"reshape", "⍴ Shape / Reshape"},
      {"transpose axes", "⍉ Transpose / Transpose axes"},
      {")LOAD", ")LOAD Load workspace"},
      {"search dialog", "The help search dialog"},
      {"tie exclusively", "⎕FTIE Tie file"},
  };
  for (const Case& c : cases) EXPECT_EQ(best(c.words), c.title) << c.words;
}

}  // namespace
}  // namespace zelk
