// A hangup of the window application: SIGTERM or SIGHUP sent to it by its
// PID saves the workspace of the session in front as CONTINUE in the
// default library, as the CONTINUE command does, whatever the session was
// doing (waiting at its prompt, running a function, held by a dialog), says
// so on standard error and ends the program as the signal ends it.
// Another run loads the work back.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

// The CONTINUE file a run saved under its home; empty when there is none.
std::string ContinueFile(const std::string& home) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
    if (entry.path().filename() == "CONTINUE") return entry.path().string();
  return {};
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct HangupCase {
  const char* name;
  int signal;
  const char* running;  // a line left running, or null
  bool dialog;          // the Preferences dialog open
  bool secondSession;   // a second session opened, in front
};

TEST(HangupJourney, TheWorkspaceInFrontIsSavedAsContinue) {
  const HangupCase cases[] = {
      {"SIGTERM at the prompt", SIGTERM, nullptr, false, false},
      {"SIGHUP while a function runs", SIGHUP, "LOOP", false, false},
      {"SIGTERM while a dialog holds the application", SIGTERM, nullptr, true, false},
      {"SIGHUP with a second session in front", SIGHUP, nullptr, false, true},
  };
  for (const HangupCase& c : cases) {
    SCOPED_TRACE(c.name);
    App app;
    ASSERT_TRUE(app.Started()) << app.Errors();
    app.TypeLine("KEPT←'first session' ⋄ ⎕FX 'LOOP' 'L:→L'");
    ASSERT_TRUE(app.WaitForSessionText("\nLOOP\n      ")) << app.SessionText();
    std::string expected = "first session";
    int session = 1;
    if (c.secondSession) {
      ASSERT_TRUE(app.ChooseMenu("File", "New Session"));
      ASSERT_TRUE(app.WaitForSessionTextOf(1, "CLEAR WS\n      ", 15000)) << app.Errors();
      app.TypeLine("KEPT←'second session'");
      ASSERT_TRUE(app.WaitForSessionTextOf(1, "KEPT←'second session'\n      ")) << app.SessionTextOf(1);
      expected = "second session";
      session = 2;
    }
    if (c.running) {
      app.TypeLine(c.running);
      ASSERT_TRUE(app.WaitForSessionText(std::string("      ") + c.running + "\n"));
    }
    if (c.dialog) {
      ASSERT_TRUE(app.ChooseMenu("Options", "Preferences"));
      ASSERT_TRUE(app.WaitForActive("Preferences"));
    }
    kill(app.Pid(), c.signal);
    ASSERT_TRUE(app.WaitFor([&] { return !app.Running(); }, 20000)) << app.Errors();
    EXPECT_EQ(app.End(), 128 + c.signal);
    EXPECT_TRUE(Contains(app.Errors(), "the workspace of session " + std::to_string(session) +
                                           " was saved as CONTINUE"))
        << app.Errors();
    const std::string saved = ContinueFile(app.Home());
    ASSERT_NE(saved, "") << app.Errors();

    App again;
    ASSERT_TRUE(again.Started()) << again.Errors();
    again.TypeLine(")LOAD " + saved);
    ASSERT_TRUE(again.WaitForSessionText("SAVED ")) << again.SessionText();
    again.TypeLine("KEPT");
    EXPECT_TRUE(again.WaitForSessionText("      KEPT\n" + expected + "\n")) << again.SessionText();
    if (c.running) {
      // The function was stopped where it ran, and stays suspended there.
      again.TypeLine(")SI");
      EXPECT_TRUE(again.WaitForSessionText("      )SI\nLOOP[1] *\n")) << again.SessionText();
    }
  }
}

}  // namespace
}  // namespace zelk::journey
