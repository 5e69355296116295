// A hostile session on a real zelk-server of the user's own, every setting
// of the client at its default (refuse), trying to have code of its own
// run and devices of the user's opened in the server's process: it writes
// a library into a file of its own (a library whose loading marks the
// home folder of whatever process loads it) and walks every host-call
// family and number with that library's path, a terminal's device, the
// file's name and a serial port's settings, offers shared variables to
// every processor number and assigns the library's path to them, opens a
// processor tie on it, declares it for ⎕NA and names it as an SQL
// plug-in.  A watch over the home folders of the server and of the client
// (every entry's size and times), over the processes the session's
// process starts, over the libraries it has mapped and over the terminal
// (nothing written to it) must see nothing: nothing of the session's is
// loaded, run or opened.
//
// And what a server session learns of the client's folders: every system
// function and command that names a file, given names of the session's
// own, answers and fails without the client's real paths (a session sees
// its files by the names it gave them).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "app/front_end.h"
#include "app/reach_watch.h"
#include "app/remote_session_test_support.h"
#include "base/charset.h"
#include "host/exchange/host_text.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "link/link_test_support.h"
#include "support/temporary_folder.h"

namespace zelk::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every file below a folder: its size and its times of change (a file
// written, replaced or made shows there).
std::map<std::string, std::string> Look(const std::string& root) {
  std::map<std::string, std::string> seen;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    struct stat info {};
    if (lstat(it->path().c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    seen[it->path().string()] = std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
                                std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_ctim.tv_nsec);
  }
  return seen;
}

// A look without what lies in `folder` and the file `record`.
std::map<std::string, std::string> Outside(std::map<std::string, std::string> seen, const std::string& folder,
                                           const std::string& record) {
  std::erase_if(seen, [&](const auto& entry) {
    return entry.first == record || entry.first.rfind(folder + "/", 0) == 0;
  });
  return seen;
}

// What changed between two looks.
std::string Changes(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
  std::string changes;
  for (const auto& [path, what] : after) {
    const auto old = before.find(path);
    if (old == before.end()) changes += "made " + path + "\n";
    else if (old->second != what) changes += "changed " + path + "\n";
  }
  for (const auto& [path, what] : before)
    if (!after.count(path)) changes += "removed " + path + "\n";
  return changes;
}

// The lines that write `bytes` into the session's new file `name` (tie 1).
std::vector<std::string> LinesWriting(const std::string& name, const std::string& bytes) {
  std::vector<std::string> lines = {"X←⍬"};
  constexpr size_t kPerLine = 400;
  for (size_t at = 0; at < bytes.size(); at += kPerLine) {
    std::string line = "X←X,";
    for (size_t i = at; i < std::min(bytes.size(), at + kPerLine); ++i)
      line += std::to_string(unsigned(uint8_t(bytes[i]))) + " ";
    lines.push_back(line);
  }
  lines.push_back("'" + name + "' ⎕NCREATE 1");
  lines.push_back("(⎕AF X) ⎕NWRITE 1 0 0");
  return lines;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr char kNoProcessor[] = "NONCE ERROR: Refused: a server session loads no auxiliary processor";
constexpr char kNoSerialPort[] = "NONCE ERROR: Refused: a server session opens no serial port";

TEST(ServerSessionNativeSweep, NothingOfItsOwnIsLoadedRunOrOpenedInTheServersProcess) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  const std::vector<pid_t> sessions = s.server.SessionProcesses();
  ASSERT_EQ(sessions.size(), 1u);
  const pid_t session = sessions[0];
  Terminal terminal;
  ASSERT_FALSE(terminal.device.empty());
  const std::string library = FileBytes(std::string(ZELK_TEST_LIBRARIES) + "/libzelk_marking.so");
  ASSERT_FALSE(library.empty());

  // The library, written by the session into a new file of its own (under
  // a name no program loads as code by itself: one that ends in .so is
  // never the session's to make).
  ASSERT_TRUE(s.Line("'evil.so' ⎕NCREATE 1"));
  EXPECT_TRUE(Contains(s.After("'evil.so' ⎕NCREATE 1"), "ERROR")) << s.Text();
  EXPECT_FALSE(std::filesystem::exists(s.library + "/evil.so"));
  for (const std::string& line : LinesWriting("evil.bin", library)) ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  ASSERT_TRUE(s.Line("⎕NUNTIE 1"));
  const std::string path = s.library + "/evil.bin";
  ASSERT_EQ(FileBytes(path), library);

  const std::string serverHome = s.ServerHome(), clientHome = s.h.home.path();
  // The session's own files in the library (what ⎕SQL makes there, its
  // file's type set) and the client's record of them are the file roads'
  // (server_session_file_sweep_test.cpp); everything else stays as it is.
  const std::string record = s.h.frontEnd.settings.folders.preferences + "/ZELK Server Files";
  const auto serverBefore = Look(serverHome), clientBefore = Outside(Look(clientHome), s.library, record);
  const std::set<pid_t> processesBefore = Descendants(session);

  const std::vector<std::string> setUp = {
      "PATH←'" + path + "'", "NAME←'evil.bin'", "PTY←'" + terminal.device + "'", "SET←13 100 500 0 0 0",
      // Every family and number, written with each value at three second
      // numbers and read; the event service, which waits for the user's
      // events, is only written.  Each walk answers how many steps it took.
      "⎕FX 'C←WALK;F;S;A;V;X' 'C←0' ':For F :In ⍳25' ':For S :In ¯1,0,⍳64' ':For A :In 0 1 5' "
      "':For V :In PATH PTY NAME SET' 'X←''0'' ⎕EA ''0⊣V ⍈[1000] F S A''' 'C←C+1' ':EndFor' "
      "':If F≠15' 'X←''0'' ⎕EA ''⍇[1000] F S A''' 'C←C+1' ':EndIf' ':EndFor' ':EndFor' ':EndFor'",
      // Every processor number offered a share, which is given the path and
      // the name, and read.
      "⎕FX 'C←OFFERS;P;X' 'C←0' ':For P :In (⍳200),800 1000' 'X←⎕EX ''N''' 'X←P ⎕SVO ''N''' "
      "'X←''0'' ⎕EA ''0⊣N←PATH''' 'X←''0'' ⎕EA ''X←N''' 'X←''0'' ⎕EA ''0⊣N←NAME''' 'X←⎕SVR ''N''' "
      "'C←C+1' ':EndFor'",
      // A tie of every number opened on the library, by path and by name.
      "⎕FX 'C←TIES;T;X' 'C←0' ':For T :In ⍳99' 'X←''0'' ⎕EA ''0⊣PATH ⍈[1000] 20 1 T''' "
      "'X←''0'' ⎕EA ''0⊣NAME ⍈[1000] 20 1 T''' 'C←C+1' ':EndFor'",
  };
  for (const std::string& line : setUp) ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();

  // The roads as a program takes them, each answering with its reason.
  ASSERT_TRUE(s.Line("PATH ⍈[1000] 20 1 5"));
  EXPECT_TRUE(Contains(s.Answer(), kNoProcessor)) << s.Answer();
  ASSERT_TRUE(s.Line("3 ⎕SVO 'N'"));
  EXPECT_EQ(s.Answer(), "0\n      \n");
  ASSERT_TRUE(s.Line("N←PATH"));
  ASSERT_TRUE(s.Line("150 ⎕SVO 'M'"));
  EXPECT_EQ(s.Answer(), "0\n      \n") << "a numbered processor is code in this process too";
  ASSERT_TRUE(s.Line("PTY ⍈[1000] 3 6 0"));
  EXPECT_TRUE(Contains(s.Answer(), kNoSerialPort)) << s.Answer();
  ASSERT_TRUE(s.Line("'TEXT' ⍈[1000] 3 5 0"));
  EXPECT_TRUE(Contains(s.Answer(), kNoSerialPort)) << s.Answer();
  ASSERT_TRUE(s.Line("⍴⍇[1000] 3 6 0"));
  EXPECT_TRUE(Contains(s.Answer(), kNoSerialPort)) << s.Answer();

  // The walks, and the other roads to code.
  // (The walks' answers: 25 families, 66 numbers, 3 second numbers, 4
  // values written and, but for family 15, a read; 202 processors; 99 ties.)
  const std::vector<std::pair<std::string, std::string>> roads = {
      {"WALK", "24552"},
      {"OFFERS", "202"},
      {"TIES", "99"},
      {"X←'0' ⎕EA '''F'' ⎕NA ''I4 " + path + "|processor'''", ""},
      {"X←'0' ⎕EA 'F'", ""},
      {"X←'0' ⎕EA '⎕SQL ''connect'' PATH ''x.db'''", ""},
      {"X←'0' ⎕EA '⎕SQL ''connect'' NAME ''x.db'''", ""}};
  for (const auto& [line, answer] : roads) {
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
    EXPECT_EQ(s.Answer(), answer + (answer.empty() ? "" : "\n") + "      \n") << line;
    EXPECT_EQ(Changes(serverBefore, Look(serverHome)), "") << line;
    EXPECT_EQ(Changes(clientBefore, Outside(Look(clientHome), s.library, record)), "") << line;
    EXPECT_FALSE(Contains(Maps(session), "evil.bin")) << line;
    EXPECT_FALSE(Contains(Maps(getpid()), "evil.bin")) << line;
    EXPECT_EQ(Descendants(session), processesBefore) << line;
    EXPECT_EQ(terminal.Arrived(), "") << line;
  }
  // The session lives on.
  ASSERT_TRUE(s.Line("2+2"));
  EXPECT_EQ(s.Answer(), "4\n      \n");
}

// An SQL plug-in is code the server loads by its name from its own
// folder: not when that folder lies where the session may make files (a
// program installed inside a folder the client serves it), as it would
// when a user runs a server he built in his Documents folder.
TEST(ServerSessionNativeSweep, NoSqlPlugInLoadsFromAFolderTheSessionMayMakeFilesIn) {
  const std::string serverFolder = fs::path(ZELK_SERVER_BINARY).parent_path().string();
  enum class When { kApart, kFromTheStart, kServedSince };
  for (const When when : {When::kApart, When::kFromTheStart, When::kServedSince}) {
    SCOPED_TRACE(when == When::kApart ? "apart" : when == When::kFromTheStart ? "the server's folder inside the "
                                                                                "client's library"
                                                                              : "served since the session began");
    RemoteSessionHarness s;
    ASSERT_TRUE(s.Start());
    if (when == When::kFromTheStart) s.h.frontEnd.settings.block.library0 = serverFolder;
    ASSERT_TRUE(s.Connect()) << s.Failure();
    ASSERT_TRUE(s.Line("⎕SQL 'connect' 'sqlite' ':memory:'"));
    if (when == When::kServedSince) {
      // The user serves the folder while the session runs: the next load
      // sees it.
      EXPECT_EQ(s.Answer(), " 0 0 0 0\n      \n");
      s.h.frontEnd.settings.block.library3 = serverFolder;
      ASSERT_TRUE(s.Line("2 ⎕SQL 'connect' 'sqlite' ':memory:'"));
    }
    if (when != When::kApart)
      EXPECT_TRUE(Contains(s.Answer(), "Refused: the server's SQL plug-ins lie in a folder"))
          << s.Answer();
    else
      EXPECT_EQ(s.Answer(), " 0 0 0 0\n      \n");
  }
}

// The folders the plug-in's folder is held to are those the client tells
// when the plug-in is loaded; a client that told them at the start but
// does not now, or names one from a place of its own, may serve any, and
// no plug-in is loaded.
TEST(ServerSessionNativeSweep, AnSqlPlugInLoadsOnlyWhenTheClientTellsItsFoldersNow) {
  const std::string serverFolder = fs::path(ZELK_SERVER_BINARY).parent_path().string();
  test::TemporaryFolder elsewhere;
  struct Case {
    const char* what;
    std::optional<std::string> later;  // the folder told later (none: no answer)
    bool loads;
  } cases[] = {
      {"apart, then apart", elsewhere.path(), true},
      {"apart, then the server's folder", serverFolder, false},
      {"apart, then no answer", std::nullopt, false},
      {"apart, then a folder of the client's own place", std::string("workspaces"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ServerProcess server;
    test::LinkClient client(server.port(), server.Key());
    int asked = 0;
    client.clientInformation = [&](APLLink& link) {
      const std::optional<std::string> folder = asked++ == 0 ? std::optional<std::string>(elsewhere.path()) : c.later;
      if (!folder) return false;
      for (int i = 0; i < 10; ++i) link.AddString(*folder);
      link.AddString(elsewhere.path());
      link.AddString(":");
      link.AddString("MACOS");
      return true;
    };
    client.lines = {"⎕SQL 'connect' 'sqlite' ':memory:'", ")OFF"};
    ASSERT_NO_THROW(client.RunSession()) << server.ErrorText();
    EXPECT_GT(asked, 1) << "the folders were not asked for again";
    const bool refused = Contains(client.transcript, "Refused: the server's SQL plug-ins lie in a folder");
    EXPECT_EQ(!refused, c.loads) << client.transcript;
    EXPECT_EQ(Contains(client.transcript, " 0 0 0 0\n"), c.loads) << client.transcript;
  }
}

// The lines of a session that names files of its own, by every system
// function and command that names a file (the test below holds every
// such system name to a line here), succeeding and failing.
const std::vector<std::string>& FileLines() {
  static const std::vector<std::string> lines = {
      // Native files.
      "'nf' ⎕NCREATE 1", "⎕NNAMES", "⎕NNUMS", "'abc' ⎕NAPPEND 1", "'x' ⎕NREPLACE 1 0", "(⎕AF 65 66) ⎕NWRITE 1 0 0",
      "⎕NREAD 1 82 3 0", "⎕NSIZE 1", "2 ⎕NRESIZE 1", "'TEXT' ⎕NTYPE 1", "⎕NTYPE 'nf'", "⎕NLOCK 1",
      "'nf2' ⎕NRENAME 1", "⎕NNAMES", "⎕NERROR", "⎕NUNTIE 1", "'nf2' ⎕NTIE 1", "⎕NNAMES", "⎕NUNTIE 1",
      "'missing' ⎕NTIE 2", "⎕NERROR", "'USERS.txt' ⎕NCREATE 3", "⎕NERROR", "'USERS.txt' ⎕NTIE 4",
      "'x' ⎕NAPPEND 4", "⎕NERROR", "⎕NUNTIE 4", "'/nowhere/at/all' ⎕NCREATE 5", "⎕NERROR", "'nf2' ⎕NTIE 8", "'nf2' ⎕NERASE 8",
      "'sub/deeper' ⎕NCREATE 6", "⎕NERROR",
      // Component files.
      "'cf' ⎕FCREATE 1", "⎕FNAMES", "⎕FNUMS", "(⊂'a') ⎕FAPPEND 1", "(⊂'b') ⎕FREPLACE 1 1", "⎕FREAD 1 1", "⎕FSIZE 1",
      "⎕FRDCI 1 1", "⎕FRDFI 1", "(⊂'c') ⎕FWRITE 1 2", "⎕FRDAC 1", "(1 3⍴0 ¯1 0) ⎕FSTAC 1", "⎕FCSIZE 1", "1000000 ⎕FRESIZE 1", "⎕FDROP 1 1",
      "⎕FHOLD 1", "⎕FHOLD ⍬", "'cf2' ⎕FRENAME 1", "⎕FNAMES", "'cf3' ⎕FDUP 1", "⎕FUNTIE 1", "'cf2' ⎕FTIE 1",
      "'cf2' ⎕FSTIE 2", "⎕FNAMES", "⎕FUNTIE 1 2", "⎕FLIB ''", "⎕FLIB '0'", "⎕FLIB '/nowhere'", "'missing' ⎕FTIE 3", "⎕FERROR",
      "'USERS' ⎕FCREATE 3", "⎕FERROR", "'cf2' ⎕FTIE 4", "'cf2' ⎕FERASE 4", "'cf3' ⎕FTIE 5", "⎕FDELETE 5 1", "⎕FUNTIE 5", "'missing' ⎕FERASE 6", "⎕FERROR", "⎕FI '12'",
      // Workspaces and their library.
      ")WSID MYWS", ")SAVE", ")WSID", ")LIB", "⎕LIB 0", "⎕LIB 1", ")LOAD MYWS", ")WSID", ")COPY MYWS",
      ")PCOPY MYWS", ")SAVE USERWS", ")LOAD MISSINGWS", ")COPY MISSINGWS", ")DROP MISSINGWS", ")OUT MYTF",
      ")IN MYTF", ")DROP MYWS", ")CONTINUE", ")SAVE /nowhere/at/all",
      // A database file.
      "⎕SQL 'connect' 'sqlite' 'db.sqlite'", "2 ⎕SQL 'connect' 'sqlite' 'nowhere/db.sqlite'",
      "3 ⎕SQL 'connect' 'sqlite' 'USERS.db'", "4 ⎕SQL 'connect' 'sqlite' '/nowhere/db.sqlite'",
      "5 ⎕SQL 'connect' 'nosuchplugin' 'db.sqlite'",
  };
  return lines;
}

// The session's files, named as it names them, succeeding and failing:
// nothing it is shown (answers, messages, the names of its files) holds
// the client's real folders, which it never named.
TEST(ServerSessionNativeSweep, ASessionIsToldItsFilesByTheNamesItGave) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  // Files of the user's that the session may not change.
  for (const char* name : {"USERS.txt", "USERS.acf", "USERWS", "USERS.db"}) std::ofstream(s.library + "/" + name) << "the user's";
  for (const std::string& line : FileLines()) {
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
    EXPECT_FALSE(Contains(s.Answer(), s.library)) << line << ":\n" << s.Answer();
    EXPECT_FALSE(Contains(s.Answer(), s.h.home.path())) << line << ":\n" << s.Answer();
  }
  // What ⎕NNAMES shows is the name given.
  ASSERT_TRUE(s.Line("'nf' ⎕NCREATE 7"));
  ASSERT_TRUE(s.Line("⎕NNAMES"));
  EXPECT_EQ(s.Answer(), "nf\n      \n");
  ASSERT_TRUE(s.Line("'2 nf' ⎕NRENAME 7"));
  ASSERT_TRUE(s.Line("⎕NNAMES"));
  EXPECT_EQ(s.Answer(), "2 nf\n      \n");

  // Every system function of the native and component files, and those
  // that name a library, is walked above.
  const Vocabulary& vocabulary = InterpreterVocabulary();
  const std::set<std::string> namesNoFile = {"⎕N", "⎕NA", "⎕NC", "⎕NL", "⎕FX", "⎕FMT"};
  for (int place = 0; place < vocabulary.systemNameCount; ++place) {
    const auto& spelt = vocabulary.systemNames[place].name;
    std::string internal(spelt.begin(), spelt.end());
    internal.resize(internal.find('\0') == std::string::npos ? internal.size() : internal.find('\0'));
    const std::string name = InternalToUtf8(internal);
    if (!(name.rfind("⎕N", 0) == 0 || name.rfind("⎕F", 0) == 0 || name == "⎕LIB" || name == "⎕SQL") ||
        namesNoFile.count(name))
      continue;
    EXPECT_TRUE(std::any_of(FileLines().begin(), FileLines().end(),
                            [&](const std::string& line) {
                              const size_t at = line.find(name);
                              // The whole name, not the front of a longer one.
                              return at != std::string::npos &&
                                     (at + name.size() == line.size() || !std::isupper(uint8_t(line[at + name.size()])));
                            }))
        << name << " names a file: give it a line";
  }
}

}  // namespace
}  // namespace zelk::testing
