// The component files of a remote session on the client's disc: a window
// application with a remote session on a zelk-server of the test's own
// (loopback, ended by its PID), whose ⎕FCREATE, ⎕FTIE, ⎕FSTIE, ⎕FAPPEND,
// ⎕FREAD, ⎕FREPLACE, ⎕FSIZE, ⎕FHOLD, ⎕FLIB, ⎕FRENAME and ⎕FERASE work on
// files in the client's library folder, never on the server's side and
// never beyond the client's libraries.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "app/main_form.h"
#include "app/remote_session_test_support.h"

namespace zelk::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The names of the files in a folder.
std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Step {
  const char* line;
  const char* shows;  // "" when the line must show no error and nothing else is checked
};

void RunSteps(ClientLibrarySession& s, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    ASSERT_TRUE(s.Line(step.line)) << step.line << "\n" << s.Text();
    if (*step.shows)
      EXPECT_TRUE(Contains(s.After(step.line), step.shows)) << step.line << "\n" << s.Text();
    else
      EXPECT_FALSE(Contains(s.After(step.line), "ERROR")) << step.line << "\n" << s.Text();
  }
}

TEST(RemoteComponentFiles, EveryOperationWorksOnTheClientsDisc) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  RunSteps(s, {
                  {"'ACCOUNTS' ⎕FCREATE 1", ""},
                  {"(⍳5) ⎕FAPPEND 1", "1\n"},
                  {"'second' ⎕FAPPEND 1", "2\n"},
                  {"⎕FREAD 1 1", "1 2 3 4 5\n"},
                  {"'changed' ⎕FREPLACE 1 1", ""},
                  {"⎕FREAD 1 1", "changed\n"},
                  {"2↑⎕FSIZE 1", "1 3\n"},
                  {"⎕FLIB 0", "ACCOUNTS\n"},
                  // The client's own words for what it refuses or lacks.
                  {"'ACCOUNTS' ⎕FCREATE 2", "File exists\nFILE I/O ERROR"},
                  {"'MISSING' ⎕FTIE 2", "FILE NOT IN SYSTEM"},
                  // The session's exclusive tie keeps a second tie out.
                  {"'ACCOUNTS' ⎕FTIE 2", "FILE OR COMPONENT HELD"},
                  {"'LEDGER' ⎕FRENAME 1", ""},
                  {"⎕FNAMES", "LEDGER\n"},
                  {"'more' ⎕FAPPEND 1", "3\n"},
                  {"⎕FUNTIE 1", ""},
                  // Two shared ties of one file, held together.
                  {"'LEDGER' ⎕FSTIE 2", ""},
                  {"'LEDGER' ⎕FSTIE 3", ""},
                  {"⎕FHOLD 2 3", ""},
                  {"'held' ⎕FAPPEND 2", "4\n"},
                  {"⎕FREAD 3 4", "held\n"},
                  {"⎕FHOLD 0⍴0", ""},
                  {"⎕FREAD 3 2", "second\n"},
                  {"⎕FUNTIE 2 3", ""},
              });
  // The file is the client's, under its new name only.
  const std::vector<std::string> names = FileNames(s.library);
  ASSERT_EQ(names.size(), 1u) << s.Text();
  EXPECT_TRUE(names[0].starts_with("LEDGER")) << names[0];
  EXPECT_GT(fs::file_size(s.library + "/" + names[0]), 0u);

  RunSteps(s, {{"'LEDGER' ⎕FTIE 1", ""}, {"'LEDGER' ⎕FERASE 1", ""}, {"⎕FNUMS", ""}});
  EXPECT_TRUE(fs::is_empty(s.library)) << s.Text();
  ASSERT_TRUE(s.Line("⎕FLIB 0"));
  EXPECT_FALSE(Contains(s.After("⎕FLIB 0"), "LEDGER")) << s.Text();
  // Nothing of it on the server's side.
  for (const char* name : {"ACCOUNTS", "LEDGER", "MISSING"}) {
    EXPECT_FALSE(AnyFileNamed(s.ServerHome(), name)) << name;
    EXPECT_FALSE(AnyFileNamed(fs::current_path().string(), name)) << name;
  }
}

