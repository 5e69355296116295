// Every way a program waits on a window, at every ending of the window
// application: the function stays suspended at its wait, its locals kept,
// the line after the wait unrun, and so it is saved; in a session of this
// machine and in one on an interpreter server.
//
// The ways come from the class table: a walk makes an object of every
// class and calls every method (bare, and with an empty argument, as a
// file not named) and sets every property, then makes every read and
// write of the host calls of every family the window side serves, and
// notes each member or call during which a box, a dialog or a menu came
// up.  Every one the walk finds must have a row below, and every such row
// must be found: a class, member or call that comes to wait fails the walk
// until it has its row.  The walk is made in a session of this machine
// and in one on a server.  Every class whose objects take "wait" has a
// row of its window made modal so and then waited on ("wait" itself
// returns at once: the program waits in ⎕WE), the classes asked of the
// class table.  The rows beside them are the waits that are no member of
// a class: the event wait, a delay, ⎕ and ⍞ reads, the editor a program
// waits for, a toolbox call list's alert.
//
// Each row meets each ending (SIGTERM, SIGHUP, SIGTERM twice, the display
// lost; a server's rows also SIGTERM and SIGHUP to the server's session
// processes) in an application of its own, run headless in a child process,
// since an ending is the process's; the saved workspace is loaded again by
// the terminal front end.  The real X server's endings, with and without a
// window manager, are HangupJourney's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "app/application.h"
#include "app/client_gate.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/remote_session_test_support.h"
#include "components/controls/menu_track.h"
#include "components/model/form.h"
#include "environment/printing/printing.h"
#include "environment/session_test_support.h"
#include "host/calls/host_call_channel.h"
#include "host/files/hangup_signals.h"
#include "host/settings/server_policy.h"
#include "host/settings/settings.h"
#include "host/system/system_services.h"
#include "link/server_requests.h"
#include "platform/framework/application.h"
#include "platform/os/clock.h"
#include "platform/os/event_loop.h"
#include "platform/os/window_system.h"
#include "support/temporary_folder.h"
#include "support/zelk_process.h"
#include "terminal/utf8_text.h"
#include "wi/hostcalls/host_call_services.h"
#include "wi/model/qwi_tables.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The number of a class name of the class table, -1 for none.
int ClassNumber(const std::string& name) {
  for (const QwiNameRow& row : QwiClassTable())
    if (row.name == name) return row.number;
  return -1;
}

// A session window's text as UTF-8, plain or the environment's.
std::string TextOf(TAPLShellWindow* window) {
  if (auto* plain = dynamic_cast<TAPLPlainSession*>(window)) return SessionTextOf(*plain);
  if (auto* text = dynamic_cast<TAPLShellText*>(window)) return Utf8OfHost(text->TextPane()->CopyText());
  return {};
}

// The boxes a program asks for come up for real, modal as in the
// application; the application's own reports (captioned "ZELK ...") are
// kept in the harness's list and answered at once, so that nothing but the
// program's waits holds the run.
void ShowProgramBoxes(AppHarness& h) {
  h.frontEnd.messageBox = [&h](const std::string& text, const std::string& caption, int flags) {
    if (caption.rfind("ZELK", 0) == 0) {
      h.boxes.push_back(caption + ": " + text);
      return 1;
    }
    return ShowApplicationMessageBox(text, caption, flags);
  };
}

// What holds the user while a program waits on a window: a modal run (a
// box, a dialog, the editor), a menu tracked, or a server session's
// dialog, which its gate shows holding nothing but that session.
bool AWindowHolds(APLTask* task) {
  if (LApplication::ModalDepth() > 0 || !OpenMenuLists().empty()) return true;
  ClientGate* gate = task ? task->Gate() : nullptr;
  if (gate == nullptr) return false;
  for (TForm* form : TForm::AllForms())
    if (form->IsVisible() && gate->WaitsOn(form)) return true;
  return false;
}

// Takes away what holds the user, as he would: Cancel, or the menu
// dismissed.
void AnswerWhatHolds() {
  if (auto* form = dynamic_cast<TForm*>(LApplication::FrontModalWindow()); form && form->ModalResult == 0)
    form->ModalResult = 2;
  DismissOpenMenus();
  for (TForm* form : TForm::AllForms())
    if (form->IsVisible() && form->ModalResult == 0 && !dynamic_cast<TAPLShellWindow*>(form) &&
        form->GetDescriptor().rfind("From ", 0) == 0)
      form->ModalResult = 2;
}

// --- the rows ------------------------------------------------------------------------

// How the test sees that the wait has begun (after the line before it has
// shown "waiting"): a window holds the user (a menu is open), the task
// sleeps (a delay, the event wait), it reads a line (⎕, ⍞), or the gate
// asks the user whether the server may do what its program asked.
enum class Begun { kWindow, kMenu, kSleeping, kReading, kQuestion };

struct WaitRow {
  const char* name;
  // "Class.member" for a member the class table's walk finds waiting, with
  // " ''" after it when it waits with an empty argument, "Class.wait" for
  // a window of the class made modal by wait; empty for a wait that is no
  // member.
  const char* member;
  // W's second line (what the wait needs), and its third (the wait).
  std::string prepares;
  std::string waits;
  Begun begun;
  // Lines typed before W runs.
  std::vector<std::string> before = {};
  // A wait a session on a server cannot make: its program's host calls
  // of the system family are not served on the client (NONCE ERROR).
  bool hereOnly = false;
  // A wait only a session on a server makes: the gate's question of what
  // its program asks of this machine.  The request of the server's that
  // waits for it.
  uint16_t serverOnlyRequest = 0;
  // The kind of the gate's question the row puts.  The question taken
  // away at the ending answers INTERRUPT, never a refusal, so that a
  // trap takes it as the interrupt it is.
  std::optional<ServerReach> asks = std::nullopt;
};

