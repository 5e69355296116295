// The System object's clipboard members, "text" and "unicode", as a
// program reaches them from a session of this machine and from a server
// session the user lets use the clipboard: a text goes onto the clipboard
// whole (⍬ and letters beyond ASCII as their own characters, another
// program reading them in UTF-8), a NUL, which no text on the clipboard
// holds, is refused with the reason, and what another program put there
// reads back whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/app_test_support.h"
#include "app/remote_session_test_support.h"
#include "platform/os/clipboard.h"
#include "wi/hostcalls/host_call_services.h"

// Named apart: the sanitized build compiles tests in batches.
namespace zelk::testing::clipboard_text {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What another program reads from the clipboard: its Unicode text.
std::string ClipboardUtf8() {
  const auto unicode = os::GetClipboardFlavor(os::kFlavorUnicode);
  return unicode ? os::Utf8FromUtf16(*unicode) : std::string("(none)");
}

// What a line showed, without the prompt of the next line.
std::string WithoutPrompt(std::string shown) {
  for (const char* prompt : {"      \n", "      "})
    if (shown.ends_with(prompt)) return shown.substr(0, shown.size() - std::string(prompt).size());
  return shown;
}

// Another program copies the text.
void CopyElsewhere(const std::string& utf8) {
  os::ClearClipboard();
  os::PutClipboardFlavor(os::kFlavorUnicode, os::Utf16FromUtf8(utf8));
}

// The start of the error's message (the session folds it at ⎕PW).
constexpr char kNulRefused[] = "DOMAIN ERROR: The text cannot go whole: no text on the clipboard holds the NUL";

// Runs the lines in a session (`line` types one and answers what it
// showed) and checks the clipboard after each.
void SweepTheClipboardMembers(const std::function<std::string(const std::string&)>& line) {
  for (const char* member : {"text", "unicode"}) {
    SCOPED_TRACE(member);
    const std::string set = std::string("'#' ⎕WI '") + member + "' ";
    const std::string read = std::string("'#' ⎕WI '") + member + "'";
    EXPECT_EQ(line(set + "'clip ⍴⍬ ü'"), "");
    EXPECT_EQ(ClipboardUtf8(), "clip ⍴⍬ ü");
    EXPECT_EQ(line(read), "clip ⍴⍬ ü\n");
    EXPECT_EQ(line("⍴" + read), "9\n");
    // Refused, the clipboard kept.
    const std::string refused = line(set + "('a',(⎕UCS 0),'b')");
    EXPECT_TRUE(Contains(refused, kNulRefused)) << refused;
    EXPECT_EQ(ClipboardUtf8(), "clip ⍴⍬ ü");
    CopyElsewhere("from X: a⍬b ü");
    EXPECT_EQ(line(read), "from X: a⍬b ü\n");
  }
}

TEST(ClipboardText, ASessionOfThisMachinePutsAndReadsTheTextWhole) {
  AppHarness h;
  InstallWindowingObjects(h.frontEnd);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.SessionReady());
  const auto line = [&](const std::string& text) {
    // The typed line takes the place of the last line, the prompt.
    const size_t lastLine = h.SessionText().rfind("      ");
    EXPECT_TRUE(h.TypeLine(text)) << text;
    // What the line showed: the session after its echo, without the
    // prompt of the next line.
    const std::string session = h.SessionText(), echo = "      " + text + "\n";
    return WithoutPrompt(session.substr(session.find(echo, lastLine) + echo.size()));
  };
  SweepTheClipboardMembers(line);
  // An edit's copy and cut put its selection there whole, or nothing.
  EXPECT_EQ(line("'F' ⎕WI 'new' 'Form' ('visible' 0) ⋄ 'F.E' ⎕WI 'new' 'Edit' ('text' 'x⍬ ü') ⋄ "
                 "'F.E' ⎕WI 'selection' 0 4 ⋄ 'F.E' ⎕WI 'copy'"),
            "");
  EXPECT_EQ(ClipboardUtf8(), "x⍬ ü");
  const std::string refused = line("'F.E' ⎕WI 'text' ('a',(⎕UCS 0),'b') ⋄ 'F.E' ⎕WI 'selection' 0 3 ⋄ 'F.E' ⎕WI 'cut'");
  EXPECT_TRUE(Contains(refused, kNulRefused)) << refused;
  EXPECT_EQ(ClipboardUtf8(), "x⍬ ü");
  EXPECT_EQ(line("⍴'F.E' ⎕WI 'text'"), "3\n");
}

// The clipboard road of a server session passes the client's gate as
// before (allowed here); the text crosses the task link and reaches the
// clipboard whole.
TEST(ClipboardText, AServerSessionPutsAndReadsTheTextWhole) {
  ClientLibrarySession s;
  InstallWindowingObjects(s.h.frontEnd);
  ASSERT_TRUE(s.Open()) << s.Failure();
  s.h.frontEnd.settings.block.server_clipboard = "allow";
  SweepTheClipboardMembers([&](const std::string& text) {
    EXPECT_TRUE(s.Line(text)) << s.Text();
    return WithoutPrompt(s.After(text));
  });
}

}  // namespace
}  // namespace zelk::testing::clipboard_text
