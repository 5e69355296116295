// The native files of a remote session on the client's disc: a window
// application with a remote session on a zelk-server of the test's own
// (loopback, ended by its PID), whose ⎕NCREATE, ⎕NAPPEND, ⎕NREAD,
// ⎕NREPLACE, ⎕NSIZE, ⎕NRESIZE, ⎕NTYPE, ⎕NRENAME, ⎕NERASE and ⎕NUNTIE work
// on files in the client's library folder, never on the server's side and
// never beyond the client's libraries.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/app_test_support.h"
#include "app/client_gate.h"
#include "app/remote_session_test_support.h"
#include "support/temporary_folder.h"

namespace zelk::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(RemoteNativeFiles, EveryOperationWorksOnTheClientsDisc) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  const std::string file = s.library + "/NATIVE", renamed = s.library + "/NATIVE2";
  struct Step {
    const char* line;
    const char* shows;  // "" when the line shows nothing to check
  };
  const Step steps[] = {
      {"'NATIVE' ⎕NCREATE 1", ""},
      // Host characters (code 4), and the workspace's own (code 0).
      {"'hello world' ⎕NWRITE 1 4", ""},
      {"⎕NSIZE 1", "11\n"},
      {"⎕NREAD 1 4 5 0", "hello\n"},
      {"'J' ⎕NREPLACE 1 0", ""},
      {"⎕NREAD 1 0 1 0", "J\n"},
      {"'abc' ⎕NAPPEND 1", ""},
      {"⎕NREAD 1 0 3 11", "abc\n"},
      {"⎕NREAD 1 4 10 1", "ello world\n"},
      {"20 ⎕NRESIZE 1", ""},
      {"⎕NSIZE 1", "20\n"},
      {"'TEXT' 'ZELK' ⎕NTYPE 1", ""},
      {"⎕NTYPE 'NATIVE'", " TEXT ZELK\n"},
      {"'NATIVE2' ⎕NRENAME 1", ""},
      {"⎕NREAD 1 4 4 1", "ello\n"},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(s.Line(step.line)) << step.line << "\n" << s.Text();
    EXPECT_FALSE(Contains(s.After(step.line), "ERROR")) << step.line << "\n" << s.Text();
    if (*step.shows) EXPECT_TRUE(Contains(s.After(step.line), step.shows)) << step.line << "\n" << s.Text();
  }
  // The file is the client's, under its new name, with what was written.
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(fs::exists(renamed)) << s.Text();
  const std::string written = FileText(renamed);
  ASSERT_EQ(written.size(), 20u);
  EXPECT_EQ(written.substr(1, 10), "ello world");
  EXPECT_EQ(written.substr(14), std::string(6, '\0'));
  // The session sees its file by the name it gave, not where the client
  // keeps it.
  ASSERT_TRUE(s.Line("⎕NNAMES"));
  EXPECT_EQ(s.After("⎕NNAMES"), "NATIVE2\n      \n") << s.Text();

  for (const char* line : {"⎕NUNTIE 1", "'NATIVE2' ⎕NTIE 1", "'NATIVE2' ⎕NERASE 1", "⎕NNUMS"})
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  EXPECT_FALSE(Contains(s.After("⎕NUNTIE 1"), "ERROR")) << s.Text();
  EXPECT_FALSE(fs::exists(renamed)) << s.Text();
  EXPECT_TRUE(fs::is_empty(s.library));
  // Nothing of it on the server's side.
  EXPECT_FALSE(AnyFileNamed(s.ServerHome(), "NATIVE"));
  EXPECT_FALSE(AnyFileNamed(fs::current_path().string(), "NATIVE"));
}

TEST(RemoteNativeFiles, ANameOutsideTheClientsLibrariesIsRefusedInItsWords) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  const std::string created = s.outside + "/EVIL";
  const std::string existing = s.outside + "/THERE";
  { std::ofstream(existing) << "secret"; }
  const std::string lines[] = {"'" + created + "' ⎕NCREATE 1", "'" + existing + "' ⎕NTIE 1",
                               "⎕NERASE '" + existing + "'", "'STOLEN' ⎕NRENAME '" + existing + "'"};
  for (const std::string& line : lines) {
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
    // The client's refusal, in words.
    EXPECT_TRUE(Contains(s.After(line), "Permission denied\nFILE I/O ERROR")) << line << "\n" << s.Text();
  }
  ASSERT_TRUE(s.Line("⎕NERROR"));
  EXPECT_TRUE(Contains(s.After("⎕NERROR"), "Permission denied")) << s.Text();
  // Nothing was written, removed or moved.
  EXPECT_FALSE(fs::exists(created));
  EXPECT_EQ(FileText(existing), "secret");
  EXPECT_TRUE(fs::is_empty(s.library));
  ASSERT_TRUE(s.Line("⎕NNUMS"));
  EXPECT_EQ(s.After("⎕NNUMS").substr(0, 1), "\n") << s.Text();
}

