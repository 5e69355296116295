// The command line over the preference file: every option, the program
// name, the INI paths, the account-number access, preference files that
// are no files of settings, and the usage text.
#include "host/settings/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/exchange/char_translation.h"
#include "host/settings/preference_file.h"
#include "host/settings/settings.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

struct Parsed {
  CommandLineResult result;
  Settings settings;
};

// Parses `options` after the program name "zelk" for a user whose
// preference file holds `preferences` (none when empty).
Parsed Parse(const std::vector<std::string>& options, const std::string& preferences = "",
          bool runtimeMode = false) {
  test::TemporaryFolder home;
  if (!preferences.empty())
    test::WriteWholeFile(home.Folders().preferences + "/ZELK Preferences", preferences);
  Parsed run{CommandLineResult::kParsed, Settings(home.Folders())};
  LoadDefaultSettings(run.settings);
  run.settings.runtimeMode = runtimeMode;
  std::vector<const char*> argv = {"zelk"};
  for (const std::string& option : options) argv.push_back(option.c_str());
  run.result = ParseCommandLine(run.settings, int(argv.size()), argv.data());
  return run;
}

TEST(ParseCommandLine, Options) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::pair<const char*, std::string>> expected;  // String settings
    std::vector<std::pair<const char*, int32_t>> numbers;       // Int settings
    std::vector<std::pair<const char*, bool>> flags;            // Boolean settings
  };
  const Case cases[] = {
      {{}, {{"loadws", ""}}, {{"wssize", 20480}, {"id", 1000}, {"default_apl", 0}}, {}},
      {{"-wssize", "1024"}, {}, {{"wssize", 1024}}, {}},
      {{"-wssize", "2048k"}, {}, {{"wssize", 2048}}, {}},
      {{"-wssize", "big"}, {}, {{"wssize", 0}}, {}},
      {{"-wssize", "0x100"}, {}, {{"wssize", 0}}, {}},
      {{"-id", "42"}, {}, {{"id", 42}}, {}},
      {{"-socket", "7"}, {}, {{"socket", 7}, {"default_apl", 0}}, {}},
      {{"-port", "2000"}, {}, {{"port", 2000}, {"default_apl", 2}}, {}},
      {{"-host", "server"}, {{"host", "server"}}, {{"default_apl", 2}}, {}},
      {{"-loadws", "accounts"}, {{"loadws", "accounts"}}, {}, {}},
      {{"accounts"}, {{"loadws", "accounts"}}, {}, {}},
      {{"-wssize", "500", "/home/me/ws/accounts"}, {{"loadws", "/home/me/ws/accounts"}},
       {{"wssize", 500}}, {}},
      {{"-charset", "mac"}, {{"charset", "mac"}}, {}, {}},
      {{"-kbd", "std.mkm", "-ukbd", "uni.mkm"},
       {{"std_keymap", "std.mkm"}, {"unified_keymap", "uni.mkm"}}, {}, {}},
      {{"-stdin", "-stdout", "-noecho", "-lower_case", "-stay_alive", "-nosigint", "-nowb", "-wb"},
       {{"loadws", ""}},  // stdout names no workspace here; the clamp does that
       {},
       {{"stdin", true}, {"stdout", true}, {"noecho", true}, {"lower_case", true},
        {"stay_alive", true}, {"nosigint", true}}},
      {{"-kb", "ascii"}, {}, {}, {{"aplkeybd", false}}},
      {{"-xrm", "*aplkeybd: False", "-kb", "apl"}, {}, {}, {{"aplkeybd", true}}},
      {{"-c256", "off"}, {}, {}, {{"c256", false}}},
      {{"-c256", "off", "-c256", "on"}, {}, {}, {{"c256", true}}},
      {{"-c256", "off", "-c256"}, {}, {}, {{"c256", true}}},
      // Neither on nor off: c256 stays and the word is read as what follows.
      {{"-c256", "off", "-c256", "accounts"}, {{"loadws", "accounts"}}, {}, {{"c256", false}}},
      {{"-xrm", "*quad_pw: 100"}, {}, {{"quad_pw", 100}}, {}},
      {{"-xrm", "zelk.quad_pw: 100"}, {}, {{"quad_pw", 100}}, {}},
      {{"-xrm", "other.quad_pw: 100"}, {}, {{"quad_pw", 80}}, {}},
      {{"-name", "mine", "-xrm", "mine*quad_pw: 100", "-xrm", "zelk*font: x"},
       {{"font", "zelk11"}}, {{"quad_pw", 100}}, {}},
      // The account number is a setting like any other: auto_id unlocks
      // nothing.
      {{"-xrm", "*auto_id: 5", "-id", "42"}, {}, {{"id", 42}}, {}},
      {{"-id", "42"}, {}, {{"id", 42}, {"auto_id", 2730461}}, {}},
  };
  for (const Case& c : cases) {
    std::string title;
    for (const std::string& option : c.options) title += option + " ";
    const Parsed run = Parse(c.options);
    ASSERT_EQ(run.result, CommandLineResult::kParsed) << title;
    for (const auto& [name, value] : c.expected)
      EXPECT_EQ(run.settings.block.*FindSetting(name)->text, value) << title << name;
    for (const auto& [name, value] : c.numbers)
      EXPECT_EQ(run.settings.block.*FindSetting(name)->number, value) << title << name;
    for (const auto& [name, value] : c.flags)
      EXPECT_EQ(run.settings.block.*FindSetting(name)->flag, value) << title << name;
  }
}

