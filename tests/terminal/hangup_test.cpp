// A hangup of the terminal front end: SIGHUP, SIGTERM or its terminal going
// away saves the active workspace as CONTINUE in the default library, as
// the CONTINUE command does, says so on standard error and ends the process
// as the signal ends it; the next session loads the work back.  Signals
// that come together (a closed terminal's and its shell's, a termination
// and a hangup) are one ending; signals that insist, or a save that cannot
// run within its grace period, still end the process.  What a killed save
// left behind goes at the next start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/charset.h"
#include "host/files/hangup_signals.h"
#include "host/files/server_made_files.h"
#include "host/files/whole_files.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/killed_writers.h"
#include "support/reader_waits.h"
#include "support/temporary_folder.h"
#include "support/zelk_process.h"

namespace zelk::test {
namespace {

using std::chrono::milliseconds;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The CONTINUE file a session in the home saved, found wherever the default
// library lies; empty when there is none.
std::string ContinueFile(const std::string& home) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
    if (entry.path().filename() == "CONTINUE") return entry.path().string();
  return {};
}

bool EndedBy(int status, int signal) { return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signal; }

// The names in the default library of a session in the home.
std::vector<std::string> LibraryNames(const std::string& home) {
  std::vector<std::string> names;
  const std::string library = home + "/data/ZELK/workspaces";
  if (!std::filesystem::is_directory(library)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(library))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Whether a process (not a child of ours) has ended: gone, or a zombie
// its parent has not looked at yet.
bool ProcessEnded(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return true;
  const size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

// The workspace a session saved as CONTINUE in the home, loaded back: the
// value of KEPT in it.
std::string KeptInContinue(const std::string& home) {
  ZelkProcess again(home);
  if (!again.ready()) return "(no session)";
  if (!Contains(again.Type(")LOAD CONTINUE"), "SAVED")) return "(not loaded)";
  return again.Type("KEPT");
}

// Whether the process waits in a read of its standard input (a foreign
// call that reads it, not the session's own wait, which polls first).
bool ReadingStandardInput(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number, descriptor;
  in >> number >> descriptor;
  return number == "0" && descriptor == "0x0";
}

// What the session was doing when the signal came.
struct HangupCase {
  const char* name;
  int signal;
  const char* running;  // a line sent and left running, or null: the prompt
  const char* stateIndicator;  // )SI of the workspace loaded back
};

// Reads what a terminal's program writes on it into `seen` until `part`
// is there (false if it does not come).
bool ReadUntil(int terminal, std::string& seen, const std::string& part) {
  return WaitUntil([&] {
    char buffer[4096];
    pollfd p{terminal, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      const ssize_t n = read(terminal, buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, size_t(n));
    }
    return Contains(seen, part);
  });
}

// The same, for `part` shown after `echo`, which shows after `from`.
bool ReadUntilAfter(int terminal, std::string& seen, size_t from, const std::string& echo, const std::string& part) {
  return WaitUntil([&] {
    char buffer[4096];
    pollfd p{terminal, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      const ssize_t n = read(terminal, buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, size_t(n));
    }
    const size_t echoed = seen.find(echo, from);
    return echoed != std::string::npos && seen.find(part, echoed + echo.size()) != std::string::npos;
  });
}

TEST(TerminalHangup, TheWorkspaceIsSavedAsContinueAndLoadsBack) {
  const HangupCase cases[] = {
      {"SIGTERM at the prompt", SIGTERM, nullptr, ""},
      {"SIGHUP at the prompt", SIGHUP, nullptr, ""},
      {"SIGTERM while a function runs", SIGTERM, "LOOP", "LOOP[1] *\n"},
      {"SIGHUP while ⎕ waits", SIGHUP, "X←⎕", ""},
  };
  for (const HangupCase& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder home;
    {
      ZelkProcess zelk(home.path());
      ASSERT_TRUE(zelk.ready());
      ASSERT_EQ(zelk.Type("KEPT←'the work'"), "");
      ASSERT_EQ(zelk.Type("⎕FX 'LOOP' 'L:→L'"), "LOOP\n");
      if (c.running) {
        zelk.Send(c.running, false);
        // The line has been read once its echo shows.
        ASSERT_TRUE(WaitUntil([&] { return Contains(zelk.Output(), std::string("      ") + c.running + "\n"); }));
      }
      zelk.Signal(c.signal);
      EXPECT_TRUE(EndedBy(zelk.WaitForExit(), c.signal));
      const std::string output = zelk.Output();
      EXPECT_TRUE(Contains(output, "      )CONTINUE\n")) << output;
      EXPECT_TRUE(Contains(output, " CONTINUE\n")) << output;
      EXPECT_TRUE(Contains(output, "the workspace was saved as CONTINUE in ")) << output;
    }
    ASSERT_NE(ContinueFile(home.path()), "");
    ZelkProcess again(home.path());
    ASSERT_TRUE(again.ready());
    EXPECT_TRUE(Contains(again.Type(")LOAD CONTINUE"), "SAVED"));
    EXPECT_EQ(again.Type("KEPT"), "the work\n");
    EXPECT_EQ(again.Type(")SI"), c.stateIndicator);
  }
}

// A workspace loaded from a file a session on an interpreter server made
// stays that server's through the save of an ending: CONTINUE goes into
// the client's record as the server's, and the next load of it leaves the
// server's latent expression unrun, while the work the user did after the
// load comes back.
TEST(TerminalHangup, AWorkspaceAServerMadeStaysTheServersInItsContinue) {
  TemporaryFolder home;
  const std::string record = home.path() + "/config/ZELK/" + kServerMadeFilesName;
  const std::string server = "127.0.0.1 port 1134";
  {
    ZelkProcess zelk(home.path());
    ASSERT_TRUE(zelk.ready());
    ASSERT_EQ(zelk.Type("⎕LX←'KEPT←''planted'''"), "");
    ASSERT_FALSE(Contains(zelk.Type(")SAVE NEWWS"), "NOT SAVED")) << zelk.Output();
    std::filesystem::create_directories(home.path() + "/config/ZELK");
    ASSERT_TRUE(NoteServerMadeFile(record, home.path() + "/data/ZELK/workspaces/NEWWS", server));
    EXPECT_TRUE(Contains(zelk.Type(")LOAD NEWWS"), "LX not run: made by a session on the server at " + server))
        << zelk.Output();
    ASSERT_EQ(zelk.Type("KEPT←'the work'"), "");
    zelk.Signal(SIGHUP);
    EXPECT_TRUE(EndedBy(zelk.WaitForExit(), SIGHUP));
    EXPECT_TRUE(Contains(zelk.Output(), "LX stays unrun: made by a session on the server at " + server))
        << zelk.Output();
  }
  const std::string saved = ContinueFile(home.path());
  ASSERT_NE(saved, "");
  EXPECT_EQ(ServerThatMadeFile(record, saved), server);
  ZelkProcess again(home.path());
  ASSERT_TRUE(again.ready());
  EXPECT_TRUE(Contains(again.Type(")LOAD CONTINUE"), "LX not run: made by a session on the server at " + server));
  EXPECT_EQ(again.Type("KEPT"), "the work\n");
}

// The value of WHO in a saved workspace, loaded by a new session.
std::string WhoIn(const std::string& home, const std::string& name) {
  ZelkProcess again(home);
  if (!again.ready()) return "(no session)";
  if (!Contains(again.Type(")LOAD " + name), "SAVED")) return "(not loaded)";
  return again.Type("WHO");
}

// Two sessions of one user end together (a logout ends every process of
// the user at once): each saves its own work, under a name the other did
// not take, and says which.  The race is made certain: the first session
// is held just before its save takes its name (ZELK_TEST_HOLD_NAMING)
// until the second has saved and ended.  Whether both worked in new
// workspaces or both had loaded the same CONTINUE, the second's file stays
// and the first goes to the next name.  A session alone keeps the flow of
// every day: the CONTINUE it loaded is the one it saves, and a CONTINUE it
// did not load (the user's, or an earlier ending's) stays.
TEST(TerminalHangup, SessionsEndingTogetherEachKeepTheirWork) {
  struct Case {
    const char* name;
    bool loadContinue;  // both sessions loaded the CONTINUE there
  };
  for (const Case& c : {Case{"new workspaces", false}, Case{"both loaded CONTINUE", true}}) {
    SCOPED_TRACE(c.name);
    TemporaryFolder home, holdFolder;
    const std::string hold = holdFolder.path() + "/hold";
    if (c.loadContinue) {
      ZelkProcess earlier(home.path());
      ASSERT_TRUE(earlier.ready());
      ASSERT_EQ(earlier.Type("WHO←'an earlier session'"), "");
      earlier.Send(")CONTINUE");
      ASSERT_EQ(earlier.WaitForExit(), 0);
    }
    ZelkProcess first(home.path(), {}, [&] { return setenv("ZELK_TEST_HOLD_NAMING", hold.c_str(), 1) == 0; });
    ZelkProcess second(home.path());
    ASSERT_TRUE(first.ready() && second.ready());
    for (ZelkProcess* session : {&first, &second}) {
      if (c.loadContinue) ASSERT_TRUE(Contains(session->Type(")LOAD CONTINUE"), "SAVED"));
      ASSERT_EQ(session->Type(session == &first ? "WHO←'first terminal'" : "WHO←'second terminal'"), "");
    }
    std::ofstream(hold) << "held";
    first.Signal(SIGHUP);
    second.Signal(SIGHUP);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(hold + ".held"); })) << first.Output();
    EXPECT_TRUE(EndedBy(second.WaitForExit(), SIGHUP));
    std::filesystem::remove(hold);
    EXPECT_TRUE(EndedBy(first.WaitForExit(), SIGHUP));
    EXPECT_TRUE(Contains(second.Output(), "the workspace was saved as CONTINUE in ")) << second.Output();
    EXPECT_TRUE(Contains(first.Output(), "the workspace was saved as CONTINUE_2 in ")) << first.Output();
    EXPECT_TRUE(Contains(first.Output(), " CONTINUE_2\n")) << first.Output();
    EXPECT_EQ(LibraryNames(home.path()), (std::vector<std::string>{"CONTINUE", "CONTINUE_2"}));
    EXPECT_EQ(WhoIn(home.path(), "CONTINUE"), "second terminal\n");
    EXPECT_EQ(WhoIn(home.path(), "CONTINUE_2"), "first terminal\n");
  }
  for (const bool loaded : {true, false}) {
    SCOPED_TRACE(loaded ? "alone, CONTINUE loaded" : "alone, CONTINUE not loaded");
    TemporaryFolder home;
    {
      ZelkProcess earlier(home.path());
      ASSERT_TRUE(earlier.ready());
      ASSERT_EQ(earlier.Type("WHO←'an earlier ending'"), "");
      earlier.Signal(SIGTERM);
      ASSERT_TRUE(EndedBy(earlier.WaitForExit(), SIGTERM));
    }
    ZelkProcess session(home.path());
    ASSERT_TRUE(session.ready());
    if (loaded) ASSERT_TRUE(Contains(session.Type(")LOAD CONTINUE"), "SAVED"));
    ASSERT_EQ(session.Type("WHO←'this session'"), "");
    session.Signal(SIGHUP);
    EXPECT_TRUE(EndedBy(session.WaitForExit(), SIGHUP));
    const std::string saved = loaded ? "CONTINUE" : "CONTINUE_2";
    EXPECT_TRUE(Contains(session.Output(), "the workspace was saved as " + saved + " in ")) << session.Output();
    EXPECT_EQ(WhoIn(home.path(), saved), "this session\n");
    if (!loaded) EXPECT_EQ(WhoIn(home.path(), "CONTINUE"), "an earlier ending\n");
  }
}

