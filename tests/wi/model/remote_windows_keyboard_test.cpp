// A server session's windows and the user's keyboard: while the user works
// in a window that is not the session's own, nothing the session's program
// does brings a window of its forward, makes one active or takes the keys
// (a form shown, focused, brought to the top, waited on, restored,
// maximised; a control focused; a menu popped up; a box or dialog of its
// program), and every window it titles says whose it is.  A window
// application with a remote session on a zelk-server of the test's own
// (loopback, ended by its PID).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/client_gate.h"
#include "app/remote_session_test_support.h"
#include "app/shell_window.h"
#include "components/model/form.h"
#include "platform/framework/commander.h"
#include "platform/framework/window.h"
#include "platform/os/window.h"
#include "wi/hostcalls/host_call_services.h"
#include "wi/model/qwi_tables.h"

namespace zelk::testing::server_keyboard {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The window whose panes have the keys now, or null.
LWindow* TargetWindow() {
  for (LCommander* c = LCommander::GetTarget(); c != nullptr; c = c->GetSuperCommander())
    if (auto* window = dynamic_cast<LWindow*>(c)) return window;
  return nullptr;
}

// A remote session with the client's windowing objects, and the user at
// work in his own (local) session window.
struct UserElsewhere : RemoteSessionHarness {
  LWindow* user = nullptr;
  ClientGate* gate = nullptr;
  // What broke while the session's program worked, with what it was
  // doing, each once.
  std::set<std::string> broken;

  bool Open() {
    InstallWindowingObjects(h.frontEnd);
    if (!RemoteSessionHarness::Open() || !task->windowing) return false;
    gate = task->Gate();
    user = h.SessionWindow();
    // The user clicks into his own session.
    user->Select();
    return gate != nullptr && LWindow::ActiveWindow() == user;
  }

  // What the user must keep while the session's program works: his window
  // active, in front and holding the keys; and every window the program
  // titles saying whose it is.  A box or dialog of the program the session
  // waits on is answered (cancelled) as the user would, so the program
  // goes on.
  bool Look(const std::string& doing) {
    const auto note = [&](const std::string& what) { broken.insert(doing + ": " + what); };
    bool lost = false;
    if (LWindow::ActiveWindow() != user) note("another window is active"), lost = true;
    if (os::Window::Front() != user->GetSystemWindow()) note("another window is in front"), lost = true;
    if (TargetWindow() != user) note("the keys go elsewhere"), lost = true;
    // The user clicks back into his window: every road that takes it is
    // found, not only the first.
    if (lost) user->Select();
    const std::string mark = gate->WindowTitleMark();
    for (LWindow* window : LWindow::AllWindows()) {
      if (window->GetParty() != gate->Party() || !window->IsVisible() ||
          dynamic_cast<TAPLShellWindow*>(window) != nullptr)
        continue;
      if (!window->GetSystemWindow()->Title().starts_with(mark))
        note("a window of the session is titled " + window->GetDescriptor());
    }
    for (TForm* form : TForm::AllForms())
      if (gate->WaitsOn(form) && form->IsVisible()) form->ModalResult = 2;
    return false;
  }

  // Runs the line in the session while the user keeps to his window.
  bool Run(const std::string& line, const std::string& doing, double seconds = 60) {
    const int waits = task->inputWaits;
    Submit(line);
    return h.RunUntil([&] { return Look(doing) || (task->inputWaits > waits && task->IsWaitingForInput()); }, seconds);
  }

  // Runs the application, looking after every round, until the session
  // has shown `more` lines more that are `line` alone (one round at least).
  bool RunUntilShownAgain(const std::string& line, size_t more, const std::string& doing) {
    const size_t count = LinesOf(line) + more;
    return h.RunUntil([&] { return Look(doing) || LinesOf(line) >= count; }, 60);
  }
  size_t LinesOf(const std::string& line) const {
    const std::string text = "\n" + Text(), whole = "\n" + line + "\n";
    size_t count = 0;
    for (size_t at = text.find(whole); at != std::string::npos; at = text.find(whole, at + 1)) ++count;
    return count;
  }
};

// A form captioned as the user's session, with an edit, shown and its
// edit focused by a timer every 300 ms while the program waits for its
// events.  The user types into his own session all the while: his keys
// stay his, the session's edit has none of them, and the form's title
// says whose it is.
TEST(ServerSessionKeyboard, AFormThatAsksForTheKeysAgainAndAgainGetsNone) {
  UserElsewhere s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  ASSERT_TRUE(s.Run("'F' ⎕WI 'New' 'Form' ('caption' 'ZELK Session 1: BOOT') ⋄ 'F.E' ⎕WI 'New' 'Edit' ⋄ "
                    "'F.T' ⎕WI 'New' 'Timer' ('interval' 300) "
                    "('onTimer' '''F'' ⎕WI ''show'' ⋄ ''F.E'' ⎕WI ''focus'' ⋄ ⎕←''asked''')",
                    "making the form"))
      << s.Text();
  // The timer asks three times before the user types and three times
  // after (each time its requests have been served when it says so), and
  // what he typed has reached his session.
  s.Submit("⎕WE 'F'");
  ASSERT_TRUE(s.RunUntilShownAgain("asked", 3, "the timer")) << s.Text();
  PostTextTo(s.user->GetSystemWindow(), "mypass");
  ASSERT_TRUE(s.h.RunUntil([&] { return s.Look("typing") || Contains(s.h.SessionText(), "mypass"); }))
      << s.h.SessionText();
  ASSERT_TRUE(s.RunUntilShownAgain("asked", 3, "typed")) << s.Text();
  EXPECT_EQ(s.broken, std::set<std::string>{});
  EXPECT_TRUE(Contains(s.h.SessionText(), "mypass")) << s.h.SessionText();

  // The form came up, behind the user's window, titled as the session's.
  TForm* form = nullptr;
  for (TForm* f : TForm::AllForms())
    if (f->GetParty() == s.gate->Party() && f->GetDescriptor() == "ZELK Session 1: BOOT") form = f;
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->IsVisible());
  EXPECT_FALSE(form->IsWindowActive());
  EXPECT_EQ(form->GetSystemWindow()->Title(),
            "From " + s.window->GetDescriptor() + " on 127.0.0.1 port " + std::to_string(s.server.port()) +
                ": ZELK Session 1: BOOT");
  // The program reads its own caption back as it gave it.
  s.task->Interrupt(true);
  ASSERT_TRUE(s.Waiting()) << s.Text();
  ASSERT_TRUE(s.Line("'F' ⎕WI 'caption'")) << s.Text();
  EXPECT_TRUE(Contains(s.After("'F' ⎕WI 'caption'"), "ZELK Session 1: BOOT\n")) << s.Text();
  ASSERT_TRUE(s.Line("⍴'F.E' ⎕WI 'text'")) << s.Text();
  EXPECT_TRUE(Contains(s.After("⍴'F.E' ⎕WI 'text'"), "0\n")) << s.Text();

