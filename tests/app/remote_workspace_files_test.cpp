// The workspaces of a remote session on the client's disc: a window
// application with a remote session on a zelk-server of the test's own
// (loopback, ended by its PID), whose )SAVE, )LOAD, )COPY, )LIB, ⎕LIB and
// )DROP reach the client's library folder and nothing beyond the client's
// libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "app/front_end.h"
#include "app/remote_session_test_support.h"
#include "host/files/server_made_files.h"

namespace zelk::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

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

// A file in the client's library that the server session did not make is
// the user's: a workspace of his that a server session saved over would
// run the server's latent expression as the user at his next )LOAD.  The
// session replaces, writes into, renames or deletes such a file only as
// the user allows (refused by default, asked naming the file, or allowed),
// while what it made itself in the session is its own to save again.
TEST(RemoteWorkspaceFiles, TheUsersOwnFilesChangeOnlyAsHeAllows) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  // The user's workspace and native file, made in his own session.
  for (const std::string& line : {std::string("MINE←'the user''s'"), ")WSID " + s.library + "/MYWORK",
                                  std::string(")SAVE"), "'" + s.library + "/NOTES' ⎕NCREATE 1",
                                  std::string("'notes' ⎕NWRITE 1 4"), std::string("⎕NUNTIE 1")})
    ASSERT_TRUE(s.LocalLine(line)) << line << "\n" << s.h.SessionText();
  const std::string mine = s.library + "/MYWORK", notes = s.library + "/NOTES";
  const std::string saved = FileText(mine);
  ASSERT_FALSE(saved.empty()) << s.h.SessionText();

  // Refused by default, in the client's words, which say that its setting
  // refused it, without a box; nothing of the user's changes.
  EXPECT_EQ(s.h.frontEnd.settings.block.server_user_files, "refuse");
  const std::string plant[] = {"⎕LX←'X←⎕HOST ''id > " + s.outside + "/ran'''", ")WSID MYWORK"};
  for (const std::string& line : plant) ASSERT_TRUE(s.Line(line)) << s.Text();
  const std::string refused[] = {")SAVE", ")DROP MYWORK", "'NOTES' ⎕NCREATE 2", "⎕NERASE 'NOTES'",
                                 "'MOVED' ⎕NRENAME 'NOTES'", "'NOTES' ⎕NTIE 3", "'planted' ⎕NWRITE 3 4",
                                 "'ZELK' 'ZELK' ⎕NTYPE 'NOTES'"};
  for (const std::string& line : refused) ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  for (const std::string& line : {std::string(")SAVE"), std::string(")DROP MYWORK"), std::string("'planted' ⎕NWRITE 3 4")})
    EXPECT_TRUE(Contains(s.After(line), "Refused by the client's setting server_user_files")) << line << "\n" << s.Text();
  // Reading is the session's: the tie reads what the user wrote.
  ASSERT_TRUE(s.Line("⎕NREAD 3 4 5 0"));
  EXPECT_TRUE(Contains(s.After("⎕NREAD 3 4 5 0"), "notes\n")) << s.Text();
  EXPECT_EQ(FileText(mine), saved);
  EXPECT_EQ(FileText(notes), "notes");
  EXPECT_FALSE(fs::exists(s.library + "/MOVED"));
  EXPECT_TRUE(s.h.boxes.empty());

  // Asked: the box names the file; No refuses (as the user's answer), Yes
  // lets the save replace it.
  s.h.frontEnd.settings.block.server_user_files = "ask";
  s.h.boxAnswer = msgbox::kAnswerNo;
  ASSERT_TRUE(s.Line(")SAVE")) << s.Text();
  EXPECT_TRUE(Contains(s.Answer(), "Refused by the client's user")) << s.Text();
  ASSERT_EQ(s.h.boxes.size(), 1u);
  EXPECT_TRUE(Contains(s.h.boxes[0], "replace this file of yours")) << s.h.boxes[0];
  EXPECT_TRUE(Contains(s.h.boxes[0], mine)) << s.h.boxes[0];
  EXPECT_EQ(FileText(mine), saved);
  s.h.boxAnswer = msgbox::kAnswerYes;
  ASSERT_TRUE(s.Line(")SAVE")) << s.Text();
  EXPECT_FALSE(Contains(s.Answer(), "ERROR")) << s.Text();
  EXPECT_NE(FileText(mine), saved);
  // Replaced with his leave, it is the session's now: saved again without
  // a box.
  ASSERT_TRUE(s.Line(")SAVE")) << s.Text();
  EXPECT_EQ(s.h.boxes.size(), 2u);

  // A workspace and a file the session made are its own: saved, written,
  // renamed and dropped without a box, whatever the setting.
  s.h.frontEnd.settings.block.server_user_files = "refuse";
  for (const char* line : {")WSID FRESH", ")SAVE", ")SAVE", "'MADE' ⎕NCREATE 4", "'one' ⎕NWRITE 4 4",
                           "⎕NUNTIE 4", "'MADE' ⎕NTIE 4", "'two' ⎕NWRITE 4 4", "'MADE2' ⎕NRENAME 4",
                           "⎕NUNTIE 4", "⎕NERASE 'MADE2'", ")DROP FRESH"}) {
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
    EXPECT_FALSE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
  }
  EXPECT_FALSE(fs::exists(s.library + "/FRESH"));
  EXPECT_FALSE(fs::exists(s.library + "/MADE2"));
  EXPECT_EQ(s.h.boxes.size(), 2u);
}

