// The preference file: lines read with any line end, lines written with LF,
// the old file's lines kept, and the file replaced whole through a
// temporary in its folder.
#include "host/settings/preference_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "host/settings/command_line.h"
#include "host/settings/settings.h"
#include "support/temporary_folder.h"
#include "support/utc_time_zone.h"

namespace zelk {
namespace {

// A stream over the bytes of `text`.
struct MemoryStream {
  explicit MemoryStream(const std::string& text) : bytes(text) {
    stream =
        bytes.empty() ? std::fopen("/dev/null", "rb") : fmemopen(bytes.data(), bytes.size(), "rb");
  }
  ~MemoryStream() { std::fclose(stream); }
  std::string bytes;
  std::FILE* stream;
};

// What a writer writes into an in-memory stream.
struct Capture {
  Capture() { stream = open_memstream(&data, &size); }
  ~Capture() { std::free(data); }
  std::string Text() {
    std::fclose(stream);
    return std::string(data, size);
  }
  char* data = nullptr;
  size_t size = 0;
  std::FILE* stream;
};

std::vector<std::string> ReadAllLines(const std::string& text) {
  MemoryStream in(text);
  std::vector<std::string> lines;
  std::string line;
  while (ReadSettingsLine(in.stream, line)) lines.push_back(line);
  return lines;
}

Settings Defaults() {
  Settings settings;
  LoadDefaultSettings(settings);
  settings.asLoaded = settings.block;
  return settings;
}

std::string Written(const Settings& settings, const std::string* oldFile, std::time_t now = 0) {
  Capture out;
  if (oldFile == nullptr) {
    EXPECT_TRUE(WritePreferenceText(settings, nullptr, out.stream, now));
  } else {
    MemoryStream old(*oldFile);
    EXPECT_TRUE(WritePreferenceText(settings, old.stream, out.stream, now));
  }
  return out.Text();
}

TEST(ReadSettingsLine, LineEnds) {
  struct Case {
    const char* title;
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"CR", "a\rb\r", {"a\n", "b\n"}},
      {"LF", "a\nb\n", {"a\n", "b\n"}},
      {"CR LF", "a\r\nb\r\n", {"a\n", "b\n"}},
      {"mixed, last line without an end", "a\r\nb\rc\nd", {"a\n", "b\n", "c\n", "d"}},
      {"LF CR is two line ends", "a\n\rb", {"a\n", "\n", "b"}},
      {"empty lines", "\r\r\n\n", {"\n", "\n", "\n"}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAllLines(c.text), c.lines) << c.title;
}

// However long, a line is read whole: the preference file and the INI
// files keep paths and lists that may run past any buffer.
TEST(ReadSettingsLine, LongLinesAreReadWhole) {
  const std::string line(600, 'x'), longer(100000, 'y');
  EXPECT_EQ(ReadAllLines(line + "\rnext\r"), (std::vector<std::string>{line + "\n", "next\n"}));
  EXPECT_EQ(ReadAllLines(longer + "\r\n" + line), (std::vector<std::string>{longer + "\n", line}));
  // NUL bytes are part of the line.
  EXPECT_EQ(ReadAllLines(std::string("a\0b\nc", 5)), (std::vector<std::string>{std::string("a\0b\n", 4), "c"}));
}

TEST(WriteTextLF, LineEndsBecomeLF) {
  const std::pair<const char*, const char*> cases[] = {
      {"a\r\nb\nc\rd", "a\nb\nc\nd"}, {"\n\n", "\n\n"}, {"\r\r\n", "\n\n"}, {"x", "x"}, {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    Capture out;
    EXPECT_EQ(WriteTextLF(text, out.stream), 0);
    EXPECT_EQ(out.Text(), expected);
  }
  Capture out;
  EXPECT_EQ(PrintfTextLF(out.stream, "*%s: %d\n", "quad_pw", 100), 14);
  EXPECT_EQ(out.Text(), "*quad_pw: 100\n");
}

TEST(WriteTextLF, AFailedWriteIsReported) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::setvbuf(full, nullptr, _IONBF, 0);
  EXPECT_EQ(WriteTextLF("abc\n", full), -1);
  EXPECT_EQ(PrintfTextLF(full, "%s", "abc"), -1);
  Settings settings = Defaults();
  EXPECT_FALSE(WritePreferenceText(settings, nullptr, full, 0));
  std::fclose(full);
}

TEST(ReadPreferenceStream, EveryLineEndReadsAlike) {
  const char* files[] = {
      "! Preference file for ZELK\r*quad_pw: 100\rZELK.font: serif\r*safety: False",
      "! Preference file for ZELK\n*quad_pw: 100\nZELK.font: serif\n*safety: False\n",
      "! Preference file for ZELK\r\n*quad_pw: 100\r\nZELK.font: serif\r\n*safety: False\r\n",
  };
  for (const char* file : files) {
    Settings settings = Defaults();
    MemoryStream in(file);
    ReadPreferenceStream(settings, in.stream);
    EXPECT_EQ(settings.block.quad_pw, 100);
    EXPECT_EQ(settings.block.font, "serif");
    EXPECT_FALSE(settings.block.safety);
  }
}

TEST(ReadPreferenceStream, ALongLineIsOneLineReadWhole) {
  // A comment of 511 characters and more, then what looks like a setting on
  // the same line: it is part of the comment.  A setting's long value is
  // read whole.
  Settings settings = Defaults();
  MemoryStream in("!" + std::string(510, '-') + "*quad_pw: 99\r*font: " + std::string(600, 'f') +
                  "\r*digits: 12\r");
  ReadPreferenceStream(settings, in.stream);
  EXPECT_EQ(settings.block.quad_pw, Defaults().block.quad_pw);
  EXPECT_EQ(settings.block.font, std::string(600, 'f'));
  EXPECT_EQ(settings.block.text_font_size, 12);
  // A NUL byte ends the line's text.
  Settings withNul = Defaults();
  MemoryStream nul(std::string("*font: ab\0cd\r*quad_pw: 60\r", 26));
  ReadPreferenceStream(withNul, nul.stream);
  EXPECT_EQ(withNul.block.font, "ab");
  EXPECT_EQ(withNul.block.quad_pw, 60);
}

TEST(NewPreferenceText, BeginsWithTheTwoCommentLines) {
  const test::UtcTimeZone utc;
  Settings settings = Defaults();
  settings.block.session_background_color = 255;
  settings.block.wssize = 1024;
  settings.block.safety = false;
  settings.block.font = "Courier New ";
  settings.block.syntax_label_color = -1;
  settings.block.id = -5;
  EXPECT_EQ(Written(settings, nullptr, 1796943180),
            "! Preference file for ZELK\n"
            "! Created Thu Dec 10 22:53:00 2026\n"
            "\n"
            "*font: Courier New \n"
            "*safety: False\n"
            "*wssize: 1024\n"
            "*id: -5\n"
            "*session_background_color: 0xff\n"
            "*syntax_label_color: 0xffffffff\n");
  // Nothing changed: only the comment lines.
  EXPECT_EQ(Written(Defaults(), nullptr, 1796803507),
            "! Preference file for ZELK\n! Created Wed Dec  9 08:05:07 2026\n\n");
}

TEST(WritePreferenceText, KeepsTheOldLinesOfUnchangedSettings) {
  const std::string old =
      "! Preference file for ZELK\r\n"
      "*quad_pw: 100\n"
      "! my own note\r"
      "ZELK.quad_pw: 110\r"
      "*font: serif\r"
      "*quad_pw: 120\r"
      "*quad_pw : 130\r"
      "*quad_pw*: 140\r"
      "junk";
  Settings settings = Defaults();
  settings.block.quad_pw = 90;
  settings.block.debug = true;
  EXPECT_EQ(Written(settings, &old),
            "! Preference file for ZELK\n"
            "! my own note\n"
            "ZELK.quad_pw: 110\n"
            "*font: serif\n"
            "*quad_pw : 130\n"
            "*quad_pw*: 140\n"
            "junk\n"
            "*debug: True\n"
            "*quad_pw: 90\n");
  // With nothing changed the old text comes back with LF line ends.
  EXPECT_EQ(Written(Defaults(), &old),
            "! Preference file for ZELK\n*quad_pw: 100\n! my own note\nZELK.quad_pw: 110\n"
            "*font: serif\n*quad_pw: 120\n*quad_pw : 130\n*quad_pw*: 140\njunk\n");
}

TEST(WritePreferenceText, LongAndOddLinesAreCopiedWhole) {
  const std::string longLine = "!" + std::string(1200, 'n');
  const std::string withNul("*font: a\0b", 10);
  const std::string old = longLine + "\n" + withNul + "\n";
  EXPECT_EQ(Written(Defaults(), &old), old);
  // Lines an older version ended with CR come back with LF.
  const std::string withCR = longLine + "\r" + withNul + "\r";
  EXPECT_EQ(Written(Defaults(), &withCR), old);
  // A long line of a changed setting goes whole; a line whose later piece
  // begins like one stays whole.
  const std::string changed = "*quad_pw: " + std::string(1000, '9') + "\n";
  const std::string lookalike = "!" + std::string(510, '-') + "*quad_pw: 99\n";
  Settings settings = Defaults();
  settings.block.quad_pw = 90;
  const std::string both = changed + lookalike;
  EXPECT_EQ(Written(settings, &both), lookalike + "*quad_pw: 90\n");
}

// A user's preference folder in a temporary home.
class PreferenceFileTest : public ::testing::Test {
 protected:
  Settings Start(const std::vector<std::string>& options = {}) {
    Settings settings(home.Folders());
    LoadDefaultSettings(settings);
    std::vector<const char*> argv = {"zelk"};
    for (const std::string& option : options) argv.push_back(option.c_str());
    EXPECT_EQ(ParseCommandLine(settings, int(argv.size()), argv.data()),
              CommandLineResult::kParsed);
    return settings;
  }
  std::string File() const { return test::ReadWholeFile(path()); }
  std::string path() const { return home.Folders().preferences + "/ZELK Preferences"; }
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home.Folders().preferences))
      names.push_back(entry.path().filename());
    return names;
  }

  test::TemporaryFolder home;
};

