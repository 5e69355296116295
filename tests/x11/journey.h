// User journeys on a real X server: the window application runs in a
// process of its own (zelk_journey_app, zelk-window with a probe), in a
// home folder of its own, and a test drives it as a user would, with real
// key presses and clicks made by xdotool, and checks each step by what the
// program reports through its probe (its windows, the active one, the one
// with the keyboard focus, the session text) and by screenshots written
// under build/x11-journeys/ for a person to look at.
//
// A journey is a few lines:
//
//   journey::App app;
//   app.TypeLine("⍳5");
//   EXPECT_TRUE(app.WaitForSessionText("1 2 3 4 5"));
//   app.ChooseMenu("Options", "Preferences...");
//   ASSERT_TRUE(app.WaitForWindow("Preferences"));
//   app.Key("Escape");
//   app.Screenshot("after-preferences");
//
// Every wait is bounded.  The suite runs twice: with no window manager, and
// with openbox (ZELK_X11_WM is set then); journeys hold in both.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/geometry.h"
#include "support/temporary_folder.h"

namespace zelk::journey {

// True when the suite runs under a window manager.
bool WindowManagerRuns();

// Runs a program with arguments and waits for it at most timeout_ms (then
// ends it); answers its exit status, -1 when it could not run or was ended.
int RunTool(const std::vector<std::string>& args, int timeout_ms = 10000, std::string* output = nullptr);

// The colour of one pixel of the screen as 0xRRGGBB; -1 when it cannot be
// read.
int ScreenPixel(os::Point global);
// The colours of a rectangle of the screen, row by row (empty when they
// cannot be read).
std::vector<int> ScreenPixels(const os::Rect& global);
// How many pixels of a rectangle of the screen (of the part the screen
// holds) have a colour (0xRRGGBB) that `counted` picks; 0 when they cannot
// be read.
size_t CountScreenPixels(const os::Rect& global, const std::function<bool(int rgb)>& counted);

// Types text as the keyboard's layout gives it (not through the APL
// keymap): a character no key has, such as ⍬, gets a spare key of its own.
void TypeFromLayout(const std::string& utf8);

// Takes the X input focus from every window, as a program that grabbed
// the keyboard and went away would leave it.
void FocusNowhere();

// Whether the X window `upper` stands above `lower` on the screen (the
// frames a window manager puts round them compared, when it does).
bool StackedAbove(unsigned long upper, unsigned long lower);

// Whether a window manager has taken the X window over: it lists it among
// its clients.
bool ManagedByWindowManager(unsigned long handle);
// Whether the X window stands in a frame (a window manager's) rather than
// on the root: it does not once the manager is gone, also one killed
// before it could take its list of clients away.
bool FramedByWindowManager(unsigned long handle);

// Another program that holds text on the clipboard until it is ended (by
// its PID): the suite's own program.
class OtherProgramsClipboard {
 public:
  explicit OtherProgramsClipboard(const std::string& text);
  ~OtherProgramsClipboard();
  OtherProgramsClipboard(const OtherProgramsClipboard&) = delete;
  OtherProgramsClipboard& operator=(const OtherProgramsClipboard&) = delete;
  bool Running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// The openbox window manager, started and ended by its PID, for the part of
// a journey run with no manager that meets one coming while the
// application runs, and going again.
class StartedWindowManager {
 public:
  // Starts it and waits (bounded) until it names its check window.
  StartedWindowManager();
  ~StartedWindowManager() { Stop(); }
  StartedWindowManager(const StartedWindowManager&) = delete;
  StartedWindowManager& operator=(const StartedWindowManager&) = delete;

  bool Running() const { return running_; }
  // Ends it by its PID (the windows it framed go back to the root).
  void Stop();
  // Kills it by its PID at once (SIGKILL), as a crash would end it: what
  // it would have tidied away on its way out stays behind.
  void Kill();
  // Stops it where it is (SIGSTOP), as a window manager that hangs: the
  // windows it was asked to map stay unmapped; Kill ends it.
  void Hang();

 private:
  pid_t pid_ = -1;
  bool running_ = false;
};

// An X server of the journey's own (Xvfb on the display number it picks
// itself, started and ended by its PID), the display of everything the
// journey starts while it lives: for a journey on a display where no
// window manager has ever run, whatever the suite's display has seen.
class OwnDisplay {
 public:
  // Starts the server, its screen `screen` (width x height x depth), and
  // waits (bounded) until it names its display.
  explicit OwnDisplay(const std::string& screen = "1280x800x24");
  // Ends the server; the suite's display is the display again.
  ~OwnDisplay();
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  bool Running() const { return running_; }