// A server session's transfer files lie on the client's disc and go
// through the client as its workspaces do: )OUT writes nothing outside the
// client's libraries, never replaces a file of the user's he has not
// allowed, and never reaches the client's settings; a file it writes is
// the session's (the record names it); )IN reads it back from there.
TEST(RemoteWorkspaceFiles, TransferFilesGoThroughTheClientAsWorkspacesDo) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  const std::string users = s.library + "/USERWS";
  std::ofstream(users) << "the user's";
  const std::string preferences = s.h.frontEnd.settings.folders.preferences;
  const std::string record = preferences + "/" + kServerMadeFilesName;
  // The client's settings (the record aside, which the gate makes when it
  // first checks it can be written).
  auto settingsFiles = [&] {
    std::set<std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(preferences))
      if (e.path().string() != record) files.insert(e.path().string());
    return files;
  };
  const std::set<std::string> settingsBefore = settingsFiles();
  ASSERT_TRUE(s.Line("X←42")) << s.Text();
  // A path outside the folders is denied; the user's own file is refused
  // by his setting, which the refusal names.
  const std::pair<std::string, const char*> refusals[] = {
      {s.outside + "/byout", "Permission denied"},
      {users, "Refused by the client's setting server_user_files"},
      {record, "Permission denied"},
      {preferences + "/ZELK", "Permission denied"},
  };
  for (const auto& [target, why] : refusals) {
    const std::string line = ")OUT " + target;
    ASSERT_TRUE(s.Line(line)) << s.Text();
    EXPECT_TRUE(Contains(s.After(line), why)) << line << "\n" << s.Text();
  }
  EXPECT_TRUE(fs::is_empty(s.outside));
  EXPECT_EQ(FileText(users), "the user's");
  EXPECT_EQ(settingsFiles(), settingsBefore);
  // The record holds only its own lines.
  std::ifstream lines(record);
  for (std::string line; std::getline(lines, line);) EXPECT_NE(line.find('\t'), std::string::npos) << line;

  // Its own transfer file: in the client's library, the session's, and
  // read back from there.
  ASSERT_TRUE(s.Line(")OUT MINE")) << s.Text();
  EXPECT_FALSE(Contains(s.After(")OUT MINE"), "ERROR")) << s.Text();
  const std::string mine = s.library + "/MINE.atf";
  ASSERT_TRUE(fs::exists(mine)) << s.Text();
  EXPECT_NE(ServerThatMadeFile(record, mine).value_or(""), "");
  for (const char* line : {")CLEAR", ")IN MINE", "X"}) ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  EXPECT_TRUE(Contains(s.After("X"), "42\n")) << s.Text();
  // A transfer file outside the libraries is not read.
  std::ofstream(s.outside + "/theirs.atf") << "";
  ASSERT_TRUE(s.Line(")IN " + s.outside + "/theirs.atf")) << s.Text();
  EXPECT_TRUE(Contains(s.After(")IN " + s.outside + "/theirs.atf"), "ERROR")) << s.Text();
}