TEST_F(PreferenceFileTest, RoundTrip) {
  Settings first = Start({"-wssize", "4096"});
  first.block.quad_pw = 132;
  first.block.library1 = "/srv/apl";
  first.block.syntax_comment_color = 0x123456;
  first.block.restore_session = false;
  ASSERT_TRUE(WritePreferenceFile(first));
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"ZELK Preferences"});
  const std::string written = File();
  EXPECT_EQ(written.find('\r'), std::string::npos);
  EXPECT_NE(written.find("\n\n*library1: /srv/apl\n*quad_pw: 132\n*restore_session: False\n"
                         "*syntax_comment_color: 0x123456\n"),
            std::string::npos)
      << written;
  // The option was not a change: it is not saved.
  EXPECT_EQ(written.find("wssize"), std::string::npos);

  // The next start reads the file back; writing again with nothing changed
  // leaves the file as it was.
  Settings second = Start();
  EXPECT_EQ(second.block.quad_pw, 132);
  EXPECT_EQ(second.block.library1, "/srv/apl");
  EXPECT_EQ(second.block.syntax_comment_color, 0x123456);
  EXPECT_FALSE(second.block.restore_session);
  EXPECT_EQ(second.block.wssize, 20480);
  ASSERT_TRUE(WritePreferenceFile(second));
  EXPECT_EQ(File(), written);

  // A change rewrites its own line only, at the end; a second write of the
  // same values changes nothing more.
  second.block.quad_pw = 80;
  ASSERT_TRUE(WritePreferenceFile(second));
  const std::string rewritten = File();
  EXPECT_EQ(rewritten.find("*quad_pw: 132"), std::string::npos);
  EXPECT_EQ(rewritten.substr(rewritten.size() - 13), "*quad_pw: 80\n");
  ASSERT_TRUE(WritePreferenceFile(second));
  EXPECT_EQ(File(), rewritten);
  EXPECT_EQ(Start().block.quad_pw, 80);
}

