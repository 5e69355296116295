// Journeys of a program's text to the X server: a form's caption with ⍬
// and letters beyond ASCII reaches the title bar (the window's
// _NET_WM_NAME in UTF-8, as xprop reads it from the server) when the form
// is made and when the caption changes; the text a program puts on the
// clipboard reaches another program whole, and what another program put
// there comes back to the program whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "x11/journey.h"

extern char** environ;

namespace zelk::journey {
namespace {

// The suite's own program, whose --clipboard-read and --clipboard-write
// are another program on the clipboard.
std::string Suite() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// The property of the window as xprop prints it (in a UTF-8 locale, so
// that UTF8_STRING comes as it is).
std::string Property(unsigned long handle, const std::string& name) {
  std::string out;
  setenv("LC_ALL", "C.UTF-8", 1);
  RunTool({"xprop", "-id", std::to_string(handle), name}, 5000, &out);
  unsetenv("LC_ALL");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string NetWmName(unsigned long handle) { return Property(handle, "_NET_WM_NAME"); }

TEST(TextJourney, ACaptionAndTheClipboardReachTheXServerWhole) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  // The text is made with ⎕UCS: the journey types nothing beyond ASCII.
  // It reads "Grüße ⍴⍬ x".
  const std::string text = "Grüße ⍴⍬ x";
  app.TypeLine("T←⎕UCS 71 114 252 223 101 32 9076 9068 32 120 ⋄ '#' ⎕WI 'scale' 3");
  // The form stands clear of the session, which takes the keys back.
  app.TypeLine("'W' ⎕WI 'new' 'Form' ('caption' T) ('where' 40 300 70 480)");
  ASSERT_TRUE(app.WaitForWindow(text, 10000)) << app.ActiveTitle();
  const std::optional<WindowRow> form = app.FindWindow(text);
  ASSERT_TRUE(form.has_value());
  EXPECT_EQ(NetWmName(form->handle), "_NET_WM_NAME(UTF8_STRING) = \"" + text + "\"");
  app.Screenshot("caption-made");
  // A click below the session's lines: the caret stays on the input line.
  const std::optional<WindowRow> session = app.FindWindow("ZELK Session");
  ASSERT_TRUE(session.has_value());
  ASSERT_TRUE(app.ClickIn("ZELK Session", {40, session->bounds.Height() - 40}));
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();

  // A new caption takes the title's place.
  app.TypeLine("'W' ⎕WI 'caption' ('caf',(⎕UCS 233),' ',T)");
  EXPECT_TRUE(app.WaitFor([&] { return NetWmName(form->handle).find("\"café " + text + "\"") != std::string::npos; }))
      << NetWmName(form->handle) << "\n" << app.SessionText();
  // The older property a window manager may read instead holds it too.
  EXPECT_EQ(Property(form->handle, "WM_NAME"), "WM_NAME(COMPOUND_TEXT) = \"café " + text + "\"");
  app.Screenshot("caption-changed");
  // One the title bar cannot hold is refused, the title kept.
  app.TypeLine("'W' ⎕WI 'caption' ('a',(⎕UCS 0),'b')");
  EXPECT_TRUE(app.WaitForSessionText("DOMAIN ERROR: The text cannot go whole: no window title holds the NUL"))
      << app.SessionText();
  EXPECT_NE(NetWmName(form->handle).find("\"café " + text + "\""), std::string::npos) << NetWmName(form->handle);

  // The clipboard, read by another program.
  app.TypeLine("'#' ⎕WI 'unicode' ('clip ',T) ⋄ 'put'");
  ASSERT_TRUE(app.WaitForSessionText("\nput\n")) << app.SessionText();
  std::string read;
  RunTool({Suite(), "--clipboard-read", "utxt"}, 10000, &read);
  EXPECT_EQ(read, "clip " + text);

  // Another program's text, read by the program.
  const std::string other = "from X: a⍬b ü";
  std::string program = Suite(), flag = "--clipboard-write", value = other;
  std::vector<char*> argv{program.data(), flag.data(), value.data(), nullptr};
  pid_t writer = 0;
  ASSERT_EQ(posix_spawn(&writer, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  // The writer holds its text for three seconds; it owns the clipboard
  // once the program reads it back.
  bool whole = false;
  for (int k = 0; k < 20 && !whole; ++k) {
    app.TypeLine("'read ',('#' ⎕WI 'text'),'|'");
    whole = app.WaitForSessionText("read " + other + "|\n", 500);
  }
  kill(writer, SIGTERM);
  waitpid(writer, nullptr, 0);
  EXPECT_TRUE(whole) << app.SessionText();
  app.Screenshot("clipboard-read");

  ASSERT_TRUE(app.CloseBox("café"));
  EXPECT_TRUE(app.WaitForNoWindow("café"));
}

}  // namespace
}  // namespace zelk::journey