// CONTINUE is what a hangup of the user's own session saves, and what he
// loads to go on: a server session never writes it, whatever the setting
// allows.  Its )CONTINUE fails and the session goes on; a save, a file or
// a rename by that name is refused; the user's CONTINUE stays as it was.
TEST(RemoteWorkspaceFiles, AServerSessionNeverWritesTheUsersContinue) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  s.h.frontEnd.settings.block.server_user_files = "allow";
  const std::string continued = s.library + "/CONTINUE";
  // A )CONTINUE that was saved would end the session: its window and task
  // go, and are not looked at then.
  const auto open = [&] {
    const auto& shells = s.h.frontEnd.Shells();
    return std::find(shells.begin(), shells.end(), s.shell) != shells.end();
  };
  const int waits = s.task->inputWaits;
  s.Submit(")CONTINUE");
  ASSERT_TRUE(s.h.RunUntil([&] { return !open() || (s.task->inputWaits > waits && s.task->IsWaitingForInput()); }));
  ASSERT_TRUE(open()) << "the server session's )CONTINUE was saved";
  EXPECT_TRUE(Contains(s.Answer(), "Permission denied")) << s.Text();
  EXPECT_FALSE(fs::exists(continued));
  ASSERT_TRUE(s.Line("1+1")) << s.Text();
  EXPECT_EQ(s.Answer(), "2\n      \n") << s.Text();
  for (const char* line : {")WSID CONTINUE", ")SAVE", "'continue' ⎕NCREATE 1", "'OTHER' ⎕NCREATE 2",
                           "'CONTINUE' ⎕NRENAME 2"}) {
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  }
  EXPECT_TRUE(Contains(s.After(")SAVE"), "Permission denied")) << s.Text();
  EXPECT_TRUE(Contains(s.After("'continue' ⎕NCREATE 1"), "Permission denied")) << s.Text();
  EXPECT_TRUE(Contains(s.After("'CONTINUE' ⎕NRENAME 2"), "Permission denied")) << s.Text();
  EXPECT_FALSE(fs::exists(continued));
  EXPECT_FALSE(fs::exists(s.library + "/continue"));

  // The user's own CONTINUE is neither replaced nor dropped.
  ASSERT_TRUE(s.LocalLine(")WSID " + continued));
  ASSERT_TRUE(s.LocalLine(")SAVE"));
  const std::string users = FileText(continued);
  ASSERT_FALSE(users.empty());
  for (const char* line : {")SAVE", ")DROP CONTINUE", ")CONTINUE"}) ASSERT_TRUE(s.Line(line)) << s.Text();
  EXPECT_EQ(FileText(continued), users);
  EXPECT_TRUE(s.h.boxes.empty());
}

