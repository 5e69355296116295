// The APL object: a program in the first session starts child tasks, local
// and on a zelk-server started by the test on loopback (ended by its PID),
// feeds them lines and hears their events.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "app/application.h"
#include "app/front_end.h"
#include "app/plain_session_window.h"
#include "app/remote_session_test_support.h"
#include "environment/debugger/stopped_dialog.h"
#include "link/link_key.h"
#include "link/link_test_support.h"
#include "host/exchange/char_translation.h"
#include "platform/framework/application.h"
#include "platform/framework/window.h"
#include "platform/os/event_loop.h"
#include "wi/hostcalls/host_call_services.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_object_tree.h"
#include "wi/tasks/qwi_apl_task.h"
#include "wi/tasks/qwi_task_port.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class APLTaskObject : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallWindowingObjects(h.frontEnd);
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.SessionReady());
    parent = h.frontEnd.FirstShell()->task;
  }

  // The child task: the newest task that is not the first.
  APLTask* Child() const {
    const auto& tasks = h.frontEnd.Tasks();
    return tasks.size() > 1 ? tasks.back() : nullptr;
  }
  // Types a parent line that hands the child work, then waits until the
  // child has waited for its next line.
  bool ParentLineChildRuns(const std::string& line) {
    APLTask* child = Child();
    const int waits = child ? child->inputWaits : 0;
    if (!h.TypeLine(line)) return false;
    return h.RunUntil([&] {
      APLTask* now = Child();
      return now && now->IsWaitingForInput() && now->inputWaits > waits;
    });
  }
  // The parent's answers since the mark.
  std::string Since(size_t mark) const { return h.SessionText().substr(mark > 16 ? mark - 16 : 0); }

  void GiveKey(const LinkKey& key) { ASSERT_TRUE(GiveServerKey(h.frontEnd, key)); }

  // Makes T, a child here or on the server, its `handlers` set before it
  // opens; opens it and defines L in it, a loop without end.
  void OpenChildWithLoop(bool remote, const test::ServerProcess& server, std::span<const char* const> handlers,
                         APLTask*& child) {
    ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'New' 'APL' ⋄ 'T' ⎕WI 'visible' 0"));
    for (const char* line : handlers) ASSERT_TRUE(h.TypeLine(line)) << line;
    if (remote)
      ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'host' '127.0.0.1' ⋄ 'T' ⎕WI 'port' " + std::to_string(server.port())));
    ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'open'")) << server.ErrorText() << h.SessionText();
    child = Child();
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' '⎕FX ''L'' ''→1'''"));
  }

  AppHarness h;
  APLTask* parent = nullptr;
};

// The handlers that log every event of T in EV, a letter each (the child's
// lines in LN, its error message in ERR, a signal's argument in SIG).
const char* const kLogEvents[] = {
    "EV←'' ⋄ LN←0⍴⊂''",
    "'T' ⎕WI 'onReady' 'EV←EV,''R'''",
    "'T' ⎕WI 'onExecute' 'EV←EV,''X'' ⋄ LN←LN,⊂⎕WARG'",
    "'T' ⎕WI 'onError' 'EV←EV,''E'' ⋄ ERR←⎕WARG'",
    "'T' ⎕WI 'onClose' 'EV←EV,''C'''",
    "'T' ⎕WI 'onSignal' 'EV←EV,''S'' ⋄ SIG←⎕WARG'",
};