 private:
  pid_t pid_ = -1;
  bool running_ = false;
  std::optional<std::string> suite_display_;
};

// A window of the application as its probe reports it.
struct WindowRow {
  std::string title;
  int kind = 0;  // os::WindowKind
  bool visible = false, active = false, modal = false;
  os::Rect bounds;  // the content, global
  unsigned long handle = 0;
};

class App {
 public:
  // Starts the window application in a fresh home folder, with the lines
  // of a preference file when given, and waits until its session window is
  // shown and active (false from Started when it is not within the time).
  explicit App(const std::string& preferences = {}, bool waitForSession = true);
  // Another application of the same user: started in the home folder
  // `home` (another run's), with the variables of `environment`
  // ("NAME=VALUE") added to its own; what it writes to standard error
  // stays apart from the other run's.
  App(const std::string& home, const std::vector<std::string>& environment);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  bool Started() const { return started_; }
  // The process still runs.
  bool Running();
  // Ends the process by its PID (SIGTERM twice, then SIGKILL) and answers
  // its exit status (the signal's number plus 128 when a signal ended it).
  int End();
  pid_t Pid() const { return pid_; }
  const std::string& Home() const { return homePath_; }
  // What the program wrote to its standard error.
  std::string Errors() const;

  // The probe.  Answers empty text when the program does not answer in
  // time.
  std::string Ask(const std::string& question, int timeout_ms = 5000);
  std::vector<WindowRow> Windows();
  // The shown window whose title begins with `title` (is `title`, when
  // exact), the front one first.
  std::optional<WindowRow> FindWindow(const std::string& title, bool exact = false);
  // The title of the active window, empty for none.
  std::string ActiveTitle();
  // The title of the window with the X input focus, or "(none)", "(root)",
  // "(popup)", "(other)".
  std::string FocusTitle();
  std::string SessionText();
  // The session text of another session (0 the first, in the order they
  // were opened), and a wait for a part of it.
  std::string SessionTextOf(int session);
  bool WaitForSessionTextOf(int session, const std::string& part, int timeout_ms = 5000);
  // Changes of the active window seen so far (sampled every 20 ms).
  int64_t ActiveChanges();
  // X errors the program trapped so far.
  int64_t XErrors();

  // Waits (bounded) until the condition holds; answers whether it did.
  bool WaitFor(const std::function<bool()>& condition, int timeout_ms = 5000);
  bool WaitForWindow(const std::string& title, int timeout_ms = 5000, bool exact = false);
  bool WaitForNoWindow(const std::string& title, int timeout_ms = 5000, bool exact = false);
  bool WaitForActive(const std::string& title, int timeout_ms = 5000);
  bool WaitForSessionText(const std::string& part, int timeout_ms = 5000);
  // Watches the active window for a while: true when it stayed `title`
  // (and the keyboard focus with it) the whole time.
  bool StaysActive(const std::string& title, int ms = 1500);

  // Input, as the user makes it.  Type goes through the keymap in use (APL
  // characters by their Alt keys); Key takes xdotool key names
  // ("Return", "ctrl+o", "Escape").
  void Type(const std::string& utf8);
  void TypeLine(const std::string& utf8);
  void Key(const std::string& keys);
  void Click(os::Point global, int button = 1);
  // A click at a point of a window's content (local coordinates).
  bool ClickIn(const std::string& title, os::Point local, int button = 1);
  void Drag(os::Point from, os::Point to);
  // Asks a window to close as its close box (or the window manager's
  // close) does, by the desktop's message, with or without a manager.
  bool CloseBox(const std::string& title);
  // Clicks the shown control (a button, a check box) with that caption in
  // the window whose title begins with `title`.
  bool ClickControl(const std::string& title, const std::string& caption);
  // Clicks a menu title of the active window's bar; then, when an item is
  // named, clicks that item of the open menu.
  bool OpenMenu(const std::string& menu);
  bool ChooseMenu(const std::string& menu, const std::string& item);

  // The screen as a PNG under build/x11-journeys/<test>-<name>.png;
  // answers the path.
  std::string Screenshot(const std::string& name);

 private:
  void Start(const std::string& preferences, bool waitForSession, const std::vector<std::string>& environment);

  test::TemporaryFolder home_;  // its home, unless it shares another's; its standard error
  std::string homePath_;
  pid_t pid_ = -1;
  int probe_ = -1;
  bool started_ = false;
  int status_ = 0;
  bool ended_ = false;
};

// A road by which the user goes back to a window of his, `to`: under a
// window manager each one it gives (its activation message, as a task bar
// or a pager sends it; a click on the window's title bar; Alt+Tab, which
// goes to the window he was in before the one he is in), with none a click
// in the window's content.  A click goes where the window `over` (one in
// front of `to`, when given) leaves it to be seen.  Take answers whether
// the steps could be made; the journey waits for the window itself.
struct RoadBack {
  std::string name;
  std::function<bool(App& app, const WindowRow& to, const std::optional<WindowRow>& over)> take;
};
std::vector<RoadBack> RoadsBack();
// The beginning of a session window's title: session `number` of this
// machine ("ZELK Session 2"), or of the journeys' loopback server
// ("ZELK64 [127.0.0.1] Session 2").
std::string SessionTitle(int number, bool onTheServer = false);
// Whether a title is a session window's (of this machine or of a server).
bool IsSessionTitle(const std::string& title);

// Types a line and waits until its answer (or, for an empty answer, the
// next prompt) stands after it in the session.
bool Answers(App& app, const std::string& line, const std::string& answer);

// How many times `part` stands in `text`.
size_t Count(const std::string& text, const std::string& part);

}  // namespace zelk::journey