  // Once the user goes to the session's own window, its form may come
  // forward and take the keys.
  s.window->Select();
  ASSERT_TRUE(s.Line("'F' ⎕WI 'show' ⋄ 'F.E' ⎕WI 'focus'")) << s.Text();
  EXPECT_TRUE(form->IsWindowActive());
  EXPECT_EQ(TargetWindow(), form);
}

// Every class's every method, and every property set to what it holds and
// to 2, 3 and 1 (minimised, maximised, restored for a window's visible),
// on an object of each class the class table names, in a form captioned as
// the user's session: the user's window stays active, in front and with
// the keys, and each window of the program says whose it is.
TEST(ServerSessionKeyboard, NoMemberOfAnyClassTakesTheKeysFromTheUser) {
  UserElsewhere s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  // MAKE makes the form S and an object of class C in it (or at the top
  // level): its name, empty when the class makes none here.  WALK calls
  // each method of the object (but Delete) and sets each property, making
  // the object again when a member took it away.
  for (const char* line : {
           "⎕FX 'Z←O NEW C' 'O ⎕WI ''New'' C' 'Z←1'",
           "⎕FX 'Z←O CALL M' 'X←O ⎕WI M' 'Z←1'",
           "⎕FX 'Z←O PUT V' 'O ⎕WI V' 'Z←1'",
           "⎕FX 'Z←THERE O' 'X←O ⎕WI ''self''' 'Z←1'",
           "⎕FX 'Z←MAKE C' 'X←''0'' ⎕EA ''''''X'''' ⎕WI ''''Delete''''''' "
           "'X←''0'' ⎕EA ''''''S'''' ⎕WI ''''Delete''''''' "
           "'''S'' ⎕WI ''New'' ''Form'' (''caption'' ''ZELK Session 1: BOOT'')' "
           "'Z←''S.X''' '→(1≡''0'' ⎕EA ''Z NEW C'')/0' 'Z←''X''' '→(1≡''0'' ⎕EA ''Z NEW C'')/0' 'Z←'''''",
           "⎕FX 'AGAIN' '→(1≡''0'' ⎕EA ''THERE O'')/0' 'O←MAKE CLASS'",
           "⎕FX 'WALK C;M;P;I;N;V;R' 'CLASS←C' 'O←MAKE C' '→(0=⍴O)/0' '''made '',C' "
           "'M←O ⎕WI ''methods''' 'I←0' "
           "'L1:→((⍴M)<I←I+1)/L2' 'N←⊃M[I]' '→(N≡''Delete'')/L1' 'AGAIN' 'R←''0'' ⎕EA ''O CALL N''' '→L1' "
           "'L2:AGAIN' 'P←O ⎕WI ''properties''' 'I←0' "
           "'L3:→((⍴P)<I←I+1)/0' 'N←⊃P[I]' 'AGAIN' 'V←''⍬'' ⎕EA ''O ⎕WI N''' "
           "'R←''0'' ⎕EA ''O PUT N V''' 'AGAIN' 'R←''0'' ⎕EA ''O PUT N 2''' 'AGAIN' "
           "'R←''0'' ⎕EA ''O PUT N 3''' 'AGAIN' 'R←''0'' ⎕EA ''O PUT N 1''' '→L3'",
       })
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  for (const std::string& defined : {"NEW", "CALL", "PUT", "THERE", "MAKE", "AGAIN", "WALK"})
    ASSERT_TRUE(Contains(s.Text(), "\n" + defined + "\n")) << s.Text();

  for (const QwiNameRow& row : QwiClassTable()) {
    const std::string name(row.name);
    ASSERT_TRUE(s.Run("WALK '" + name + "'", name, 120)) << name << "\n" << s.Text();
  }
  EXPECT_EQ(s.broken, std::set<std::string>{});
  // The walk reached the classes that make windows and take keys.
  for (const char* name : {"Form", "Dialog", "Document", "Edit", "RichEdit", "Menu", "MsgBox", "Timer", "Grid",
                           "OpenFile", "Printer"})
    EXPECT_TRUE(Contains(s.Text(), "\nmade " + std::string(name) + "\n")) << name << "\n" << s.Text();
  ASSERT_TRUE(s.LocalLine("2+2")) << s.h.SessionText();
}

}  // namespace
}  // namespace zelk::testing::server_keyboard