TEST_F(APLTaskObject, ALocalChildRunsLinesAndReportsEachStep) {
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'New' 'APL'"));
  // A new object: no child yet.
  size_t mark = h.SessionText().size();
  for (const char* line : {"'T' ⎕WI 'port'", "⍴'T' ⎕WI 'host'", "'T' ⎕WI 'taskid'", "'T' ⎕WI 'status'",
                           "'T' ⎕WI 'wssize'", "'T' ⎕WI 'background'", "'T' ⎕WI 'visible'",
                           "'T' ⎕WI 'execute' '1+1'", "'T' ⎕WI 'interrupt'", "'T' ⎕WI 'signal'"})
    ASSERT_TRUE(h.TypeLine(line)) << line;
  EXPECT_TRUE(Contains(Since(mark),
                       "'T' ⎕WI 'port'\n1134\n      ⍴'T' ⎕WI 'host'\n0\n      'T' ⎕WI 'taskid'\n0\n"
                       "      'T' ⎕WI 'status'\n¯1\n      'T' ⎕WI 'wssize'\n0\n      'T' ⎕WI 'background'\n0\n"
                       "      'T' ⎕WI 'visible'\n1\n      'T' ⎕WI 'execute' '1+1'\nDOMAIN ERROR"))
      << Since(mark);
  EXPECT_TRUE(Contains(Since(mark), "'T' ⎕WI 'interrupt'\nDOMAIN ERROR")) << Since(mark);
  EXPECT_TRUE(Contains(Since(mark), "'T' ⎕WI 'signal'\nDOMAIN ERROR")) << Since(mark);

  for (const char* line : kLogEvents) ASSERT_TRUE(h.TypeLine(line)) << line;
  // The child's window stays hidden: the keys typed here go on reaching
  // the parent's session.
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'visible' 0"));
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'open'"));
  APLTask* child = Child();
  ASSERT_NE(child, nullptr);
  ASSERT_NE(child->shell, nullptr);
  ASSERT_NE(child->shell->sessionWindow, nullptr);
  // A second open does nothing.
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'open'"));
  EXPECT_EQ(h.frontEnd.Tasks().size(), 2u);

  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' 'X←2+3'"));
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' 'X×10'"));
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' '⎕FX ''R←F'' ''R←1÷0'''"));
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' 'F'"));
  mark = h.SessionText().size();
  for (const char* line : {"X←⎕WE 0", "EV", "⍴LN", "3⊃LN", "ERR", "'T' ⎕WI 'status'",
                           "0<'T' ⎕WI 'taskid'", "(20480×1024)='T' ⎕WI 'wssize'", "'T' ⎕WI 'wssize' 0",
                           "'T' ⎕WI 'background' 1"})
    ASSERT_TRUE(h.TypeLine(line)) << line;
  std::string t = Since(mark);
  // Each line: onExecute with the line, then onReady; the error between.
  EXPECT_TRUE(Contains(t, "      EV\nRXRXRXRXER\n      ⍴LN\n4\n      3⊃LN\n⎕FX 'R←F' 'R←1÷0'\n")) << t;
  EXPECT_TRUE(Contains(t, "      ERR\nDOMAIN ERROR\n")) << t;
  EXPECT_TRUE(Contains(t, "'T' ⎕WI 'status'\n1\n")) << t;
  EXPECT_TRUE(Contains(t, "0<'T' ⎕WI 'taskid'\n1\n")) << t;
  EXPECT_TRUE(Contains(t, "(20480×1024)='T' ⎕WI 'wssize'\n1\n")) << t;
  // Neither may change while the child runs.
  EXPECT_TRUE(Contains(t, "'T' ⎕WI 'wssize' 0\nDOMAIN ERROR")) << t;
  EXPECT_TRUE(Contains(t, "'T' ⎕WI 'background' 1\nDOMAIN ERROR")) << t;

  // The child's session text: its lines shown as typed, and its output.
  mark = h.SessionText().size();
  ASSERT_TRUE(h.TypeLine("T←'T' ⎕WI 'text'"));
  ASSERT_TRUE(h.TypeLine("∨/('      X×10',⎕TC[2],'50')⍷T"));
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'text' 'replaced'"));
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'text'"));
  ASSERT_TRUE(h.TypeLine("⍴'T' ⎕WI 'text'"));
  t = Since(mark);
  EXPECT_TRUE(Contains(t, "⍷T\n1\n")) << t << "\n" << SessionTextOf(*dynamic_cast<TAPLPlainSession*>(child->shell->sessionWindow));
  EXPECT_TRUE(Contains(t, "      'T' ⎕WI 'text'\nreplaced\n      ⍴'T' ⎕WI 'text'\n8\n")) << t;

  // The child ends its session: onClose, and the object has no child.
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'execute' ')OFF'"));
  ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  mark = h.SessionText().size();
  for (const char* line : {"X←⎕WE 0", "¯2↑EV", "'T' ⎕WI 'taskid'", "'T' ⎕WI 'status'"})
    ASSERT_TRUE(h.TypeLine(line)) << line;
  t = Since(mark);
  EXPECT_TRUE(Contains(t, "¯2↑EV\nXC\n      'T' ⎕WI 'taskid'\n0\n      'T' ⎕WI 'status'\n¯1\n")) << t;
  EXPECT_TRUE(h.boxes.empty()) << h.boxes[0];
}

TEST_F(APLTaskObject, InterruptSignalAndDeleteReachTheChild) {
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'New' 'APL'"));
  for (const char* line : kLogEvents) ASSERT_TRUE(h.TypeLine(line)) << line;
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'background' 1"));
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'open'"));
  APLTask* child = Child();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->shell->sessionWindow, nullptr);
  // A background child has no text.
  size_t mark = h.SessionText().size();
  for (const char* line : {"⍴'T' ⎕WI 'text'", "'T' ⎕WI 'text' 'x'", "'T' ⎕WI 'show'", "'T' ⎕WI 'visible'"})
    ASSERT_TRUE(h.TypeLine(line)) << line;
  std::string t = Since(mark);
  EXPECT_TRUE(Contains(t, "⍴'T' ⎕WI 'text'\n0\n      'T' ⎕WI 'text' 'x'\nDOMAIN ERROR")) << t;
  EXPECT_TRUE(Contains(t, "'T' ⎕WI 'visible'\n1\n")) << t;

  // The parent signals the child, which hears it with the argument.
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' '''#'' ⎕WI ''onSignal'' ''S←⎕WARG'''"));
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'signal' (⍳3)"));
  for (const char* line : {"'T' ⎕WI 'execute' 'X←⎕WE 0'", "'T' ⎕WI 'execute' 'Y←''#'' ⎕WI ''signal'' (S×2)'"})
    ASSERT_TRUE(ParentLineChildRuns(line)) << line;
  mark = h.SessionText().size();
  for (const char* line : {"X←⎕WE 0", "SIG"}) ASSERT_TRUE(h.TypeLine(line)) << line;
  EXPECT_TRUE(Contains(Since(mark), "      SIG\n2 4 6\n")) << Since(mark);

  // An endless loop: the status says it computes, interrupt stops it.
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' '⎕FX ''L'' ''→1'''"));
  const int waits = child->inputWaits;
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'execute' 'L'"));
  ASSERT_TRUE(h.RunUntil([&] { return !child->IsWaitingForInput(); }));
  mark = h.SessionText().size();
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'status'"));
  EXPECT_TRUE(Contains(Since(mark), "'T' ⎕WI 'status'\n0\n")) << Since(mark);
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'interrupt'"));
  ASSERT_TRUE(h.RunUntil([&] { return child->IsWaitingForInput() && child->inputWaits > waits; }));
  mark = h.SessionText().size();
  for (const char* line : {"X←⎕WE 0", "¯3↑EV", "(⍴LN)⊃LN", "∨/'INTERRUPT'⍷ERR"}) ASSERT_TRUE(h.TypeLine(line)) << line;
  // The interrupt stops the child's function: an error stop, then a wait.
  EXPECT_TRUE(Contains(Since(mark), "¯3↑EV\nXER\n      (⍴LN)⊃LN\nL\n      ∨/'INTERRUPT'⍷ERR\n1\n"))
      << Since(mark);

  // Deleting the object ends the child without an onClose.
  ASSERT_TRUE(h.TypeLine("EV←''"));
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'Delete'"));
  ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  mark = h.SessionText().size();
  for (const char* line : {"X←⎕WE 0", "⍴EV"}) ASSERT_TRUE(h.TypeLine(line)) << line;
  EXPECT_TRUE(Contains(Since(mark), "      ⍴EV\n0\n")) << Since(mark);
}

// A child's hold of a component file keeps its parent's hold of the file
// waiting, as another process's would, until the child gives it back.
TEST_F(APLTaskObject, AChildsHoldKeepsTheParentsHoldWaiting) {
  const std::string path = h.home.path() + "/LEDGER";
  ASSERT_TRUE(h.TypeLine("'" + path + "' ⎕FCREATE 1"));
  ASSERT_TRUE(h.TypeLine("⎕FUNTIE 1"));
  ASSERT_TRUE(h.TypeLine("'" + path + "' ⎕FSTIE 1"));
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'New' 'APL'"));
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'visible' 0"));
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'open'"));
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' '''" + path + "'' ⎕FSTIE 1'"));
  // The child holds the file while it reads ⍞.
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' '⎕FHOLD 1 ⋄ X←⍞'"));
  auto* childWindow = dynamic_cast<TAPLPlainSession*>(Child()->shell->sessionWindow);
  ASSERT_NE(childWindow, nullptr);

  const size_t mark = h.SessionText().size();
  const int waits = parent->inputWaits;
  TypeLine(*h.Session(), "⎕FHOLD 1 ⋄ 'parent held'");
  const auto parentDone = [&] { return parent->inputWaits > waits && parent->IsWaitingForInput(); };
  EXPECT_FALSE(h.RunUntil(parentDone, 1.5)) << Since(mark);
  TypeLine(*childWindow, "done");
  ASSERT_TRUE(h.RunUntil(parentDone)) << Since(mark);
  EXPECT_TRUE(Contains(Since(mark), "\nparent held\n")) << Since(mark);
}