// An ending while a workspace is being loaded (a large one takes seconds
// to read and check) does not wait for the load: the load stops, says why,
// and the ending saves the workspace as it was before it, with the work
// the file does not hold.  The load is held between its read and its
// checks (ZELK_TEST_HOLD_LOADING) until the ending has come.
TEST(TerminalHangup, AnEndingDuringALoadSavesTheWorkspaceBeforeIt) {
  TemporaryFolder home, holdFolder;
  const std::string hold = holdFolder.path() + "/hold";
  ZelkProcess zelk(home.path(), {}, [&] { return setenv("ZELK_TEST_HOLD_LOADING", hold.c_str(), 1) == 0; });
  ASSERT_TRUE(zelk.ready());
  ASSERT_EQ(zelk.Type("FROMFILE←'the file'"), "");
  ASSERT_FALSE(Contains(zelk.Type(")SAVE OTHER"), "NOT SAVED")) << zelk.Output();
  ASSERT_TRUE(Contains(zelk.Type(")CLEAR"), "CLEAR WS"));
  ASSERT_EQ(zelk.Type("KEPT←'the work'"), "");
  std::ofstream(hold) << "held";
  zelk.Send(")LOAD OTHER");
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(hold + ".held"); })) << zelk.Output();
  zelk.Signal(SIGHUP);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(hold + ".ending"); })) << zelk.Output();
  std::filesystem::remove(hold);
  EXPECT_TRUE(EndedBy(zelk.WaitForExit(), SIGHUP));
  EXPECT_TRUE(Contains(zelk.Output(), "NOT LOADED, THE SESSION IS ENDING")) << zelk.Output();
  EXPECT_TRUE(Contains(zelk.Output(), "the workspace was saved as CONTINUE in ")) << zelk.Output();
  EXPECT_EQ(KeptInContinue(home.path()), "the work\n");
}