// A hangup save of the user's sessions takes CONTINUE, CONTINUE and a
// session's number, the same with _2, _3 ... after it, and writes editors'
// texts beside them (CONTINUE-FOO.txt): a server session that made any of
// them first would have the user's next hangup save go elsewhere and leave
// its own file under the name he loads.  So does the copy a hangup saves
// of a server session (SERVER-HOST-PORT-SESSIONn): one under another
// server's name would have the user take it for that server's work.  None
// is a server session's to make, by any road, nor to rename a file to, nor,
// when the user has one, to write, rename or delete, whatever the setting
// allows; the session's own copy's name is its own.
TEST(RemoteWorkspaceFiles, NoNameAHangupSaveTakesIsAServerSessions) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  s.h.frontEnd.settings.block.server_user_files = "allow";
  ASSERT_TRUE(s.Line("X←42 ⋄ 'MINE' ⎕NCREATE 9")) << s.Text();
  const std::string own = "SERVER-127.0.0.1-" + std::to_string(s.server.port()) + "-SESSION" +
                          std::to_string(s.shell->number);
  const std::string names[] = {"CONTINUE1", "CONTINUE2", "CONTINUE_2", "CONTINUE2_2", "continue3", "CONTINUE-FOO.txt",
                               "CONTINUE2-FOO-2.txt", "SERVER-127.0.0.1-23457-SESSION9", "server-10.0.0.1-1-session2_2",
                               own + "1", "SERVER-" + own.substr(7) + "9-FOO.txt"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string n = name;
    const std::string made[] = {")SAVE " + n, "'" + n + "' ⎕NCREATE 1", "'" + n + "' ⎕FCREATE 2",
                                "'" + n + "' ⎕NRENAME 9"};
    for (const std::string& line : made) {
      ASSERT_TRUE(s.Line(line)) << s.Text();
      EXPECT_TRUE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
      EXPECT_FALSE(fs::exists(s.library + "/" + n)) << line;
    }
    // The user's own workspace of that name.
    ASSERT_TRUE(s.LocalLine(")SAVE " + s.library + "/" + n)) << s.h.SessionText();
    const std::string users = FileText(s.library + "/" + n);
    ASSERT_FALSE(users.empty());
    const std::string changed[] = {")DROP " + n, "⎕NERASE '" + n + "'", "'OTHER' ⎕NRENAME '" + n + "'",
                                   "'" + n + "' ⎕NTIE 3 ⋄ 'planted' ⎕NAPPEND 3"};
    for (const std::string& line : changed) {
      ASSERT_TRUE(s.Line(line)) << s.Text();
      EXPECT_TRUE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
    }
    ASSERT_TRUE(s.Line("⎕NUNTIE 1 3")) << s.Text();
    EXPECT_EQ(FileText(s.library + "/" + n), users);
    EXPECT_FALSE(fs::exists(s.library + "/OTHER"));
  }
  // Names that only hold the word are the session's as any other, and so
  // is its own copy's, with what a hangup puts after it.
  for (const std::string& line : {std::string(")SAVE MYCONTINUE"), std::string("'NOTCONTINUE' ⎕NCREATE 1"),
                                  ")SAVE " + own, ")SAVE " + own + "_2", "'" + own + "-FOO.txt' ⎕NCREATE 2"}) {
    ASSERT_TRUE(s.Line(line)) << s.Text();
    EXPECT_FALSE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
  }
  EXPECT_TRUE(s.h.boxes.empty());
}

// The client's own settings are never a server session's, even where a
// library folder holds them: its preference file, its key and its record
// of what server sessions made are neither read nor written, nor is a file
// made beside them.
TEST(RemoteWorkspaceFiles, TheClientsSettingsLieOutsideEveryLibrary) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  s.h.frontEnd.settings.block.server_user_files = "allow";
  const std::string preferences = s.h.frontEnd.settings.folders.preferences;
  ASSERT_TRUE(fs::is_directory(preferences));
  s.h.frontEnd.settings.block.library1 = fs::path(preferences).parent_path().string();
  const std::vector<std::string> before = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(preferences)) names.push_back(entry.path().filename());
    return names;
  }();
  const std::string lines[] = {
      "'" + preferences + "/" + kServerMadeFilesName + "' ⎕NCREATE 1",
      "'" + preferences + "/ZELK Preferences' ⎕NTIE 2",
      ")SAVE " + preferences + "/PLANTED",
  };
  for (const std::string& line : lines) {
    ASSERT_TRUE(s.Line(line)) << s.Text();
    EXPECT_TRUE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
  }
  std::vector<std::string> after;
  for (const auto& entry : fs::directory_iterator(preferences)) after.push_back(entry.path().filename());
  EXPECT_EQ(after, before);
}

// The line a local load of a workspace shows when it leaves the latent
// expression unrun.
std::string NotRunLine(const ClientLibrarySession& s) {
  return "⎕LX not run: made by a session on the server at 127.0.0.1 port " +
         std::to_string(s.server.port()) + "\n";
}