TEST_F(APLTaskObject, MembersRefuseWhatTheyCannotDo) {
  // Wide enough for a refusal's reason on one line.
  ASSERT_TRUE(h.TypeLine("⎕PW←250 ⋄ 'T' ⎕WI 'New' 'APL'"));
  struct Case {
    const char* line;
    const char* answer;
  };
  const Case cases[] = {
      {"'T' ⎕WI 'host' 'no such host'",
       "DOMAIN ERROR: A host name holds letters, digits, '.', '-', ':' and '_' only: its character 3 (⎕UCS 32) is "
       "none of them."},
      {"'T' ⎕WI 'host' 42", "DOMAIN ERROR: APL host: a type or a number it does not take."},
      {"'T' ⎕WI 'host' (1024⍴'a')", "LENGTH ERROR: APL host: a number of items it does not take."},
      {"'T' ⎕WI 'port' 'x'", "DOMAIN ERROR: APL port: a type or a number it does not take."},
      {"'T' ⎕WI 'where' 1 2 3", "LENGTH ERROR: APL where: a number of items it does not take."},
      {"'T' ⎕WI 'size' 1", "LENGTH ERROR: APL size: a number of items it does not take."},
      {"'T' ⎕WI 'wssize' 50000 ⋄ 'T' ⎕WI 'wssize'", "102400"},
      {"'T' ⎕WI 'wssize' 0 ⋄ 'T' ⎕WI 'wssize'", "0"},
      {"'T' ⎕WI 'where' 1 2 3 4 ⋄ 'T' ⎕WI 'where'", "1 2 3 4"},
      {"'T' ⎕WI 'host' '' ⋄ ⍴'T' ⎕WI 'host'", "0"},
  };
  for (const Case& c : cases) {
    const size_t mark = h.SessionText().size();
    ASSERT_TRUE(h.TypeLine(c.line)) << c.line;
    EXPECT_TRUE(Contains(Since(mark), std::string(c.line) + "\n" + c.answer + "\n")) << Since(mark);
  }
  EXPECT_EQ(h.frontEnd.Tasks().size(), 1u);

  // An execute line longer than the child's input line is refused whole.
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'background' 1"));
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'open'"));
  size_t mark = h.SessionText().size();
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'execute' (2048⍴' ')"));
  EXPECT_TRUE(Contains(Since(mark), "LENGTH ERROR")) << Since(mark);
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' ((2040⍴' '),'Z←7')"));
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'execute' ')OFF'"));
  ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  // A closed task takes no lines.
  mark = h.SessionText().size();
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'execute' '1'"));
  EXPECT_TRUE(Contains(Since(mark), "DOMAIN ERROR")) << Since(mark);
}

