// Workspace documents the desktop hands the application: only workspace
// files are loaded, after the safety question when there is work to lose;
// every document handed over is kept once in the document list, beside the
// flag that says whether the last request was to print; one handed over
// at launch (the command line's) is loaded by start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/application.h"
#include "app/front_end.h"
#include "platform/os/clock.h"
#include "platform/os/event_loop.h"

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

// The document list keeps each path once, in arrival order, and arrival
// never shrinks it; an open request opens its last document, a print request opens
// nothing; in runtime mode nothing is opened.
TEST(WorkspaceDocuments, JoinTheDocumentListOnceWithThePrintFlag) {
  AppHarness h;
  std::vector<std::string> loaded;
  h.frontEnd.loadWorkspaceDocument = [&loaded](const std::string& path) { loaded.push_back(path); };
  ASSERT_TRUE(h.Start());
  const std::string one = h.home / "ONE", two = h.home / "TWO", notes = h.home / "notes.txt";
  ASSERT_TRUE(h.TypeLine(")SAVE " + one));
  ASSERT_TRUE(h.TypeLine(")SAVE " + two));
  ASSERT_TRUE(h.TypeLine(")CLEAR"));
  using List = std::vector<std::string>;
  struct Step {
    const char* what;
    List files;
    int request;
    List list;  // the document list afterwards
    bool print;
    List loaded;  // everything loaded so far
  };
  const std::vector<Step> steps = {
      {"an open request opens its last", {one, two}, document_request::kOpen, {one, two}, false, {two}},
      {"a print request adds what is new and opens nothing",
       {two, notes, one},
       document_request::kPrint,
       {one, two, notes},
       true,
       {two}},
      {"a known document opens again, the list stays", {one}, document_request::kOpen, {one, two, notes}, false,
       {two, one}},
      {"an empty request only sets the flag", {}, document_request::kPrint, {one, two, notes}, true, {two, one}},
      {"the same path twice in one request is kept once", {notes, notes}, document_request::kOpen,
       {one, two, notes}, false, {two, one}},
  };
  for (const Step& step : steps) {
    h.app->OpenOrPrintDocuments(step.files, step.request);
    EXPECT_EQ(h.app->DocumentList(), step.list) << step.what;
    EXPECT_EQ(h.app->PrintRequested(), step.print) << step.what;
    EXPECT_EQ(loaded, step.loaded) << step.what;
  }
  // A drop on a window is an open request.
  const std::string three = h.home / "THREE";
  h.app->OpenDocuments({three});
  EXPECT_EQ(h.app->DocumentList(), (List{one, two, notes, three}));
  EXPECT_FALSE(h.app->PrintRequested());
  // In runtime mode the list is kept for the APL program; nothing opens.
  h.frontEnd.runtimeMode = true;
  h.app->OpenDocuments({two});
  h.frontEnd.runtimeMode = false;
  EXPECT_EQ(h.app->DocumentList(), (List{one, two, notes, three}));
  EXPECT_EQ(loaded, (List{two, one}));
  EXPECT_TRUE(h.boxes.empty());
}

// Documents that arrive before start-up (the command line's, posted as the
// desktop's open request is): the last of them is loaded by start-up, with
// no banner; all of them are in the document list.
TEST(WorkspaceDocuments, HandedOverAtLaunchTheLastIsLoadedByStartUp) {
  AppHarness h;
  {
    AppHarness first;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(first.TypeLine("MARK←'first'"));
    ASSERT_TRUE(first.TypeLine(")SAVE " + (h.home / "FIRST")));
    ASSERT_TRUE(first.TypeLine("MARK←'last'"));
    ASSERT_TRUE(first.TypeLine(")SAVE " + (h.home / "LAST")));
  }
  os::Event open;
  open.kind = os::EventKind::OpenDocuments;
  open.when = os::Ticks();
  open.files = {h.home / "FIRST", h.home / "LAST"};
  os::PostEvent(open);
  ASSERT_TRUE(h.Start());
  EXPECT_EQ(h.app->DocumentList(), open.files);
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  ASSERT_TRUE(h.TypeLine("MARK"));
  const std::string text = h.SessionText();
  EXPECT_EQ(text.find("ZELK for Macintosh"), std::string::npos) << text;
  // The load's command is not shown either.
  EXPECT_EQ(text.find("SLOAD"), std::string::npos) << text;
  EXPECT_NE(text.find("      MARK\nlast\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace zelk