const std::vector<WaitRow> kRows = {
    // The members of the class table.
    {"a message box", "MsgBox.show", "'O' ⎕WI 'New' 'MsgBox' ('text' 'Go on?')", "R←'O' ⎕WI 'show'",
     Begun::kWindow},
    {"the open-file dialog", "OpenFile.show", "'O' ⎕WI 'New' 'OpenFile'", "R←'O' ⎕WI 'show'", Begun::kWindow},
    {"the save-file dialog", "SaveFile.show", "'O' ⎕WI 'New' 'SaveFile'", "R←'O' ⎕WI 'show'", Begun::kWindow},
    {"the folder chooser", "ChooseDir.show", "'O' ⎕WI 'New' 'ChooseDir'", "R←'O' ⎕WI 'show'", Begun::kWindow},
    {"the colour chooser", "ChooseColor.show", "'O' ⎕WI 'New' 'ChooseColor'", "R←'O' ⎕WI 'show'",
     Begun::kWindow},
    {"the printer's page setup", "Printer.setup", "'O' ⎕WI 'New' 'Printer'", "R←'O' ⎕WI 'setup'", Begun::kWindow},
    {"the printer's print dialog", "Printer.job", "'O' ⎕WI 'New' 'Printer'", "R←'O' ⎕WI 'job'", Begun::kWindow},
    // The file dialogs of objects given no file.
    {"a movie's file", "Movie.file←", "'F' ⎕WI 'New' 'Form' ⋄ 'F.O' ⎕WI 'New' 'Movie'", "'F.O' ⎕WI 'file' ''",
     Begun::kWindow},
    {"a picture's file", "Picture.file←", "'F' ⎕WI 'New' 'Form' ⋄ 'F.O' ⎕WI 'New' 'Picture'",
     "'F.O' ⎕WI 'file' ''", Begun::kWindow},
    {"a rich edit's load", "RichEdit.load", "'F' ⎕WI 'New' 'Form' ⋄ 'F.O' ⎕WI 'New' 'RichEdit'",
     "R←'F.O' ⎕WI 'load'", Begun::kWindow},
    {"a rich edit's save", "RichEdit.save", "'F' ⎕WI 'New' 'Form' ⋄ 'F.O' ⎕WI 'New' 'RichEdit'",
     "R←'F.O' ⎕WI 'save'", Begun::kWindow},
    {"a chart's save", "Chart.save ''", "'F' ⎕WI 'New' 'Form' ⋄ 'F.O' ⎕WI 'New' 'Chart'", "'F.O' ⎕WI 'save' ''",
     Begun::kWindow},
    {"an image's load", "Image.load", "'O' ⎕WI 'New' 'Image'", "R←'O' ⎕WI 'load'", Begun::kWindow},
    {"an image's save", "Image.save", "'O' ⎕WI 'New' 'Image'", "R←'O' ⎕WI 'save'", Begun::kWindow},
    {"an image's file", "Image.file←", "'O' ⎕WI 'New' 'Image'", "'O' ⎕WI 'file' ''", Begun::kWindow},
    {"a pop-up menu", "Menu.popup", "'P' ⎕WI 'New' 'Menu' ⋄ 'P.I' ⎕WI 'New' 'Menu' ('caption' 'Item')",
     "R←'P' ⎕WI 'popup'", Begun::kMenu},
    // The windows made modal by "wait" (which returns at once), then
    // waited on in the event wait.
    {"a form made modal by wait, then the event wait", "Form.wait",
     "'D' ⎕WI 'New' 'Form' ('caption' 'Modal form') ⋄ 'D' ⎕WI 'wait'", "R←⎕WE 'D'", Begun::kSleeping},
    {"a dialog made modal by wait, then the event wait", "Dialog.wait",
     "'D' ⎕WI 'New' 'Dialog' ('caption' 'Confirm') ⋄ 'D' ⎕WI 'wait'", "R←⎕WE 'D'", Begun::kSleeping},
    {"a document made modal by wait, then the event wait", "Document.wait",
     "'D' ⎕WI 'New' 'Document' ('caption' 'Modal document') ⋄ 'D' ⎕WI 'wait'", "R←⎕WE 'D'",
     Begun::kSleeping},
    // The waits that are no member.
    {"the event wait on a form", "", "'F' ⎕WI 'New' 'Form' ('caption' 'Waited')", "R←⎕WE 'F'",
     Begun::kSleeping},
    {"a delay", "", "R←0", "R←⎕DL 600", Begun::kSleeping},
    {"a ⎕ read", "", "R←0", "R←⎕", Begun::kReading},
    {"a ⍞ read", "", "R←0", "R←⍞", Begun::kReading},
    {"the editor a program waits for", "", "R←0", "R←⎕EDIT 'FOO'", Begun::kWindow,
     {"⎕FX 'R←FOO' 'R←42'"}},
    // An error stop, whose dialog asks what the session does.
    {"an error's stopped dialog", "", "R←0", "R←÷0", Begun::kWindow},
    // The host calls' own dialogs.
    {"the host calls' page-setup dialog", "host1.25 write", "R←0", "0 ⍈[1000] 1 25", Begun::kWindow, {}, true},
    {"the host calls' print dialog", "host1.26 write", "R←0", "0 ⍈[1000] 1 26", Begun::kWindow, {}, true},
    {"a host call's item dialog", "host1.35 read", "D ⍈[1000] 1 35", "R←⍇[1000] 1 35", Begun::kWindow,
     {"⎕FX 'R←T ROW V' 'R←(⎕AV[⎕IO+(,⍉256 256⊤4↑V),4↓V]),T,(16-⍴T)⍴⎕AV[⎕IO]'",
      "D←1 30⍴'OK' ROW 10 10 30 80 4 0 0 0 1 0",
      "(⎕AV[⎕IO+,⍉256 256⊤100 100 300 300]) ⍈[1000] 1 35"},
     true},
    // A toolbox call list's alert (its text set by ParamText, then the
    // note alert): a box the list raises, which the walk's write of 0,
    // no list, does not.
    {"a toolbox list's alert", "", "R←0", "A ⍈[1000] 1 1", Begun::kWindow,
     {"K←⎕AV[⎕IO+0 0] ⋄ N←⎕AV[⎕IO+2 0] ⋄ V←⎕AV[⎕IO+1 0] ⋄ Z←⎕AV[⎕IO+0 0] ⋄ MSG←⎕AV[⎕IO+4],'Done'",
      "A←V,' MSG',(18⍴⎕AV[⎕IO+3 0 0 0 0 0]),K,⎕AV[⎕IO+0 0 169 139],N,Z,Z,(⎕AV[⎕IO+3 0 0 0 0 0]),K,"
      "⎕AV[⎕IO+0 0 169 135]",
      "A←(((⍴A)÷6),6)⍴A"},
     true},
    // The gate's questions of what a server's program asks of this
    // machine (the user's setting is "ask").
    {"a function key set's question", "", "R←0", "'typed' ⎕PFKEY 1", Begun::kQuestion, {}, false,
     link_code::kSetFunctionKey, ServerReach::kFunctionKeys},
    {"a function key read's question", "", "R←0", "R←⎕PFKEY 1", Begun::kQuestion, {}, false,
     link_code::kGetFunctionKey, ServerReach::kFunctionKeys},
    {"a shell command's question", "", "R←0", "R←⎕HOST 'true'", Begun::kQuestion, {}, false,
     link_host_calls::kShellCommand, ServerReach::kShellCommands},
    // The questions of the session's interface objects, put while the
    // client serves a member read or set.
    {"the clipboard's question", "", "R←0", "R←'#' ⎕WI 'text'", Begun::kQuestion, {}, false, link_code::kWIGet,
     ServerReach::kClipboard},
    {"a network object's question", "", "R←0", "'S' ⎕WI 'New' 'Socket'", Begun::kQuestion, {}, false,
     link_code::kWISet, ServerReach::kNetwork},
    {"a child task's question", "", "'T' ⎕WI 'New' 'APL' ⋄ 'T' ⎕WI 'host' '' ⋄ 'T' ⎕WI 'background' 1",
     "'T' ⎕WI 'open'", Begun::kQuestion, {}, false, link_code::kWISet, ServerReach::kChildTasks},
    // A file of the user's (one the session did not make, USERFILE, in
    // its library) written over by an object.
    {"a user file's question", "", "'F' ⎕WI 'New' 'Form' ⋄ 'F.O' ⎕WI 'New' 'RichEdit'",
     "R←'F.O' ⎕WI 'save' USERFILE", Begun::kQuestion, {}, false, link_code::kWIGet, ServerReach::kUserFiles},
};
// The name of the file of the user's the rows' sessions know as USERFILE,
// in the library.
constexpr char kUserFileName[] = "userfile.txt";
// The kinds of the gate's questions no row puts, and why.
struct UnaskedReach {
  ServerReach reach;
  const char* why;
};
const std::vector<UnaskedReach> kUnaskedReaches = {
    {ServerReach::kExternalCalls,
     "an external call's declaration names a library of this machine; no test library is built for it"},
};