TEST_F(APLTaskObject, ARemoteChildRunsOnTheServer) {
  test::ServerProcess server;
  GiveKey(server.Key());
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'New' 'APL'"));
  for (const char* line : kLogEvents) ASSERT_TRUE(h.TypeLine(line)) << line;
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'host' '127.0.0.1'"));
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'port' " + std::to_string(server.port())));
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'visible' 0"));
  // More than the server gives (its setting, 20480 KB).
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'wssize' 40000000"));
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'open'")) << server.ErrorText() << h.SessionText();
  APLTask* child = Child();
  ASSERT_EQ(child->Kind(), task_kind::kRemote);
  // Once the child runs, the object holds the size it got.
  size_t mark = h.SessionText().size();
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'wssize'"));
  EXPECT_TRUE(Contains(Since(mark), "'T' ⎕WI 'wssize'\n20971520\n")) << Since(mark);
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' '6×7'"));
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' '⎕FX ''R←F'' ''R←1÷0'''"));
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' 'F'"));
  mark = h.SessionText().size();
  for (const char* line : {"X←⎕WE 0", "EV", "2⊃LN", "ERR", "'T' ⎕WI 'status'", "∨/'42'⍷'T' ⎕WI 'text'",
                           "∨/'DOMAIN ERROR'⍷'T' ⎕WI 'text'"})
    ASSERT_TRUE(h.TypeLine(line)) << line;
  std::string t = Since(mark);
  // The server's error stop reaches the object too; the error shows in
  // the child's session as ever.
  EXPECT_TRUE(Contains(t, "      EV\nRXRXRXER\n      2⊃LN\n⎕FX 'R←F' 'R←1÷0'\n      ERR\nDOMAIN ERROR\n")) << t;
  EXPECT_TRUE(Contains(t, "∨/'DOMAIN ERROR'⍷'T' ⎕WI 'text'\n1\n")) << t;
  EXPECT_TRUE(Contains(t, "'T' ⎕WI 'status'\n1\n")) << t;
  EXPECT_TRUE(Contains(t, "⍷'T' ⎕WI 'text'\n1\n")) << t;
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'execute' ')OFF'"));
  ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  mark = h.SessionText().size();
  for (const char* line : {"X←⎕WE 0", "¯1↑EV"}) ASSERT_TRUE(h.TypeLine(line)) << line;
  EXPECT_TRUE(Contains(Since(mark), "¯1↑EV\nC\n")) << Since(mark);
}

// The server's session process dies under a running child: the child ends,
// the program hears why (onError, naming the server and the lost
// connection) and then onClose, reads status ¯1, and nobody is asked to
// click a box first.
TEST_F(APLTaskObject, ARemoteChildWhoseServerDiesSaysWhyAndClosesWithoutABox) {
  test::ServerProcess server;
  GiveKey(server.Key());
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'New' 'APL'"));
  for (const char* line : kLogEvents) ASSERT_TRUE(h.TypeLine(line)) << line;
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'host' '127.0.0.1' ⋄ 'T' ⎕WI 'port' " + std::to_string(server.port())));
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'visible' 0"));
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'open'")) << server.ErrorText() << h.SessionText();
  const std::vector<pid_t> sessions = server.SessionProcesses();
  ASSERT_EQ(sessions.size(), 1u) << server.ErrorText();
  ASSERT_EQ(kill(sessions.front(), SIGKILL), 0);
  ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  const size_t mark = h.SessionText().size();
  for (const char* line : {"X←⎕WE 0", "⎕PW←250", "EV", "ERR", "'T' ⎕WI 'status'"})
    ASSERT_TRUE(h.TypeLine(line)) << line;
  const std::string t = Since(mark);
  EXPECT_TRUE(Contains(t, "      EV\nREC\n      ERR\nConnection to the interpreter server at 127.0.0.1 port " +
                              std::to_string(server.port()) + " was lost"))
      << t;
  EXPECT_TRUE(Contains(t, "      'T' ⎕WI 'status'\n¯1\n")) << t;
  EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
}

// Interrupted in an endless loop, a child with a session window stops at
// its stopped dialog, the user's to answer.  While the dialog is up the
// child's status says it waits with its line stopped (4), not that it
// computes (0); a child here and one on a server alike.
TEST_F(APLTaskObject, AChildAtItsStoppedDialogReadsAsStopped) {
  test::ServerProcess server;
  GiveKey(server.Key());
  // The status of T as the program reads it, asked while the dialog is up.
  std::vector<int32_t> statusAtDialog;
  h.frontEnd.stoppedDialog = [&](APLTask&, const std::string&, int32_t, const std::optional<std::string>&) {
    auto* port = dynamic_cast<QwiTaskPort*>(parent->windowing.get());
    QwiObj* object = port != nullptr ? QwiFindObject(port, HostToInternalString("T"), {}) : nullptr;
    uint8_t result[64] = {};
    int32_t status = -100;
    if (object != nullptr && object->Get(169, result, sizeof result) == 0) std::memcpy(&status, result + 12, 4);
    statusAtDialog.push_back(status);
    return 2;  // stop, without the debugger
  };
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "on a server" : "here");
    statusAtDialog.clear();
    APLTask* child = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenChildWithLoop(remote, server, {}, child));
    const int waits = child->inputWaits;
    ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'execute' 'L'"));
    ASSERT_TRUE(h.RunUntil([&] { return !child->IsWaitingForInput(); }));
    size_t mark = h.SessionText().size();
    ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'status'"));
    EXPECT_TRUE(Contains(Since(mark), "'T' ⎕WI 'status'\n0\n")) << Since(mark);
    ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'interrupt'"));
    ASSERT_TRUE(h.RunUntil([&] { return child->IsWaitingForInput() && child->inputWaits > waits; }));
    EXPECT_EQ(statusAtDialog, std::vector<int32_t>{4});
    mark = h.SessionText().size();
    ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'status'"));
    EXPECT_TRUE(Contains(Since(mark), "'T' ⎕WI 'status'\n1\n")) << Since(mark);
    ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'Delete'"));
    ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  }
}

// One interrupt of a child stopped at its stopped dialog, answered with
// Stop, raises one onError on its object: the stop asked again with the
// dialog's answer is the same stop.  A child here and one on a server
// alike.
TEST_F(APLTaskObject, OneInterruptRaisesOneOnError) {
  test::ServerProcess server;
  GiveKey(server.Key());
  InstallStoppedDialog(h.frontEnd);
  // The dialog, once up (in a modal run here, put off to the session's own
  // thread for a server's child), is answered Stop.
  int answered = 0;
  const uint64_t timer = os::AddTimer(20, 20, [&] {
    for (TForm* form : TForm::AllForms())
      if (auto* dialog = dynamic_cast<TAPLStoppedDialog*>(form); dialog != nullptr && dialog->IsVisible() &&
                                                                  dialog->ModalResult == 0) {
        dialog->ModalResult = stopped_result::kStop;
        ++answered;
      }
  });
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "on a server" : "here");
    answered = 0;
    APLTask* child = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenChildWithLoop(remote, server, kLogEvents, child));
    const int waits = child->inputWaits;
    ASSERT_TRUE(h.TypeLine("X←⎕WE 0 ⋄ EV←''"));
    ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'execute' 'L'"));
    ASSERT_TRUE(h.RunUntil([&] { return !child->IsWaitingForInput(); }));
    ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'interrupt'"));
    ASSERT_TRUE(h.RunUntil([&] { return child->IsWaitingForInput() && child->inputWaits > waits; }));
    EXPECT_EQ(answered, 1);
    // The keys go back to the first session, as the window system gives
    // them back when a dialog goes (this headless one passes no focus).
    h.SessionWindow()->Select();
    const size_t mark = h.SessionText().size();
    ASSERT_TRUE(h.TypeLine("X←⎕WE 0 ⋄ EV"));
    EXPECT_TRUE(Contains(Since(mark), "X←⎕WE 0 ⋄ EV\nXER\n")) << Since(mark);
    ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'Delete'"));
    ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  }
  os::CancelTimer(timer);
}

// An APL text as a quoted literal, its quotes doubled.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// The lines the program gives T while it computes, then while it waits at
// its stopped dialog.
const char* const kLinesGivenLater[] = {"A←1", "B←A+1", "C←B+1", "D←C+1", "E←D+1"};

// Lines a program gives a child that cannot take them yet (it computes, or
// it waits at its stopped dialog for the user's answer) are kept, in the
// order given: once the child can take them each runs whole, onExecute
// then onReady, and shows in the child's session as typed; none is lost
// or run twice.  A child here and one on a server alike.
TEST_F(APLTaskObject, LinesGivenWhileTheChildCannotTakeThemRunInOrder) {
  test::ServerProcess server;
  GiveKey(server.Key());
  // The dialog stays up, as for a user who has not answered yet, until the
  // program has given its lines; then the user clicks Stop.
  int waitingAtDialog = -1;
  h.frontEnd.stoppedDialog = [&](APLTask& task, const std::string&, int32_t, const std::optional<std::string>&) {
    const size_t lines = std::size(kLinesGivenLater);
    EXPECT_TRUE(h.RunUntil([&] { return task.WaitingLines() >= lines; })) << task.WaitingLines();
    waitingAtDialog = int(task.WaitingLines());
    return 2;
  };
  ASSERT_TRUE(h.TypeLine("⎕FX 'WAIT S' 'L:→(S=''T'' ⎕WI ''status'')/0' '⎕DL 0.01' '→L'"));
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "on a server" : "here");
    waitingAtDialog = -1;
    APLTask* child = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenChildWithLoop(remote, server, kLogEvents, child));
    ASSERT_TRUE(h.TypeLine("X←⎕WE 0 ⋄ EV←'' ⋄ LN←0⍴⊂''"));
    const int waits = child->inputWaits;
    // Two lines while L computes, three while the dialog is up.
    std::string program = "'T' ⎕WI 'execute' 'L' ⋄ WAIT 0";
    for (size_t k = 0; k < std::size(kLinesGivenLater); ++k) {
      if (k == 2) program += " ⋄ 'T' ⎕WI 'interrupt' ⋄ WAIT 4";
      program += " ⋄ 'T' ⎕WI 'execute' " + Quoted(kLinesGivenLater[k]);
    }
    ASSERT_TRUE(h.TypeLine(program)) << h.SessionText();
    EXPECT_EQ(waitingAtDialog, int(std::size(kLinesGivenLater)));
    ASSERT_TRUE(h.RunUntil([&] {
      return child->IsWaitingForInput() && child->WaitingLines() == 0 &&
             child->inputWaits > waits + int(std::size(kLinesGivenLater));
    })) << h.SessionText();
    ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' 'A B C D E'"));
    const size_t mark = h.SessionText().size();
    for (const char* line : {"X←⎕WE 0", "EV", "⍴LN", "⊃1↓LN", "∨/'1 2 3 4 5'⍷'T' ⎕WI 'text'"})
      ASSERT_TRUE(h.TypeLine(line)) << line;
    const std::string t = Since(mark);
    // L runs and stops; each line then runs at a wait of its own.
    EXPECT_TRUE(Contains(t, "      EV\nXERXRXRXRXRXRXR\n      ⍴LN\n7\n")) << t;
    EXPECT_TRUE(Contains(t, "      ⊃1↓LN\nA←1\nB←A+1\nC←B+1\nD←C+1\nE←D+1\nA B C D E\n")) << t;
    EXPECT_TRUE(Contains(t, "⍷'T' ⎕WI 'text'\n1\n")) << t;
    // The child's session shows each line once, in its place.
    auto* window = dynamic_cast<TAPLPlainSession*>(child->shell->sessionWindow);
    ASSERT_NE(window, nullptr);
    const std::string text = SessionTextOf(*window);
    size_t at = text.find("      L\n");
    EXPECT_NE(at, std::string::npos) << text;
    for (const char* line : kLinesGivenLater) {
      const std::string shown = std::string("      ") + line + "\n";
      const size_t next = text.find(shown, at);
      ASSERT_NE(next, std::string::npos) << line << "\n" << text;
      EXPECT_EQ(text.find(shown, next + 1), std::string::npos) << line << "\n" << text;
      at = next;
    }
    ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'Delete'"));
    ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  }
  EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
}

// The lines a child keeps for later are bounded: one beyond them is refused
// with DOMAIN ERROR and the reason, and the child is not given it.
TEST_F(APLTaskObject, TooManyLinesForLaterAreRefusedWithTheReason) {
  ASSERT_TRUE(h.TypeLine("⎕PW←250 ⋄ 'T' ⎕WI 'New' 'APL' ⋄ 'T' ⎕WI 'background' 1"));
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'open'"));
  APLTask* child = Child();
  // It sleeps: the lines it is given meanwhile wait.
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'execute' '⎕DL 1000'"));
  ASSERT_TRUE(h.RunUntil([&] { return !child->IsWaitingForInput(); }));
  // All but one of the lines it may keep, then the program's last two.
  for (size_t k = 1; k < APLTask::kMostWaitingLines; ++k) ASSERT_EQ(child->SubmitLine("⍬"), 0);
  const size_t mark = h.SessionText().size();
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'execute' 'A←1'"));
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'execute' 'B←1'"));
  const std::string t = Since(mark);
  EXPECT_TRUE(Contains(t, "      'T' ⎕WI 'execute' 'A←1'\n      'T' ⎕WI 'execute' 'B←1'\nDOMAIN ERROR: The child task "
                          "has 4096 lines waiting to run already: wait for its onReady before giving it more.\n"))
      << t;
  EXPECT_EQ(child->WaitingLines(), APLTask::kMostWaitingLines);
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'Delete'"));
  ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
}

// Whatever the child is doing, the object's going ends it: its session,
// its windows and any box or dialog it holds open go, on a server too, and
// no one is asked anything.  Each state the child can be in, each way the
// object can go.  The program that holds T waits in its event loop and
// ends T from the handler of a signal the test raises once T is in the
// state (a modal box runs its own loop: only the program can act then).
enum class Held { kComputing, kReading, kWindowUp, kStoppedDialog };
struct ChildState {
  const char* name;
  const char* line;  // what the child is given to be in the state (its L loops)
  Held held;
};
const ChildState kChildStates[] = {
    {"computing", "L", Held::kComputing},
    {"in ⎕DL", "⎕DL 1000", Held::kComputing},
    // Its program traps the interrupt the ending gives it and goes on.
    {"trapping the interrupt", "LT", Held::kComputing},
    {"trapping the interrupt in ⎕DL", "LD", Held::kComputing},
    {"at its stopped dialog", "L", Held::kStoppedDialog},
    {"reading ⎕", "X←⎕", Held::kReading},
    {"reading ⍞", "X←⍞", Held::kReading},
    {"in a message box", "X←'M' ⎕WI 'New' 'MsgBox' ('text' 'Held') ⋄ 'M' ⎕WI 'Show'", Held::kWindowUp},
    {"in its event loop with a modal form",
     "'F' ⎕WI 'New' 'Form' ('caption' 'Held') ⋄ X←'F' ⎕WI 'wait' ⋄ X←⎕WE 'F'", Held::kWindowUp},
};
struct ChildEnding {
  const char* name;
  const char* holder;  // the object that holds T: T itself, or its parent P
  const char* action;  // how the first session ends it
};
const ChildEnding kChildEndings[] = {
    {"deleted", "T", "'T' ⎕WI 'Delete'"},
    {"closed", "T", "'T' ⎕WI 'Close'"},
    {"its parent's session ends", "P", "'P' ⎕WI 'Delete'"},
};

TEST_F(APLTaskObject, AChildEndsWhenItsObjectGoesWhateverItIsDoing) {
  test::ServerProcess server;
  GiveKey(server.Key());
  // The real dialog and real boxes: modal runs of the child's own.
  InstallStoppedDialog(h.frontEnd);
  const auto recordBox = h.frontEnd.messageBox;
  h.frontEnd.messageBox = [&](const std::string& text, const std::string& caption, int flags) {
    h.boxes.push_back(caption + ": " + text);
    return ShowApplicationMessageBox(text, caption, flags);
  };
  auto shownWindows = [] {
    int n = 0;
    for (LWindow* window : LWindow::AllWindows()) n += window->IsVisible();
    return n;
  };
  auto* port = dynamic_cast<QwiTaskPort*>(parent->windowing.get());
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(h.TypeLine("⎕FX 'LOOP' 'L:X←⎕WE 0 ⋄ X←⎕DL 0.02 ⋄ →(~DONE)/L'"));
  // Every state, deleted; every way to go, at the stopped dialog.
  struct Case {
    const ChildState& state;
    const ChildEnding& ending;
  };
  std::vector<Case> cases;
  for (const ChildState& state : kChildStates) cases.push_back({state, kChildEndings[0]});
  const ChildState& atDialog =
      *std::find_if(std::begin(kChildStates), std::end(kChildStates),
                    [](const ChildState& state) { return state.held == Held::kStoppedDialog; });
  for (const ChildEnding& ending : kChildEndings)
    if (&ending != &kChildEndings[0]) cases.push_back({atDialog, ending});
  for (const bool remote : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(remote ? "on a server, " : "here, ") + c.state.name + ", " + c.ending.name);
      const int windowsBefore = shownWindows();
      // T in the first session, or in its child P.
      const bool inP = std::string(c.ending.holder) == "P";
      const std::string t = "T";
      auto give = [&](const std::string& line) { return inP ? "'P' ⎕WI 'execute' " + Quoted(line) : line; };
      if (inP) {
        ASSERT_TRUE(h.TypeLine("'P' ⎕WI 'New' 'APL' ⋄ 'P' ⎕WI 'background' 1"));
        ASSERT_TRUE(ParentLineChildRuns("'P' ⎕WI 'open'"));
      }
      std::string make = "'" + t + "' ⎕WI 'New' 'APL' ⋄ '" + t + "' ⎕WI 'visible' 0";
      if (remote)
        make += " ⋄ '" + t + "' ⎕WI 'host' '127.0.0.1' ⋄ '" + t + "' ⎕WI 'port' " + std::to_string(server.port());
      ASSERT_TRUE(h.TypeLine(give(make)));
      const size_t tasksBefore = h.frontEnd.Tasks().size();
      ASSERT_TRUE(h.TypeLine(give("'" + t + "' ⎕WI 'open'")));
      ASSERT_TRUE(h.RunUntil([&] {
        const auto& tasks = h.frontEnd.Tasks();
        return tasks.size() > tasksBefore && tasks.back()->IsWaitingForInput();
      })) << server.ErrorText() << h.SessionText();
      APLTask* child = h.frontEnd.Tasks().back();
      const auto giveChild = [&](const std::string& line) {
        return give("'" + t + "' ⎕WI 'execute' " + Quoted(line));
      };
      const int waits = child->inputWaits;
      ASSERT_TRUE(
          h.TypeLine(giveChild("⎕FX 'L' '→1' ⋄ ⎕FX 'LT' 'X←⎕ERX 1' '→1' ⋄ ⎕FX 'LD' 'X←⎕ERX 1' 'X←⎕DL 1000' '→1'")));
      ASSERT_TRUE(h.RunUntil([&] { return child->IsWaitingForInput() && child->inputWaits > waits; }));
      ASSERT_TRUE(h.TypeLine("⎕FX 'END' 'DONE←1' " + Quoted(c.ending.action) + " ⋄ '#' ⎕WI 'onSignal' 'END'"));
      // Once T is in its state, the program hears a signal and ends it.  The
      // look is taken at every turn of the loop, and by a timer inside a
      // modal run (the window clock is a fake one that the loop's waits
      // move).
      bool interrupted = false, signalled = false, gaveUp = false;
      std::chrono::steady_clock::time_point signalledAt;
      const auto look = [&] {
        // A box that stays after the signal holds the loop (and this test)
        // in its own run: it is taken away when the test gives up.
        if (signalled && !gaveUp && std::chrono::steady_clock::now() - signalledAt > std::chrono::seconds(20)) {
          ADD_FAILURE() << "a modal run outlived the end of its task";
          gaveUp = true;
          LApplication::EndModalRunsOf(static_cast<const tasks::Task*>(child));
        }
        if (signalled) return;
        const bool computing = !child->IsWaitingForInput();
        bool inState = false;
        switch (c.state.held) {
          case Held::kComputing: inState = computing; break;
          case Held::kReading: inState = child->IsWaitingForInput() && child->inputWaits > waits + 1; break;
          case Held::kWindowUp: inState = shownWindows() > windowsBefore; break;
          case Held::kStoppedDialog:
            if (computing && !interrupted && !child->atStoppedDialog) {
              child->Interrupt(true);
              interrupted = true;
            }
            // A server session's dialog holds only its session: no modal run.
            inState = child->atStoppedDialog && (remote || LApplication::ModalDepth() > 0);
            break;
        }
        if (!inState) return;
        signalled = true;
        signalledAt = std::chrono::steady_clock::now();
        QwiFireEvent(&port->System(), qwi_apl_task::kOnSignal);
      };
      const uint64_t timer = os::AddTimer(20, 20, look);
      const int parentWaits = parent->inputWaits;
      ASSERT_TRUE(h.PostLine("DONE←0 ⋄ " + giveChild(c.state.line) + " ⋄ LOOP"));
      const bool ended = h.RunUntil([&] {
        look();
        return parent->inputWaits > parentWaits && parent->IsWaitingForInput() && h.frontEnd.Tasks().size() == 1 &&
               LApplication::ModalDepth() == 0 && shownWindows() == windowsBefore;
      });
      os::CancelTimer(timer);
      EXPECT_TRUE(signalled);
      EXPECT_TRUE(ended) << h.frontEnd.Tasks().size() << " tasks, " << LApplication::ModalDepth()
                         << " modal runs, " << shownWindows() - windowsBefore << " more windows shown\n"
                         << Since(h.SessionText().size() > 600 ? h.SessionText().size() - 600 : 0);
      if (remote) EXPECT_TRUE(h.RunUntil([&] { return server.SessionProcesses().empty(); }));
      // The keys go back to the session, as the window system gives them
      // back to the window that had them when a box goes (this headless
      // one passes no focus).
      h.SessionWindow()->Select();
      if (!ended) return;
      // No box but the program's own.
      std::erase(h.boxes, std::string(": Held"));
      EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
      h.boxes.clear();
    }
  }
  // Last, the application quits while a child here and one on the server
  // trap the interrupt: it ends, and they with it.  Both are made first,
  // and the one here computes last: a local child computing slows its
  // parent's lines.
  SCOPED_TRACE("the application quits");
  std::vector<std::pair<std::string, APLTask*>> children;
  for (const bool remote : {false, true}) {
    const std::string t = remote ? "'TR'" : "'TL'";
    std::string make = t + " ⎕WI 'New' 'APL' ⋄ " + t + " ⎕WI 'visible' 0";
    if (remote) make += " ⋄ " + t + " ⎕WI 'host' '127.0.0.1' ⋄ " + t + " ⎕WI 'port' " + std::to_string(server.port());
    ASSERT_TRUE(h.TypeLine(make));
    const size_t tasksBefore = h.frontEnd.Tasks().size();
    ASSERT_TRUE(h.TypeLine(t + " ⎕WI 'open'"));
    ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() > tasksBefore && Child()->IsWaitingForInput(); }))
        << server.ErrorText() << h.SessionText();
    ASSERT_TRUE(ParentLineChildRuns(t + " ⎕WI 'execute' " + Quoted("⎕FX 'LT' 'X←⎕ERX 1' '→1'")));
    children.emplace_back(t, Child());
  }
  for (auto each = children.rbegin(); each != children.rend(); ++each) {
    const auto& [t, child] = *each;
    ASSERT_TRUE(h.TypeLine(t + " ⎕WI 'execute' 'LT'"));
    ASSERT_TRUE(h.RunUntil([&, child = child] { return !child->IsWaitingForInput(); }));
  }
  // The quit's own question (the workspaces hold something) is answered
  // OK; nothing else is asked.
  h.frontEnd.messageBox = recordBox;
  QuitCommand(h.frontEnd);
  EXPECT_TRUE(h.RunUntil([&] { return !h.app->Running(); })) << h.frontEnd.Tasks().size() << " tasks";
  // The server's session ends in its own process once the link is gone:
  // the application, no longer running, has no rounds to wait with.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!server.SessionProcesses().empty() && std::chrono::steady_clock::now() < deadline)
    usleep(20000);
  EXPECT_TRUE(server.SessionProcesses().empty()) << server.ErrorText();
  EXPECT_EQ(h.boxes, std::vector<std::string>{"ZELK Warning: Any unsaved changes will be lost. Exit anyway?"});
}

TEST_F(APLTaskObject, ARemoteChildThatCannotConnectSaysWhyAndCloses) {
  // A key, but nobody listens on the port: open returns at once, and the
  // child that could not reach its server tells why (onError) and ends
  // (onClose); the object then says its child could not be started.
  LinkKey key{};
  key.fill(0x21);
  GiveKey(key);
  std::string error;
  int port = 0;
  const int fd = ListenLinkSocket("127.0.0.1", 0, port, error);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'New' 'APL'"));
  for (const char* line : kLogEvents) ASSERT_TRUE(h.TypeLine(line)) << line;
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'host' '127.0.0.1' ⋄ 'T' ⎕WI 'port' " + std::to_string(port)));
  size_t mark = h.SessionText().size();
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'background' 1 ⋄ 'T' ⎕WI 'open' ⋄ 'T' ⎕WI 'wssize'"));
  EXPECT_FALSE(Contains(Since(mark), "ERROR")) << Since(mark);
  ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  mark = h.SessionText().size();
  for (const char* line : {"X←⎕WE 0", "EV", "ERR", "'T' ⎕WI 'taskid'", "'T' ⎕WI 'status'"})
    ASSERT_TRUE(h.TypeLine(line)) << line;
  const std::string t = Since(mark);
  EXPECT_TRUE(Contains(t, "      EV\nEC\n      ERR\nCannot reach the interpreter server at 127.0.0.1 port " +
                              std::to_string(port)))
      << t;
  EXPECT_TRUE(Contains(t, "      'T' ⎕WI 'taskid'\n0\n      'T' ⎕WI 'status'\n¯3\n")) << t;
  // No box for a program's child: its object heard of it.
  EXPECT_TRUE(h.boxes.empty());
}

// A key the child cannot use (none in this user's folder, or one others
// may read) fails the child's start as a key the server refuses does: the
// program hears onError naming the key's problem, then onClose, and the
// object's status says its child could not be started.
TEST_F(APLTaskObject, ARemoteChildWithoutAUsableKeySaysWhyAndCloses) {
  test::ServerProcess server;
  const std::string keyFile = h.frontEnd.settings.folders.preferences + "/" + kLinkKeyFileName;
  struct Case {
    const char* name;
    bool groupReadable;
    const char* problem;
  };
  const Case cases[] = {
      {"no key file", false, "No key for the interpreter server: cannot read the key file "},
      {"a key file others may read", true,
       "No key for the interpreter server: the key file " /* path */},
  };
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'New' 'APL'"));
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'host' '127.0.0.1' ⋄ 'T' ⎕WI 'background' 1"));
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'port' " + std::to_string(server.port())));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(keyFile);
    if (c.groupReadable) {
      GiveKey(server.Key());
      ASSERT_EQ(chmod(keyFile.c_str(), 0640), 0);
    }
    for (const char* line : kLogEvents) ASSERT_TRUE(h.TypeLine(line)) << line;
    size_t mark = h.SessionText().size();
    ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'open'"));
    EXPECT_FALSE(Contains(Since(mark), "ERROR")) << Since(mark);
    ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
    mark = h.SessionText().size();
    for (const char* line : {"X←⎕WE 0", "⎕PW←250", "EV", "ERR", "('T' ⎕WI 'status'),'T' ⎕WI 'taskid'"})
      ASSERT_TRUE(h.TypeLine(line)) << line;
    const std::string t = Since(mark);
    EXPECT_TRUE(Contains(t, std::string("      EV\nEC\n      ERR\n") + c.problem + keyFile)) << t;
    if (c.groupReadable) EXPECT_TRUE(Contains(t, "only you may read (mode 0600)")) << t;
    EXPECT_TRUE(Contains(t, "\n¯3 0\n")) << t;
    EXPECT_TRUE(h.boxes.empty());
  }
  // Nothing reached the server.
  EXPECT_TRUE(server.SessionProcesses().empty());
  EXPECT_EQ(server.ErrorText().find("refused a peer"), std::string::npos) << server.ErrorText();
}

// While a child's link is being made there is no task to name: status
// says it connects and taskid is 0.  A key the server does not share is
// told to the program, and the object says its child could not be
// started; a later open with the right key starts one.
TEST_F(APLTaskObject, ARemoteChildConnectsOrSaysTheKeyWasNotProven) {
  LinkKey key{};
  key.fill(0x44);
  GiveKey(key);
  // A listener that never answers: the child waits in its handshake.
  std::string error;
  int port = 0;
  const int silent = ListenLinkSocket("127.0.0.1", 0, port, error);
  ASSERT_GE(silent, 0) << error;
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'New' 'APL'"));
  for (const char* line : kLogEvents) ASSERT_TRUE(h.TypeLine(line)) << line;
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'host' '127.0.0.1' ⋄ 'T' ⎕WI 'background' 1"));
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'port' " + std::to_string(port)));
  size_t mark = h.SessionText().size();
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'open' ⋄ ('T' ⎕WI 'status'),'T' ⎕WI 'taskid'"));
  EXPECT_TRUE(Contains(Since(mark), "\n¯2 0\n")) << Since(mark);
  ASSERT_TRUE(h.TypeLine("(⍴EV),('T' ⎕WI 'status'),'T' ⎕WI 'taskid'"));
  EXPECT_TRUE(Contains(Since(mark), "\n0 ¯2 0\n")) << Since(mark);
  // The listener goes: the connection the child made is reset.
  close(silent);
  ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  mark = h.SessionText().size();
  ASSERT_TRUE(h.TypeLine("X←⎕WE 0 ⋄ EV ⋄ EV←''"));
  EXPECT_TRUE(Contains(Since(mark), "\nEC\n")) << Since(mark);

  // A real server with another key.
  test::ServerProcess server;
  ASSERT_NE(server.Key(), key);
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'port' " + std::to_string(server.port())));
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'open'"));
  ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  mark = h.SessionText().size();
  for (const char* line : {"X←⎕WE 0", "⎕PW←250", "EV", "ERR", "('T' ⎕WI 'status'),'T' ⎕WI 'taskid'"})
    ASSERT_TRUE(h.TypeLine(line)) << line;
  const std::string t = Since(mark);
  EXPECT_TRUE(Contains(t, "      EV\nEC\n      ERR\nThe key was not proven: the interpreter server at 127.0.0.1 port " +
                              std::to_string(server.port()) +
                              " refused this installation's key (the two keys differ)\n"))
      << t;
  EXPECT_TRUE(Contains(t, "\n¯3 0\n")) << t;
  EXPECT_TRUE(server.WaitForError("refused a peer at 127.0.0.1 (the key was not proven)")) << server.ErrorText();
  EXPECT_TRUE(server.SessionProcesses().empty());
  EXPECT_TRUE(h.boxes.empty());

  // With the server's key the next open starts a child.
  GiveKey(server.Key());
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'open'")) << server.ErrorText() << h.SessionText();
  mark = h.SessionText().size();
  ASSERT_TRUE(h.TypeLine("('T' ⎕WI 'status'),0≠'T' ⎕WI 'taskid'"));
  EXPECT_TRUE(Contains(Since(mark), "\n1 1\n")) << Since(mark);
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'execute' ')OFF'"));
  ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
}

// The texts that go through the object whole, each to a child here and to
// one on a server: an APL expression for each, typed in the parent.
struct WholeChildText {
  const char* name;
  const char* expression;
};
const WholeChildText kWholeChildTexts[] = {
    {"zilde", "'a⍬b'"},
    {"NUL", "'a',(⎕UCS 0),'b'"},
    {"APL characters", "'⍴⍳∇⎕⍝∧⋄←⍞'''"},
    {"characters beyond ASCII", "'Grüße, café ÍÈ ┌─┐'"},
    // With the assignment round it, the longest line a child takes.
    {"a long line", "2043⍴'⍬ ',(⎕UCS 0),'é∧⍴'"},
};

