// The settings table, resource lines and their priorities, clamping, and
// what a task takes from the settings.
#include "base/charset.h"
#include "host/exchange/host_text.h"
#include "host/files/workspace_paths.h"
#include "host/settings/settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/commands/task_library_folders.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

// A setting's value as text: a String as it is, an Int in decimal, a
// Boolean as True or False.
std::string ValueText(const SettingsBlock& block, const std::string& name) {
  const SettingRow* row = FindSetting(name);
  if (row == nullptr) return "<no setting " + name + ">";
  switch (row->type) {
    case SettingType::kString:
      return block.*row->text;
    case SettingType::kInt:
      return std::to_string(block.*row->number);
    case SettingType::kBoolean:
      return block.*row->flag ? "True" : "False";
  }
  return "";
}

Settings DefaultSettings() {
  Settings settings(HostFolders{"", "", "/opt/zelk"});
  LoadDefaultSettings(settings);
  return settings;
}

TEST(SettingsTable, RowsAreDistinctAndDefaultsRead) {
  std::set<std::string> names;
  std::set<const void*> fields;
  SettingsBlock probe;
  for (const SettingRow& row : SettingsTable) {
    EXPECT_TRUE(names.insert(row.name).second) << "duplicate name " << row.name;
    const void* field =
        row.type == SettingType::kString ? static_cast<const void*>(&(probe.*row.text))
        : row.type == SettingType::kInt  ? static_cast<const void*>(&(probe.*row.number))
                                         : static_cast<const void*>(&(probe.*row.flag));
    EXPECT_TRUE(fields.insert(field).second) << "shared field " << row.name;
    int set = (row.text != nullptr) + (row.number != nullptr) + (row.flag != nullptr);
    EXPECT_EQ(set, 1) << row.name;
  }
  EXPECT_EQ(names.size(), kSettingCount);
  EXPECT_STREQ(SettingsTable.front().name, "help_file");
  EXPECT_STREQ(SettingsTable.back().name, "alt_key_for_syms");
}

TEST(SettingsTable, NamesTypesAndDefaults) {
  const Settings settings = DefaultSettings();
  struct Row {
    const char* name;
    const char* className;
    const char* type;
    const char* value;
  };
  const Row rows[] = {
      {"help_file", "Help_file", "String", "/opt/zelk/help/aplhelp.afl"},
      {"library0", "Library0", "String", ""},
      {"library10", "Library10", "String", "/opt/zelk/ws/"},
      {"apl_file", "APL_file", "String", "aplsfile.afl"},
      {"apl_fonts", "Apl_fonts", "String",
       "zelk8,zelk9,zelk10,zelk11,zelk12,zelk14,zelk16,zelk17,zelk18"},
      {"time_fmt", "Time_fmt", "String", "401"},
      {"safety", "Safety", "Boolean", "True"},
      {"debug", "Debug", "Boolean", "False"},
      {"wssize", "Wssize", "Int", "20480"},
      {"port", "Port", "Int", "1134"},
      {"quad_pw", "Quad_pw", "Int", "80"},
      {"id", "Id", "Int", "1000"},
      {"stdin", "Stdin", "Boolean", "False"},
      {"stdout", "Stdout", "Boolean", "False"},
      {"session_length", "Session_length", "Int", "100000"},
      {"c256", "C256", "Boolean", "True"},
      {"nosigint", "NoSigInt", "Boolean", "False"},
      {"auto_id", "Auto_id", "Int", "2730461"},
      {"session_background_color", "Session_background_color", "Int", "16777215"},
      {"syntax_flow_color", "Syntax_flow_color", "Int", "10760138"},
      {"syntax_globalvar_color", "Syntax_globalvar_color", "Int", "33023"},
      {"print_margin_bottom", "Print_margin_bottom", "Int", "2540"},
      {"function_error_action", "Function_error_action", "Int", "2"},
      {"watch_win_default_shrink", "Watch_win_default_shrink", "Boolean", "False"},
      {"aplkeybd", "Aplkeybd", "Boolean", "True"},
  };
  for (const Row& r : rows) {
    const SettingRow* row = FindSetting(r.name);
    ASSERT_NE(row, nullptr) << r.name;
    EXPECT_EQ(SettingClassName(*row), r.className);
    EXPECT_STREQ(SettingTypeName(row->type), r.type) << r.name;
    EXPECT_EQ(ValueText(settings.block, r.name), r.value) << r.name;
    EXPECT_EQ(ValueText(settings.defaults, r.name), r.value) << r.name;
  }
  EXPECT_EQ(FindSetting("quad"), nullptr);
  for (uint32_t priority : settings.priority) EXPECT_EQ(priority, 0u);
}

