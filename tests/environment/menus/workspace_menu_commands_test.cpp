// The workspace commands' lines, the recent-workspace list and its
// captions, and the renaming of window sections.
#include <gtest/gtest.h>

#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"

#include <climits>

#include "base/charset.h"
#include "components/base/mem_ini_file.h"
#include "environment/menus/workspace_menu_commands.h"
#include "host/exchange/host_text.h"

namespace zelk {
namespace {

// Internal text shown as UTF-8, so that the expectations read as typed.
std::string Shown(const std::string& internal) { return InternalToUtf8(internal); }

TEST(WorkspaceCommandLines, QuotedPathsAndRefusals) {
  constexpr size_t kLongest = 2048;
  struct Case {
    const char* name;
    const char* word;
    std::string path;
    const char* line;      // nullptr: refused
    const char* refusal;   // the start of the message
  };
  const Case cases[] = {
      {"load", "LOAD", "/home/ann/Work.aws", ")LOAD  '/home/ann/Work.aws'", nullptr},
      {"quotes doubled", "COPY", "/tmp/it's.aws", ")COPY  '/tmp/it''s.aws'", nullptr},
      {"blanks kept", "SAVE", "/tmp/my ws.aws", ")SAVE  '/tmp/my ws.aws'", nullptr},
      {"empty", "LOAD", "", nullptr, "No file"},
      {"control character", "LOAD", "/tmp/a\nb.aws", nullptr, "The file's name holds a control"},
      {"tab", "OUT", "/tmp/a\tb.atf", nullptr, "The file's name holds a control"},
      {"longer than the host allows", "LOAD", "/" + std::string(PATH_MAX, 'a'), nullptr,
       "The file's path is longer than this system allows"},
      {"longer than an input line", "LOAD", "/" + std::string(2100, 'a'), nullptr,
       "The file's path is too long for a workspace command"},
      {"quotes that push it over", "LOAD", "/" + std::string(1030, '\''), nullptr,
       "The file's path is too long"},
  };
  for (const Case& c : cases) {
    WorkspaceCommandLine result = BuildWorkspaceCommandLine(InternalCommandWord(c.word), c.path, kLongest);
    if (c.line) {
      EXPECT_TRUE(result.ok) << c.name << ": " << result.refusal;
      EXPECT_EQ(Shown(result.line), c.line) << c.name;
    } else {
      EXPECT_FALSE(result.ok) << c.name;
      EXPECT_EQ(result.refusal.rfind(c.refusal, 0), 0u) << c.name << ": " << result.refusal;
      EXPECT_TRUE(result.line.empty());
    }
  }
  // The longest line that fits is taken whole: nothing is ever cut.
  const std::string fits = "/" + std::string(kLongest - 1 - 10, 'b');
  WorkspaceCommandLine longest = BuildWorkspaceCommandLine(InternalCommandWord("LOAD"), fits, kLongest);
  ASSERT_TRUE(longest.ok) << longest.refusal;
  EXPECT_EQ(longest.line.size(), kLongest - 1);
  EXPECT_FALSE(BuildWorkspaceCommandLine(InternalCommandWord("LOAD"), fits + "b", kLongest).ok);
}

TEST(WorkspaceCommandLines, TheCommandWordIsInternal) {
  const std::string word = InternalCommandWord("LOAD");
  ASSERT_EQ(word.size(), 6u);
  EXPECT_EQ(static_cast<uint8_t>(word[0]), ch::kRightParen);
  EXPECT_EQ(word.substr(1, 4), "load");
  EXPECT_EQ(static_cast<uint8_t>(word[5]), ch::kBlank);
}

class IniFile : public ::testing::Test {
 protected:
  TMemIniFile ini_{AnsiString("/nonexistent/zelk-test.ini")};
};

TEST_F(IniFile, RecentWorkspacesKeepFiveLatestFirstWithoutDuplicates) {
  EXPECT_TRUE(ReadRecentWorkspaces(ini_).empty());
  for (const char* path : {"/a.aws", "/b.aws", "/c.aws", "/d.aws", "/e.aws"}) AddRecentWorkspace(ini_, path);
  EXPECT_EQ(ReadRecentWorkspaces(ini_), (std::vector<std::string>{"/e.aws", "/d.aws", "/c.aws", "/b.aws", "/a.aws"}));
  AddRecentWorkspace(ini_, "/f.aws");
  EXPECT_EQ(ReadRecentWorkspaces(ini_), (std::vector<std::string>{"/f.aws", "/e.aws", "/d.aws", "/c.aws", "/b.aws"}));
  AddRecentWorkspace(ini_, "/c.aws");
  EXPECT_EQ(ReadRecentWorkspaces(ini_), (std::vector<std::string>{"/c.aws", "/f.aws", "/e.aws", "/d.aws", "/b.aws"}));
}

TEST(RecentWorkspaceCaptionsTable, NamesWithoutExtensionFullPathsWhenAlike) {
  struct Case {
    std::vector<std::string> paths;
    std::vector<std::string> captions;
  };
  const Case cases[] = {
      {{"/home/a/Work.AWS"}, {"Work"}},
      {{"/home/b/Work.aws", "/home/a/Work.AWS"}, {"/home/b/Work.aws", "/home/a/Work.AWS"}},
      {{"HD:Users:a:Plan.aws"}, {"Plan"}},
      {{"/x/a.aws"}, {"a.aws"}},  // five characters: kept whole
      {{"/x/notes.txt", "/y/ws"}, {"notes.txt", "ws"}},
      {{"/p/A.aws", "/q/Bb.aws", "/r/A.aws"}, {"/p/A.aws", "Bb", "/r/A.aws"}},
  };
  for (const Case& c : cases) EXPECT_EQ(RecentWorkspaceCaptions(c.paths), c.captions);
}

// The paths are the disc's names (UTF-8); a menu shows the screen set's
// text: a name beyond ASCII reads as it was typed.
TEST(RecentWorkspaceCaptionsTable, NamesBeyondAsciiShowWhole) {
  const std::vector<std::string> captions = RecentWorkspaceCaptions({"/h/ws_⍬_ü", "/h/typed⍬⍳.aws", "/a/é.aws", "/b/é.aws"});
  std::vector<std::string> read;
  for (const std::string& caption : captions) read.push_back(InternalToUtf8(ScreenToInternalString(caption)));
  EXPECT_EQ(read, (std::vector<std::string>{"ws_⍬_ü", "typed⍬⍳", "/a/é.aws", "/b/é.aws"}));
}

TEST_F(IniFile, RenamingMovesTheWorkspacesSectionsAndDropsTheNewNamesOldOnes) {
  ini_.WriteString(AnsiString("W:Main"), AnsiString("Left"), AnsiString("10"));
  ini_.WriteString(AnsiString("V:Fn"), AnsiString("Left"), AnsiString("1"));
  ini_.WriteString(AnsiString("W:Watch:"), AnsiString("Top"), AnsiString("20"));
  ini_.WriteString(AnsiString("V:Main"), AnsiString("Left"), AnsiString("99"));
  ini_.WriteString(AnsiString("WX:Other"), AnsiString("Top"), AnsiString("5"));
  EXPECT_FALSE(RenameWorkspaceSections(ini_, "W", "W"));
  EXPECT_TRUE(RenameWorkspaceSections(ini_, "W", "V"));
  EXPECT_EQ(ini_.ReadString(AnsiString("V:Main"), AnsiString("Left"), AnsiString("")).ToStdString(), "10");
  EXPECT_EQ(ini_.ReadString(AnsiString("V:Watch:"), AnsiString("Top"), AnsiString("")).ToStdString(), "20");
  EXPECT_FALSE(ini_.SectionExists(AnsiString("V:Fn")));
  EXPECT_FALSE(ini_.SectionExists(AnsiString("W:Main")));
  EXPECT_TRUE(ini_.SectionExists(AnsiString("WX:Other"))) << "another workspace whose name starts alike";
}

TEST_F(IniFile, RenamingKeepsTheLastHundredSections) {
  for (int i = 0; i < 120; ++i) {
    ini_.WriteString(AnsiString(("X:" + std::to_string(i)).c_str()), AnsiString("Left"), AnsiString("1"));
  }
  RenameWorkspaceSections(ini_, "A", "B");
  EXPECT_FALSE(ini_.SectionExists(AnsiString("X:19")));
  EXPECT_TRUE(ini_.SectionExists(AnsiString("X:20")));
  EXPECT_TRUE(ini_.SectionExists(AnsiString("X:119")));
}

}  // namespace
}  // namespace zelk