TEST(ParseCommandLine, EndsInTheUsageText) {
  const std::vector<std::vector<std::string>> cases = {
      {"-kb"},
      {"-wssize"},
      {"-kb", "qwerty"},
      {"-bogus"},
      {"-"},
      {"-Wssize", "100"},
      {"ws1", "ws2"},
      {"-xrm"},
      {"-name"},
      {"-loadws"},
      {"-charset", "x"},
      {"-xrm", "*charset: x"},
      {"-wssize", "100", "-id"},
  };
  for (const auto& options : cases) {
    std::string title;
    for (const std::string& option : options) title += option + " ";
    EXPECT_EQ(Parse(options).result, CommandLineResult::kUsage) << title;
  }
}

TEST(ParseCommandLine, TranslationPair) {
  const std::pair<const char*, int> cases[] = {
      {"", 3}, {"apple", 1}, {"Latin1", 1}, {"windows", 2}, {"W", 2}, {"mac", 3}, {"Mac", 3},
  };
  for (const auto& [charset, pair] : cases) {
    const Parsed run = Parse({"-charset", charset});
    ASSERT_EQ(run.result, CommandLineResult::kParsed) << charset;
    EXPECT_EQ(run.settings.translationPair, pair) << charset;
  }
}

TEST(ParseCommandLine, AnUnknownCharsetInThePreferenceFileIsPassedOver) {
  const Parsed file = Parse({}, "*charset: Klingon\r");
  ASSERT_EQ(file.result, CommandLineResult::kParsed);
  EXPECT_EQ(file.settings.translationPair, kDefaultTranslationPair);
  ASSERT_EQ(file.settings.warnings.size(), 1u);
  EXPECT_NE(file.settings.warnings[0].find("Klingon"), std::string::npos);
  // An option over it decides.
  const Parsed option = Parse({"-charset", "windows"}, "*charset: Klingon\r");
  EXPECT_EQ(option.settings.translationPair, 2);
  EXPECT_TRUE(option.settings.warnings.empty());
  EXPECT_EQ(Parse({"-charset", "k"}, "*charset: Klingon\r").result, CommandLineResult::kUsage);
}

// Where each value came from, for a message about one that cannot be used:
// the file and its line, the option, or nothing for a default.
TEST(ParseCommandLine, EachSettingKeepsWhereItsValueCameFrom) {
  const std::string file = "! mine\r\n*wssize: -99999999999\n*quad_pw: 100\r*lib*: /x\n";
  struct Case {
    std::vector<std::string> options;
    const char* name;
    std::string origin;  // "PATH" stands for the preference file's path
  };
  const Case cases[] = {
      {{}, "wssize", "line 2 of PATH: *wssize: -99999999999"},
      {{}, "quad_pw", "line 3 of PATH: *quad_pw: 100"},
      {{}, "library4", "line 4 of PATH: *lib*: /x"},
      {{}, "font", ""},
      {{"-wssize", "99"}, "wssize", "the option -wssize 99"},
      {{"-xrm", "*quad_pw: 7"}, "quad_pw", "the option -xrm \"*quad_pw: 7\""},
      {{"-xrm", "*quad_pw: 7"}, "wssize", "line 2 of PATH: *wssize: -99999999999"},
      {{"-stdin"}, "stdin", "the option -stdin"},
      {{"-kbd", "my.mkm"}, "std_keymap", "the option -kbd my.mkm"},
  };
  for (const Case& c : cases) {
    const Parsed run = Parse(c.options, file);
    std::string origin = c.origin;
    if (const size_t at = origin.find("PATH"); at != std::string::npos)
      origin.replace(at, 4, run.settings.preferenceFilePath);
    EXPECT_EQ(SettingOrigin(run.settings, c.name), origin) << c.name;
  }
}

TEST(ParseCommandLine, OptionsOverThePreferenceFile) {
  const std::string preferences = "! Preference file for ZELK\r*wssize: 4096\r*quad_pw: 100\r";
  const Parsed fileOnly = Parse({}, preferences);
  EXPECT_EQ(fileOnly.settings.block.wssize, 4096);
  EXPECT_EQ(fileOnly.settings.block.quad_pw, 100);
  const Parsed both = Parse({"-wssize", "1024"}, preferences);
  EXPECT_EQ(both.settings.block.wssize, 1024);
  EXPECT_EQ(both.settings.block.quad_pw, 100);
  // The options are no change to be saved: the as-loaded copy has them.
  EXPECT_EQ(both.settings.asLoaded.wssize, 1024);
  // A -xrm line competes with the file's lines by the length of its name.
  const Parsed xrm = Parse({"-xrm", "*quad*: 50"}, preferences);
  EXPECT_EQ(xrm.settings.block.quad_pw, 100);
  // In runtime mode the file is not read.
  const Parsed runtime = Parse({}, preferences, true);
  EXPECT_EQ(runtime.settings.block.wssize, 20480);
}