TEST(SettingsTable, UnknownApplicationFolderLeavesHelpAndLibrary10Empty) {
  Settings settings;
  LoadDefaultSettings(settings);
  EXPECT_EQ(settings.block.help_file, "");
  EXPECT_EQ(settings.block.library10, "");
}

struct ApplyCase {
  const char* title;
  std::vector<std::string> lines;
  std::vector<int> results;  // one per line
  std::vector<std::pair<std::string, std::string>> expected;
  std::string programName = "zelk";
};

TEST(ApplySettingString, Lines) {
  const std::string longName(2000, 'q');
  const ApplyCase cases[] = {
      {"asterisk", {"*quad_pw: 200"}, {0}, {{"quad_pw", "200"}}},
      {"ZELK alone", {"ZELKquad_pw: 200"}, {0}, {{"quad_pw", "200"}}},
      {"ZELK and a dot", {"ZELK.quad_pw: 200"}, {0}, {{"quad_pw", "200"}}},
      {"ZELK and an asterisk", {"ZELK*quad_pw: 200"}, {0}, {{"quad_pw", "200"}}},
      {"program name", {"zelk.quad_pw: 200"}, {0}, {{"quad_pw", "200"}}},
      {"program path", {"/usr/bin/apl*quad_pw: 200"}, {0}, {{"quad_pw", "200"}}, "/usr/bin/apl"},
      {"no prefix", {"quad_pw: 200"}, {-1}, {{"quad_pw", "80"}}},
      {"another program", {"other.quad_pw: 200"}, {-1}, {{"quad_pw", "80"}}},
      {"comment and empty line", {"! quad_pw: 200", ""}, {-1, -1}, {{"quad_pw", "80"}}},
      {"no colon", {"*quad_pw 200", "*quad_pw"}, {-1, -1}, {{"quad_pw", "80"}}},
      {"blank before the colon", {"*quad_pw : 200"}, {0}, {{"quad_pw", "80"}}},
      {"prefix line sets only what begins so",
       {"*font*: serif"},
       {0},
       {{"font", "serif"}, {"menu_font", "zelk12"}, {"dialog_font", "zelk12"}}},
      {"asterisk then colon names nothing", {"*: 5"}, {0}, {{"quad_pw", "80"}, {"font", "zelk11"}}},
      {"something after a prefix asterisk", {"*quad_pw*x: 5"}, {-1}, {{"quad_pw", "80"}}},
      {"empty prefix sets every row still at priority 0",
       {"*wssize: 4096", "**: 7"},
       {0, 0},
       {{"wssize", "4096"},
        {"quad_pw", "7"},
        {"library4", "7"},
        {"safety", "True"},
        {"debug", "False"}}},
      {"empty prefix with True",
       {"**: True"},
       {0},
       {{"debug", "True"}, {"quad_pw", "80"}, {"font", "True"}}},
      {"hexadecimal", {"*quad_pw: 0x64"}, {0}, {{"quad_pw", "100"}}},
      {"hexadecimal with capital X", {"*quad_pw: 0X50"}, {0}, {{"quad_pw", "80"}}},
      {"hexadecimal bit pattern", {"*id: 0xffffffff"}, {0}, {{"id", "-1"}}},
      {"hexadecimal beyond 32 bits", {"*auto_id: 0x123456789"}, {0}, {{"auto_id", "-1"}}},
      {"a colour takes 24 bits",
       {"*session_apl_output_color: 0xffffff", "*syntax_label_color: 16777215",
        "*syntax_flow_color: 0"},
       {0, 0, 0},
       {{"session_apl_output_color", "16777215"},
        {"syntax_label_color", "16777215"},
        {"syntax_flow_color", "0"}}},
      {"a colour beyond 24 bits keeps its value",
       {"*session_apl_output_color: 0xFFFFFFFFFFFF", "*syntax_label_color: 0x1000000",
        "*session_background_color: -1", "*syntax_flow_color: 99999999999",
        "*syntax_string_color: 0xffffffff"},
       {0, 0, 0, 0, 0},
       {{"session_apl_output_color", "0"},
        {"syntax_label_color", "16711680"},
        {"session_background_color", "16777215"},
        {"syntax_flow_color", "10760138"},
        {"syntax_string_color", "8816262"}}},
      {"digits then letters", {"*quad_pw: 120abc"}, {0}, {{"quad_pw", "120"}}},
      {"blanks and a sign", {"*quad_pw:   -5"}, {0}, {{"quad_pw", "-5"}}},
      {"no number leaves the value", {"*quad_pw: many"}, {0}, {{"quad_pw", "80"}}},
      {"no hexadecimal digit leaves the value",
       {"*session_background_color: 0xZZ", "*syntax_label_color: 0x", "*quad_pw: 0x g"},
       {0, 0, 0},
       {{"session_background_color", "16777215"}, {"syntax_label_color", "16711680"}, {"quad_pw", "80"}}},
      {"hexadecimal digits then letters", {"*session_background_color: 0x12zz"}, {0},
       {{"session_background_color", "18"}}},
      {"decimal beyond 32 bits",
       {"*wssize: 99999999999", "*id: -99999999999"},
       {0, 0},
       {{"wssize", "2147483647"}, {"id", "-2147483648"}}},
      {"Boolean is case-sensitive",
       {"*debug: true", "*safety: false"},
       {0, 0},
       {{"debug", "False"}, {"safety", "True"}}},
      {"Boolean takes what begins True or False",
       {"*debug: True ", "*safety: Falsehood"},
       {0, 0},
       {{"debug", "True"}, {"safety", "False"}}},
      {"text keeps trailing blanks", {"*font:\t x y  "}, {0}, {{"font", "x y  "}}},
      {"empty text", {"*font:"}, {0}, {{"font", ""}}},
      {"later line of the same length wins",
       {"*quad_pw: 100", "ZELK.quad_pw: 120"},
       {0, 0},
       {{"quad_pw", "120"}}},
      {"longer name wins whatever the order",
       {"*library*: /a", "*library3: /b", "*library*: /c"},
       {0, 0, 0},
       {{"library0", "/c"}, {"library3", "/b"}, {"library10", "/c"}}},
      {"exact line first",
       {"*library3: /b", "*library*: /c"},
       {0, 0},
       {{"library3", "/b"}, {"library9", "/c"}}},
      {"shorter prefix loses to a longer one",
       {"*library1*: /x", "*lib*: /y"},
       {0, 0},
       {{"library1", "/x"}, {"library10", "/x"}, {"library2", "/y"}}},
      {"a very long name matches nothing", {"*" + longName + ": 5"}, {0}, {{"quad_pw", "80"}}},
  };
  for (const ApplyCase& c : cases) {
    Settings settings = DefaultSettings();
    for (size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(ApplySettingString(settings, c.lines[i], c.programName), c.results[i])
          << c.title << ": " << c.lines[i];
    for (const auto& [name, value] : c.expected)
      EXPECT_EQ(ValueText(settings.block, name), value) << c.title << ": " << name;
  }
}

TEST(ApplySettingString, PriorityIsTheLengthOfTheName) {
  Settings settings = DefaultSettings();
  ApplySettingString(settings, "*lib*: /x", "zelk");
  ApplySettingString(settings, "*library3: /y", "zelk");
  const SettingRow* library3 = FindSetting("library3");
  const SettingRow* library4 = FindSetting("library4");
  EXPECT_EQ(settings.priority[size_t(library3 - SettingsTable.data())], 8u);
  EXPECT_EQ(settings.priority[size_t(library4 - SettingsTable.data())], 3u);
  // The defaults copy is untouched.
  EXPECT_EQ(settings.defaults.library3, "");
}

TEST(ClampSettings, Ranges) {
  struct Case {
    const char* name;
    int32_t given;
    int32_t expected;
  };
  const Case cases[] = {
      {"quad_pw", 30, 40},
      {"quad_pw", 40, 40},
      {"quad_pw", 390, 390},
      {"quad_pw", 500, 390},
      {"quad_pw", -7, 40},
      {"text_font_size", 5, 12},
      {"text_font_size", 6, 6},
      {"text_font_size", 100, 100},
      {"text_font_size", 101, 12},
      {"session_length", 1999, 2000},
      {"session_length", 2000, 2000},
      {"session_length", 10000000, 10000000},
      {"session_length", 20000000, 10000000},
      {"session_length", 300000, 300000},
      {"wssize", 1, 1},  // the workspace size is checked where the workspace is made
      {"print_margin_left", 0, 0},
      {"print_margin_right", 100000, 100000},
      {"print_margin_top", 100001, 2540},
      {"print_margin_bottom", -1, 2540},
      {"print_margin_left", 2147483647, 2540},
  };
  for (const Case& c : cases) {
    Settings settings = DefaultSettings();
    const SettingRow* row = FindSetting(c.name);
    settings.block.*row->number = c.given;
    ClampSettings(settings);
    EXPECT_EQ(settings.block.*row->number, c.expected) << c.name << " " << c.given;
  }
}

// A value that cannot be used is told, with the line that gave it: a
// colour no colour can be (not stored), a print margin beyond the paper
// (its default taken).  One that reads as no number at all is passed over
// as every Int setting's is.
TEST(ClampSettings, ValuesOutOfRangeAreToldWithTheirLines) {
  struct Case {
    const char* line;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"*session_background_color: 0x1000000",
       {"The colour session_background_color lies outside 0 to 0xFFFFFF: it is not used\n"
        "Given by line 2 of PREFS: *session_background_color: 0x1000000"}},
      {"*syntax_label_color: -1",
       {"The colour syntax_label_color lies outside 0 to 0xFFFFFF: it is not used\n"
        "Given by line 2 of PREFS: *syntax_label_color: -1"}},
      {"*print_margin_left: 2147483647",
       {"The print margin print_margin_left lies outside 0 to 100000 hundredths of a millimetre: the "
        "default is used\nGiven by line 2 of PREFS: *print_margin_left: 2147483647"}},
      {"*print_margin*: -5",
       {"The print margin print_margin_left lies outside 0 to 100000 hundredths of a millimetre: the "
        "default is used\nGiven by line 2 of PREFS: *print_margin*: -5",
        "The print margin print_margin_right lies outside 0 to 100000 hundredths of a millimetre: the "
        "default is used\nGiven by line 2 of PREFS: *print_margin*: -5",
        "The print margin print_margin_top lies outside 0 to 100000 hundredths of a millimetre: the "
        "default is used\nGiven by line 2 of PREFS: *print_margin*: -5",
        "The print margin print_margin_bottom lies outside 0 to 100000 hundredths of a millimetre: the "
        "default is used\nGiven by line 2 of PREFS: *print_margin*: -5"}},
      {"*session_background_color: 0xZZ", {}},
      {"*session_background_color: 0xFFFFFF", {}},
      {"*print_margin_top: 100000", {}},
  };
  for (const Case& c : cases) {
    Settings settings = DefaultSettings();
    ApplySettingString(settings, c.line, "zelk", std::string("line 2 of PREFS: ") + c.line);
    ClampSettings(settings);
    EXPECT_EQ(settings.warnings, c.warnings) << c.line;
    for (const char* name : {"print_margin_left", "print_margin_right", "print_margin_top", "print_margin_bottom"}) {
      const int32_t margin = settings.block.*FindSetting(name)->number;
      EXPECT_TRUE(margin >= 0 && margin <= kLargestPrintMargin) << c.line << ": " << name;
    }
  }
}