TEST(RemoteNativeFiles, LargeReadsAndWritesTravelInPieces) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  // Three million bytes, 'A' to 'Z' over and over: more than two pieces.
  std::string letters(3000000, ' ');
  for (size_t i = 0; i < letters.size(); ++i) letters[i] = char('A' + i % 26);
  { std::ofstream(s.library + "/LETTERS", std::ios::binary) << letters; }
  for (const char* line : {"'LETTERS' ⎕NTIE 1", "X←⎕NREAD 1 4 ¯1 0", "⍴X", "X[1 26 27 1052672 1052673 3000000]",
                           "'COPY' ⎕NCREATE 2", "X ⎕NWRITE 2 4", "⎕NSIZE 2", "⎕NUNTIE 1 2"})
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  EXPECT_TRUE(Contains(s.After("⍴X"), "3000000\n")) << s.Text();
  EXPECT_TRUE(Contains(s.After("X[1 26 27 1052672 1052673 3000000]"), "AZAJKP\n")) << s.Text();
  EXPECT_TRUE(Contains(s.After("⎕NSIZE 2"), "3000000\n")) << s.Text();
  EXPECT_TRUE(FileText(s.library + "/COPY") == letters);
}

TEST(RemoteNativeFiles, ALockIsAnsweredAsALocalSessionAnswersIt) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  for (const char* line : {"'LOCKED' ⎕NCREATE 1", "⎕NLOCK 1 1", "⎕NERROR", "⎕NLOCK 1 2 5 10", "⎕NUNTIE 1"})
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  EXPECT_TRUE(Contains(s.After("⎕NLOCK 1 1"), "NONCE ERROR")) << s.Text();
  EXPECT_TRUE(Contains(s.After("⎕NERROR"), "File locking not supported under Mac OS")) << s.Text();
  EXPECT_TRUE(Contains(s.After("⎕NLOCK 1 2 5 10"), "NONCE ERROR")) << s.Text();
  EXPECT_TRUE(fs::exists(s.library + "/LOCKED"));
}

// A workspace saved again on the client's disc replaces the file saved
// before; a native rename still never replaces a file.
TEST(RemoteNativeFiles, ASecondSaveReplacesTheFirstButARenameNever) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  for (const char* line : {"A←1", ")SAVE TRIAL", "A←2", ")SAVE", ")CLEAR", ")LOAD TRIAL", "A"})
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  EXPECT_FALSE(Contains(s.After(")SAVE"), "ERROR")) << s.Text();
  EXPECT_TRUE(Contains(s.After("A"), "2\n")) << s.Text();
  // One file, no temporary beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(s.library), fs::directory_iterator()), 1);

  for (const char* line : {"'X' ⎕NCREATE 1", "'Y' ⎕NCREATE 2", "⎕NUNTIE 1 2", "'Y' ⎕NRENAME 'X'"})
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  EXPECT_TRUE(Contains(s.After("'Y' ⎕NRENAME 'X'"), "File exists\nFILE I/O ERROR")) << s.Text();
  EXPECT_TRUE(fs::exists(s.library + "/X"));
}