// The requests of a server's that may wait for a person, and the row of
// each wait (a row naming the request above is its own).
struct RequestRow {
  uint16_t code;
  const char* row;
};
const std::vector<RequestRow> kRequestRows = {
    {link_code::kReadLine, "a ⎕ read"},
    {link_code::kRequestEdit, "the editor a program waits for"},
    {link_code::kNotifyStopped, "an error's stopped dialog"},
    {link_code::kWIGet, "a message box"},
    {link_code::kWISet, "a movie's file"},
};
// Those no row drives, and why.
struct UndrivenRequest {
  uint16_t code;
  const char* why;
};
const std::vector<UndrivenRequest> kUndrivenRequests = {
    {link_code::kReadKey, "no primitive of a session's program reads a single key of the client's"},
    {link_host_calls::kExternalCall,
     "an external call's declaration names a library of this machine; no test library is built for it"},
};

// The number that stands for the host calls of a family, in place of a
// class number: the family's, negated ("host1" for the system family).
int OwnerNumber(const std::string& owner) {
  if (owner.rfind("host", 0) == 0) return -std::stoi(owner.substr(4));
  return ClassNumber(owner);
}

std::string Lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// The members the rows name, by class number: "show" of class 39, "35
// read" of the host calls of family 1 (-1).
std::set<std::pair<int, std::string>> MembersOfRows(bool onServer) {
  std::set<std::pair<int, std::string>> members;
  for (const WaitRow& row : kRows) {
    const std::string member = row.member;
    if (member.empty() || (onServer && row.hereOnly)) continue;
    const size_t dot = member.find('.');
    const std::string owner = member.substr(0, dot);
    members.insert({OwnerNumber(owner), Lowered(member.substr(dot + 1))});
  }
  return members;
}

// --- the walk ---------------------------------------------------------------------------

