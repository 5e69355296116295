// Applying confirmed preferences: which groups changed, the messages the
// windows get, the mount table the task takes between input lines, and the
// settings written back to the preference file.
#include "environment/preferences/apply_preferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/apl_shell.h"
#include "app/apl_task_local.h"
#include "app/app_test_support.h"
#include "app/front_end.h"
#include "app/shell_window.h"
#include "host/exchange/char_translation.h"
#include "host/settings/settings.h"
#include "interpreter/engine/session_glue.h"
#include "support/temporary_folder.h"

namespace zelk::testing {
namespace {

bool HasPart(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ApplyPreferences, ChangesAreFoundByGroup) {
  Settings settings;
  LoadDefaultSettings(settings);
  const SettingsBlock before = settings.block;
  struct Case {
    const char* name;
    void (*change)(SettingsBlock&);
    PreferenceChanges expected;
  } cases[] = {
      {"nothing", [](SettingsBlock&) {}, {}},
      {"font size", [](SettingsBlock& b) { b.text_font_size = 16; }, {true, false, false, false, false, false}},
      {"syntax switch", [](SettingsBlock& b) { b.syntax_color_on = !b.syntax_color_on; },
       {false, true, false, false, false, false}},
      {"diamond colour", [](SettingsBlock& b) { b.syntax_diamond_color = 1; },
       {false, true, false, false, false, false}},
      {"syntax background", [](SettingsBlock& b) { b.syntax_background_color = 1; },
       {false, true, false, false, false, false}},
      {"session colour", [](SettingsBlock& b) { b.session_system_message_color = 1; },
       {false, false, true, false, false, false}},
      {"fixed width", [](SettingsBlock& b) { b.fixed_print_width = !b.fixed_print_width; },
       {false, false, false, true, false, false}},
      {"library 9", [](SettingsBlock& b) { b.library9 = "/lib/"; }, {false, false, false, false, true, false}},
      {"unified keymap", [](SettingsBlock& b) { b.unified_keymap = "my.mkm"; },
       {false, false, false, false, false, true}},
      {"print margins only", [](SettingsBlock& b) { b.print_margin_left = 1000; }, {}},
  };
  for (const Case& c : cases) {
    SettingsBlock after = before;
    c.change(after);
    const PreferenceChanges got = ComparePreferences(before, after);
    EXPECT_EQ(got.textFont, c.expected.textFont) << c.name;
    EXPECT_EQ(got.syntaxColours, c.expected.syntaxColours) << c.name;
    EXPECT_EQ(got.sessionColours, c.expected.sessionColours) << c.name;
    EXPECT_EQ(got.printWidth, c.expected.printWidth) << c.name;
    EXPECT_EQ(got.libraries, c.expected.libraries) << c.name;
    EXPECT_EQ(got.keymaps, c.expected.keymaps) << c.name;
  }
}

TEST(ApplyPreferences, TheMountTableHoldsTenBlankFilledRows) {
  Settings settings;
  LoadDefaultSettings(settings);
  settings.block.library0 = "/ws/";
  settings.block.library2 = std::string(12, 'p');
  std::vector<int> tooLong;
  const std::string table = BuildMountTable(settings.block, 10, &tooLong);
  ASSERT_EQ(table.size(), 100u);
  const char blank = char(HostToInternalChar(' ', settings.translationPair));
  // Row 2 keeps 9 characters and is reported; row 0 is its path then blanks.
  EXPECT_EQ(tooLong, std::vector<int>{2});
  EXPECT_EQ(uint8_t(table[0]), HostToInternalChar('/', settings.translationPair));
  EXPECT_EQ(table[4], blank);
  EXPECT_EQ(table[29], blank);
  EXPECT_NE(table[28], blank);
  EXPECT_EQ(table.substr(90), std::string(10, blank));
}

class RecordingWindow : public TAPLShellWindow {
 public:
  explicit RecordingWindow(int kind, std::vector<int>& log) : TAPLShellWindow(kind), log_(log) {}
  void HandleSessionMessage(int message, intptr_t, intptr_t) override { log_.push_back(message); }

 private:
  std::vector<int>& log_;
};

class ApplyInSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
    task = dynamic_cast<APLTaskLocal*>(h.frontEnd.Tasks().front());
    ASSERT_NE(task, nullptr);
  }
  AppHarness h;
  APLTaskLocal* task = nullptr;
};