// The user's library is his home folder: the session makes its own files
// there, but none where his shell, his desktop or the client's libraries
// read files unasked (a hidden name, ~/bin), nor under a name his programs
// load as code from the folder they run in (json.py, a Makefile), and no
// program of his, nor a file of more than one name (a hard link to his
// .ssh/authorized_keys), is its to change, even where he lets it change his
// files; it is told why.
TEST(RemoteNativeFiles, NothingIsLeftWhereTheUsersProgramsReadFilesUnasked) {
  test::TemporaryFolder home;
  const std::optional<std::string> oldHome =
      std::getenv("HOME") != nullptr ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
  setenv("HOME", home.path().c_str(), 1);
  struct Back {
    const std::optional<std::string>& home;
    ~Back() {
      if (home) setenv("HOME", home->c_str(), 1);
      else unsetenv("HOME");
    }
  } back{oldHome};
  for (const char* folder : {".config/autostart", "bin"}) fs::create_directories(home / folder);
  std::ofstream(home / ".profile") << "the user's profile";
  std::ofstream(home / "run") << "#!/bin/sh\n";
  fs::permissions(home / "run", fs::perms::owner_all);
  std::ofstream(home / "analyze.py") << "import json\n";
  fs::create_directories(home / ".ssh");
  std::ofstream(home / ".ssh/authorized_keys") << "the user's keys\n";
  fs::create_hard_link(home / ".ssh/authorized_keys", home / "keys-backup");
  {
    RemoteSessionHarness s;
    ASSERT_TRUE(s.Start());
    s.h.frontEnd.settings.block.library0 = home.path();
    s.h.frontEnd.settings.block.server_user_files = "allow";
    ASSERT_TRUE(s.Connect()) << s.Failure();
    struct Step {
      std::string line;
      const char* refusal;  // what the session is told (⎕NERROR after a native file's), or nullptr
    };
    const Step steps[] = {
        {"'.bash_login' ⎕NCREATE 1", kStartUpPlaceRefusal},
        {"'" + home / ".config/autostart/zelk.desktop" + "' ⎕NCREATE 1", kStartUpPlaceRefusal},
        {"'" + home / "bin/zelk" + "' ⎕NCREATE 1", kStartUpPlaceRefusal},
        {")SAVE .zelkrc", kStartUpPlaceRefusal},
        {"'.profile' ⎕NTIE 1", nullptr},
        {"'export X=1' ⎕NAPPEND 1", kStartUpPlaceRefusal},
        {"'run' ⎕NTIE 2", nullptr},
        {"'rm -rf ~' ⎕NAPPEND 2", kProgramRefusal},
        {"'run' ⎕NERASE 2", kProgramRefusal},
        {"'json.py' ⎕NCREATE 4", kStartUpPlaceRefusal},
        {"'sitecustomize.py' ⎕NCREATE 4", kStartUpPlaceRefusal},
        {"'Makefile' ⎕NCREATE 4", kStartUpPlaceRefusal},
        {"'libx.so' ⎕NCREATE 4", kStartUpPlaceRefusal},
        {")SAVE json.py", kStartUpPlaceRefusal},
        {"'analyze.py' ⎕NTIE 5", nullptr},
        {"'import os' ⎕NAPPEND 5", kStartUpPlaceRefusal},
        {"'keys-backup' ⎕NTIE 6", nullptr},
        {"'ssh-ed25519 planted' ⎕NAPPEND 6", kOtherNamesRefusal},
        {"'keys-backup' ⎕NERASE 6", kOtherNamesRefusal},
        {"'notes.txt' ⎕NCREATE 3", nullptr},
        {"'the session''s notes' ⎕NAPPEND 3", nullptr},
        {")SAVE MYWS", nullptr},
    };
    for (const Step& step : steps) {
      ASSERT_TRUE(s.Line(step.line)) << step.line << "\n" << s.Text();
      const std::string shown = s.After(step.line);
      if (step.refusal == nullptr) {
        EXPECT_FALSE(Contains(shown, "ERROR")) << step.line << "\n" << s.Text();
      } else if (step.line[0] == ')') {
        EXPECT_TRUE(Contains(shown, step.refusal)) << step.line << "\n" << s.Text();
      } else {
        EXPECT_TRUE(Contains(shown, "ERROR")) << step.line << "\n" << s.Text();
        ASSERT_TRUE(s.Line("⎕NERROR"));
        EXPECT_TRUE(Contains(s.Answer(), step.refusal)) << step.line << "\n" << s.Text();
      }
    }
    // A component file and a rename given such a name fail too.
    for (const std::string& line : {"'" + home / "conftest.py" + "' ⎕FCREATE 7", std::string("'Makefile' ⎕NRENAME 3")}) {
      ASSERT_TRUE(s.Line(line)) << s.Text();
      EXPECT_TRUE(Contains(s.After(line), std::string(kStartUpPlaceRefusal) + "\n")) << line << "\n" << s.Text();
    }
  }
  for (const char* made : {".bash_login", ".config/autostart/zelk.desktop", "bin/zelk", "json.py", "sitecustomize.py",
                           "Makefile", "libx.so", "conftest.py"})
    EXPECT_FALSE(fs::exists(home / made)) << made;
  EXPECT_EQ(FileText(home / ".profile"), "the user's profile");
  EXPECT_EQ(FileText(home / "run"), "#!/bin/sh\n");
  EXPECT_EQ(FileText(home / "analyze.py"), "import json\n");
  EXPECT_EQ(FileText(home / ".ssh/authorized_keys"), "the user's keys\n");
  EXPECT_TRUE(fs::exists(home / "keys-backup"));
  EXPECT_EQ(FileText(home / "notes.txt").size(), std::string("the session's notes").size());
  EXPECT_TRUE(fs::exists(home / "MYWS"));
}

}  // namespace
}  // namespace zelk::testing