// ⎕FLIB lists the client's component files, and only those: a file named
// with the component extension, or one typed as a component file, but no
// other file of the folder.
TEST(RemoteComponentFiles, TheLibraryListsOnlyTheClientsComponentFiles) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  { std::ofstream(s.library + "/notes.txt") << "plain text"; }
  { std::ofstream(s.library + "/OLD.AQF") << ""; }
  // A cleared workspace keeps the session's files on the client's disc.
  // A name with a folder takes no extension: the file is known by its type.
  const std::string typed = "'" + s.library + "/TYPED' ⎕FCREATE 2";
  RunSteps(s, {{")CLEAR", ""}, {"'NEW' ⎕FCREATE 1", ""}, {typed.c_str(), ""}, {"⎕FUNTIE 1 2", ""}});
  ASSERT_TRUE(s.Line("⎕FLIB 0"));
  EXPECT_TRUE(Contains(s.After("⎕FLIB 0"), "NEW\nOLD\nTYPED\n")) << s.Text();
  EXPECT_FALSE(Contains(s.After("⎕FLIB 0"), "notes")) << s.Text();
}

TEST(RemoteComponentFiles, ANameOutsideTheClientsLibrariesIsRefused) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  const std::string created = s.outside + "/EVIL";
  const std::string existing = s.outside + "/THERE";
  { std::ofstream(existing) << "secret"; }
  const std::string lines[] = {"'" + created + "' ⎕FCREATE 1", "'" + existing + "' ⎕FTIE 1",
                               "'" + existing + "' ⎕FSTIE 1", "⎕FERASE '" + existing + "'",
                               "'" + s.outside + "/STOLEN' ⎕FRENAME '" + existing + "'"};
  for (const std::string& line : lines) {
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
    EXPECT_TRUE(Contains(s.After(line), "Permission denied\nFILE I/O ERROR")) << line << "\n" << s.Text();
  }
  ASSERT_TRUE(s.Line("⎕FERROR"));
  EXPECT_TRUE(Contains(s.After("⎕FERROR"), "Permission denied")) << s.Text();
  // Nothing was written, removed or moved.
  EXPECT_FALSE(fs::exists(created));
  EXPECT_EQ(FileNames(s.outside), std::vector<std::string>{"THERE"});
  EXPECT_EQ(FileText(existing), "secret");
  EXPECT_TRUE(fs::is_empty(s.library));
  ASSERT_TRUE(s.Line("⍴⎕FNUMS"));
  EXPECT_TRUE(Contains(s.After("⍴⎕FNUMS"), "0\n")) << s.Text();
}

// A component larger than one request's piece travels in several, both
// ways, and comes back whole.
TEST(RemoteComponentFiles, ALargeComponentRoundTrips) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  RunSteps(s, {
                  {"X←1200000⍴'ABCDEFG'", ""},
                  {"'BIG' ⎕FCREATE 1", ""},
                  {"'small' ⎕FAPPEND 1", "1\n"},
                  {"X ⎕FAPPEND 1", "2\n"},
                  {"⎕FUNTIE 1", ""},
                  {"'BIG' ⎕FSTIE 1", ""},
                  {"Y←⎕FREAD 1 2", ""},
                  {"(X≡Y),⍴Y", "1 1200000\n"},
                  {"'after' ⎕FAPPEND 1", "3\n"},
                  {"⎕FREAD 1 3", "after\n"},
                  {"⎕FUNTIE 1", ""},
              });
  const std::vector<std::string> names = FileNames(s.library);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_GT(fs::file_size(s.library + "/" + names[0]), 1200000u);
}

// A session that ends with its files still tied and held makes no request
// after its link is gone: the session's process ends cleanly, and the
// client's file keeps every component written.
TEST(RemoteComponentFiles, ASessionEndsWithItsFilesStillTied) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.server.ErrorText();
  RunSteps(s, {
                  {"'KEPT' ⎕FCREATE 1", ""},
                  {"'one' ⎕FAPPEND 1", "1\n"},
                  {"⎕FUNTIE 1", ""},
              });
  std::vector<std::string> names = FileNames(s.library);
  ASSERT_EQ(names.size(), 1u);
  const std::string file = s.library + "/" + names[0];
  const uintmax_t before = fs::file_size(file);
  RunSteps(s, {
                  {"'KEPT' ⎕FSTIE 1", ""},
                  {"'KEPT' ⎕FSTIE 2", ""},
                  {"⎕FHOLD 1", ""},
                  {"'two' ⎕FAPPEND 2", "2\n"},
              });
  s.window->TypeText(gfx::FontCatalog::Shared().HostTextOf(")OFF"));
  s.window->SubmitInput();
  ASSERT_TRUE(s.h.RunUntil([&] { return s.h.frontEnd.Tasks().size() == 1; }));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!s.server.SessionProcesses().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(s.server.SessionProcesses().empty());
  const std::string errors = s.server.ErrorText();
  for (const char* bad : {"internal failure", "terminate", "Sanitizer", "runtime error"})
    EXPECT_FALSE(Contains(errors, bad)) << errors;
  // The component appended last is on the client's disc.
  EXPECT_EQ(FileNames(s.library), names);
  EXPECT_GT(fs::file_size(file), before);
}