TEST(ClampSettings, StartupLoad) {
  struct Case {
    const char* title;
    const char* loadws;
    bool stdoutOn;
    bool runtimeMode;
    bool pending;
    const char* loadwsAfter;
  };
  const Case cases[] = {
      {"nothing to load", "", false, false, false, ""},
      {"a workspace named", "accounts", false, false, true, "accounts"},
      {"runtime mode", "", false, true, true, ""},
      {"stdout without a load", "", true, false, false, " "},
      {"stdout with a load", "accounts", true, false, true, "accounts"},
  };
  for (const Case& c : cases) {
    Settings settings = DefaultSettings();
    settings.block.loadws = c.loadws;
    settings.block.stdout_mode = c.stdoutOn;
    settings.runtimeMode = c.runtimeMode;
    ClampSettings(settings);
    EXPECT_EQ(settings.startupLoadPending, c.pending) << c.title;
    EXPECT_EQ(settings.block.loadws, c.loadwsAfter) << c.title;
  }
}

TEST(InterpreterStartSettings, Record) {
  struct Case {
    const char* timeFormat;
    int32_t quadPw;
    int32_t timeCode;
    int32_t printWidth;
  };
  const Case cases[] = {
      {"401", 80, 32772, 80}, {"400", 40, 4, 40}, {"231", 390, 0x8302, 390},
      {"4", 391, 4, 80},      {"", 39, 0, 80},    {"402", 120, 4, 120},
  };
  for (const Case& c : cases) {
    SettingsBlock block = DefaultSettings().block;
    block.time_fmt = c.timeFormat;
    block.quad_pw = c.quadPw;
    block.id = 77;
    const StartSettingsRecord record = InterpreterStartSettings(block);
    EXPECT_EQ(record.timeFormatCode, c.timeCode) << c.timeFormat;
    EXPECT_EQ(record.printWidth, c.printWidth) << c.quadPw;
    EXPECT_EQ(record.accountNumber, 77);
    EXPECT_EQ(record.reserved, 0);
  }
}