// Each text crosses the object whole both ways, to a child here and to one
// on a server: the line `execute` hands over (the child's value of it, sent
// back by signal, the line onExecute reports and the line the child's
// session shows), the error message onError reports, and the session text
// `text` replaces and reads back.
TEST_F(APLTaskObject, EveryTextCrossesTheObjectWhole) {
  test::ServerProcess server;
  GiveKey(server.Key());
  // What the parent asks after each text: each answers 1.
  const char* const checks[] = {
      "SIG≡T",
      "L≡(¯2+⍴LN)⊃LN",
      "T≡(⍴T)↑ERR",
      "∨/L⍷'T' ⎕WI 'text'",
      "'T' ⎕WI 'text' T ⋄ T≡'T' ⎕WI 'text'",
  };
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "on a server" : "here");
    ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'New' 'APL' ⋄ 'T' ⎕WI 'visible' 0"));
    for (const char* line : kLogEvents) ASSERT_TRUE(h.TypeLine(line)) << line;
    if (remote)
      ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'host' '127.0.0.1' ⋄ 'T' ⎕WI 'port' " + std::to_string(server.port())));
    ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'open'")) << server.ErrorText() << h.SessionText();
    // F stops on the error G signals, whose message is X.
    ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' '⎕FX ''G'' ''⎕ES X'' ⋄ ⎕FX ''F'' '' G'''"));
    for (const WholeChildText& text : kWholeChildTexts) {
      SCOPED_TRACE(text.name);
      ASSERT_TRUE(h.TypeLine(std::string("T←") + text.expression + " ⋄ Q←'''' ⋄ L←'X←',Q,((1+T=Q)/T),Q"));
      ASSERT_TRUE(h.TypeLine("SIG←ERR←''"));
      ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' L")) << h.SessionText();
      ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' '''#'' ⎕WI ''signal'' X'"));
      ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'execute' 'F'"));
      ASSERT_TRUE(h.TypeLine("X←⎕WE 0"));
      for (const char* check : checks) {
        const size_t mark = h.SessionText().size();
        ASSERT_TRUE(h.TypeLine(check)) << check;
        EXPECT_TRUE(Contains(Since(mark), std::string(check) + "\n1\n")) << Since(mark);
      }
    }
    ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'Delete'"));
    ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  }
  EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
}