// A setting longer than any line buffer (a library folder deep down) is
// written whole and read back whole, and kept whole when another setting
// rewrites the file.
TEST_F(PreferenceFileTest, ALongSettingRoundTripsWhole) {
  const std::string folder = "/srv/" + std::string(700, 'p') + "/apl";
  Settings first = Start();
  first.block.library3 = folder;
  ASSERT_TRUE(WritePreferenceFile(first));
  Settings second = Start();
  EXPECT_EQ(second.block.library3, folder);
  second.block.quad_pw = 99;
  ASSERT_TRUE(WritePreferenceFile(second));
  EXPECT_NE(File().find("*library3: " + folder + "\n"), std::string::npos) << File();
  EXPECT_EQ(Start().block.library3, folder);
}

TEST_F(PreferenceFileTest, AnUnchangedFileIsLeftAlone) {
  test::WriteWholeFile(path(), "! written by hand\n*font: serif\n");
  Settings settings = Start({"-wssize", "500"});
  ASSERT_TRUE(WritePreferenceFile(settings));
  EXPECT_EQ(File(), "! written by hand\n*font: serif\n");
  settings.block.font = "sans";
  ASSERT_TRUE(WritePreferenceFile(settings));
  EXPECT_EQ(File(), "! written by hand\n*font: sans\n");
}

