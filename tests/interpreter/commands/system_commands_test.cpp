// What a session cannot see of the workspace-naming commands: the short
// name kept in the header and the lock the key becomes.
#include "interpreter/commands/system_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/command_entry.h"
#include "interpreter/engine/header.h"
#include "support/test_workspace.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

std::vector<uint8_t> Internal(const std::string& utf8) {
  const std::string text = Utf8LineToInternal(utf8);
  return {text.begin(), text.end()};
}

// The short name: its length byte and characters.
std::string ShortName(const Workspace& ws) {
  const uint8_t n = ws.u8(hdr::kShortName);
  return std::string(reinterpret_cast<const char*>(ws.at(hdr::kShortName + 1, n)), n);
}

TEST(WorkspaceId, ShortNameIsWhatFollowsTheLastSeparator) {
  struct Case {
    const char* full;
    const char* shortName;
  } cases[] = {
      {"WS", "WS"},
      {"DIR/WS", "WS"},
      {"A:B\\C/WS", "WS"},
      {"DIR:ABCDEFGHIJKLMN", "ABCDEFGHIJK"},  // the first 11 characters
      {"DIR:", ""},                          // ends in a separator
  };
  auto ws = test::MakeClearWorkspace();
  for (const Case& c : cases) {
    CommandArguments a;
    a.flags = cmdflag::kSilent;
    a.path = Internal(c.full);
    SetWorkspaceId(*ws, a);
    const std::vector<uint8_t> expected = Internal(c.shortName);
    EXPECT_EQ(ShortName(*ws), std::string(expected.begin(), expected.end())) << c.full;
    for (size_t i = expected.size(); i < 11; ++i)
      EXPECT_EQ(ws->u8(hdr::kShortName + 1 + int64_t(i)), ch::kBlank) << c.full;
  }
}

TEST(WorkspaceId, TheLockIsTheKeyBytesAndNeverTheKey) {
  auto ws = test::MakeClearWorkspace();
  const std::vector<uint8_t> key = Internal("PASSWORD");
  CommandArguments a;
  a.flags = cmdflag::kSilent;
  a.path = Internal("WS");
  a.library = 5;
  a.key = WorkspaceKeyBytes(key.data(), uint32_t(key.size()));
  SetWorkspaceId(*ws, a);
  EXPECT_EQ(ws->i32(hdr::kLibraryNumber), 5);
  EXPECT_EQ(0, std::memcmp(ws->at(hdr::kLock, 8), a.key.data(), 8));
  EXPECT_NE(0, std::memcmp(ws->at(hdr::kLock, 8), key.data(), 8));
}

}  // namespace
}  // namespace zelk