// A text the object cannot keep whole is refused with DOMAIN ERROR and the
// reason, and the member keeps what it had: a host name holds letters,
// digits and . - : _ only (never a NUL, which would end it early, nor ⍬),
// and the session window keeps no character that would read back as
// another (a backspace as another code of the same control, a line feed
// as the CR that ends its lines).
TEST_F(APLTaskObject, ATextThatCannotGoWholeIsRefusedWithTheReason) {
  ASSERT_TRUE(h.TypeLine("⎕PW←250 ⋄ 'T' ⎕WI 'New' 'APL' ⋄ 'T' ⎕WI 'visible' 0"));
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'host' 'server-1.example_net:x'"));
  struct Refusal {
    const char* line;
    const char* reason;
  };
  // The character each refused name holds first that no host name holds.
  const Refusal hostRefusals[] = {
      {"'T' ⎕WI 'host' ('127.0.0.1',(⎕UCS 0),'x')", "10 (⎕UCS 0)"},
      {"'T' ⎕WI 'host' 'a⍬b'", "2 (⎕UCS 9068)"},
      {"'T' ⎕WI 'host' 'café'", "4 (⎕UCS 233)"},
      {"'T' ⎕WI 'host' 'no such host'", "3 (⎕UCS 32)"},
  };
  for (const Refusal& r : hostRefusals) {
    const size_t mark = h.SessionText().size();
    ASSERT_TRUE(h.TypeLine(r.line)) << r.line;
    ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'host'"));
    EXPECT_TRUE(Contains(Since(mark), std::string("DOMAIN ERROR: A host name holds letters, digits, '.', '-', ':' "
                                                  "and '_' only: its character ") +
                                          r.reason + " is none of them.\n"))
        << Since(mark);
    EXPECT_TRUE(Contains(Since(mark), "      'T' ⎕WI 'host'\nserver-1.example_net:x\n")) << Since(mark);
  }

  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'host' ''"));
  ASSERT_TRUE(ParentLineChildRuns("'T' ⎕WI 'open'")) << h.SessionText();
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'text' 'kept'"));
  const Refusal textRefusals[] = {
      {"'T' ⎕WI 'text' ('ab',(⎕UCS 8),'c')",
       "The text cannot go whole to a control: its character 3 (⎕AV[⎕IO+8]) would come back as ⎕AV[⎕IO+136]."},
      {"'T' ⎕WI 'text' ('a',(⎕UCS 10),'b')",
       "The session window cannot keep the text's character 2 (⎕UCS 10): a line feed ends a line there, which "
       "reads back as CR."},
  };
  for (const Refusal& r : textRefusals) {
    const size_t mark = h.SessionText().size();
    ASSERT_TRUE(h.TypeLine(r.line)) << r.line;
    ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'text'"));
    EXPECT_TRUE(Contains(Since(mark), std::string("DOMAIN ERROR: ") + r.reason + "\n")) << Since(mark);
    EXPECT_TRUE(Contains(Since(mark), "      'T' ⎕WI 'text'\nkept\n")) << Since(mark);
  }
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'Delete'"));
  ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
}

