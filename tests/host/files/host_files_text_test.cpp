// The host's side of names and texts: library folders and the paths of
// file names, the texts of error numbers, the one-byte translation pairs and
// UTF-8 host text.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/charset.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_error_text.h"
#include "host/exchange/host_text.h"
#include "host/files/workspace_paths.h"
#include "interpreter/commands/task_library_folders.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

std::string Path(const std::string& utf8, const LibraryFolders& folders) {
  const std::string name = HostTextToInternal(utf8);
  std::string path;
  if (!WorkspaceNameToPath(reinterpret_cast<const uint8_t*>(name.data()), name.size(), folders,
                           path))
    return "(none)";
  return path;
}

TEST(WorkspacePaths, LibraryNumbersChooseTheFolder) {
  LibraryFolders folders;
  folders.rows[0] = "  /w/zero  ";
  folders.rows[3] = "\t/w/three/";
  folders.defaultFolder = "/w/default";
  folders.homeFolder = "/home/u";
  folders.library10 = "/w/ten";
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"accounts", "/w/zero/accounts"},
      {"3 accounts", "/w/three/accounts"},
      {"3\t\taccounts", "/w/three/accounts"},
      {"3accounts", "/w/zero/3accounts"},
      {"12", "/w/zero/12"},
      {"3 ", "/w/zero/3 "},
      {"5 data", "/w/default/data"},
      {"99 data", "/home/u/data"},
      {"10 data", "/w/ten/data"},
      {"123456789012345678901 data", "/w/ten/data"},
      {"/tmp/x", "/tmp/x"},
      {"3 /tmp/x", "/tmp/x"},
      {"sub/x", "sub/x"},
      {"Disk:x", "/w/zero/Disk:x"},
      {"⍴⍳.txt", "/w/zero/⍴⍳.txt"},
      {"", "(none)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Path(c.name, folders), c.path) << c.name;
  const std::string longest(255, 'a');
  EXPECT_EQ(Path(longest, folders), "/w/zero/" + longest);
  EXPECT_EQ(Path(longest + "a", folders), "(none)");

  // A code with no character of its own names no file.
  const uint8_t unnamed[] = {97, 0, 98};
  std::string path;
  EXPECT_FALSE(WorkspaceNameToPath(unnamed, 3, folders, path));
}

TEST(WorkspacePaths, TildeNamesMatchTheLastFileWhole) {
  LibraryFolders folders;
  folders.homeFolder = "/home/u";
  folders.referencePath = "/w/ws/Accounts.aws";
  struct Case {
    const char* name;
    const char* path;
    bool matched;
  };
  const Case cases[] = {
      {"~Accounts", "/w/ws/Accounts.aws", true},
      {"~Accounts.aws", "/w/ws/Accounts.aws", true},
      {"~A", "/w/ws/A", false},
      {"~Acc", "/w/ws/Acc", false},
      {"~Accounts.aw", "/w/ws/Accounts.aw", false},
      {"~accounts", "/w/ws/accounts", false},
      {"~Other", "/w/ws/Other", false},
      {"~", "/w/ws/", false},
      {"~/ws/x", "/home/u/ws/x", false},
  };
  for (const Case& c : cases) {
    bool matched = !c.matched;
    EXPECT_EQ(ExpandTildeName(c.name, folders, matched), c.path) << c.name;
    EXPECT_EQ(matched, c.matched) << c.name;
  }
  EXPECT_EQ(LibraryToPath(99, folders), "/w/ws/");
  // A reference without ".aws" matches the name with it as well.
  folders.referencePath = "/w/ws/Accounts";
  bool matched = false;
  EXPECT_EQ(ExpandTildeName("~Accounts.aws", folders, matched), "/w/ws/Accounts");
  EXPECT_TRUE(matched);
  // Before any workspace is loaded or saved: the home folder.
  folders.referencePath.clear();
  EXPECT_EQ(ExpandTildeName("~Other", folders, matched), "/home/u/Other");
  EXPECT_FALSE(matched);
  EXPECT_EQ(LibraryToPath(99, folders), "/home/u/");
}

TEST(WorkspacePaths, TheLibraryRowsComeFromTheHostBlock) {
  auto ws = test::MakeClearWorkspace();
  uint8_t* table = ws->at(host::kLibraryTable, 10 * host::kLibraryRowBytes);
  std::memset(table, ch::kBlank, 10 * host::kLibraryRowBytes);
  const std::string row = HostTextToInternal("/apl/⍺");
  std::memcpy(table + 2 * host::kLibraryRowBytes, row.data(), row.size());
  const auto rows = LibraryRowsOf(*ws);
  EXPECT_EQ(rows[2], "/apl/⍺");
  EXPECT_EQ(rows[0], "");
}

TEST(HostErrorTexts, NumbersAndTheirTexts) {
  EXPECT_EQ(HostErrorText(0), "No error message available");
  EXPECT_EQ(HostErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(HostErrorText(-43), "File not found");
  EXPECT_EQ(HostErrorText(-54), "Permissions error ");
  EXPECT_EQ(HostErrorText(-50), "File access error");
  EXPECT_EQ(HostErrorText(100000), "File access error");
  EXPECT_EQ(MacErrorText(-36), "I/O error");
  EXPECT_EQ(MacErrorText(7), "");
}

TEST(CharTranslation, LettersGoToTheHostCapitalsUnderEveryPair) {
  for (int pair = 1; pair <= 3; ++pair) {
    for (uint8_t c = ch::kCapitalA; c <= ch::kCapitalZ; ++c) {
      EXPECT_EQ(InternalToHostChar(c, pair), 'A' + (c - ch::kCapitalA)) << pair;
      EXPECT_EQ(HostToInternalChar(uint8_t('A' + (c - ch::kCapitalA)), pair), c) << pair;
    }
    // Every APL symbol of the default set comes back from its host code.
    for (int c = 16; c < 128; ++c) {
      if (c == ch::kBlank) continue;
      EXPECT_EQ(HostToInternalChar(InternalToHostChar(uint8_t(c), pair), pair), c)
          << "pair " << pair << " code " << c;
    }
  }
  EXPECT_EQ(InternalToHostChar(ch::kRho), 0xDD);  // pair 3 by default
}

TEST(HostText, UnicodeTextAndInternalCharacters) {
  std::string out;
  const std::string rho = HostTextToInternal("⍴");
  ASSERT_EQ(rho.size(), 1u);
  EXPECT_EQ(uint8_t(rho[0]), ch::kRho);
  ASSERT_TRUE(InternalToHostText(reinterpret_cast<const uint8_t*>(rho.data()), 1, out));
  EXPECT_EQ(out, "⍴");
  // Malformed bytes, overlong forms, surrogates and characters the set lacks
  // are question marks, one each.
  EXPECT_EQ(HostTextToInternal("a\xC0\xAF\xED\xA0\x80\xF0\x9F\x98\x80\xFF"),
            HostTextToInternal("a???????"));
  EXPECT_EQ(HostTextToInternal("a\xC0\xAF\xED\xA0\x80\xF0\x9F\x98\x80\xFF").size(), 8u);
}

}  // namespace
}  // namespace zelk