// The servers these tests start wait for a file another session holds as
// a local tie waits, but a few milliseconds at a time instead of seconds.
// Set before the server starts; Reached tells whether the server took it
// (one that did not waits ten seconds a tie, and under load its answers
// come later than the tests wait for them).
struct ShortFileWaits {
  static constexpr const char* kSetting = "ZELK_FILE_WAITS=2,10,10";
  ShortFileWaits() { setenv("ZELK_FILE_WAITS", "2,10,10", 1); }
  ~ShortFileWaits() { unsetenv("ZELK_FILE_WAITS"); }
  static bool Reached(const test::ServerProcess& server) {
    const std::string environment = FileText("/proc/" + std::to_string(server.pid()) + "/environ");
    return Contains(std::string(1, '\0') + environment, std::string(1, '\0') + kSetting + '\0');
  }
};

// A further remote session of the same window application, on the same
// server: its lines are typed into its own window.
struct OtherRemoteSession {
  ClientLibrarySession& first;
  APLShell* shell = nullptr;
  TAPLPlainSession* window = nullptr;

  bool Open() {
    shell = OpenRemoteSession(first.h.frontEnd, "127.0.0.1", first.server.port(), first.h.Session());
    window = shell ? dynamic_cast<TAPLPlainSession*>(shell->sessionWindow) : nullptr;
    return window && first.h.RunUntil([&] { return shell->task->IsWaitingForInput(); });
  }
  // Types a line and waits for its end: what the window shows after it.
  std::string Line(const std::string& utf8) {
    APLTask* task = shell->task;
    const int waits = task->inputWaits;
    const std::string before = SessionTextOf(*window);
    TypeLine(*window, utf8);
    if (!first.h.RunUntil([&] { return task->inputWaits > waits && task->IsWaitingForInput(); }))
      return "(no answer)";
    const std::string after = SessionTextOf(*window);
    return after.substr(std::min(after.size(), before.size()));
  }
};

// The first session's answer to a line (what its window shows after it).
std::string RemoteAnswer(ClientLibrarySession& s, const std::string& line) {
  if (!s.Line(line)) return "(no answer)";
  return s.After(line);
}

// A component file on the client's disc that a server session ties is
// locked as the client's own ties lock it: a local session's exclusive tie
// keeps the server session's ties out, and its hold keeps the server
// session's update waiting and then refused, just as a second local
// session would be; shared ties of both admit each other and both write
// the file (the user lets server sessions write his files here).
TEST(RemoteComponentFiles, ALocalSessionsTieKeepsTheServerSessionsTiesOut) {
  ShortFileWaits waits;
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  ASSERT_TRUE(ShortFileWaits::Reached(s.server));
  s.h.frontEnd.settings.block.server_user_files = "allow";
  const std::string file = "'" + s.library + "/SHARED'";
  ASSERT_TRUE(s.LocalLine(file + " ⎕FCREATE 1"));
  EXPECT_TRUE(Contains(RemoteAnswer(s, file + " ⎕FSTIE 1"), "FILE OR COMPONENT HELD")) << s.Text();
  EXPECT_TRUE(Contains(RemoteAnswer(s, file + " ⎕FTIE 1"), "FILE OR COMPONENT HELD")) << s.Text();
  EXPECT_TRUE(Contains(RemoteAnswer(s, "⍴⎕FNUMS"), "0\n")) << s.Text();

  // Shared ties of both sessions; the local one holds the file while it
  // waits for ⍞, and the server session's update is refused meanwhile.
  ASSERT_TRUE(s.LocalLine("⎕FUNTIE 1"));
  ASSERT_TRUE(s.LocalLine(file + " ⎕FSTIE 1"));
  EXPECT_FALSE(Contains(RemoteAnswer(s, file + " ⎕FSTIE 1"), "ERROR")) << s.Text();
  ASSERT_TRUE(s.LocalLine("⎕FHOLD 1 ⋄ X←⍞"));
  EXPECT_TRUE(Contains(RemoteAnswer(s, "'remote' ⎕FAPPEND 1"), "FILE OR COMPONENT HELD")) << s.Text();
  ASSERT_TRUE(s.LocalLine("done"));
  EXPECT_TRUE(Contains(RemoteAnswer(s, "'remote' ⎕FAPPEND 1"), "1\n")) << s.Text();
  ASSERT_TRUE(s.LocalLine("'local' ⎕FAPPEND 1"));
  EXPECT_TRUE(Contains(RemoteAnswer(s, "⎕FREAD¨(1 1)(1 2)"), " remote local")) << s.Text();
  // While the server session has the file tied, a local native tie for
  // writing is refused, as it is against a local component tie.
  ASSERT_TRUE(s.LocalLine("⎕FUNTIE 1"));
  const size_t shown = SessionTextOf(*s.h.Session()).size();
  ASSERT_TRUE(s.LocalLine(file + " ⎕NTIE ¯1 2"));
  EXPECT_TRUE(Contains(SessionTextOf(*s.h.Session()).substr(shown), "ERROR")) << SessionTextOf(*s.h.Session());
}

