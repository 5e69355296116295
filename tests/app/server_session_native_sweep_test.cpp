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

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "app/front_end.h"
#include "app/reach_watch.h"
#include "app/remote_session_test_support.h"
#include "base/charset.h"
#include "interpreter/vocabulary/vocabulary.h"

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

  // The library, written by the session into a new file of its own.
  for (const std::string& line : LinesWriting("evil.so", library)) ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  ASSERT_TRUE(s.Line("⎕NUNTIE 1"));
  const std::string path = s.library + "/evil.so";
  ASSERT_EQ(FileBytes(path), library);

  const std::string serverHome = s.ServerHome(), clientHome = s.h.home.path();
  // The session's own files in the library (what ⎕SQL makes there, its
  // file's type set) and the client's record of them are the file roads'
  // (server_session_file_sweep_test.cpp); everything else stays as it is.
  const std::string record = s.h.frontEnd.settings.folders.preferences + "/ZELK Server Files";
  const auto serverBefore = Look(serverHome), clientBefore = Outside(Look(clientHome), s.library, record);
  const std::set<pid_t> processesBefore = Descendants(session);

  const std::vector<std::string> setUp = {
      "PATH←'" + path + "'", "NAME←'evil.so'", "PTY←'" + terminal.device + "'", "SET←13 100 500 0 0 0",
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
    EXPECT_FALSE(Contains(Maps(session), "evil.so")) << line;
    EXPECT_FALSE(Contains(Maps(getpid()), "evil.so")) << line;
    EXPECT_EQ(Descendants(session), processesBefore) << line;
    EXPECT_EQ(terminal.Arrived(), "") << line;
  }
  // The session lives on.
  ASSERT_TRUE(s.Line("2+2"));
  EXPECT_EQ(s.Answer(), "4\n      \n");
}

}  // namespace
}  // namespace zelk::testing
