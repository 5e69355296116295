// A workspace holds nothing (an ending saves it over nothing) only when it
// is the same as the clear workspace a new session starts with: every
// system variable the workspace keeps counts, as a name, a level or a name
// of its own does.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "interpreter/commands/workspace_task.h"
#include "interpreter/engine/system_variables.h"
#include "support/workspace_images.h"

namespace zelk {
namespace {

struct Setting {
  std::string line;
  bool holdsWork;
};

// For each fixed system variable, by its index: values set otherwise, and
// values set to what a clear workspace holds.  ⎕PW and ⎕HT are the
// session's (every load takes the session's width; the tab stops live in
// the session, not in the workspace): setting them leaves the workspace
// as clear as it was.
const std::map<uint16_t, std::vector<Setting>> kSettings = {
    {sysvar::kLatentExpression, {{"⎕LX←'START'", true}, {"⎕LX←''", false}}},
    {sysvar::kIndexOrigin, {{"⎕IO←0", true}, {"⎕IO←1", false}}},
    {sysvar::kPrintPrecision, {{"⎕PP←12", true}, {"⎕PP←10", false}}},
    {sysvar::kPrintWidth, {{"⎕PW←40", false}}},
    {sysvar::kRandomLink, {{"⎕RL←7", true}, {"?6", true}, {"⎕RL←16807", false}}},
    {sysvar::kComparisonTolerance, {{"⎕CT←0", true}, {"⎕CT←1E¯13", false}}},
    {sysvar::kTabStops, {{"⎕HT←5 9", false}}},
    {sysvar::kFormatControl, {{"⎕FC←',.*0_¯'", true}, {"⎕FC←'.,*0_¯'", false}}},
    {sysvar::kPromptReplacement, {{"⎕PR←'?'", true}, {"⎕PR←''", true}, {"⎕PR←' '", false}}},
    {sysvar::kCharacterSet, {{"⎕CS←1", true}, {"⎕CS←0", false}}},
};

TEST(WorkspaceHoldsWork, EverySystemVariableIsComparedWithAClearWorkspace) {
  for (uint16_t index = 0; index < sysvar::kNamedCount; ++index) {
    SCOPED_TRACE(index);
    const auto settings = kSettings.find(index);
    ASSERT_NE(settings, kSettings.end()) << "a system variable with no row";
    for (const Setting& setting : settings->second) {
      SCOPED_TRACE(setting.line);
      test::LineTask task(1 << 20, false);
      ASSERT_FALSE(WorkspaceHoldsWork(task.ws()));
      const std::string shown = task.Run({setting.line});
      ASSERT_EQ(shown.find("ERROR"), std::string::npos) << shown;
      EXPECT_EQ(WorkspaceHoldsWork(task.ws()), setting.holdsWork);
    }
  }
}

// The rest of what a clear workspace never holds: a name in use, a level
// waiting, a name of its own; a value computed and shown leaves it clear.
TEST(WorkspaceHoldsWork, NamesLevelsAndItsOwnName) {
  struct Case {
    std::vector<std::string> lines;
    bool holdsWork;
  };
  const Case cases[] = {
      {{"2+2"}, false},
      {{"A←1"}, true},
      {{"⎕FX 'F' '÷0'", "F", ")ERASE F"}, true},
      {{")WSID MINE"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    test::LineTask task(1 << 20, false);
    const std::string shown = task.Run(c.lines);
    EXPECT_EQ(WorkspaceHoldsWork(task.ws()), c.holdsWork) << shown;
  }
}

}  // namespace
}  // namespace zelk