// Every method of every class called, bare and with an empty argument, and
// every property set to what it holds, and every host call of every
// family, in the window application run headless with the environment:
// each member or call during which a window came
// to hold the user is noted (by class number and member) and the window
// answered.  The members noted are the rows' members, no more and no fewer.
//
// The walk is made in a session of this machine and in one on an
// interpreter server, whose program's requests the client serves: a
// server's rows are every row but those this machine alone can make.  The
// classes whose objects take "wait" (a window made modal, which the
// program then waits on in ⎕WE) are taken from the class table too: each
// has its row.
void WalkTheClassTable(bool onServer) {
  SessionHarness h;
  InstallWindowingObjects(h.frontEnd);
  ShowProgramBoxes(h);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  std::unique_ptr<test::ServerProcess> server;
  APLTask* task = h.frontEnd.FirstShell()->task;
  if (onServer) {
    server = std::make_unique<test::ServerProcess>();
    ASSERT_GT(server->port(), 0);
    ASSERT_TRUE(GiveServerKey(h.frontEnd, server->Key()));
    APLShell* shell = OpenRemoteSession(h.frontEnd, "127.0.0.1", server->port(), h.SessionWindow());
    ASSERT_NE(shell, nullptr) << server->ErrorText();
    ASSERT_TRUE(h.RunUntil([&] { return shell->task->IsWaitingForInput(); })) << server->ErrorText();
    task = shell->task;
  }
  const auto text = [&] { return TextOf(task->shell->sessionWindow); };
  // Lines go to the task as typed, whatever window has the keys.
  const auto line = [&](const std::string& typed, double seconds = 20) {
    const int waits = task->inputWaits;
    if (task->SubmitLine(Utf8LineToInternal(typed)) != 0) return false;
    return h.RunUntil([&] { return task->inputWaits > waits && task->IsWaitingForInput(); }, seconds);
  };
  // The classes whose objects take "wait", by class number.
  std::set<int> waiting;
  for (const QwiNameRow& row : QwiClassTable()) {
    const std::string name(row.name);
    ASSERT_TRUE(line("'X' ⎕WI 'Delete' ⋄ Q←'0' ⎕EA '''X'' ⎕WI ''New'' ''" + name + "''' ⋄ ⎕←'takes " + name +
                     " ',⍕(⊂'Wait')∊'0' ⎕EA '''X'' ⎕WI ''methods'''"))
        << text();
    if (Contains(text(), "takes " + name + " 1\n")) waiting.insert(row.number);
  }
  ASSERT_TRUE(line("'X' ⎕WI 'Delete'")) << text();
  ASSERT_FALSE(waiting.empty()) << text();
  // The walk says what it calls before it calls it ("calling 39 show");
  // a look every few milliseconds, also from inside a modal run or a menu,
  // notes what holds the user and answers it.
  std::set<std::pair<int, std::string>> found;
  const uint64_t look = os::AddTimer(5, 5, [&] {
    if (!AWindowHolds(task)) return;
    const std::string shown = text();
    const size_t at = shown.rfind("calling ");
    if (at != std::string::npos) {
      const size_t end = shown.find('\n', at);
      const std::string doing = shown.substr(at + 8, end == std::string::npos ? std::string::npos : end - at - 8);
      const size_t blank = doing.find(' ');
      const std::string owner = doing.substr(0, blank);
      found.insert({owner.rfind("host", 0) == 0 ? OwnerNumber(owner) : std::stoi(owner),
                    Lowered(doing.substr(blank + 1))});
    }
    AnswerWhatHolds();
  });
  // The look goes with the test, however it leaves.
  struct Cancel {
    uint64_t timer;
    ~Cancel() { os::CancelTimer(timer); }
  } cancel{look};
  for (const char* definition : {
           "⎕FX 'Z←O NEW C' 'O ⎕WI ''New'' C' 'Z←1'",
           "⎕FX 'Z←O CALL M' 'X←O ⎕WI M' 'Z←1'",
           "⎕FX 'Z←O CALLE M' 'X←O ⎕WI M ''''' 'Z←1'",
           "⎕FX 'Z←O PUT V' 'O ⎕WI V' 'Z←1'",
           "⎕FX 'Z←THERE O' 'X←O ⎕WI ''self''' 'Z←1'",
           // MAKE makes the form S and an object of class C at PLACE (in
           // S, or at the top) with a child of its own class where it takes
           // one (a menu's item); its name, empty when none is made there.
           "⎕FX 'Z←MAKE C' 'X←''0'' ⎕EA ''''''X'''' ⎕WI ''''Delete''''''' "
           "'X←''0'' ⎕EA ''''''S'''' ⎕WI ''''Delete''''''' "
           "'''S'' ⎕WI ''New'' ''Form''' "
           "'Z←PLACE' '→(1≡''0'' ⎕EA ''Z NEW C'')/L' 'Z←''''' '→0' 'L:X←''0'' ⎕EA ''(Z,''''.I'''') NEW C'''",
           "⎕FX 'AGAIN' '→(1≡''0'' ⎕EA ''THERE O'')/0' 'O←MAKE CLASS'",
           // SAY shows what the walk does next, at once (a delay shows
           // what the session's output holds).
           "⎕FX 'SAY W' '⎕←''calling '',(⍕NUMBER),'' '',W' 'X←⎕DL 0.001'",
           // WALK calls each method of the object (but Delete), bare and
           // with an empty argument, and sets each property to what it
           // holds, making the object again when a member took it away.
           "⎕FX 'WALK C;M;P;I;N;V;R' 'CLASS←C' 'O←MAKE C' '→(0=⍴O)/0' "
           "'M←O ⎕WI ''methods''' 'I←0' "
           "'L1:→((⍴M)<I←I+1)/L2' 'N←⊃M[I]' '→(N≡''Delete'')/L1' "
           "'AGAIN' 'SAY N' 'R←''0'' ⎕EA ''O CALL N''' "
           "'AGAIN' 'SAY N,'' ''''''''' 'R←''0'' ⎕EA ''O CALLE N''' '→L1' "
           "'L2:AGAIN' 'P←O ⎕WI ''properties''' 'I←0' "
           "'L3:→((⍴P)<I←I+1)/0' 'N←⊃P[I]' 'AGAIN' 'V←''⍬'' ⎕EA ''O ⎕WI N''' "
           "'SAY N,''←''' 'R←''0'' ⎕EA ''O PUT N V''' '→L3'",
       })
    ASSERT_TRUE(line(definition)) << definition << "\n" << text();
  std::set<int> walked;
  for (const QwiNameRow& row : QwiClassTable()) {
    if (!walked.insert(row.number).second) continue;
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(line("NUMBER←" + std::to_string(row.number))) << text();
    for (const char* place : {"S.X", "X"}) {
      ASSERT_TRUE(line("PLACE←'" + std::string(place) + "'")) << text();
      ASSERT_TRUE(line("WALK '" + std::string(row.name) + "'", 120)) << text();
      ASSERT_TRUE(line("'S' ⎕WI 'Delete' ⋄ 'X' ⎕WI 'Delete'")) << text();
    }
  }
  // The host calls of every family the window side serves, every read and
  // every write (of 0) its sub-functions take.
  ASSERT_TRUE(line("⎕FX 'HOSTWALK F;S;R' 'S←¯1' 'L1:→(64<S←S+1)/L2' "
                   "'NUMBER←''host'',⍕F' 'SAY (⍕S),'' read''' 'R←''0'' ⎕EA ''⍇[1000] F S''' '→L1' "
                   "'L2:S←¯1' 'L3:→(64<S←S+1)/0' "
                   "'SAY (⍕S),'' write''' 'R←''0'' ⎕EA ''0 ⍈[1000] F S''' '→L3'"))
      << text();
  // An item dialog defined, so that its read shows it.
  for (const WaitRow& row : kRows)
    if (std::string(row.member) == "host1.35 read") {
      for (const std::string& before : row.before) ASSERT_TRUE(line(before)) << before << "\n" << text();
      ASSERT_TRUE(line(row.prepares)) << text();
    }
  int families = 0;
  // The families of the front end's table, and the host windows' family,
  // which the interpreter serves through the task's windows.
  for (int32_t family = 0; family <= hostcall::kLastFamily; ++family)
    if (h.frontEnd.hostCallFamilies.Serves(family) || family == hostcall::kWindowFamily) {
      ++families;
      ASSERT_TRUE(line("HOSTWALK " + std::to_string(family), 120)) << text();
    }
  EXPECT_GT(families, 1);
  // A method that waits bare waits with the empty argument too: the bare
  // form stands for both.
  for (auto it = found.begin(); it != found.end();) {
    const std::string& member = it->second;
    const bool withEmpty = member.size() > 3 && member.compare(member.size() - 3, 3, " ''") == 0;
    if (withEmpty && found.count({it->first, member.substr(0, member.size() - 3)}))
      it = found.erase(it);
    else
      ++it;
  }
  // The classes that take "wait" against the rows of a window made modal
  // so; a server's client may show such a window holding its session, and
  // the walk then sees the member wait: it is that row's.
  std::set<std::pair<int, std::string>> rows = MembersOfRows(onServer);
  std::set<int> waitRows;
  for (auto it = rows.begin(); it != rows.end();)
    if (it->second == "wait") {
      waitRows.insert(it->first);
      it = rows.erase(it);
    } else {
      ++it;
    }
  EXPECT_EQ(waitRows, waiting) << "the classes whose rows wait, and the classes that take wait";
  std::erase_if(found, [&](const auto& member) {
    return waiting.count(member.first) && (member.second == "wait" || member.second == "wait ''");
  });
  for (const auto& member : found)
    EXPECT_TRUE(rows.count(member)) << "class " << member.first << " member " << member.second
                                    << " waits on a window and has no row";
  for (const auto& member : rows)
    EXPECT_TRUE(found.count(member)) << "class " << member.first << " member " << member.second
                                     << " has a row and was not seen waiting";
}