// A workspace a server session made runs nothing in the user's own
// sessions without his knowing: loaded there, its latent expression is
// left unrun and the session says why, however the server made the file
// (a save; a file it wrote with a workspace's bytes and renamed).  The
// client keeps that record itself: the file is the server's workspace
// byte for byte.  The user's own workspaces run theirs.  The mark follows
// the workspace, not its file: saved again by the user, it is still the
// server's (the save says so), until he assigns ⎕LX himself.
TEST(RemoteWorkspaceFiles, AWorkspaceAServerSessionMadeRunsNoLatentExpressionHere) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  ASSERT_TRUE(s.LocalLine("⎕LX←'MARK←''mine'''")) << s.h.SessionText();
  ASSERT_TRUE(s.LocalLine(")SAVE " + s.library + "/OWN")) << s.h.SessionText();

  for (const char* line : {"⎕LX←'MARK←''planted'''", ")SAVE NEWWS", ")SAVE STAGED",
                           "'STAGED' ⎕NTIE 1 ⋄ B←⎕NREAD 1 0 (⎕NSIZE 1) 0 ⋄ ⎕NUNTIE 1",
                           "'COPIED' ⎕NCREATE 1 ⋄ B ⎕NAPPEND 1 ⋄ ⎕NUNTIE 1", "'RENAMED' ⎕NRENAME 'COPIED'"}) {
    ASSERT_TRUE(s.Line(line)) << s.Text();
    EXPECT_FALSE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
  }
  ASSERT_EQ(FileText(s.library + "/RENAMED"), FileText(s.library + "/STAGED"));
  for (const char* name : {"NEWWS", "RENAMED"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(s.LocalLine("MARK←'none'")) << s.h.SessionText();
    const size_t from = s.h.SessionText().size();
    ASSERT_TRUE(s.LocalLine(")LOAD " + s.library + "/" + name)) << s.h.SessionText();
    ASSERT_TRUE(s.LocalLine("⎕LX")) << s.h.SessionText();
    ASSERT_TRUE(s.LocalLine("MARK")) << s.h.SessionText();
    const std::string shown = s.h.SessionText().substr(from);
    EXPECT_TRUE(Contains(shown, NotRunLine(s))) << shown;
    EXPECT_TRUE(Contains(shown, "MARK←'planted'\n")) << shown;
    EXPECT_TRUE(Contains(shown, "VALUE ERROR")) << shown;
  }
  // The user's own runs its own.  The server's saved again by the user,
  // under its name or another, is still the server's; once he has set its
  // ⎕LX himself, it is his.
  const std::string saved = "⎕LX stays unrun: made by a session on the server at 127.0.0.1 port " +
                            std::to_string(s.server.port()) + "\n";
  for (const std::string& line : {")LOAD " + s.library + "/OWN", std::string("MARK"),
                                  ")LOAD " + s.library + "/NEWWS", std::string(")SAVE"),
                                  ")SAVE " + s.library + "/RESAVED", std::string("MARK←'none'")})
    ASSERT_TRUE(s.LocalLine(line)) << s.h.SessionText();
  EXPECT_TRUE(Contains(s.h.SessionText(), "      MARK\nmine\n")) << s.h.SessionText();
  for (const char* name : {"NEWWS", "RESAVED"}) {
    SCOPED_TRACE(name);
    const size_t from = s.h.SessionText().size();
    for (const std::string& line : {")LOAD " + s.library + "/" + name, std::string("MARK")})
      ASSERT_TRUE(s.LocalLine(line)) << s.h.SessionText();
    const std::string shown = s.h.SessionText().substr(from);
    EXPECT_TRUE(Contains(shown, NotRunLine(s))) << shown;
    EXPECT_TRUE(Contains(shown, "VALUE ERROR")) << shown;
  }
  EXPECT_TRUE(Contains(s.h.SessionText(), "      )SAVE\n")) << s.h.SessionText();
  EXPECT_TRUE(Contains(s.h.SessionText().substr(s.h.SessionText().find("      )SAVE\n")), saved))
      << s.h.SessionText();
  const size_t mine = s.h.SessionText().size();
  for (const std::string& line : {std::string("⎕LX←⎕LX"), std::string(")SAVE"), ")LOAD " + s.library + "/RESAVED",
                                  std::string("MARK")})
    ASSERT_TRUE(s.LocalLine(line)) << s.h.SessionText();
  const std::string text = s.h.SessionText().substr(mine);
  EXPECT_TRUE(Contains(text, "      MARK\nplanted\n")) << text;
  EXPECT_FALSE(Contains(text, NotRunLine(s))) << text;
  EXPECT_FALSE(Contains(text, saved)) << text;
}