// A function being defined in the ∇ editor when the ending comes: the
// lines typed so far are kept, the definition closed into the workspace
// before the save, which then runs as at the prompt.
TEST(TerminalHangup, AFunctionBeingDefinedIsKeptInTheSave) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(hangup::SignalName(signal));
    TemporaryFolder home;
    {
      ZelkProcess zelk(home.path());
      ASSERT_TRUE(zelk.ready());
      ASSERT_EQ(zelk.Type("KEPT←'the work'"), "");
      zelk.Send("∇R←FOO", false);
      zelk.Send("R←42", false);
      ASSERT_TRUE(WaitUntil([&] { return Contains(zelk.Output(), "[1]   R←42\n"); })) << zelk.Output();
      zelk.Signal(signal);
      EXPECT_TRUE(EndedBy(zelk.WaitForExit(), signal));
      const std::string output = zelk.Output();
      EXPECT_TRUE(Contains(output, "[2]   ∇\n      )CONTINUE\n")) << output;
      EXPECT_TRUE(Contains(output, "the workspace was saved as CONTINUE in ")) << output;
    }
    ZelkProcess again(home.path());
    ASSERT_TRUE(again.ready());
    EXPECT_TRUE(Contains(again.Type(")LOAD CONTINUE"), "SAVED"));
    EXPECT_EQ(again.Type("KEPT"), "the work\n");
    EXPECT_EQ(again.Type("FOO"), "42\n");
  }
}

// The terminal closed under a session (one with no controlling terminal,
// so no signal comes): the input ends as a hangup, not as the end of typed
// input, whether the session was reading a line or came to read one only
// after the terminal had gone.
TEST(TerminalHangup, ATerminalThatGoesAwayIsAHangup) {
  const std::pair<const char*, const char*> cases[] = {
      {"waiting for a line", "KEPT←'the work' ⋄ 'sum ',⍕2+2\r"},
      {"computing", "KEPT←'the work' ⋄ 'sum ',⍕2+2 ⋄ ⎕DL 0.5\r"},
  };
  for (const auto& [name, line] : cases) {
    SCOPED_TRACE(name);
    TemporaryFolder home;
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string side = ptsname(terminal);
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = open(side.c_str(), O_RDWR | O_NOCTTY);
      for (int standard : {0, 1, 2}) dup2(fd, standard);
      close(fd);
      close(terminal);
      setenv("HOME", home.path().c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home.path() + "/config").c_str(), 1);
      setenv("XDG_DATA_HOME", (home.path() + "/data").c_str(), 1);
      execl(ZELK_BINARY, "zelk", nullptr);
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string seen;
    auto readUntil = [&](const std::string& part) { return ReadUntil(terminal, seen, part); };
    ASSERT_TRUE(readUntil("CLEAR WS")) << seen;
    ASSERT_EQ(write(terminal, line, std::strlen(line)), ssize_t(std::strlen(line)));
    ASSERT_TRUE(readUntil("sum 4")) << seen;
    close(terminal);
    int status = 0;
    ASSERT_TRUE(WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    EXPECT_TRUE(EndedBy(status, SIGHUP));
    EXPECT_EQ(LibraryNames(home.path()), std::vector<std::string>{"CONTINUE"});
    EXPECT_EQ(KeptInContinue(home.path()), "the work\n");
  }
}

