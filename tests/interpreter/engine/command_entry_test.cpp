// The command entry's one parser: every argument form read from a typed
// line, the refusals, and the workspace-lock transform.
#include "interpreter/engine/command_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/utf8_text.h"

namespace zelk {
namespace {

using namespace cmdflag;
using Form = CommandForm;

// The flags of the rows whose forms the table exercises.
constexpr uint16_t kSi = kNumber;
constexpr uint16_t kClear = kSize;
constexpr uint16_t kGrp = kOneName;
constexpr uint16_t kTabs = kNumberList;
constexpr uint16_t kLoad = kFileName;
constexpr uint16_t kLib = kFileName | kLibraryListing;
constexpr uint16_t kEdit = kEditorName | kFileName | kNotWhileDefining;
constexpr uint16_t kCopy = kIndirectNames | kListAfterFile | kNotWhileDefining;
constexpr uint16_t kErase = kIndirectNames | kNameList;
constexpr uint16_t kFns = kNameList;
constexpr uint16_t kOut = kTransferList | kListAfterFile | kNotWhileDefining;

std::vector<uint8_t> Internal(const std::string& utf8) {
  const std::string text = Utf8LineToInternal(utf8);
  return {text.begin(), text.end()};
}

struct Read {
  Form form;
  CommandArguments a;
};

Read ReadLine(uint16_t flags, const std::string& utf8) {
  const std::vector<uint8_t> text = Internal(utf8);
  Read r;
  r.form = ReadCommandArguments(flags, text.data(), uint32_t(text.size()), r.a);
  return r;
}

struct Case {
  const char* what;
  uint16_t flags;
  std::string text;
  Form form;
};

TEST(CommandEntry, FormsAcceptedAndRefused) {
  const std::string name30(30, 'N');
  const std::string name31(31, 'N');
  const std::string path254(254, 'P');
  const std::string path255(255, 'P');
  const Case cases[] = {
      {"nothing", kSi, "", Form::kBare},
      {"blanks only", kSi, "   ", Form::kBare},
      {"a number", kSi, "3", Form::kOne},
      {"a number and blanks", kSi, " 3  ", Form::kOne},
      {"two numbers", kSi, "3 4", Form::kMalformed},
      {"a name for a number", kSi, "X", Form::kMalformed},
      {"a number ending in a letter", kSi, "3X", Form::kMalformed},
      {"2^31 - 1", kSi, "2147483647", Form::kOne},
      {"2^31", kSi, "2147483648", Form::kMalformed},
      {"2^32 + 3 does not wrap to 3", kSi, "4294967299", Form::kMalformed},
      {"a size", kClear, "64M", Form::kOne},
      {"a size with one blank", kClear, "64 M", Form::kOne},
      {"a size with two blanks", kClear, "64  M", Form::kMalformed},
      {"a small unit", kClear, "64k", Form::kOne},
      {"an unknown unit", kClear, "64X", Form::kMalformed},
      {"3G", kClear, "3G", Form::kMalformed},
      {"size digits beyond 32 bits", kClear, "4294967296", Form::kMalformed},
      {"no digits", kClear, "M", Form::kMalformed},
      {"one name", kGrp, "G", Form::kOne},
      {"a 30-character name", kGrp, name30, Form::kOne},
      {"a 31-character name is not cut", kGrp, name31, Form::kMalformed},
      {"two names", kGrp, "G H", Form::kMalformed},
      {"a name ending in a comma", kGrp, "G,", Form::kMalformed},
      {"tab stops", kTabs, "5 7 200", Form::kOne},
      {"a zero among tab stops", kTabs, "0 5", Form::kMalformed},
      {"a zero alone", kTabs, "0", Form::kOne},
      {"a workspace", kLoad, "WS", Form::kOne},
      {"a library number alone", kLoad, "5", Form::kMalformed},
      {"a library number alone for LIB", kLib, "5", Form::kOne},
      {"LIB with a name and more", kLib, "5 X Y", Form::kMalformed},
      {"library, name and key", kLoad, "5 WS:KEY", Form::kOne},
      {"a path with a library other than 99", kLoad, "5 :A:B", Form::kMalformed},
      {"a path in library 99", kLoad, "99 :A:B", Form::kOne},
      {"a path of 254 characters", kLoad, path254, Form::kOne},
      {"a path of 255 characters", kLoad, path255, Form::kMalformed},
      {"a key of other characters", kLoad, "WS :K-Y", Form::kMalformed},
      {"text after the key", kLoad, "WS :KEY X", Form::kMalformed},
      {"text after the name", kLoad, "WS X", Form::kMalformed},
      {"an edit mode and a name", kEdit, "1 F", Form::kOne},
      {"two names to edit", kEdit, "F G", Form::kMalformed},
      {"a copy list", kCopy, "WS A (G) B", Form::kList},
      {"an open parenthesis at the end", kCopy, "WS (G", Form::kMalformed},
      {"blanks inside the parentheses", kErase, "( G ) X", Form::kList},
      {"an item directly after the parenthesis", kErase, "(G)X", Form::kList},
      {"empty parentheses", kErase, "()", Form::kMalformed},
      {"a system name in a copy list", kCopy, "WS ⎕IO A", Form::kList},
      {"a quad alone in a copy list", kCopy, "WS ⎕ A", Form::kMalformed},
      {"a quad before parentheses", kCopy, "WS ⎕(G)", Form::kMalformed},
      {"a listing range", kFns, "C E", Form::kList},
      {"a long name in a list", kFns, name31, Form::kMalformed},
      {"a system name in a transfer list", kOut, "WS ⎕IO A", Form::kList},
      {"a system name in a name list", kFns, "⎕IO", Form::kMalformed},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadLine(c.flags, c.text).form, c.form) << c.what;
}

TEST(CommandEntry, ArgumentsAsRead) {
  EXPECT_EQ(ReadLine(kClear, "64M").a.size, 67108864u);
  EXPECT_EQ(ReadLine(kClear, "64 m").a.size, 67108864u);
  EXPECT_EQ(ReadLine(kClear, "2G").a.size, kLargestClearSize);
  EXPECT_EQ(ReadLine(kClear, "4294967295").a.size, kLargestClearSize);
  EXPECT_EQ(ReadLine(kClear, "1000").a.size, 1000u);

  const Read tabs = ReadLine(kTabs, "5 7 200");
  EXPECT_EQ(tabs.a.numbers, (std::vector<int32_t>{5, 7, 200}));

  const Read load = ReadLine(kLoad, "5 WS:KEY");
  EXPECT_EQ(load.a.library, 5);
  EXPECT_EQ(load.a.path, Internal("WS"));
  EXPECT_TRUE(load.a.flags & kLibraryGiven);
  EXPECT_FALSE(load.a.flags & kPathGiven);
  EXPECT_EQ(load.a.key, WorkspaceKeyBytes(Internal("KEY").data(), 3));

  // Without a library number the colon belongs to the name: a path.
  const Read path = ReadLine(kLoad, "A:B :KEY");
  EXPECT_EQ(path.a.path, Internal("A:B"));
  EXPECT_TRUE(path.a.flags & kPathGiven);
  EXPECT_EQ(path.a.key, WorkspaceKeyBytes(Internal("KEY").data(), 3));

  const Read library99 = ReadLine(kLoad, "99 :A:B");
  EXPECT_EQ(library99.a.path, Internal(":A"));
  EXPECT_EQ(library99.a.key, WorkspaceKeyBytes(Internal("B").data(), 1));

  EXPECT_EQ(ReadLine(kLoad, "'A B'").a.path, Internal("A B"));
  EXPECT_EQ(ReadLine(kLoad, "'IT''S'").a.path, Internal("IT'S"));
  EXPECT_EQ(ReadLine(kLoad, "'OPEN").a.path, Internal("OPEN"));
  EXPECT_EQ(ReadLine(kLoad, "WS").a.key, (std::array<uint8_t, kWorkspaceKeyBytes>{}));
  EXPECT_EQ(ReadLine(kLoad, "WS :").a.key, (std::array<uint8_t, kWorkspaceKeyBytes>{}));

  const Read edit = ReadLine(kEdit, "1 F");
  EXPECT_EQ(edit.a.editMode, 1);
  EXPECT_EQ(edit.a.name, Internal("F"));

  EXPECT_EQ(ReadLine(kLib, "X").a.listingMode, Internal("X")[0]);
  EXPECT_EQ(ReadLine(kCopy, "WS A (G) B").a.list, Internal("A (G) B"));
  EXPECT_EQ(ReadLine(kFns, "C E").a.list, Internal("C E"));
}

TEST(CommandEntry, WorkspaceKeyBytes) {
  const std::vector<uint8_t> key = Internal("SECRET12");
  const auto bytes = WorkspaceKeyBytes(key.data(), uint32_t(key.size()));
  EXPECT_EQ(bytes, WorkspaceKeyBytes(key.data(), uint32_t(key.size())));
  EXPECT_EQ(bytes[kWorkspaceKeyBytes - 1] & kKeyMarkerBit, 0);
  // Only the first eight characters count; every other difference does.
  const std::vector<uint8_t> longer = Internal("SECRET12AND MORE");
  EXPECT_EQ(bytes, WorkspaceKeyBytes(longer.data(), uint32_t(longer.size())));
  const std::vector<uint8_t> other = Internal("SECRET13");
  EXPECT_NE(bytes, WorkspaceKeyBytes(other.data(), uint32_t(other.size())));
  EXPECT_NE(WorkspaceKeyBytes(key.data(), 1), WorkspaceKeyBytes(key.data(), 2));
  // A key never reads as no key.
  for (uint32_t n = 1; n <= 8; ++n)
    EXPECT_NE(WorkspaceKeyBytes(key.data(), n), (std::array<uint8_t, kWorkspaceKeyBytes>{}));
}

}  // namespace
}  // namespace zelk