TEST(ProgramWaits, EveryMemberThatWaitsOnAWindowHasARow) { WalkTheClassTable(false); }

TEST(ProgramWaits, EveryMemberThatWaitsOnAWindowOfAServerSessionHasARow) { WalkTheClassTable(true); }

// --- the endings -----------------------------------------------------------------------------

// The application's endings, and, for a server's rows, the endings of the
// server's session processes (each told to end by itself: its client
// saves its session and the rest of the application goes on).
enum class Ending { kTerm, kHangup, kTermTwice, kDisplayLost, kServerTerm, kServerHangup };

bool EndsTheServer(Ending ending) { return ending == Ending::kServerTerm || ending == Ending::kServerHangup; }

const char* EndingName(Ending ending) {
  switch (ending) {
    case Ending::kTerm: return "SIGTERM";
    case Ending::kHangup: return "SIGHUP";
    case Ending::kTermTwice: return "SIGTERM twice";
    case Ending::kDisplayLost: return "the display lost";
    case Ending::kServerTerm: return "SIGTERM to the server's session processes";
    case Ending::kServerHangup: return "SIGHUP to the server's session processes";
  }
  return "";
}

// Every row at one ending, each in a session of its own, in one
// application in a child process: the sessions are made ready, then W runs
// in each in turn until it waits (a wait may hold the main thread in its
// modal run or menu while the next session's begins inside it, as when a
// user has several sessions waiting), and the ending comes.  What the
// child says goes through the pipe: its library folder, "waited" once the
// last wait had begun, "ended" once the application had ended; or what
// went wrong.
[[noreturn]] void RunInChild(const std::vector<const WaitRow*>& rows, Ending ending,
                             const test::ServerProcess* server, int out) {
  const auto say = [out](const std::string& text) {
    const std::string line = text + "\n";
    (void)!write(out, line.data(), line.size());
  };
  // The saves' reports and the application's own lines stay out of the
  // test's output.
  const int quiet = open("/dev/null", O_WRONLY);
  if (quiet >= 0) dup2(quiet, 2);
  // A child held for good in a loop the test cannot look into ends all
  // the same, and the parent reads what it said.
  alarm(180);
  hangup::CatchSignals(true);
  SessionHarness h;
  // The ending's own looks come on the real clock, also while a modal
  // run turns its loop without waiting.
  os::UseFakeClock(false);
  InstallWindowingObjects(h.frontEnd);
  ShowProgramBoxes(h);
  if (!h.Start() || !h.Ready()) {
    say("no start");
    _exit(1);
  }
  say("library " + LibraryFolder(h.frontEnd.settings, 0));
  // The gate asks the user what a server's program asks of this machine.
  for (const WaitRow* row : rows)
    if (row->asks) SetServerReachMode(h.frontEnd.settings.block, *row->asks, ReachMode::kAsk);
  // A file of the user's, which no session made.
  const std::string userFile = LibraryFolder(h.frontEnd.settings, 0) + kUserFileName;
  if (FILE* file = std::fopen(userFile.c_str(), "w")) {
    std::fputs("the user's own\n", file);
    std::fclose(file);
  }
  // The gate's own box, which waits for the user.
  h.frontEnd.serverQuestion = nullptr;
  if (server != nullptr && !GiveServerKey(h.frontEnd, server->Key())) _exit(1);
  const auto doubled = [](const std::string& text) {
    std::string result;
    for (char c : text) result += c == '\'' ? std::string("''") : std::string(1, c);
    return result;
  };
  // Each row's session, ready with W defined.
  std::vector<APLTask*> tasks;
  for (const WaitRow* row : rows) {
    APLShell* shell = server != nullptr
                          ? OpenRemoteSession(h.frontEnd, "127.0.0.1", server->port(), h.SessionWindow())
                          : OpenFurtherSession(h.frontEnd, h.SessionWindow());
    if (shell == nullptr || !h.RunUntil([&] { return shell->task->IsWaitingForInput(); })) {
      say(std::string("no session for ") + row->name + (server ? ": " + server->ErrorText() : ""));
      _exit(1);
    }
    APLTask* task = shell->task;
    std::vector<std::string> lines = row->before;
    lines.push_back("USERFILE←'" + doubled(userFile) + "'");
    lines.push_back("WHAT←'" + doubled(row->name) + "'");
    std::string quoted;
    // "waiting" is shown at once (a delay shows what the output holds).
    for (const std::string& part : {row->prepares, "⎕←'waiting' ⋄ X←⎕DL 0.001 ⋄ " + row->waits})
      quoted += " '" + doubled(part) + "'";
    lines.push_back("⎕FX 'W;L' 'L←''kept'''" + quoted + " 'AFTER←1'");
    for (const std::string& text : lines) {
      const int waits = task->inputWaits;
      if (task->SubmitLine(Utf8LineToInternal(text)) != 0 ||
          !h.RunUntil([&] { return task->inputWaits > waits && task->IsWaitingForInput(); })) {
        say("the line " + text + " did not end: " + TextOf(shell->sessionWindow));
        _exit(1);
      }
    }
    tasks.push_back(task);
  }
  // Whether the wait of a row's session has begun.
  const auto begun = [&](size_t i) {
    APLTask* task = tasks[i];
    if (!Contains(TextOf(task->shell->sessionWindow), "waiting\n")) return false;
    switch (rows[i]->begun) {
      case Begun::kWindow:
      case Begun::kMenu: return AWindowHolds(task);
      case Begun::kSleeping:
        return server != nullptr || task->ThreadState() == tasks::Task::State::kSleeping ||
               task->ThreadState() == tasks::Task::State::kSuspended;
      case Begun::kReading: return task->IsWaitingForInput();
      case Begun::kQuestion: return task->Gate() != nullptr && task->Gate()->AsksQuestion();
    }
    return false;
  };
  // A look every few milliseconds, also from inside a modal run or a menu
  // (where the loop below does not come back to look): once a session's
  // wait has begun, the next session's W starts; once the last has begun,
  // the ending comes from outside, whatever loop runs then.
  size_t running = 0;
  bool waited = false;
  tasks[0]->SubmitLine(Utf8LineToInternal("W"));
  const uint64_t look = os::AddTimer(10, 10, [&] {
    if (waited || !begun(running)) return;
    if (++running < tasks.size()) {
      tasks[running]->SubmitLine(Utf8LineToInternal("W"));
      return;
    }
    waited = true;
    say("waited");
    switch (ending) {
      case Ending::kTerm: kill(getpid(), SIGTERM); break;
      case Ending::kHangup: kill(getpid(), SIGHUP); break;
      case Ending::kTermTwice:
        kill(getpid(), SIGTERM);
        kill(getpid(), SIGTERM);
        break;
      case Ending::kDisplayLost: os::LoseWindowSystem(); break;
      case Ending::kServerTerm:
      case Ending::kServerHangup:
        // This child's server serves its sessions alone.
        for (const pid_t session : server->SessionProcesses())
          kill(session, ending == Ending::kServerTerm ? SIGTERM : SIGHUP);
        break;
    }
  });
  // An ending of the server ends each row's session once it is saved;
  // the application goes on.
  const auto sessionsEnded = [&] {
    const auto& alive = h.frontEnd.Tasks();
    return std::none_of(tasks.begin(), tasks.end(), [&](APLTask* task) {
      return std::find(alive.begin(), alive.end(), task) != alive.end() && !task->sessionEnded;
    });
  };
  const bool ended = EndsTheServer(ending)
                         ? h.RunUntil([&] { return waited && sessionsEnded(); }, 60)
                         : h.RunUntil([&] { return h.exited || !h.app->Running(); }, 120) || h.exited;
  os::CancelTimer(look);
  if (!waited && running < tasks.size())
    say(std::string("never waited: ") + rows[running]->name + ": " + TextOf(tasks[running]->shell->sessionWindow));
  if (!ended) {
    std::string left;
    if (EndsTheServer(ending))
      for (size_t i = 0; i < tasks.size(); ++i)
        if (!sessionsEnded() && std::find(h.frontEnd.Tasks().begin(), h.frontEnd.Tasks().end(), tasks[i]) !=
                                    h.frontEnd.Tasks().end() && !tasks[i]->sessionEnded)
          left += std::string(" ") + rows[i]->name + ";";
    say("did not end" + (left.empty() ? std::string() : ": still running:" + left));
  }
  if (!waited || !ended) _exit(1);
  say("ended");
  _exit(0);
}

