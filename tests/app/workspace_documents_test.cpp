// Workspace documents the desktop hands the running application: only
// workspace files are loaded, after the safety question when there is work
// to lose.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/application.h"
#include "app/front_end.h"

namespace zelk {
namespace {

using testing::AppHarness;

// A workspace document the desktop hands over once the session runs.
TEST(WorkspaceDocuments, AreLoadedAfterTheSafetyQuestion) {
  AppHarness h;
  h.frontEnd.settingLines = {"*safety: True"};
  std::vector<std::string> loaded;
  h.frontEnd.loadWorkspaceDocument = [&loaded](const std::string& path) { loaded.push_back(path); };
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.TypeLine(")SAVE " + (h.home / "DOC")));
  const std::string workspace = h.home / "DOC";
  ASSERT_TRUE(std::filesystem::exists(workspace)) << h.SessionText();
  const std::string text = h.home / "notes.txt";
  std::ofstream(text) << "not a workspace at all";

  // A clear workspace: no question.
  ASSERT_TRUE(h.TypeLine(")CLEAR"));
  h.app->OpenDocuments({text, workspace});
  EXPECT_EQ(loaded, std::vector<std::string>{workspace});
  EXPECT_TRUE(h.boxes.empty());
  // Anything but a workspace file, or no file, is left alone.
  h.app->OpenDocuments({text});
  h.app->OpenDocuments({h.home / "missing.aws"});
  EXPECT_EQ(loaded.size(), 1u);
  // With work in the workspace the user is asked; Cancel keeps it.
  ASSERT_TRUE(h.TypeLine("A←1"));
  h.boxAnswer = 2;
  h.app->OpenDocuments({workspace});
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_EQ(h.boxes[0], "ZELK Warning: This will overwrite all your current workspace contents");
  EXPECT_EQ(loaded.size(), 1u);
  h.boxAnswer = 1;
  h.app->OpenDocuments({workspace});
  EXPECT_EQ(loaded.size(), 2u);
}

}  // namespace
}  // namespace zelk