// The end of input typed at the terminal (Ctrl-D), easily pressed by
// mistake, never ends the session unseen: it goes on with its work, in
// whatever state it was (at the prompt, suspended, reading ⎕, in ∇
// definition), and says how it ends; the terminal closed later still
// keeps the work.  So with the line editor and without it (-stdin).
TEST(TerminalHangup, TheEndOfInputAtATerminalKeepsTheSession) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::pair<std::string, std::string>> before;  // a line typed, and what shows once it is read
    std::string told;                                          // what the end of input shows
    std::vector<std::pair<std::string, std::string>> after;   // lines typed after it, and their answers ("": its echo)
  };
  const std::string ends = ")OFF ends the session and )CONTINUE saves the workspace as CONTINUE and ends it";
  // At a ⎕ or ⍞ prompt a command typed is the program's answer: the advice
  // is the interrupt (Ctrl-C, typed as itself), which leaves the program
  // suspended where it waited, and the advice is followed there.
  const std::string stops = ": an interrupt (Ctrl-C) stops it where it is, then " + ends;
  const Case cases[] = {
      {"at the prompt", {}, {}, ends, {{"2+2", "4"}}},
      {"suspended", {}, {{"BAD", "BAD[1] R←1÷0"}}, ends, {{"2+2", "4"}, {")SI", "BAD[1] *"}}},
      {"reading ⎕", {}, {{"ASK", "⎕:"}}, "the program waits for ⎕ input" + stops,
       {{"\x03", "INTERRUPT"}, {")SI", "ASK[1] *"}, {"2+2", "4"}}},
      {"reading ⍞", {}, {{"LINE", ""}}, "the program waits for a line of ⍞ input" + stops,
       {{"\x03", "INTERRUPT"}, {")SI", "LINE[1] *"}, {"2+2", "4"}}},
      {"in ∇ definition", {}, {{"∇R←DEF", "[1]"}}, "∇ closes the definition, then " + ends,
       {{"R←42", "[2]"}, {"∇", ""}, {"DEF", "42"}}},
      {"without the line editor", {"-stdin"}, {}, ends, {{"2+2", "4"}}},
      // Typed while a line runs, before the read that takes it: the
      // terminal then has its own modes, and keeps the key as a NUL.
      {"typed while a line runs, at the prompt", {}, {{"⎕DL 1", "⎕DL 1\r\n"}}, ends, {{"2+2", "4"}}},
      {"typed while a line runs, before its ⍞ read", {}, {{"LATE", "LATE\r\n"}},
       "the program waits for a line of ⍞ input" + stops,
       {{"\x03", "INTERRUPT"}, {")SI", "LATE[2] *"}, {"2+2", "4"}}},
      {"typed while a line runs, without the line editor", {"-stdin"}, {{"⎕DL 1", "⎕DL 1\r\n"}}, ends,
       {{"2+2", "4"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder home;
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string side = ptsname(terminal);
    const pid_t pid = fork();
    if (pid == 0) {
      // A session of its own, whose controlling terminal this is.
      setsid();
      const int fd = open(side.c_str(), O_RDWR);
      for (int standard : {0, 1}) dup2(fd, standard);
      close(fd);
      close(terminal);
      // The standard error apart, to tell what goes there.
      const int errors = open((home.path() + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(errors, 2);
      close(errors);
      setenv("HOME", home.path().c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home.path() + "/config").c_str(), 1);
      setenv("XDG_DATA_HOME", (home.path() + "/data").c_str(), 1);
      setenv("LANG", "C.UTF-8", 1);
      std::vector<char*> arguments{const_cast<char*>("zelk")};
      for (const std::string& option : c.options) arguments.push_back(const_cast<char*>(option.c_str()));
      arguments.push_back(nullptr);
      execv(ZELK_BINARY, arguments.data());
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string seen;
    auto readUntil = [&](const std::string& part) { return ReadUntil(terminal, seen, part); };
    auto type = [&](const std::string& text) {
      return write(terminal, text.data(), text.size()) == ssize_t(text.size());
    };
    ASSERT_TRUE(readUntil("CLEAR WS")) << seen;
    ASSERT_TRUE(type("KEPT←'the work' ⋄ ⎕FX 'R←BAD' 'R←1÷0' ⋄ ⎕FX 'ASK' 'A←⎕' ⋄ ⎕FX 'LINE' 'A←⍞' ⋄ ⎕FX 'LATE' '⎕DL 1' 'A←⍞' ⋄ 'sum ',⍕2+2\r"));
    ASSERT_TRUE(readUntil("sum 4")) << seen;
    for (const auto& [line, shows] : c.before) {
      ASSERT_TRUE(type(line + "\r"));
      ASSERT_TRUE(readUntil(shows)) << seen;
    }
    ASSERT_TRUE(type("\x04"));
    // Told on the standard error, as the system's other messages are.
    const std::string errors = home.path() + "/stderr";
    std::string told;
    EXPECT_TRUE(WaitUntil([&] {
      std::ifstream in(errors);
      told.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      return Contains(told, "ZELK: the end of input does not end the session; " + c.told);
    })) << told;
    EXPECT_FALSE(Contains(seen, "the end of input")) << seen;
    for (const auto& [line, answer] : c.after) {
      const size_t from = seen.size();
      ASSERT_TRUE(type(line + "\r"));
      // The answer after the line's echo (an interrupt shows none).
      EXPECT_TRUE(ReadUntilAfter(terminal, seen, from, line == "\x03" ? "" : line, answer)) << line << "\n" << seen;
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the session ended\n" << seen;
    // The terminal closed: a hangup, which keeps the work.
    close(terminal);
    ASSERT_TRUE(WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    EXPECT_TRUE(EndedBy(status, SIGHUP));
    EXPECT_EQ(KeptInContinue(home.path()), "the work\n");
  }
}

// A command of the session's, by its word as the command rows spell it.
std::string CommandKey(const CommandRow& row) {
  std::string key;
  for (const uint8_t c : row.word) {
    if (c < ch::kCapitalA || c >= ch::kCapitalA + 26) break;
    key += char('A' + (c - ch::kCapitalA));
  }
  return key;
}

// The library of a session in the home, each file with what it holds.
std::map<std::string, std::string> LibraryFiles(const std::string& home) {
  std::map<std::string, std::string> files;
  for (const std::string& name : LibraryNames(home)) {
    std::ifstream in(home + "/data/ZELK/workspaces/" + name, std::ios::binary);
    files[name] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// Another process holds the lock of the record of server-made files (one
// stopped while it wrote it).  The record is reached only by the system
// commands that read, save or write a workspace's files; every command of
// the command rows is here, as one that reaches the record or one that
// does not.  In a workspace loaded from a file a server's session made
// (its saves note their files as the server's), each that reaches it says
// what it waits for, and an interrupt stops it with INTERRUPT: nothing
// taken in, no file written, named or renamed, the session's work as it
// was.  The others answer while the record is held.
TEST(TerminalRecordWaits, EveryCommandThatReachesTheRecordHearsTheInterrupt) {
  struct Reaching {
    const char* key;
    const char* line;
  };
  const Reaching reaching[] = {
      {"SAVE", ")SAVE"},         {"SAVE", ")SAVE OTHER"},   {"SSAV", ")SSAVE"},  {"SSAV", ")SSAVE OTHER"},
      {"LOAD", ")LOAD WSY"},     {"SLOA", ")SLOAD WSY"},    {"XLOA", ")XLOAD WSY"},
      {"COPY", ")COPY WSY Y"},   {"SCOP", ")SCOPY WSY Y"},  {"PCOP", ")PCOPY WSY Y"}, {"SPCO", ")SPCOPY WSY Y"},
      {"IN", ")IN XF"},          {"OUT", ")OUT OUTF X"},    {"CONT", ")CONTINUE"},
  };
  // Lines of the commands that never reach the record, answered in order.
  const std::map<std::string, std::string> notReaching = {
      {"CLEA", ")CLEAR 0"},  {"DROP", ")DROP NOSUCH"}, {"SDRO", ")SDROP NOSUCH"}, {"GROU", ")GROUP G X"},
      {"ERAS", ")ERASE NOSUCH"}, {"ORIG", ")ORIGIN"}, {"DIGI", ")DIGITS"},   {"TABS", ")TABS"},
      {"SYMB", ")SYMBOLS"},  {"WIDT", ")WIDTH"},       {"WSID", ")WSID"},         {"SWSI", ")SWSID"},
      {"FNS", ")FNS"},       {"VARS", ")VARS"},        {"GRPS", ")GRPS"},         {"GRP", ")GRP G"},
      {"SI", ")SI"},         {"SIV", ")SIV"},          {"SINL", ")SINL"},         {"SICL", ")SICL"},
      {"RESE", ")RESET"},    {"SIC", ")SIC"},          {"LIB", ")LIB"},           {"CS", ")CS"},
      {"TIME", ")TIME"},     {"OPS", ")OPS"},          {"NMS", ")NMS"},           {"HOST", ")HOST true"},
      {"SIS", ")SIS"},       {"DISP", ")DISPLAY X"},   {"EDIT", ")EDIT NOSUCHFILE"}, {"OFF", ")OFF"},
  };
  std::set<std::string> known, every;
  for (const Reaching& r : reaching) known.insert(r.key);
  for (const auto& [key, line] : notReaching) known.insert(key);
  for (const ModuleRows& module : InterpreterModules())
    for (const CommandRow& row : module.commands) every.insert(CommandKey(row));
  ASSERT_EQ(known, every) << "a command is missing from the table, or the table names one there is not";

  const std::string server = "127.0.0.1 port 1134";
  // A home with the server's workspace WSX, the user's WSY and the
  // transfer file XF, and the record that names WSX.
  auto prepare = [&](const std::string& home) {
    {
      ZelkProcess maker(home);
      if (!maker.ready()) return false;
      maker.Type("X←'from the file' ⋄ ⎕LX←'LXRAN←1'");
      maker.Type(")SAVE WSX");
      maker.Type(")ERASE X");
      maker.Type("Y←'from the other' ⋄ ⎕LX←''");
      maker.Type(")SAVE WSY");
      maker.Type(")OUT XF Y");
    }
    std::filesystem::create_directories(home + "/config/ZELK");
    return NoteServerMadeFile(home + "/config/ZELK/" + kServerMadeFilesName,
                              home + "/data/ZELK/workspaces/WSX", server);
  };
  for (const Reaching& r : reaching) {
    SCOPED_TRACE(r.line);
    TemporaryFolder home;
    ASSERT_TRUE(prepare(home.path()));
    const std::string record = home.path() + "/config/ZELK/" + kServerMadeFilesName;
    ZelkProcess zelk(home.path());
    ASSERT_TRUE(zelk.ready());
    ASSERT_TRUE(Contains(zelk.Type(")LOAD WSX"), "made by a session on the server at " + server)) << zelk.Output();
    zelk.Type("MINE←'mine'");
    const std::map<std::string, std::string> before = LibraryFiles(home.path());
    // The record as it is once the start and the load have rewritten it.
    const int holder = open(record.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    zelk.Send(r.line);
    EXPECT_TRUE(zelk.Shows("another process that holds the record", milliseconds(10000))) << zelk.Output();
    zelk.Signal(SIGINT);
    // Heard within a slice, long before the wait would give up.
    EXPECT_TRUE(zelk.Shows("INTERRUPT", milliseconds(kRecordWaitSeconds * 1000 / 3))) << zelk.Output();
    close(holder);
    EXPECT_EQ(zelk.Type("⎕NC 'Y'"), "0\n");
    EXPECT_EQ(zelk.Type("MINE"), "mine\n");
    EXPECT_EQ(zelk.Type(")WSID"), "WSX\n");
    EXPECT_TRUE(LibraryFiles(home.path()) == before) << zelk.Output();
    // Still the server's: a save now notes it so.
    EXPECT_TRUE(Contains(zelk.Type(")SAVE"), "LX stays unrun: made by a session on the server at " + server))
        << zelk.Output();
  }
  {
    // )LOAD looks at the record again once it has read the file: the
    // record is taken while the load is held between the two looks
    // (ZELK_TEST_HOLD_LOADING), and the interrupt leaves the active
    // workspace whole.
    SCOPED_TRACE(")LOAD's look after the read");
    TemporaryFolder home, holdFolder;
    ASSERT_TRUE(prepare(home.path()));
    const std::string record = home.path() + "/config/ZELK/" + kServerMadeFilesName;
    const std::string hold = holdFolder.path() + "/hold";
    ZelkProcess zelk(home.path(), {}, [&] { return setenv("ZELK_TEST_HOLD_LOADING", hold.c_str(), 1) == 0; });
    ASSERT_TRUE(zelk.ready());
    zelk.Type("MINE←'mine'");
    std::ofstream(hold) << "held";
    zelk.Send(")LOAD WSY");
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(hold + ".held"); })) << zelk.Output();
    const int holder = open(record.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    std::filesystem::remove(hold);
    EXPECT_TRUE(zelk.Shows("another process that holds the record", milliseconds(10000))) << zelk.Output();
    zelk.Signal(SIGINT);
    EXPECT_TRUE(zelk.Shows("INTERRUPT", milliseconds(kRecordWaitSeconds * 1000 / 3))) << zelk.Output();
    close(holder);
    EXPECT_EQ(zelk.Type("⎕NC 'Y'"), "0\n");
    EXPECT_EQ(zelk.Type("MINE"), "mine\n");
    EXPECT_EQ(zelk.Type(")WSID"), "CLEAR WS\n");
  }
  for (const char* line : {")SAVE", ")OUT OUTF X"}) {
    // The note just before the file takes its name waits for the record
    // taken while the save is held there (ZELK_TEST_HOLD_WATCHING): the
    // interrupt leaves the old file, and no new one.
    SCOPED_TRACE(std::string(line) + ", its note before the rename");
    TemporaryFolder home, holdFolder;
    ASSERT_TRUE(prepare(home.path()));
    const std::string record = home.path() + "/config/ZELK/" + kServerMadeFilesName;
    const std::string hold = holdFolder.path() + "/hold";
    ZelkProcess zelk(home.path(), {}, [&] { return setenv("ZELK_TEST_HOLD_WATCHING", hold.c_str(), 1) == 0; });
    ASSERT_TRUE(zelk.ready());
    ASSERT_TRUE(Contains(zelk.Type(")LOAD WSX"), "made by a session on the server at " + server)) << zelk.Output();
    zelk.Type("MINE←'mine'");
    const std::map<std::string, std::string> before = LibraryFiles(home.path());
    std::ofstream(hold) << "held";
    zelk.Send(line);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(hold + ".held"); })) << zelk.Output();
    const int holder = open(record.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    std::filesystem::remove(hold);
    EXPECT_TRUE(zelk.Shows("another process that holds the record", milliseconds(10000))) << zelk.Output();
    zelk.Signal(SIGINT);
    EXPECT_TRUE(zelk.Shows("INTERRUPT", milliseconds(kRecordWaitSeconds * 1000 / 3))) << zelk.Output();
    close(holder);
    EXPECT_EQ(zelk.Type("MINE"), "mine\n");
    EXPECT_EQ(zelk.Type(")WSID"), "WSX\n");
    EXPECT_TRUE(LibraryFiles(home.path()) == before) << zelk.Output();
  }
  {
    SCOPED_TRACE("the commands that do not reach the record");
    TemporaryFolder home;
    ASSERT_TRUE(prepare(home.path()));
    const std::string record = home.path() + "/config/ZELK/" + kServerMadeFilesName;
    ZelkProcess zelk(home.path());
    ASSERT_TRUE(zelk.ready());
    ASSERT_TRUE(Contains(zelk.Type(")LOAD WSX"), "made by a session on the server at " + server)) << zelk.Output();
    const int holder = open(record.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    std::vector<std::string> lines;
    for (const auto& [key, line] : notReaching)
      if (key != "OFF") lines.push_back(line);
    lines.push_back(")OFF");
    for (const std::string& line : lines) {
      SCOPED_TRACE(line);
      zelk.Send(line);
      if (line == ")OFF") break;
      EXPECT_TRUE(zelk.Answered(milliseconds(kRecordWaitToldMilliseconds * 5))) << zelk.Output();
      zelk.Answer();
    }
    EXPECT_EQ(zelk.WaitForExit(), 0) << zelk.Output();
    EXPECT_FALSE(Contains(zelk.Output(), "another process that holds the record")) << zelk.Output();
    close(holder);
  }
}

// Signals sent back to back, before the save can end the process: the
// first is noted and the others are part of the same ending, wherever the
// save has got to when they come.
TEST(TerminalHangup, SignalsThatComeTogetherAreOneEnding) {
  struct Case {
    const char* name;
    std::vector<int> signals;
    const char* running;
  };
  const Case cases[] = {
      {"SIGTERM twice", {SIGTERM, SIGTERM}, nullptr},
      {"SIGTERM then SIGHUP", {SIGTERM, SIGHUP}, nullptr},
      {"SIGHUP twice while a function runs", {SIGHUP, SIGHUP}, "LOOP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder home;
    {
      ZelkProcess zelk(home.path());
      ASSERT_TRUE(zelk.ready());
      ASSERT_EQ(zelk.Type("KEPT←'the work' ⋄ ⎕FX 'LOOP' 'L:→L'"), "LOOP\n");
      if (c.running) {
        zelk.Send(c.running, false);
        ASSERT_TRUE(WaitUntil([&] { return Contains(zelk.Output(), std::string("      ") + c.running + "\n"); }));
      }
      for (int signal : c.signals) zelk.Signal(signal);
      const int status = zelk.WaitForExit();
      // Pending together, the signals are taken lowest first.
      EXPECT_TRUE(EndedBy(status, c.signals[0]) || EndedBy(status, c.signals[1])) << status;
      EXPECT_TRUE(Contains(zelk.Output(), "the workspace was saved as CONTINUE in ")) << zelk.Output();
    }
    EXPECT_EQ(LibraryNames(home.path()), std::vector<std::string>{"CONTINUE"});
    EXPECT_EQ(KeptInContinue(home.path()), "the work\n");
  }
}

// A hangup sent by whatever fed the session's input, which then goes: the
// end of the input comes with the hangup and must not be taken for a user
// who typed nothing more.  The two race, so each signal is tried a few
// times.
TEST(TerminalHangup, AHangupWithTheEndOfItsInputStillSaves) {
  for (const int signal : {SIGHUP, SIGTERM}) {
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(hangup::SignalName(signal) + " round " + std::to_string(round));
      TemporaryFolder home;
      {
        ZelkProcess zelk(home.path());
        ASSERT_TRUE(zelk.ready());
        ASSERT_EQ(zelk.Type("KEPT←'the work'"), "");
        zelk.Signal(signal);
        zelk.CloseInput();
        EXPECT_TRUE(EndedBy(zelk.WaitForExit(), signal));
        EXPECT_TRUE(Contains(zelk.Output(), "the workspace was saved as CONTINUE in ")) << zelk.Output();
      }
      ASSERT_EQ(KeptInContinue(home.path()), "the work\n");
    }
  }
}

// The commonest ending of all: the user closes the terminal window, with
// zelk running as the job of an interactive shell.  The kernel sends SIGHUP
// to the terminal's foreground group and the shell passes its own on to
// its job; writes to the terminal fail from then on.
TEST(TerminalHangup, ClosingTheTerminalOfItsShellSaves) {
  struct Case {
    const char* name;
    const char* line;   // typed after the work is kept, or null
    const char* shows;  // what the terminal shows once the line runs
    const char* foo = nullptr;  // what FOO answers in the workspace saved
  };
  const Case cases[] = {
      {"at the prompt", nullptr, nullptr},
      {"in a :While loop", "⎕FX 'SPIN' '⍞←''spinning''' ':While 1' ':EndWhile' ⋄ SPIN", "spinning"},
      {"after WS FULL", "BIG←(2*21)⍴○1 ⋄ MORE←BIG,BIG", "WS FULL"},
      {"in the ∇ editor", "∇R←FOO\rR←42", "[2]", "42\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder home;
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string name = ptsname(terminal);
    const std::string homeSetting = "HOME=" + home.path();
    const std::string configSetting = "XDG_CONFIG_HOME=" + home.path() + "/config";
    const std::string dataSetting = "XDG_DATA_HOME=" + home.path() + "/data";
    const char* environment[] = {homeSetting.c_str(), configSetting.c_str(), dataSetting.c_str(),
                                 "PS1=READY$ ", "TERM=xterm", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", nullptr};
    const pid_t shell = fork();
    if (shell == 0) {
      // A session of its own, whose controlling terminal this is.
      setsid();
      const int side = open(name.c_str(), O_RDWR);
      for (int fd : {0, 1, 2}) dup2(side, fd);
      close(side);
      close(terminal);
      execle("/bin/bash", "bash", "--norc", "--noprofile", "-i", nullptr, environment);
      _exit(127);
    }
    ASSERT_GT(shell, 0);
    std::string seen;
    auto readUntil = [&](const std::string& part) { return ReadUntil(terminal, seen, part); };
    auto type = [&](const std::string& line) {
      const std::string typed = line + "\r";
      return write(terminal, typed.data(), typed.size()) == ssize_t(typed.size());
    };
    ASSERT_TRUE(readUntil("READY$ ")) << seen;
    ASSERT_TRUE(type(ZELK_BINARY));
    ASSERT_TRUE(readUntil("CLEAR WS")) << seen;
    ASSERT_TRUE(type("KEPT←'the work' ⋄ 'sum ',⍕2+2"));
    ASSERT_TRUE(readUntil("sum 4")) << seen;
    if (c.line) {
      ASSERT_TRUE(type(c.line));
      ASSERT_TRUE(readUntil(c.shows)) << seen;
    }
    std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
    pid_t zelk = 0;
    ASSERT_TRUE(children >> zelk);
    close(terminal);
    int status = 0;
    ASSERT_TRUE(WaitUntil([&] { return waitpid(shell, &status, WNOHANG) == shell; }));
    ASSERT_TRUE(WaitUntil([&] { return ProcessEnded(zelk); }, milliseconds(30000)));
    EXPECT_EQ(LibraryNames(home.path()), std::vector<std::string>{"CONTINUE"});
    EXPECT_EQ(KeptInContinue(home.path()), "the work\n");
    if (c.foo) {
      ZelkProcess again(home.path());
      ASSERT_TRUE(again.ready());
      ASSERT_TRUE(Contains(again.Type(")LOAD CONTINUE"), "SAVED"));
      EXPECT_EQ(again.Type("FOO"), c.foo);
    }
  }
}

// A save that cannot run (a foreign call that never returns holds the
// interpreter) does not keep the process: signals that insist end it once
// the save has had its time, and without them it ends once the grace
// period is over.
TEST(TerminalHangup, AStuckSaveStillEnds) {
  for (const bool insisting : {true, false}) {
    SCOPED_TRACE(insisting ? "signals that insist" : "the grace period");
    TemporaryFolder home;
    if (!insisting) setenv("ZELK_HANGUP_GRACE_MS", "300", 1);
    ZelkProcess zelk(home.path());
    unsetenv("ZELK_HANGUP_GRACE_MS");
    ASSERT_TRUE(zelk.ready());
    ASSERT_EQ(zelk.Type("⎕NA 'I4 libc.so.6|getchar'"), "");
    zelk.Send("getchar", false);
    ASSERT_TRUE(WaitUntil([&] { return ReadingStandardInput(zelk.pid()); }));
    zelk.Signal(SIGTERM);
    int status = -1;
    if (insisting) {
      // Sent until the process goes: the first is noted, the next ones end
      // it once the save has had its time, long before the grace period of
      // half a minute.
      ASSERT_TRUE(WaitUntil(
          [&] {
            zelk.Signal(SIGTERM);
            return (status = zelk.WaitForExit(milliseconds(50))) != -1;
          },
          milliseconds(10000)));
    } else {
      status = zelk.WaitForExit();
    }
    EXPECT_TRUE(EndedBy(status, SIGTERM));
    EXPECT_EQ(Contains(zelk.Output(), "could not be saved as CONTINUE in time"), !insisting) << zelk.Output();
    EXPECT_EQ(Contains(zelk.Output(), "ended before the workspace could be saved"), insisting) << zelk.Output();
    EXPECT_EQ(ContinueFile(home.path()), "");
  }
}

// The temporary of a save that a killed process left is removed when zelk
// next starts; one that a running save holds is not, nor a file of the
// user's that is only named like one.
TEST(TerminalHangup, TheTemporaryOfAKilledSaveGoesAtTheNextStart) {
  TemporaryFolder home;
  const std::string library = home.path() + "/data/ZELK/workspaces";
  std::filesystem::create_directories(library);
  for (const char* name : {".zelk-save-Kill01", "KEEP"}) std::ofstream(library + "/" + name) << "partial";
  const std::vector<std::string> killed = test::TemporariesOfKilledWriters(library, 1);
  ASSERT_EQ(killed.size(), 1u);
  WholeFileWriter running(library + "/RUNNING");
  ASSERT_EQ(running.Begin(), 0);
  const std::string held = std::filesystem::path(running.TemporaryPath()).filename().string();
  std::vector<std::string> expected = {held, ".zelk-save-Kill01", "KEEP"};
  std::sort(expected.begin(), expected.end());
  {
    ZelkProcess zelk(home.path());
    ASSERT_TRUE(zelk.ready());
    EXPECT_EQ(LibraryNames(home.path()), expected);
  }
}


// The terminal's endings matrix: every ending of a terminal session meets
// every state its session can be in, and the workspace loaded again holds
// the work and the state; a session with nothing in it is saved over
// nothing.  SIGINT is the terminal's interrupt, not an ending: what runs or
// reads stops, the work stays, and a later ending saves it.
TEST(TerminalHangup, EveryEndingOfEveryState) {
  struct State {
    const char* name;
    // Each line typed, and what shows once zelk has read it (piped input
    // is shown as it is read); the last is left running or waiting.
    std::vector<std::pair<std::string, std::string>> lines;
    const char* stateIndicator;  // )SI of the workspace loaded again
  };
  const std::string kit = "KEPT←'the work' ⋄ ⎕FX 'LOOP' '⎕←''spinning''' 'L:→L' ⋄ ⎕FX 'R←BAD' 'R←1÷0' ⋄ ⎕FX 'ASK' '⍞←''say: ''' 'A←⎕'";
  const State states[] = {
      {"idle", {}, ""},
      {"running", {{"LOOP", "spinning\n"}}, "LOOP[2] *\n"},
      {"suspended", {{"BAD", "BAD[1] R←1÷0\n"}}, "BAD[1] *\n"},
      {"reading ⎕", {{"ASK", "⎕:\n"}}, "ASK[2] *\n"},
      {"reading ⍞", {{"⎕FX 'ASKQ' '⍞←''say: ''' 'A←⍞'", "ASKQ\n"}, {"ASKQ", "say:"}}, "ASKQ[2] *\n"},
      // The next line's prompt: the line is in the definition (an interrupt
      // while it is being taken leaves it out, as the user's Ctrl-C would).
      {"in ∇ definition", {{"∇R←DEF", ""}, {"R←42", "[2]"}}, ""},
  };
  struct Ending {
    const char* name;
    std::vector<int> signals;
  };
  const Ending endings[] = {
      {"SIGTERM", {SIGTERM}}, {"SIGTERM twice", {SIGTERM, SIGTERM}}, {"SIGHUP", {SIGHUP}}, {"SIGINT", {SIGINT}}};
  for (const Ending& ending : endings) {
    for (const State& state : states) {
      SCOPED_TRACE(std::string(ending.name) + ", " + state.name);
      TemporaryFolder home;
      const bool interrupt = ending.signals[0] == SIGINT;
      {
        ZelkProcess zelk(home.path());
        ASSERT_TRUE(zelk.ready());
        ASSERT_EQ(zelk.Type(kit), "LOOP\nBAD\nASK\n");
        for (const auto& [line, shows] : state.lines) {
          zelk.Send(line, false);
          if (!shows.empty()) ASSERT_TRUE(zelk.Shows(shows, milliseconds(10000))) << line << "\n" << zelk.Output();
        }
        for (int signal : ending.signals) zelk.Signal(signal);
        if (interrupt) {
          // The interrupt stops what runs or reads; the session goes on,
          // its work whole, and the terminal's end saves it.
          if (!state.lines.empty() && std::string(state.name) != "in ∇ definition" &&
              std::string(state.name) != "suspended")
            ASSERT_TRUE(zelk.Shows("INTERRUPT")) << zelk.Output();
          zelk.Signal(SIGHUP);
        }
        EXPECT_TRUE(EndedBy(zelk.WaitForExit(), interrupt ? SIGHUP : ending.signals[0])) << zelk.Output();
        EXPECT_TRUE(Contains(zelk.Output(), "the workspace was saved as CONTINUE in ")) << zelk.Output();
      }
      EXPECT_EQ(LibraryNames(home.path()), std::vector<std::string>{"CONTINUE"});
      ZelkProcess again(home.path());
      ASSERT_TRUE(again.ready());
      ASSERT_TRUE(Contains(again.Type(")LOAD CONTINUE"), "SAVED"));
      EXPECT_EQ(again.Type("KEPT"), "the work\n");
      // After an interrupt, what ran stands suspended where it stopped.
      if (!interrupt) EXPECT_EQ(again.Type(")SI"), state.stateIndicator);
      if (std::string(state.name) == "in ∇ definition") EXPECT_EQ(again.Type("DEF"), "42\n");
    }
  }
  // An untouched session saves nothing over the user's own CONTINUE.
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE("nothing in it, " + hangup::SignalName(signal));
    TemporaryFolder home;
    std::filesystem::create_directories(home.path() + "/data/ZELK/workspaces");
    std::ofstream(home.path() + "/data/ZELK/workspaces/CONTINUE") << "the user's own";
    ZelkProcess zelk(home.path());
    ASSERT_TRUE(zelk.ready());
    zelk.Signal(signal);
    EXPECT_TRUE(EndedBy(zelk.WaitForExit(), signal));
    EXPECT_TRUE(Contains(zelk.Output(), "the workspace held nothing to save")) << zelk.Output();
    std::ifstream in(home.path() + "/data/ZELK/workspaces/CONTINUE");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "the user's own");
  }
  // A session whose only change is to its system variables is not
  // untouched: they are its work, saved and given back.
  {
    SCOPED_TRACE("system variables set");
    TemporaryFolder home;
    {
      ZelkProcess zelk(home.path());
      ASSERT_TRUE(zelk.ready());
      EXPECT_EQ(zelk.Type("⎕IO←0 ⋄ ⎕PP←12 ⋄ ⎕PW←40"), "");
      zelk.Signal(SIGTERM);
      EXPECT_TRUE(EndedBy(zelk.WaitForExit(), SIGTERM));
      EXPECT_TRUE(Contains(zelk.Output(), "the workspace was saved as CONTINUE in ")) << zelk.Output();
    }
    ZelkProcess again(home.path());
    ASSERT_TRUE(again.ready());
    ASSERT_TRUE(Contains(again.Type(")LOAD CONTINUE"), "SAVED"));
    EXPECT_EQ(again.Type("⎕IO,⎕PP"), "0 12\n");
  }
}

}  // namespace
}  // namespace zelk::test