// The reason a child could not be started names a file with the characters
// of its name, beyond ASCII too (it is host text, in UTF-8).
TEST_F(APLTaskObject, AReasonKeepsTheCharactersOfAFileName) {
  test::ServerProcess server;
  std::string& folder = h.frontEnd.settings.folders.preferences;
  folder = h.home.path() + "/Grüße ÍÈ";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(h.TypeLine("⎕PW←250 ⋄ 'T' ⎕WI 'New' 'APL' ⋄ 'T' ⎕WI 'background' 1"));
  for (const char* line : kLogEvents) ASSERT_TRUE(h.TypeLine(line)) << line;
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'host' '127.0.0.1' ⋄ 'T' ⎕WI 'port' " + std::to_string(server.port())));
  ASSERT_TRUE(h.TypeLine("'T' ⎕WI 'open'"));
  ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  const size_t mark = h.SessionText().size();
  for (const char* line : {"X←⎕WE 0", "EV", "ERR"}) ASSERT_TRUE(h.TypeLine(line)) << line;
  EXPECT_TRUE(Contains(Since(mark), "      EV\nEC\n      ERR\nNo key for the interpreter server: cannot read the "
                                    "key file " + folder + "/" + kLinkKeyFileName))
      << Since(mark);
}

}  // namespace
}  // namespace zelk::testing