// A preference file that holds no settings a person wrote (a named pipe, a
// device, a folder) or is absurdly large is refused with a warning, and the
// defaults stand; nothing waits on it, neither the start nor the write at
// the end, which leaves it as it is.  Each runs on a thread of its own, so
// that one that blocks fails the test instead of holding it.
TEST(ParseCommandLine, APreferenceFileThatIsNoFileOfSettingsIsRefused) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* refusal;
  };
  const std::string manyLines = [] {
    std::string text;
    while (text.size() <= size_t(kLargestPreferenceFile)) text += "*quad_pw: 100\n";
    return text;
  }();
  const Case cases[] = {
      {"a named pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "is a named pipe, not a file"},
      {"/dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
       "is a device, not a file"},
      {"/dev/urandom", [](const std::string& path) { std::filesystem::create_symlink("/dev/urandom", path); },
       "is a device, not a file"},
      {"a folder", [](const std::string& path) { std::filesystem::create_directories(path); },
       "is a directory"},
      {"a file beyond a megabyte", [&](const std::string& path) { test::WriteWholeFile(path, manyLines); },
       "is larger than 1024 KB"},
  };
  // Runs `step` on a thread; false when it has not ended within the time
  // (the thread is left to the end of the process).
  auto endsInTime = [](std::function<void()> step) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    std::thread([step = std::move(step), done] {
      step();
      done->set_value();
    }).detach();
    return ended.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TemporaryFolder home;
    const std::string path = home.Folders().preferences + "/ZELK Preferences";
    std::filesystem::create_directories(home.Folders().preferences);
    c.make(path);
    const auto kind = std::filesystem::symlink_status(path).type();
    auto settings = std::make_shared<Settings>(home.Folders());
    LoadDefaultSettings(*settings);
    const char* argv[] = {"zelk"};
    ASSERT_TRUE(endsInTime([settings, &argv] { ParseCommandLine(*settings, 1, argv); }));
    EXPECT_EQ(settings->warnings,
              std::vector<std::string>{"The preference file " + path + " " + c.refusal + ": the defaults are used"});
    EXPECT_EQ(settings->block.quad_pw, 80);
    settings->block.quad_pw = 120;
    auto written = std::make_shared<bool>(true);
    ASSERT_TRUE(endsInTime([settings, written] { *written = WritePreferenceFile(*settings); }));
    EXPECT_FALSE(*written);
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), kind);
    if (kind == std::filesystem::file_type::regular) EXPECT_EQ(test::ReadWholeFile(path), manyLines);
  }
}

TEST(ParseCommandLine, ProgramNameAndPaths) {
  test::TemporaryFolder home;
  Settings settings(home.Folders());
  LoadDefaultSettings(settings);
  const std::string longPath(300, 'd');
  const char* argv[] = {"/usr/bin/zelk", "-desktop", longPath.c_str(), "-name", "apl2"};
  ASSERT_EQ(ParseCommandLine(settings, 5, argv), CommandLineResult::kParsed);
  EXPECT_EQ(settings.programName, "apl2");
  EXPECT_EQ(settings.desktopIniPath, std::string(254, 'd'));
  const std::string folder = home.Folders().preferences;
  EXPECT_EQ(settings.otherIniPath, folder + "/ZELK Other Preferences");
  EXPECT_EQ(settings.preferenceFilePath, folder + "/ZELK Preferences");
  // The preferences folder is made when missing.
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  Settings plain(home.Folders());
  LoadDefaultSettings(plain);
  const char* plainArgv[] = {"/usr/bin/zelk"};
  ParseCommandLine(plain, 1, plainArgv);
  EXPECT_EQ(plain.programName, "/usr/bin/zelk");
  EXPECT_EQ(plain.desktopIniPath, folder + "/ZELK Desktop Preferences");

  // Without any argument at all the program is called zelk.
  Settings none(home.Folders());
  LoadDefaultSettings(none);
  EXPECT_EQ(ParseCommandLine(none, 0, nullptr), CommandLineResult::kParsed);
  EXPECT_EQ(none.programName, "zelk");
}

TEST(UsageText, Text) {
  EXPECT_EQ(UsageText("./zelk"),
            "Usage:  ./zelk [-options ...]\n"
            "\n"
            "where options include:\n"
            "\n"
            "    -id ID                   APL account number (Quad-AI)\n"
            "    -wssize SIZE             Workspace size in K\n"
            "    -loadws WSNAME           Workspace name to load\n"
            "    -port PORTNUM            TCP/IP port to listen for ZELK clients\n"
            "    -stay_alive              Stay alive after all clients disconnect\n"
            "    -name THIS_NAME          Name for this instance of program\n"
            "    -xrm RESOURCE_STRING     Resource specification\n"
            "\n");
}

}  // namespace
}  // namespace zelk