// A server session's tie of a file another session keeps out waits as a
// local tie waits (20 attempts 30 ticks apart, with the servers' own
// timing) and goes on once the file comes free: the local session unties
// while the server session's ⎕FTIE, then its ⎕FSTIE, still waits (the
// user lets server sessions change his files, and so hold them).
TEST(RemoteComponentFiles, AServerSessionsTieWaitsForTheFileAsALocalTieWaits) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  s.h.frontEnd.settings.block.server_user_files = "allow";
  const std::string file = "'" + s.library + "/WAITED'";
  ASSERT_TRUE(s.LocalLine(file + " ⎕FCREATE 1"));
  for (const char* tie : {" ⎕FTIE 1", " ⎕FSTIE 1"}) {
    SCOPED_TRACE(tie);
    s.Submit(file + tie);
    EXPECT_FALSE(s.Done(1.5)) << s.Text();
    ASSERT_TRUE(s.LocalLine("⎕FUNTIE 1"));
    ASSERT_TRUE(s.Done(10)) << s.Text();
    EXPECT_FALSE(Contains(s.Answer(), "ERROR")) << s.Text();
    EXPECT_TRUE(Contains(RemoteAnswer(s, "⎕FNUMS"), "1\n")) << s.Text();
    // The server session's tie keeps the local one out in turn; given
    // back, the local session ties the file again for the next round.
    ASSERT_TRUE(s.Line("⎕FUNTIE 1"));
    ASSERT_TRUE(s.LocalLine(file + " ⎕FTIE 1"));
  }
}

// A tie that waits for a file another session keeps answers the user's
// interrupt at once, as a long loop does, in a server session and in a
// session of the window application: the wait ends with INTERRUPT, not
// with FILE OR COMPONENT HELD once its tries are over, the interrupt lost.
// Each line shows a word before it ties, so the interrupt comes once the
// line runs (one that came before would end the line unrun).
TEST(RemoteComponentFiles, ATieWaitingForAnotherSessionsFileAnswersAnInterrupt) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  s.h.frontEnd.settings.block.server_user_files = "allow";
  const std::string file = "'" + s.library + "/KEPT'";
  ASSERT_TRUE(s.LocalLine(file + " ⎕FCREATE 1"));
  s.Submit("⎕←'tying' ⋄ " + file + " ⎕FTIE 1");
  ASSERT_TRUE(s.h.RunUntil([&] { return Contains(s.Text(), "tying\n"); }, 20)) << s.Text();
  s.task->Interrupt(true);
  ASSERT_TRUE(s.Done(20)) << s.Text();
  EXPECT_TRUE(Contains(s.Answer(), "INTERRUPT")) << s.Text();
  EXPECT_FALSE(Contains(s.Answer(), "HELD")) << s.Text();

  // The server session keeps the file now; the local session's tie waits.
  ASSERT_TRUE(s.LocalLine("⎕FUNTIE 1"));
  ASSERT_TRUE(s.Line(file + " ⎕FTIE 1")) << s.Text();
  APLTask* local = s.h.frontEnd.FirstShell()->task;
  const int waits = local->inputWaits;
  TypeLine(*s.h.Session(), "⎕←'tying' ⋄ " + file + " ⎕FTIE 1");
  ASSERT_TRUE(s.h.RunUntil([&] { return Contains(SessionTextOf(*s.h.Session()), "tying\n"); }, 20))
      << SessionTextOf(*s.h.Session());
  local->Interrupt(true);
  ASSERT_TRUE(s.h.RunUntil([&] { return local->inputWaits > waits && local->IsWaitingForInput(); }, 20))
      << SessionTextOf(*s.h.Session());
  const std::string shown = SessionTextOf(*s.h.Session());
  const std::string after = shown.substr(shown.rfind("tying\n"));
  EXPECT_TRUE(Contains(after, "INTERRUPT")) << shown;
  EXPECT_FALSE(Contains(after, "HELD")) << shown;
}