// A server session's ⎕SQL opens its database in the server's process: the
// file is the client's to allow first, as every file the session changes
// is.  The user's database changes only as his setting allows, a file
// outside the folders never, a new one is recorded as the server's; the
// plug-in is the server's own by name, and no SQL text attaches another
// file past the gate.
TEST(RemoteWorkspaceFiles, AServerSessionsDatabaseFileIsOneTheGateAllows) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  const std::string accounts = s.library + "/ACCOUNTS.db";
  for (const std::string& line : {"'" + accounts + "' ⎕NCREATE 1", std::string("'the user''s' ⎕NWRITE 1 4"),
                                  std::string("⎕NUNTIE 1")})
    ASSERT_TRUE(s.LocalLine(line)) << line << "\n" << s.h.SessionText();
  std::ofstream(s.outside + "/secret.db") << "the user's secret";
  const std::string record = s.h.frontEnd.settings.folders.preferences + "/" + kServerMadeFilesName;

  struct Row {
    std::string setting, line, answer;
  };
  const Row rows[] = {
      {"refuse", "1 ⎕SQL 'connect' 'sqlite' 'ACCOUNTS.db'", "Refused by the client's setting server_user_files"},
      {"refuse", "1 ⎕SQL 'connect' 'sqlite' '" + accounts + "'", "Refused by the client's setting server_user_files"},
      {"allow", "1 ⎕SQL 'connect' 'sqlite' '" + s.outside + "/secret.db'", "Permission denied"},
      {"allow", "1 ⎕SQL 'connect' 'sqlite' '" + s.outside + "/NEW.db'", "Permission denied"},
      {"allow", "1 ⎕SQL 'connect' '" + s.library + "/sqlite.so' 'NEW.db'", "by name only"},
      {"ask", "1 ⎕SQL 'connect' 'sqlite' 'ACCOUNTS.db'", "Refused by the client's user"},
      {"refuse", "2 ⎕SQL 'connect' 'sqlite' 'MADE.db'", " 0 0 0 0"},
      {"refuse", "2 ⎕SQL 'do' 'create table t (x integer)'", " 0 0 0 0"},
      {"refuse", "2 ⎕SQL 'do' 'ATTACH ''" + accounts + "'' AS a'", "attaches no other database file"},
      {"refuse", "2 ⎕SQL 'prepare' 'v' 'vacuum into ''" + s.library + "/COPY.db'''", "attaches no other"},
      {"refuse", "2 ⎕SQL 'do' 'insert into t values (1) -- attach'", " 0 0 1 0"},
      {"allow", "3 ⎕SQL 'connect' 'sqlite' 'ACCOUNTS.db'", " 0 0 0 0"},
  };
  s.h.boxAnswer = msgbox::kAnswerNo;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    s.h.frontEnd.settings.block.server_user_files = row.setting;
    ASSERT_TRUE(s.Line(row.line)) << s.Text();
    EXPECT_TRUE(Contains(s.After(row.line), row.answer)) << s.Text();
    if (row.setting != "allow") EXPECT_EQ(FileText(accounts), "the user's");
  }
  EXPECT_EQ(FileText(s.outside + "/secret.db"), "the user's secret");
  EXPECT_FALSE(fs::exists(s.outside + "/NEW.db"));
  EXPECT_FALSE(fs::exists(s.library + "/COPY.db"));
  // The database the session made is the server's in the record; so is the
  // user's it was allowed to change.
  EXPECT_GT(fs::file_size(s.library + "/MADE.db"), 0u);
  EXPECT_TRUE(ServerThatMadeFile(record, s.library + "/MADE.db").has_value());
  EXPECT_TRUE(ServerThatMadeFile(record, accounts).has_value());
}