TEST(InterpreterStartSettings, ReachTheTask) {
  Settings settings = DefaultSettings();
  ApplySettingString(settings, "*id: 4242", "zelk");
  ApplySettingString(settings, "*quad_pw: 120", "zelk");
  ApplySettingString(settings, "*library2: /home/me/apl", "zelk");
  ApplySettingString(settings, "*apl_file: " + std::string(200, 'f'), "zelk");
  Workspace ws(512 * 1024, InterpreterVocabulary());
  LayOutTask(ws, TaskStartSettingsFrom(settings.block));
  EXPECT_EQ(ws.u32(host::kUserNumber), 4242u);
  EXPECT_EQ(ws.u16(host::kPrintWidth), 120);
  // The code is stored high byte first: [6] the clock and the order, [7]
  // the date style.
  EXPECT_EQ(TimeFormatCode(ws, host::kTimeFormat), 0x8004);
  EXPECT_EQ(ws.u8(host::kTimeFormat), 0x80);
  EXPECT_EQ(ws.u8(host::kTimeFormat + 1), 4);
  // The library table holds its folders in internal characters, as the
  // path of a library reads them back.
  EXPECT_EQ(LibraryRowsOf(ws)[2], "/home/me/apl");
  EXPECT_EQ(ws.u8(host::kLibraryTable + 2 * host::kLibraryRowBytes + 12), ch::kBlank);
  // The APL file's name reaches the task cut to 120 characters.
  EXPECT_EQ(ws.u8(host::kAplFileName), 120);
  // In internal characters, a character for each one named beyond ASCII.
  ApplySettingString(settings, "*apl_file: f\u00FCles\u236C.afl", "zelk");
  Workspace named(512 * 1024, InterpreterVocabulary());
  LayOutTask(named, TaskStartSettingsFrom(settings.block));
  const uint8_t length = named.u8(host::kAplFileName);
  EXPECT_EQ(InternalToUtf8(std::string(reinterpret_cast<const char*>(named.at(host::kAplFileName + 1, length)), length)),
            "f\u00FCles\u236C.afl");
}