// Start-up forces values into their ranges, but the file keeps them as the
// user wrote them: it is written only for what the user changes, and then
// keeps every other line; with nothing changed no file is made.
TEST_F(PreferenceFileTest, OnlyWhatTheUserChangesIsWritten) {
  auto startUp = [this] {
    Settings settings = Start();
    ClampSettings(settings);
    settings.block.default_apl = 0;
    KeepStartupSettings(settings);
    return settings;
  };
  Settings none = startUp();
  ASSERT_TRUE(WritePreferenceFile(none));
  EXPECT_FALSE(std::filesystem::exists(path()));

  const std::string old = "! mine\n*text_font_size: 100000\n*quad_pw: 0\n*default_apl: 2\n";
  test::WriteWholeFile(path(), old);
  struct stat before {};
  ASSERT_EQ(stat(path().c_str(), &before), 0);
  Settings settings = startUp();
  EXPECT_EQ(settings.block.text_font_size, 12);
  EXPECT_EQ(settings.block.quad_pw, 40);
  ASSERT_TRUE(WritePreferenceFile(settings));
  struct stat after {};
  ASSERT_EQ(stat(path().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not even rewritten
  EXPECT_EQ(File(), old);

  settings.block.font = "serif";
  ASSERT_TRUE(WritePreferenceFile(settings));
  EXPECT_EQ(File(), old + "*font: serif\n");
  settings.block.quad_pw = 100;
  ASSERT_TRUE(WritePreferenceFile(settings));
  EXPECT_EQ(File(), "! mine\n*text_font_size: 100000\n*default_apl: 2\n*font: serif\n*quad_pw: 100\n");
}

// A file that cannot be opened is left alone; with nothing changed that is
// no failure to tell the user of.
TEST_F(PreferenceFileTest, AFileThatCannotBeOpenedIsNoFailureWhenNothingChanged) {
  Settings settings = Start();
  test::WriteWholeFile(home / "plain", "a file, not a folder");
  settings.preferenceFilePath = home / "plain/ZELK Preferences";
  EXPECT_TRUE(WritePreferenceFile(settings));
  settings.block.debug = true;
  EXPECT_FALSE(WritePreferenceFile(settings));
  EXPECT_EQ(test::ReadWholeFile(home / "plain"), "a file, not a folder");
}

// A file that cannot be written says why, as the system tells it, so that
// the user's message names the cause; nothing is left in the folder.
TEST_F(PreferenceFileTest, AFailureSaysWhy) {
  test::WriteWholeFile(home / "plain", "a file, not a folder");
  std::filesystem::create_directories(home / "folder/ZELK Preferences");
  struct Case {
    const char* name;
    std::string path;
    const char* cause;
  };
  const Case cases[] = {
      {"a folder that is not there", home / "missing/ZELK Preferences", "No such file or directory"},
      {"a file where the folder should be", home / "plain/ZELK Preferences", "Not a directory"},
      {"a folder where the file should be", home / "folder/ZELK Preferences",
       "the file there is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = Start();
    settings.preferenceFilePath = c.path;
    settings.block.debug = true;
    std::string failure;
    EXPECT_FALSE(WritePreferenceFile(settings, &failure));
    EXPECT_EQ(failure, c.cause);
    EXPECT_FALSE(settings.asLoaded.debug);
  }
  EXPECT_TRUE(std::filesystem::is_empty(home / "folder/ZELK Preferences"));
}

TEST_F(PreferenceFileTest, LastLineWithoutAnEndDoesNotSwallowTheNextSetting) {
  test::WriteWholeFile(path(), "*font: serif");
  Settings settings = Start();
  settings.block.quad_pw = 100;
  ASSERT_TRUE(WritePreferenceFile(settings));
  EXPECT_EQ(File(), "*font: serif\n*quad_pw: 100\n");
  const Settings again = Start();
  EXPECT_EQ(again.block.font, "serif");
  EXPECT_EQ(again.block.quad_pw, 100);
}

TEST_F(PreferenceFileTest, ReplacesTheFileWhereALinkPointsAndKeepsItsMode) {
  const std::string target = home / "dotfiles/zelk-preferences";
  test::WriteWholeFile(target, "! mine\r");
  chmod(target.c_str(), 0644);
  Settings settings = Start();
  ASSERT_EQ(symlink(target.c_str(), path().c_str()), 0);
  settings.block.debug = true;
  ASSERT_TRUE(WritePreferenceFile(settings));
  EXPECT_TRUE(std::filesystem::is_symlink(path()));
  EXPECT_EQ(test::ReadWholeFile(target), "! mine\n*debug: True\n");
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"ZELK Preferences"});
}

TEST_F(PreferenceFileTest, NothingWithoutAFolderOrInRuntimeMode) {
  Settings settings = Start();
  settings.block.debug = true;
  settings.runtimeMode = true;
  EXPECT_FALSE(WritePreferenceFile(settings));
  EXPECT_FALSE(std::filesystem::exists(path()));
  // The change is still unsaved afterwards.
  EXPECT_FALSE(settings.asLoaded.debug);

  settings.runtimeMode = false;
  settings.preferenceFilePath = home / "missing/ZELK Preferences";
  EXPECT_FALSE(WritePreferenceFile(settings));
  EXPECT_FALSE(settings.asLoaded.debug);

  settings.preferenceFilePath.clear();
  EXPECT_FALSE(WritePreferenceFile(settings));
}

}  // namespace
}  // namespace zelk