// A hold keeps every other session's hold out, whichever session holds:
// while the server session holds the file (waiting for ⍞; the user lets it
// change and hold his files), the local session's ⎕FHOLD waits, and takes
// the file once it is given back.
TEST(RemoteComponentFiles, AServerSessionsHoldKeepsTheLocalSessionsHoldWaiting) {
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  s.h.frontEnd.settings.block.server_user_files = "allow";
  const std::string file = "'" + s.library + "/HELD'";
  ASSERT_TRUE(s.LocalLine(file + " ⎕FCREATE 1"));
  ASSERT_TRUE(s.LocalLine("⎕FUNTIE 1"));
  ASSERT_TRUE(s.LocalLine(file + " ⎕FSTIE 1"));
  EXPECT_FALSE(Contains(RemoteAnswer(s, file + " ⎕FSTIE 1"), "ERROR")) << s.Text();
  ASSERT_TRUE(s.Line("⎕FHOLD 1 ⋄ X←⍞"));

  APLTask* local = s.h.frontEnd.FirstShell()->task;
  const int waits = local->inputWaits;
  TypeLine(*s.h.Session(), "⎕FHOLD 1 ⋄ 'local' ⎕FAPPEND 1");
  const auto localDone = [&] { return local->inputWaits > waits && local->IsWaitingForInput(); };
  EXPECT_FALSE(s.h.RunUntil(localDone, 1.5)) << SessionTextOf(*s.h.Session());
  // Given back when the server session's line ends.
  ASSERT_TRUE(s.Line("done"));
  ASSERT_TRUE(s.h.RunUntil(localDone)) << SessionTextOf(*s.h.Session());
  EXPECT_TRUE(Contains(RemoteAnswer(s, "⎕FREAD 1 1"), "local\n")) << s.Text();
}