TEST_F(ApplyInSessionTest, MessagesComeInTheirOrderOnceEachAndTheFileIsWritten) {
  std::vector<int> editorLog, sessionLog;
  auto* editor = new RecordingWindow(window_kind::kFunctionEditor, editorLog);
  auto* session = new RecordingWindow(window_kind::kSession, sessionLog);
  task->shell->AddWindow(editor);
  task->shell->AddWindow(session);
  SettingsBlock chosen = h.frontEnd.settings.block;
  chosen.std_keymap = "mine.mkm";
  chosen.quad_pw = 120;
  chosen.session_background_color = 0x123456;
  chosen.syntax_label_color = 0x654321;
  chosen.text_font_size = 14;
  ApplyPreferences(h.frontEnd, task, chosen, false);
  EXPECT_EQ(editorLog, (std::vector<int>{104, 102, 105, 103}));
  EXPECT_EQ(sessionLog, (std::vector<int>{104, 102, 105, 106, 103}));
  EXPECT_EQ(h.frontEnd.settings.block.quad_pw, 120);
  std::ifstream in(h.frontEnd.settings.preferenceFilePath, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(HasPart(text, "*quad_pw: 120\n")) << text;
  EXPECT_TRUE(HasPart(text, "*std_keymap: mine.mkm\n")) << text;

  // Nothing changed: no message; only an edited keyboard file sends 103.
  editorLog.clear();
  ApplyPreferences(h.frontEnd, task, h.frontEnd.settings.block, false);
  EXPECT_TRUE(editorLog.empty());
  ApplyPreferences(h.frontEnd, task, h.frontEnd.settings.block, true);
  EXPECT_EQ(editorLog, std::vector<int>{103});
  task->shell->RemoveWindow(editor);
  task->shell->RemoveWindow(session);
  delete editor;
  delete session;
}

// Confirmed with nothing changed, the preferences are written all the
// same: a missing file is made, one an older version wrote with CR line
// ends is written anew, and a file that cannot be written is told of.
TEST_F(ApplyInSessionTest, ConfirmedWithNothingChangedTheFileIsWrittenAllTheSame) {
  const std::string path = h.frontEnd.settings.preferenceFilePath;
  ASSERT_FALSE(path.empty());
  std::filesystem::remove(path);
  ApplyPreferences(h.frontEnd, task, h.frontEnd.settings.block, false);
  EXPECT_EQ(test::ReadWholeFile(path).rfind("! Preference file for ZELK\n", 0), 0u) << test::ReadWholeFile(path);
  test::WriteWholeFile(path, "! mine\r*font: serif\r");
  ApplyPreferences(h.frontEnd, task, h.frontEnd.settings.block, false);
  EXPECT_EQ(test::ReadWholeFile(path), "! mine\n*font: serif\n");
  EXPECT_TRUE(h.boxes.empty());
  test::WriteWholeFile(h.home / "plain", "a file, not a folder");
  h.frontEnd.settings.preferenceFilePath = h.home / "plain/ZELK Preferences";
  ApplyPreferences(h.frontEnd, task, h.frontEnd.settings.block, false);
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_TRUE(HasPart(h.boxes[0], "Cannot save the preferences in " + (h.home / "plain/ZELK Preferences") +
                                       ": Not a directory"))
      << h.boxes[0];
  h.frontEnd.settings.preferenceFilePath = path;
}

TEST_F(ApplyInSessionTest, ANewMountTableWaitsForTheNextInputWait) {
  SettingsBlock chosen = h.frontEnd.settings.block;
  chosen.library3 = h.home.path() + "/";
  chosen.library4 = std::string(400, 'x');
  // As if the task were running a line: the table waits.
  task->waitingForInput = false;
  ApplyPreferences(h.frontEnd, task, chosen, false);
  EXPECT_TRUE(task->MountTablePending());
  task->waitingForInput = true;
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_TRUE(HasPart(h.boxes[0], "library 4 is longer than 254 characters")) << h.boxes[0];
  EXPECT_EQ(h.frontEnd.settings.block.library4, std::string(400, 'x'));
  // The next line runs, and the task takes the table before it waits again.
  ASSERT_TRUE(h.TypeLine("1+1"));
  EXPECT_FALSE(task->MountTablePending());
  std::vector<uint8_t> table(kMountTableBytes);
  CopyMountTable(*task->GetWorkspace(), 0, nullptr, table.data());
  std::string row3;
  for (int i = 0; i < MountRowWidth(); ++i)
    row3 += char(InternalToHostChar(table[size_t(3 * MountRowWidth() + i)], h.frontEnd.settings.translationPair));
  EXPECT_EQ(row3.substr(0, chosen.library3.size()), chosen.library3);
}

// A library folder named beyond ASCII keeps working once the preferences
// are applied: its row holds the folder's characters as at start-up, so
// the library lists, loads and saves in it, and the mount table shows its
// name as typed.
TEST_F(ApplyInSessionTest, ALibraryFolderBeyondAsciiWorksAfterThePreferencesAreApplied) {
  const std::string folder = h.home.path() + "/lib \u236C\u00FC \u00E9/";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(h.TypeLine("\u2395MOUNT ''"));
  SettingsBlock chosen = h.frontEnd.settings.block;
  chosen.library4 = folder;
  ApplyPreferences(h.frontEnd, task, chosen, false);
  EXPECT_TRUE(h.boxes.empty());
  ASSERT_TRUE(h.TypeLine("A\u21905"));
  ASSERT_TRUE(h.TypeLine(")SAVE 4 LIBU"));
  EXPECT_TRUE(std::filesystem::exists(folder + "LIBU")) << h.SessionText();
  ASSERT_TRUE(h.TypeLine(")CLEAR"));
  ASSERT_TRUE(h.TypeLine(")LIB 4"));
  ASSERT_TRUE(h.TypeLine(")LOAD 4 LIBU"));
  ASSERT_TRUE(h.TypeLine("A+1"));
  ASSERT_TRUE(h.TypeLine("'<',(\u2395MOUNT '')[5;\u2373\u2374'" + folder + "'],'>'"));
  const std::string text = h.SessionText();
  EXPECT_EQ(text.find("NOT FOUND"), std::string::npos) << text;
  EXPECT_EQ(text.find("IO ERROR"), std::string::npos) << text;
  EXPECT_NE(text.find("\n6"), std::string::npos) << text;
  EXPECT_NE(text.find("<" + folder + ">"), std::string::npos) << text;
}

}  // namespace
}  // namespace zelk::testing
