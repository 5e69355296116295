// The workspaces of a remote session on the client's disc: a window
// application with a remote session on a zelk-server of the test's own
// (loopback, ended by its PID), whose )SAVE, )LOAD, )COPY, )LIB, ⎕LIB and
// )DROP reach the client's library folder and nothing beyond the client's
// libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/app_test_support.h"
#include "app/remote_session_test_support.h"

namespace zelk::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct ClientLibrarySession : RemoteSessionHarness {
  std::string library, outside;

  bool Open() {
    if (!Start()) return false;
    library = h.home.path() + "/clientlib";
    outside = h.home.path() + "/elsewhere";
    fs::create_directories(library);
    fs::create_directories(outside);
    h.frontEnd.settings.block.library0 = library;
    return Connect();
  }
};

// The one file of the library whose name begins with the workspace's.
std::string SavedFile(const std::string& folder, const std::string& name) {
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with(name)) return e.path().string();
  return {};
}

TEST(RemoteWorkspaceFiles, SaveLoadCopyListAndDropOnTheClientsDisc) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  // A variable of several pieces' worth goes through the link whole.
  for (const char* line : {"A←⍳5", "B←'hello'", "BIG←2500000⍴⎕A", ")SAVE TRIAL"})
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  const std::string file = SavedFile(s.library, "TRIAL");
  ASSERT_FALSE(file.empty()) << s.Text();
  EXPECT_GT(fs::file_size(file), 2500000u);
  // No temporary is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(s.library), fs::directory_iterator()), 1);

  ASSERT_TRUE(s.Line(")LIB"));
  EXPECT_TRUE(Contains(s.After(")LIB"), "TRIAL")) << s.Text();
  ASSERT_TRUE(s.Line("(⎕LIB 0)[;⍳5]"));
  EXPECT_TRUE(Contains(s.After("(⎕LIB 0)[;⍳5]"), "TRIAL")) << s.Text();

  for (const char* line : {")CLEAR", ")LOAD TRIAL", "A,⍴B", "(⍴BIG),BIG[2500000]='V'"})
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  EXPECT_TRUE(Contains(s.After("A,⍴B"), "1 2 3 4 5 5\n")) << s.Text();
  EXPECT_TRUE(Contains(s.After("(⍴BIG),BIG[2500000]='V'"), "2500000 1\n")) << s.Text();

  for (const char* line : {")CLEAR", ")COPY TRIAL B", "B", "⎕NC 'A'"})
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  EXPECT_TRUE(Contains(s.After("B"), "hello\n")) << s.Text();
  EXPECT_TRUE(Contains(s.After("⎕NC 'A'"), "0\n")) << s.Text();

  ASSERT_TRUE(s.Line(")DROP TRIAL"));
  EXPECT_FALSE(fs::exists(file)) << s.Text();
  ASSERT_TRUE(s.Line(")LOAD TRIAL"));
  EXPECT_FALSE(Contains(s.After(")LOAD TRIAL"), "saved")) << s.Text();
}

TEST(RemoteWorkspaceFiles, ANameOutsideTheClientsLibrariesIsRefused) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  const std::string target = s.outside + "/EVIL";
  ASSERT_TRUE(s.Line("X←42"));
  ASSERT_TRUE(s.Line(")SAVE " + target));
  // The client's refusal, in words, and nothing written anywhere.
  EXPECT_TRUE(Contains(s.After(")SAVE " + target), "IO ERROR: Permission denied")) << s.Text();
  EXPECT_TRUE(fs::is_empty(s.outside));
  EXPECT_TRUE(fs::is_empty(s.library));
  // A load from there is refused as well, and the session goes on.
  ASSERT_TRUE(s.Line(")LOAD " + target));
  EXPECT_TRUE(Contains(s.After(")LOAD " + target), "IO ERROR")) << s.Text();
  ASSERT_TRUE(s.Line("X"));
  EXPECT_TRUE(Contains(s.After("X"), "42\n")) << s.Text();
}

}  // namespace
}  // namespace zelk::testing