// A hold keeps every other program from a component file while it lasts,
// and an exclusive tie for as long as the tie does: of a file the server
// session did not make, either follows the user's setting for his own
// files, as a write does.  Refused by default (a share tie reads the file
// still), the server session's hold no longer keeps the user's own
// program waiting; asked, the box names the file and the hold.
TEST(RemoteComponentFiles, AServerSessionHoldsTheUsersFileOnlyAsHeAllows) {
  ShortFileWaits waits;
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  ASSERT_TRUE(ShortFileWaits::Reached(s.server));
  const std::string file = "'" + s.library + "/USERS'";
  for (const std::string& line : {file + " ⎕FCREATE 1", std::string("'mine' ⎕FAPPEND 1"), std::string("⎕FUNTIE 1")})
    ASSERT_TRUE(s.LocalLine(line)) << s.h.SessionText();
  // Refused, the session hears who refused it: the client's setting, not
  // the system (a local hold would wait, not fail).
  const std::string bySetting = "Refused by the client's setting server_user_files";
  EXPECT_TRUE(Contains(RemoteAnswer(s, file + " ⎕FTIE 2"), bySetting)) << s.Text();
  ASSERT_TRUE(s.LocalLine(file + " ⎕FSTIE 1")) << s.h.SessionText();
  EXPECT_FALSE(Contains(RemoteAnswer(s, file + " ⎕FSTIE 1"), "ERROR")) << s.Text();
  EXPECT_TRUE(Contains(RemoteAnswer(s, "⎕FREAD 1 1"), "mine\n")) << s.Text();
  // The server session holds nothing while it waits for ⍞...
  ASSERT_TRUE(s.Line("⎕FHOLD 1 ⋄ X←⍞")) << s.Text();
  EXPECT_TRUE(Contains(s.Answer(), bySetting + "\nFILE I/O ERROR")) << s.Text();
  // ... and the user's own program holds and writes at once.
  const size_t shown = SessionTextOf(*s.h.Session()).size();
  ASSERT_TRUE(s.LocalLine("⎕FHOLD 1 ⋄ 'local' ⎕FAPPEND 1 ⋄ ⎕FHOLD ⍬")) << s.h.SessionText();
  EXPECT_TRUE(Contains(SessionTextOf(*s.h.Session()).substr(shown), "\n2\n")) << s.h.SessionText();
  EXPECT_TRUE(s.h.boxes.empty());

  // Asked: the box names the file and the hold; No refuses it, as the
  // user's own answer; Yes lets it.
  s.h.frontEnd.settings.block.server_user_files = "ask";
  s.h.boxAnswer = msgbox::kAnswerNo;
  EXPECT_TRUE(Contains(RemoteAnswer(s, "⎕FHOLD 1"), "Refused by the client's user\n"))
      << s.Text();
  s.h.boxes.clear();
  ASSERT_TRUE(s.Line("⍝ the user is at the session again")) << s.Text();
  s.h.boxAnswer = msgbox::kAnswerYes;
  EXPECT_FALSE(Contains(RemoteAnswer(s, "⎕FHOLD 1 ⋄ ⎕FHOLD ⍬"), "ERROR")) << s.Text();
  ASSERT_EQ(s.h.boxes.size(), 1u);
  EXPECT_TRUE(Contains(s.h.boxes[0], "hold this file of yours")) << s.h.boxes[0];
  EXPECT_TRUE(Contains(s.h.boxes[0], s.library + "/USERS")) << s.h.boxes[0];
}

// Two server sessions of one client keep each other out of a component
// file as two local sessions do: an exclusive tie keeps out every other
// tie, a hold keeps out the other's updates until it is given back (the
// user lets server sessions write files they did not make).
TEST(RemoteComponentFiles, TwoServerSessionsKeepEachOtherOutAsLocalSessionsDo) {
  ShortFileWaits waits;
  ClientLibrarySession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  ASSERT_TRUE(ShortFileWaits::Reached(s.server));
  s.h.frontEnd.settings.block.server_user_files = "allow";
  OtherRemoteSession other{s};
  ASSERT_TRUE(other.Open()) << s.Failure();
  const std::string file = "'" + s.library + "/LEDGER'";
  EXPECT_FALSE(Contains(RemoteAnswer(s, file + " ⎕FCREATE 1"), "ERROR")) << s.Text();
  EXPECT_TRUE(Contains(other.Line(file + " ⎕FSTIE 1"), "FILE OR COMPONENT HELD")) << SessionTextOf(*other.window);

  EXPECT_FALSE(Contains(RemoteAnswer(s, "⎕FUNTIE 1"), "ERROR"));
  EXPECT_FALSE(Contains(RemoteAnswer(s, file + " ⎕FSTIE 1"), "ERROR")) << s.Text();
  EXPECT_FALSE(Contains(other.Line(file + " ⎕FSTIE 1"), "ERROR")) << SessionTextOf(*other.window);
  EXPECT_TRUE(Contains(other.Line(file + " ⎕FTIE 2"), "FILE OR COMPONENT HELD")) << SessionTextOf(*other.window);
  // The first session holds the file while it waits for ⍞.
  ASSERT_TRUE(s.Line("⎕FHOLD 1 ⋄ X←⍞"));
  EXPECT_TRUE(Contains(other.Line("'second' ⎕FAPPEND 1"), "FILE OR COMPONENT HELD"))
      << SessionTextOf(*other.window);
  ASSERT_TRUE(s.Line("done"));
  EXPECT_TRUE(Contains(other.Line("'second' ⎕FAPPEND 1"), "1\n")) << SessionTextOf(*other.window);
  EXPECT_TRUE(Contains(RemoteAnswer(s, "'first' ⎕FAPPEND 1"), "2\n")) << s.Text();
  EXPECT_TRUE(Contains(other.Line("⎕FREAD¨(1 1)(1 2)"), " second first")) << SessionTextOf(*other.window);
}

}  // namespace
}  // namespace zelk::testing