TEST(SetKeyboardMode, Modes) {
  struct Case {
    int32_t mode;
    bool aplBefore, unifiedBefore;
    bool aplAfter, unifiedAfter;
  };
  const Case cases[] = {
      {1, false, true, true, false},  {2, false, false, true, true}, {3, false, true, true, true},
      {3, false, false, true, false}, {4, true, true, false, true},  {0, true, false, true, false},
      {5, false, true, false, true},
  };
  for (const Case& c : cases) {
    SettingsBlock block;
    block.apl_keyboard = c.aplBefore;
    block.unified_keyboard = c.unifiedBefore;
    SetKeyboardMode(block, c.mode);
    EXPECT_EQ(block.apl_keyboard, c.aplAfter) << c.mode;
    EXPECT_EQ(block.unified_keyboard, c.unifiedAfter) << c.mode;
  }
}

TEST(LibraryFolder, Numbers) {
  test::TemporaryFolder home;
  Settings settings(home.Folders());
  LoadDefaultSettings(settings);
  settings.block.library3 = " \t/srv/apl\t ";
  settings.block.library4 = "/srv/old/";
  settings.block.library10 = "/srv/ten";
  const std::string defaultFolder = home.Folders().workspaces;
  EXPECT_FALSE(std::filesystem::exists(defaultFolder));
  EXPECT_EQ(LibraryFolder(settings, 0), defaultFolder + "/");
  EXPECT_TRUE(std::filesystem::is_directory(defaultFolder));
  EXPECT_EQ(LibraryFolder(settings, 9), defaultFolder + "/");
  EXPECT_EQ(LibraryFolder(settings, 3), "/srv/apl/");
  EXPECT_EQ(LibraryFolder(settings, 4), "/srv/old/");
  EXPECT_EQ(LibraryFolder(settings, 10), "/srv/ten");
  EXPECT_EQ(LibraryFolder(settings, 11), "/srv/ten");
  EXPECT_EQ(LibraryFolder(settings, -1), "/srv/ten");
}

}  // namespace
}  // namespace zelk