// The record fails closed.  Unreadable, a local load cannot tell whose a
// workspace is and leaves its latent expression unrun, saying why; and a
// server session makes no file it could not note, by any road (a save, a
// native or component file, a rename to a new name), the reason in the
// log.  And a folder a server session moves keeps its files' marks when
// the record prunes the lines of files gone from where they were noted.
TEST(RemoteWorkspaceFiles, TheRecordOfWhatServerSessionsMadeFailsClosed) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  s.h.frontEnd.settings.block.server_user_files = "allow";
  ASSERT_TRUE(s.LocalLine("⎕LX←'MARK←''mine'''")) << s.h.SessionText();
  ASSERT_TRUE(s.LocalLine(")SAVE " + s.library + "/OWN")) << s.h.SessionText();
  fs::create_directory(s.library + "/SUB");
  for (const std::string& line : {std::string("⎕LX←'MARK←''planted'''"), std::string(")SAVE NEWWS"),
                                  ")SAVE " + s.library + "/SUB/INSIDE", std::string("'KEPT' ⎕NCREATE 1")}) {
    ASSERT_TRUE(s.Line(line)) << s.Text();
    EXPECT_FALSE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
  }
  const std::string record = s.h.frontEnd.settings.folders.preferences + "/" + kServerMadeFilesName;
  ASSERT_TRUE(fs::exists(record));

  // A record that cannot be read (here a folder in its place).
  fs::rename(record, record + ".kept");
  fs::create_directory(record);
  const std::string unknown = "⎕LX not run: the record of files made by sessions on servers cannot be read\n";
  for (const char* name : {"NEWWS", "OWN"}) {
    SCOPED_TRACE(name);
    const size_t from = s.h.SessionText().size();
    for (const std::string& line : {std::string("MARK←'none'"), ")LOAD " + s.library + "/" + name, std::string("MARK")})
      ASSERT_TRUE(s.LocalLine(line)) << s.h.SessionText();
    const std::string shown = s.h.SessionText().substr(from);
    EXPECT_TRUE(Contains(shown, unknown)) << shown;
    EXPECT_TRUE(Contains(shown, "VALUE ERROR")) << shown;
  }
  const size_t logged = s.h.logs.size();
  for (const char* line : {")SAVE MADE", "'NATIVE' ⎕NCREATE 2", "'COMPONENT' ⎕FCREATE 3", "'RENAMED' ⎕NRENAME 1"}) {
    ASSERT_TRUE(s.Line(line)) << s.Text();
    EXPECT_TRUE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
  }
  for (const char* name : {"MADE", "NATIVE", "COMPONENT", "RENAMED"})
    EXPECT_FALSE(fs::exists(s.library + "/" + name)) << name;
  ASSERT_GT(s.h.logs.size(), logged);
  EXPECT_TRUE(Contains(s.h.logs.back(), "the record of files made by sessions on servers cannot be written"))
      << s.h.logs.back();

  // Back, with the folder moved by the session and a thousand lines of
  // files long gone: the next note prunes, and the moved workspace is
  // still the server's.
  fs::remove(record);
  fs::rename(record + ".kept", record);
  ASSERT_TRUE(s.Line("'MOVED' ⎕NRENAME 'SUB'")) << s.Text();
  ASSERT_TRUE(fs::exists(s.library + "/MOVED/INSIDE")) << s.Text();
  {
    std::ofstream out(record, std::ios::app);
    for (int k = 0; k < 1100; ++k) out << "1 " << 1000000 + k << " - -\tgone\t" << s.library << "/gone" << k << "\n";
  }
  ASSERT_TRUE(s.Line("'LAST' ⎕NCREATE 5")) << s.Text();
  EXPECT_FALSE(Contains(s.After("'LAST' ⎕NCREATE 5"), "ERROR")) << s.Text();
  ASSERT_LT(fs::file_size(record), 2000u);
  const size_t from = s.h.SessionText().size();
  for (const std::string& line : {std::string("MARK←'none'"), ")LOAD " + s.library + "/MOVED/INSIDE", std::string("MARK")})
    ASSERT_TRUE(s.LocalLine(line)) << s.h.SessionText();
  const std::string shown = s.h.SessionText().substr(from);
  EXPECT_TRUE(Contains(shown, NotRunLine(s))) << shown;
  EXPECT_TRUE(Contains(shown, "VALUE ERROR")) << shown;
}

}  // namespace
}  // namespace zelk::testing