// The rows at one ending, here or on the server, run in a child.
struct Case {
  Ending ending = Ending::kTerm;
  bool onServer = false;
  std::vector<const WaitRow*> rows;
  // The server of the endings of a server's processes: its own.
  std::unique_ptr<test::ServerProcess> ownServer = nullptr;
  pid_t pid = -1;
  int in = -1;
  std::string said;
};

void Start(Case& c, const test::ServerProcess* server) {
  int fds[2];
  if (pipe(fds) != 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  c.pid = fork();
  if (c.pid == 0) {
    close(fds[0]);
    RunInChild(c.rows, c.ending, !c.onServer ? nullptr : c.ownServer ? c.ownServer.get() : server, fds[1]);
  }
  close(fds[1]);
  c.in = fds[0];
}

// Waits for the child and checks the workspaces saved: each row's exactly
// once, holding W suspended at its wait with its local, the line after
// the wait unrun.  What went wrong, by row ("" for the child itself).
std::map<std::string, std::string> Finish(Case& c) {
  char buffer[4096];
  for (ssize_t n; (n = read(c.in, buffer, sizeof buffer)) > 0;) c.said.append(buffer, size_t(n));
  close(c.in);
  int status = 0;
  waitpid(c.pid, &status, 0);
  std::map<std::string, std::string> wrong;
  const size_t at = c.said.find("library ");
  if (at == std::string::npos) return {{"", "the child said: " + c.said}};
  const std::string library = c.said.substr(at + 8, c.said.find('\n', at) - at - 8);
  const std::string home = library.substr(0, library.find("/data/"));
  struct RemoveHome {
    std::string path;
    ~RemoveHome() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeHome{home};
  if (!Contains(c.said, "\nended\n") || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {{"", "the child said: " + c.said}};
  std::map<std::string, int> saved;
  test::TemporaryFolder loader;
  test::ZelkProcess zelk(loader.path());
  if (!zelk.ready()) return {{"", "no terminal session"}};
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(library, error)) {
    if (!Contains(zelk.Type(")LOAD " + entry.path().string()), "SAVED")) continue;
    // The class of the error the wait stopped with, before anything typed
    // here makes another.
    const std::string stoppedAs = zelk.Type("⎕ET");
    std::string what = zelk.Type("WHAT");
    if (!what.empty() && what.back() == '\n') what.pop_back();
    ++saved[what];
    const std::string si = zelk.Type(")SI"), local = zelk.Type("L"), after = zelk.Type("AFTER");
    if (si.rfind("W[3]", 0) != 0) wrong[what] += " )SI: " + si;
    // A question taken away stopped the program as an interrupt does.
    const auto row = std::find_if(c.rows.begin(), c.rows.end(), [&](const WaitRow* r) { return what == r->name; });
    if (row != c.rows.end() && (*row)->asks && stoppedAs != "1 1\n") wrong[what] += " ⎕ET: " + stoppedAs;
    if (local != "kept\n") wrong[what] += " L: " + local;
    if (after.rfind("VALUE ERROR", 0) != 0) wrong[what] += " AFTER: " + after;
  }
  for (const WaitRow* row : c.rows)
    if (saved[row->name] != 1) wrong[row->name] += " saved " + std::to_string(saved[row->name]) + " times";
  return wrong;
}

bool RunsAt(const WaitRow& row, bool onServer) {
  return onServer ? !row.hereOnly : row.serverOnlyRequest == 0;
}

// Every request of a server's that may wait for a person has its row, or
// says why none drives it; every row or reason names such a request.
TEST(ProgramWaitEndings, EveryServerRequestThatWaitsForAPersonHasARow) {
  std::map<uint16_t, std::string> covered;
  for (const WaitRow& row : kRows)
    if (row.serverOnlyRequest != 0) covered[row.serverOnlyRequest] += row.name;
  for (const RequestRow& request : kRequestRows) {
    const bool rowFound =
        std::any_of(kRows.begin(), kRows.end(), [&](const WaitRow& row) { return row.name == std::string(request.row); });
    EXPECT_TRUE(rowFound) << request.code << ": no row " << request.row;
    covered[request.code] += request.row;
  }
  for (const UndrivenRequest& request : kUndrivenRequests) covered[request.code] += request.why;
  // Every kind of the gate's question is put by a row, or says why none
  // puts it.
  for (const ServerReach reach : kEveryServerReach) {
    const bool asked =
        std::any_of(kRows.begin(), kRows.end(), [&](const WaitRow& row) { return row.asks == reach; });
    const bool unasked = std::any_of(kUnaskedReaches.begin(), kUnaskedReaches.end(),
                                     [&](const UnaskedReach& u) { return u.reach == reach; });
    EXPECT_NE(asked, unasked) << "the question of reach " << int(reach)
                              << (asked ? " has a row and a reason" : " has neither a row nor a reason");
  }
  for (const link_requests::ServerRequestKind& kind : link_requests::kServerRequestKinds) {
    const auto it = covered.find(kind.code);
    if (kind.waitsForPerson)
      EXPECT_NE(it, covered.end()) << kind.code << " (" << kind.name << ") waits for a person and has no row";
    else
      EXPECT_EQ(it, covered.end()) << kind.code << " (" << kind.name << ") waits for nobody, yet has a row";
  }
}

TEST(ProgramWaitEndings, EveryWaitStaysWhereItWasAtEveryEnding) {
  test::ServerProcess server;
  ASSERT_GT(server.port(), 0);
  std::vector<Case> cases;
  // The gate's questions run in children of their own: with one up, a
  // server's pop-up menu in another session does not yet stay at its wait.
  for (const bool onServer : {false, true})
    for (const bool questions : {false, true})
      for (const Ending ending : {Ending::kTerm, Ending::kHangup, Ending::kTermTwice, Ending::kDisplayLost,
                                  Ending::kServerTerm, Ending::kServerHangup}) {
        if (EndsTheServer(ending) && !onServer) continue;
        if (questions && !onServer) continue;
        Case c;
        c.ending = ending;
        c.onServer = onServer;
        if (EndsTheServer(ending)) {
          c.ownServer = std::make_unique<test::ServerProcess>();
          ASSERT_GT(c.ownServer->port(), 0);
        }
        const auto taken = [&](const WaitRow& row) {
          return RunsAt(row, onServer) && (row.serverOnlyRequest != 0) == questions;
        };
        // The menu last: while it is open no session's request is served.
        for (const WaitRow& row : kRows)
          if (taken(row) && row.begun != Begun::kMenu) c.rows.push_back(&row);
        for (const WaitRow& row : kRows)
          if (taken(row) && row.begun == Begun::kMenu) c.rows.push_back(&row);
        cases.push_back(std::move(c));
      }
  // The application's endings together, then the servers' own: a
  // session's save at an ending has its time limits, and the machine is
  // shared.
  for (const bool serverEnds : {false, true}) {
    for (Case& c : cases)
      if (EndsTheServer(c.ending) == serverEnds) Start(c, &server);
    for (Case& c : cases) {
      if (EndsTheServer(c.ending) != serverEnds) continue;
      for (const auto& [row, wrong] : c.pid > 0 ? Finish(c) : std::map<std::string, std::string>{{"", "no child"}})
        ADD_FAILURE() << (row.empty() ? "the run" : row) << (c.onServer ? " on the server" : " here") << " at "
                      << EndingName(c.ending) << ":" << wrong;
    }
  }
}

// A server session's hard copy that cannot open its job (its print folder
// is a file) tells why in a box that holds nothing and that nobody waits
// for, the session's notice: ⎕HC answers at once and the program goes on,
// no modal run holding the application (and with it every ending) while
// the request waits for the box.
TEST(ProgramWaitEndings, AServerSessionsPrintFailureHoldsNothing) {
  test::ServerProcess server;
  ASSERT_GT(server.port(), 0);
  SessionHarness h;
  InstallWindowingObjects(h.frontEnd);
  InstallPrinting(h.frontEnd);
  // The failure's box comes up for real; the application's own reports
  // are kept and answered at once.
  h.frontEnd.messageBox = [&h](const std::string& text, const std::string& caption, int flags) {
    if (caption.rfind("ZELK", 0) == 0 && !Contains(text, "Documents")) {
      h.boxes.push_back(caption + ": " + text);
      return 1;
    }
    return ShowApplicationMessageBox(text, caption, flags);
  };
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  ASSERT_TRUE(GiveServerKey(h.frontEnd, server.Key()));
  APLShell* shell = OpenRemoteSession(h.frontEnd, "127.0.0.1", server.port(), h.SessionWindow());
  ASSERT_NE(shell, nullptr) << server.ErrorText();
  APLTask* task = shell->task;
  ASSERT_TRUE(h.RunUntil([&] { return task->IsWaitingForInput(); })) << server.ErrorText();
  // The Documents folder, where the session's pages go, is a file; the
  // library stays, to keep the session at its ending.
  std::string documents = DocumentsFolderPath("");
  while (documents.size() > 1 && documents.back() == '/') documents.pop_back();
  std::error_code ignored;
  std::filesystem::remove_all(documents, ignored);
  if (FILE* file = std::fopen(documents.c_str(), "w")) std::fclose(file);
  ASSERT_EQ(task->Gate()->PrintFolder(), documents);
  // A modal run while the request is served is noted and answered, so
  // that the test goes on.
  bool held = false;
  const uint64_t look = os::AddTimer(10, 10, [&] {
    if (LApplication::ModalDepth() == 0) return;
    held = true;
    AnswerWhatHolds();
  });
  struct Cancel {
    uint64_t timer;
    ~Cancel() { os::CancelTimer(timer); }
  } cancel{look};
  // ⎕HC answers 8 (the job failed) and the line goes on.
  const int waits = task->inputWaits;
  ASSERT_EQ(task->SubmitLine(Utf8LineToInternal("⎕←'hard copy ',⍕⎕HC 1")), 0);
  ASSERT_TRUE(h.RunUntil([&] { return task->inputWaits > waits && task->IsWaitingForInput(); }));
  EXPECT_TRUE(Contains(TextOf(shell->sessionWindow), "hard copy 8\n")) << TextOf(shell->sessionWindow);
  EXPECT_FALSE(held) << "the failure's box held the application while the session waited for it";
  // The box of the session's failure, up and holding nothing.
  const auto failureBoxUp = [] {
    for (TForm* form : TForm::AllForms())
      if (form->IsVisible() && !dynamic_cast<TAPLShellWindow*>(form) && form->GetDescriptor().rfind("From ", 0) == 0)
        return true;
    return false;
  };
  ASSERT_TRUE(h.RunUntil(failureBoxUp)) << "no box told the failure";
  // The box is the session's own notice, which goes with the session.
  ClientGate* gate = task->Gate();
  ASSERT_NE(gate, nullptr);
  EXPECT_FALSE(gate->HoldsProgramForm());
  EXPECT_FALSE(held);
  for (const std::string& box : h.boxes) EXPECT_FALSE(Contains(box, "Documents")) << box;
}

// A server session's save at an ending that cannot reach the client's
// disc (its library is a file, no folder) is told as not saved, and why,
// never as saved.  The ending is the process's: the case runs in a child,
// whose standard error comes through a pipe.
TEST(ProgramWaitEndings, AServerSessionsSaveThatFailsIsToldWithItsReason) {
  test::ServerProcess server;
  ASSERT_GT(server.port(), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 2);
    alarm(120);
    hangup::CatchSignals(true);
    SessionHarness h;
    os::UseFakeClock(false);
    if (!h.Start() || !h.Ready() || !GiveServerKey(h.frontEnd, server.Key())) _exit(2);
    APLShell* shell = OpenRemoteSession(h.frontEnd, "127.0.0.1", server.port(), h.SessionWindow());
    if (shell == nullptr || !h.RunUntil([&] { return shell->task->IsWaitingForInput(); })) _exit(3);
    APLTask* task = shell->task;
    const int waits = task->inputWaits;
    if (task->SubmitLine(Utf8LineToInternal("X←'kept'")) != 0 ||
        !h.RunUntil([&] { return task->inputWaits > waits && task->IsWaitingForInput(); }))
      _exit(4);
    std::fprintf(stderr, "session %d\n", shell->number);
    std::string library = LibraryFolder(h.frontEnd.settings, 0);
    library.pop_back();
    std::error_code ignored;
    std::filesystem::remove_all(library, ignored);
    if (FILE* file = std::fopen(library.c_str(), "w")) std::fclose(file);
    kill(getpid(), SIGHUP);
    h.RunUntil([&] { return h.exited || !h.app->Running(); }, 60);
    std::fflush(stderr);
    _exit(0);
  }
  close(fds[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
  close(fds[0]);
  int status = -1;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  const size_t at = said.find("session ");
  ASSERT_NE(at, std::string::npos) << said;
  const std::string number = said.substr(at + 8, said.find('\n', at) - at - 8);
  const std::string name = "SERVER-127.0.0.1-" + std::to_string(server.port()) + "-SESSION" + number;
  const std::string told = "the workspace of session " + number + " (on an interpreter server) could not be saved as " + name;
  const size_t line = said.find(told);
  ASSERT_NE(line, std::string::npos) << said;
  // A reason follows the name.
  EXPECT_EQ(said.compare(line + told.size(), 2, ": "), 0) << said;
  EXPECT_EQ(said.find("(on an interpreter server) was saved"), std::string::npos) << said;
}

}  // namespace
}  // namespace zelk::testing
