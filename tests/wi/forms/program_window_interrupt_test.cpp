// Ctrl+. (Command-period) in a program's window interrupts the session
// whose program made the window, as the key does in the session window:
// while the program waits in ⎕WE on the form, in ⎕DL, on the network (an
// HTTPClient's request to a server that never answers) or with its form
// held modal ('wait', then ⎕WE); whatever control of the form has the keys
// (every class of the class table a form holds).  A server session's form:
// the key there interrupts that server session alone, never the user's own
// session, which goes on computing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/client_gate.h"
#include "app/remote_session_test_support.h"
#include "components/model/form.h"
#include "platform/framework/window.h"
#include "platform/os/key_codes.h"
#include "wi/forms/forms_test_support.h"
#include "wi/hostcalls/host_call_services.h"
#include "wi/loopback_server.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What the session showed after `from` characters of its text.
std::string After(const std::string& text, size_t from) { return from < text.size() ? text.substr(from) : ""; }

class ProgramWindowInterrupt : public FormSessionTest {
 protected:
  APLTask* Task() { return h.frontEnd.FirstShell()->task; }

  // Posts the line (the program then waits in it), waits until it runs,
  // presses Ctrl+. in the program's form F and answers whether the line
  // ended with INTERRUPT, the session waiting for a line again, within
  // the time.  The form's window is in front with the keys.
  bool InterruptedInForm(const std::string& line, std::string& shown, double seconds = 10) {
    const size_t from = h.SessionText().size();
    const int waits = Task()->inputWaits;
    if (!Type(line, false)) return false;
    if (!h.RunUntil([&] { return Task()->inputWaits == waits && !Task()->IsWaitingForInput(); }, 5)) return false;
    // The program is in its wait: a few rounds, then the key in its form.
    h.RunUntil([] { return false; }, 0.3);
    auto* form = dynamic_cast<TForm*>(Find("F")->nativeControl);
    if (form == nullptr) return false;
    form->Select();
    PostKeyTo(form->GetSystemWindow(), os::keycode::kPeriod, os::modifier::kCommand);
    const bool ended =
        h.RunUntil([&] { return Task()->inputWaits > waits && Task()->IsWaitingForInput(); }, seconds);
    shown = After(h.SessionText(), from);
    return ended && Contains(shown, "INTERRUPT");
  }
};

// Each wait of a program, with an Edit of its form holding the keys.
TEST_F(ProgramWindowInterrupt, EachWaitOfTheProgramStops) {
  qwi_test::LoopbackServer http;
  http.Start("http_test_server.py");
  ASSERT_GT(http.port, 0);
  const std::string silent = "http://127.0.0.1:" + std::to_string(http.port) + "/hostile/silent";
  ASSERT_TRUE(Type("'F' ⎕WI 'New' 'Form' ('caption' 'Waits') ⋄ 'F.E' ⎕WI 'New' 'Edit' ⋄ 'F.E' ⎕WI 'focus'"));
  ASSERT_TRUE(Type("'H' ⎕WI 'New' 'HTTPClient' ⋄ 'H' ⎕WI 'timeout' 60000"));
  const std::pair<const char*, std::string> waits[] = {
      {"events of the form", "X←⎕WE 'F'"},
      {"a delay", "X←⎕DL 30"},
      {"a page that never comes", "X←'H' ⎕WI 'get' '" + silent + "'"},
      {"the form held modal", "'F' ⎕WI 'wait' ⋄ X←⎕WE 'F'"},
  };
  for (const auto& [what, line] : waits) {
    SCOPED_TRACE(what);
    std::string shown;
    EXPECT_TRUE(InterruptedInForm(line, shown)) << shown;
    // The session goes on.
    ASSERT_TRUE(Type("2+2"));
    EXPECT_TRUE(Contains(h.SessionText(), "2+2\n4\n"));
  }
}

// Whatever control of the form has the keys: every class a form holds.
TEST_F(ProgramWindowInterrupt, WhicheverControlHasTheKeys) {
  std::set<std::string> tried;
  for (const MadeClass& made : MadeClasses()) {
    if (!made.inForm || QwiObj::IsWindowClass(made.number)) continue;
    SCOPED_TRACE(made.name);
    ASSERT_TRUE(Type("'F' ⎕WI 'New' 'Form' ('caption' 'Controls') ⋄ 'F.O' ⎕WI 'New' '" + made.name + "'"));
    if (Find("F.O") == nullptr) {
      ASSERT_TRUE(Type("'F' ⎕WI 'Delete'"));
      continue;
    }
    Type("'F.O' ⎕WI 'focus'");
    tried.insert(made.name);
    std::string shown;
    EXPECT_TRUE(InterruptedInForm("X←⎕WE 'F'", shown)) << shown;
    ASSERT_TRUE(Type("'F' ⎕WI 'Delete'"));
  }
  for (const char* name : {"Edit", "Button", "Grid", "List", "Combo", "RichEdit", "Tree"})
    EXPECT_TRUE(tried.count(name)) << name;
}

// A server session's form: Ctrl+. there stops that session's program, and
// the user's own session goes on with its delay.
TEST(ProgramWindowInterruptRemote, AServerSessionsFormInterruptsThatSessionAlone) {
  RemoteSessionHarness s;
  InstallWindowingObjects(s.h.frontEnd);
  ASSERT_TRUE(s.Open()) << s.Failure();
  ASSERT_TRUE(s.Line("'F' ⎕WI 'New' 'Form' ('caption' 'Far form') ⋄ 'F.E' ⎕WI 'New' 'Edit'")) << s.Text();
  APLTask* local = s.h.frontEnd.FirstShell()->task;
  // The user's own session computes, and so does the server session's
  // program, waiting for its form's events.
  const int localWaits = local->inputWaits;
  TypeLine(*s.h.Session(), "Z←⎕DL 20 ⋄ 'done'");
  ASSERT_TRUE(s.h.RunUntil([&] { return !local->IsWaitingForInput(); }, 5));
  s.Submit("X←⎕WE 'F'");
  ASSERT_TRUE(s.h.RunUntil([&] { return !s.task->IsWaitingForInput(); }, 5));
  s.h.RunUntil([] { return false; }, 0.5);
  TForm* far = nullptr;
  for (TForm* form : TForm::AllForms())
    if (form->GetParty() == s.task->Gate()->Party() && form->GetDescriptor() == "Far form") far = form;
  ASSERT_NE(far, nullptr);
  PostKeyTo(far->GetSystemWindow(), os::keycode::kPeriod, os::modifier::kCommand);
  ASSERT_TRUE(s.Done(10)) << s.Text();
  EXPECT_TRUE(Contains(s.Answer(), "INTERRUPT")) << s.Text();
  // The user's session was not interrupted: it is still in its delay.
  EXPECT_FALSE(local->IsWaitingForInput());
  EXPECT_EQ(local->inputWaits, localWaits);
  EXPECT_FALSE(Contains(s.h.SessionText(), "INTERRUPT")) << s.h.SessionText();
  // The user stops it himself.
  local->Interrupt(true);
  EXPECT_TRUE(s.h.RunUntil([&] { return local->IsWaitingForInput(); }, 10));
}

}  // namespace
}  // namespace zelk::testing
