// Journeys through the session window's menus: Export offering a transfer
// file beside the saved workspace, the Open dialogs taking a typed name,
// Find and Replace in the session as in an editor, Ctrl+S while a function
// runs saving nothing, then or later, Select All grey while it runs, a
// function going on at its pace while a menu is held open, Debug >
// Interrupt stopping it, the load at start-up showing no command, and the
// preferences saved by OK and read whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/temporary_folder.h"
#include "x11/journey.h"

namespace zelk::journey {
namespace {

namespace fs = std::filesystem;

// The file of that name below the journey's home, empty for none.
std::string FileNamed(App& app, const std::string& name) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(app.Home(), error), end; it != end; it.increment(error)) {
    if (error) break;
    if (it->is_regular_file(error) && it->path().filename() == name) return it->path().string();
  }
  return {};
}

// Export after Save As offers the workspace's name with ".atf" in the same
// folder: Return there (as Return at a question to replace would have)
// writes the transfer file beside the workspace, whose file stays whole.
TEST(SessionMenuJourney, ExportWritesATransferFileBesideTheWorkspace) {
  App app("*safety: False\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("DATA←⍳1000");
  ASSERT_TRUE(app.WaitForSessionText("DATA←⍳1000\n      ")) << app.SessionText();
  ASSERT_TRUE(app.ChooseMenu("File", "Save As"));
  ASSERT_TRUE(app.WaitForActive("Save")) << app.ActiveTitle();
  app.Type("myws");
  app.Key("Return");
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  // The save has ended when the next line answers.
  ASSERT_TRUE(Answers(app, "'SAVED AS'", "SAVED AS")) << app.SessionText();
  const std::string workspace = FileNamed(app, "myws");
  ASSERT_FALSE(workspace.empty()) << app.SessionText();
  const uintmax_t saved = fs::file_size(workspace);

  ASSERT_TRUE(app.ChooseMenu("File", "Export"));
  ASSERT_TRUE(app.WaitForActive("Save")) << app.ActiveTitle();
  app.Screenshot("export-offer");
  app.Key("Return");
  const std::string transfer = (fs::path(workspace).parent_path() / "myws.atf").string();
  ASSERT_TRUE(app.WaitFor([&] { return fs::exists(transfer) || app.FindWindow("ZELK Warning"); }))
      << app.ActiveTitle();
  if (app.FindWindow("ZELK Warning")) {
    app.Screenshot("replace-question");
    ADD_FAILURE() << "Export offered the workspace's own file for replacing";
    app.Key("Return");
  }
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  app.Screenshot("exported");
  EXPECT_TRUE(app.WaitFor([&] { return fs::exists(transfer); }));
  EXPECT_EQ(fs::file_size(workspace), saved);
  // The workspace loads as saved.
  ASSERT_TRUE(Answers(app, ")CLEAR", "CLEAR WS"));
  app.TypeLine(")LOAD myws");
  EXPECT_TRUE(Answers(app, "+/DATA", "500500")) << app.SessionText();
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// File > Open... and the editor's Insert Text File... take the keys in
// their name field: a name typed and Return opens it.
TEST(SessionMenuJourney, TheOpenDialogsTakeATypedName) {
  App app("*safety: False\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("KEPT←42");
  ASSERT_TRUE(app.WaitForSessionText("KEPT←42\n      ")) << app.SessionText();
  app.TypeLine(")SAVE openme");
  ASSERT_TRUE(Answers(app, "'SAVED'", "SAVED")) << app.SessionText();
  ASSERT_FALSE(FileNamed(app, "openme").empty()) << app.SessionText();
  ASSERT_TRUE(Answers(app, ")CLEAR", "CLEAR WS"));

  ASSERT_TRUE(app.ChooseMenu("File", "Open"));
  ASSERT_TRUE(app.WaitForActive("Load APL workspace")) << app.ActiveTitle();
  app.Type("openme");
  app.Screenshot("open-typed");
  app.Key("Return");
  ASSERT_TRUE(app.WaitForNoWindow("Load APL workspace")) << app.ActiveTitle();
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  EXPECT_TRUE(Answers(app, "KEPT", "42")) << app.SessionText();

  // The editor's dialog opens in the program's folder, the journey's home.
  std::ofstream(app.Home() + "/inserted.txt") << "⍝ INSERTED LINE\n";
  app.TypeLine(")EDIT GROWN");
  ASSERT_TRUE(app.WaitForActive("Edit")) << app.ActiveTitle();
  ASSERT_TRUE(app.ChooseMenu("File", "Insert Text File"));
  ASSERT_TRUE(app.WaitForActive("Open")) << app.ActiveTitle();
  app.Type("inserted.txt");
  app.Key("Return");
  ASSERT_TRUE(app.WaitForActive("*Edit")) << app.ActiveTitle();
  app.Screenshot("inserted");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// Ctrl+F and Edit > Find and Replace... in the session show the find
// dialog with the keys in its search field, as in an editor, and again
// after an editor has used it; Find (Return) selects the match in the
// window searched and leaves the dialog in front with the keys, with and
// without a window manager, and Escape then puts it away, the window
// searched in front with the keys.
TEST(SessionMenuJourney, FindAndReplaceWorksInTheSession) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(Answers(app, "'HAY NEEDLE HAY'", "HAY NEEDLE HAY"));
  int finds = 0;
  const auto findsIn = [&](const std::string& window, const std::string& word) {
    ASSERT_TRUE(app.WaitForActive("Find and Replace")) << app.ActiveTitle();
    const std::string before = app.SessionText();
    app.Type(word);
    app.Screenshot("find-" + std::to_string(++finds));
    app.Key("Return");
    EXPECT_TRUE(app.WaitFor([&] { return app.Ask("selected " + window) == word; })) << app.Ask("selected " + window);
    EXPECT_TRUE(app.StaysActive("Find and Replace", 600)) << app.ActiveTitle();
    EXPECT_EQ(app.SessionText(), before) << "the keys went to the session";
    app.Screenshot("found-" + std::to_string(finds));
    app.Key("Escape");
    EXPECT_TRUE(app.WaitForNoWindow("Find and Replace", 5000, true));
    EXPECT_TRUE(app.WaitForActive(window)) << app.ActiveTitle();
    EXPECT_EQ(app.SessionText(), before) << "Escape went to the session";
  };

  app.Key("ctrl+f");
  findsIn("ZELK Session", "NEEDLE");
  ASSERT_TRUE(app.ChooseMenu("Edit", "Find and Replace"));
  findsIn("ZELK Session", "HAY");

  // The caret leaves the match for the input line.
  app.Key("ctrl+End");
  app.TypeLine(")EDIT SEARCHED");
  ASSERT_TRUE(app.WaitForActive("Edit")) << app.ActiveTitle();
  app.Key("ctrl+f");
  findsIn("Edit", "SEARCHED");
  app.Key("ctrl+w");
  ASSERT_TRUE(app.WaitForNoWindow("Edit"));
  // Back to the session with a click (a window manager may give the keys
  // to the find dialog, still shown, when the editor goes), near its
  // corner: the dialog stands over its middle.
  const std::optional<WindowRow> session = app.FindWindow("ZELK Session");
  ASSERT_TRUE(session);
  ASSERT_TRUE(app.ClickIn("ZELK Session", {session->bounds.Width() - 60, session->bounds.Height() - 60}));
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  app.Key("ctrl+f");
  findsIn("ZELK Session", "NEEDLE");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// While a function runs the workspace items are grey: Ctrl+S saves
// nothing, then or after Ctrl+. stops the function.
TEST(SessionMenuJourney, ControlSWhileAFunctionRunsSavesNothing) {
  // The interrupt is reported in the session (no stopped dialog).
  App app("*safety: False\n*function_error_action: 0\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine(")SAVE running");
  ASSERT_TRUE(Answers(app, "'SAVED'", "SAVED")) << app.SessionText();
  const std::string workspace = FileNamed(app, "running");
  ASSERT_FALSE(workspace.empty()) << app.SessionText();
  const fs::file_time_type saved = fs::last_write_time(workspace);
  // A function that runs until it is stopped, pausing as it goes.
  ASSERT_TRUE(Answers(app, "⎕FX 'SPIN' 'L:⎕DL 0.05' '→L'", "SPIN"));
  app.TypeLine("SPIN");
  ASSERT_TRUE(app.WaitForSessionText("      SPIN\n"));
  app.Key("ctrl+s");
  ASSERT_TRUE(app.OpenMenu("File"));
  app.Screenshot("file-menu-while-running");
  app.Key("Escape");
  app.Key("ctrl+period");
  ASSERT_TRUE(app.WaitForSessionText("INTERRUPT", 10000)) << app.SessionText();
  ASSERT_TRUE(Answers(app, "1+1", "2")) << app.SessionText();
  const std::string text = app.SessionText();
  EXPECT_EQ(Count(text, ")SAVE"), 1u) << text;
  EXPECT_EQ(fs::last_write_time(workspace), saved);
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// While a function runs, the session's Edit menu greys Select All and the
// find commands (its text grows with the function's output): Ctrl+A
// selects nothing.  Once the function is stopped, Ctrl+A selects the whole
// session.
TEST(SessionMenuJourney, SelectAllIsGreyWhileAFunctionRuns) {
  // The interrupt is reported in the session (no stopped dialog).
  App app("*function_error_action: 0\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  // It writes nothing, which would move the caret to the end.
  ASSERT_TRUE(Answers(app, "⎕FX 'SPIN' 'L:X←⎕DL 0.05' '→L'", "SPIN"));
  app.TypeLine("SPIN");
  ASSERT_TRUE(app.WaitForSessionText("      SPIN\n"));
  app.Key("ctrl+a");
  ASSERT_TRUE(app.OpenMenu("Edit"));
  app.Screenshot("edit-menu-while-running");
  app.Key("Escape");
  EXPECT_EQ(app.Ask("selected ZELK Session"), "");
  app.Key("ctrl+period");
  ASSERT_TRUE(app.WaitForSessionText("INTERRUPT", 10000)) << app.SessionText();
  ASSERT_TRUE(Answers(app, "1+1", "2")) << app.SessionText();
  ASSERT_TRUE(app.OpenMenu("Edit"));
  app.Screenshot("edit-menu-after-interrupt");
  app.Key("Escape");
  app.Key("ctrl+a");
  EXPECT_TRUE(app.WaitFor([&] {
    const std::string selected = app.Ask("selected ZELK Session");
    return selected.find("⎕FX 'SPIN'") != std::string::npos && selected.find("INTERRUPT") != std::string::npos;
  })) << app.Ask("selected ZELK Session");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// A function goes on at its usual pace while the File menu, opened with a
// click, is held open for a few seconds: its output keeps coming in the
// session behind the menu, and no pause of a tenth of a second lasts
// longer for it.  The function measures its own pauses (⎕DL answers the
// time it waited), so the check holds on a slow machine too.
TEST(SessionMenuJourney, AFunctionRunsOnWhileTheFileMenuIsHeldOpen) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(Answers(app,
                      "⎕FX 'COUNT' 'N←T←M←0' 'L:D←⎕DL 0.1' 'N←N+1 ⋄ T←T+D ⋄ M←M⌈D' '⍞←''.''' '→(T<6)/L' "
                      "'''COUNTED '',⍕N T M'",
                      "COUNT"));
  app.TypeLine("COUNT");
  ASSERT_TRUE(app.WaitForSessionText("      COUNT\n"));
  ASSERT_TRUE(app.OpenMenu("File"));
  ASSERT_TRUE(app.WaitFor([&] { return !app.Ask("item Save As").empty(); }))
      << "the File menu did not open";
  const size_t dotsAtOpen = Count(app.SessionText(), ".");
  app.Screenshot("file-menu-opened");
  std::this_thread::sleep_for(std::chrono::seconds(4));
  const size_t dotsHeld = Count(app.SessionText(), ".");
  app.Screenshot("file-menu-held-open");
  EXPECT_FALSE(app.Ask("item Save As").empty()) << "the File menu closed by itself";
  app.Key("Escape");
  // What the function writes at its end, after the line that ran it.
  const auto countedAt = [&](const std::string& text) {
    const size_t ran = text.rfind("      COUNT\n");
    return ran == std::string::npos ? std::string::npos : text.find("COUNTED ", ran);
  };
  ASSERT_TRUE(app.WaitFor([&] { return countedAt(app.SessionText()) != std::string::npos; }, 20000))
      << app.SessionText();
  // Four seconds hold some forty pauses: a good part of them were shown.
  EXPECT_GE(dotsHeld, dotsAtOpen + 10) << app.SessionText();
  const std::string text = app.SessionText();
  std::istringstream counted(text.substr(countedAt(text) + 8));
  double count = 0, total = 0, longest = 0;
  ASSERT_TRUE(counted >> count >> total >> longest) << text;
  EXPECT_GE(count, total / 0.1 / 2) << text;
  EXPECT_LT(longest, 1.5) << text;
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// The same pace with each window that follows a running function open
// beside the session: a watch window on the function's counter (which shows
// it anew at the pauses), a display window of the counter, the workspace
// explorer and the debugger on a function stopped before.  With each, the Edit menu
// is held open for a while as the function runs, and no pause stretches
// over it.  (The properties window goes as soon as another window is
// active: it is never open while a menu is.)
TEST(SessionMenuJourney, AFunctionKeepsItsPaceWithEachFollowingWindowOpenWhileAMenuIsHeld) {
  App app("*function_error_action: 1\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(Answers(app,
                      "⎕FX 'PACE' 'C←N←T←M←0' 'L:D←⎕DL 0.1' 'C←C+1 ⋄ N←N+1 ⋄ T←T+D ⋄ M←M⌈D' '→(T<3)/L' "
                      "'''PACED '',⍕N T M'",
                      "PACE"));
  ASSERT_TRUE(Answers(app, "⎕FX 'R←BAD' 'R←1÷0'", "BAD"));
  ASSERT_TRUE(Answers(app, "C←0", ""));
  struct Case {
    const char* name;
    std::function<bool()> open;
    const char* title;  // the window, which stays open
  };
  const Case cases[] = {
      {"the session alone", [] { return true; }, "ZELK Session"},
      {"a watch window on the counter",
       [&] {
         if (!app.ChooseMenu("Debug", "Watch")) return false;
         if (!app.WaitForActive("Watch")) return false;
         app.Type("C");
         app.Key("Return");
         return app.WaitFor([&] { return app.ActiveTitle().rfind("Watch Window: C", 0) == 0; });
       },
       "Watch"},
      {"a display window of the counter",
       [&] {
         if (!app.ChooseMenu("Edit", "Display Variable")) return false;
         if (!app.WaitForActive("Display Variable")) return false;
         app.Key("Down");
         app.Key("Return");
         return app.WaitForActive("Display CLEAR WS:C");
       },
       "Display CLEAR WS:C"},
      {"the workspace explorer", [&] { return app.ChooseMenu("Options", "Workspace Explorer"); }, "WS Explorer"},
      {"the debugger",
       [&] {
         app.TypeLine("BAD");
         return true;
       },
       "Debug"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.open()) << app.ActiveTitle();
    ASSERT_TRUE(app.WaitForWindow(c.title)) << app.ActiveTitle();
    const std::optional<WindowRow> session = app.FindWindow("ZELK Session");
    ASSERT_TRUE(session.has_value());
    ASSERT_TRUE(app.ClickIn("ZELK Session", {300, session->bounds.Height() - 40}));
    ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
    const size_t before = Count(app.SessionText(), "PACED ");
    app.TypeLine("PACE");
    ASSERT_TRUE(app.OpenMenu("Edit"));
    ASSERT_TRUE(app.WaitFor([&] { return !app.Ask("item Select All").empty(); })) << "the Edit menu did not open";
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_FALSE(app.Ask("item Select All").empty()) << "the Edit menu closed by itself";
    app.Key("Escape");
    ASSERT_TRUE(app.WaitFor([&] { return Count(app.SessionText(), "PACED ") > before; }, 20000)) << app.SessionText();
    const std::string text = app.SessionText();
    std::istringstream paced(text.substr(text.rfind("PACED ") + 6));
    double count = 0, total = 0, longest = 0;
    ASSERT_TRUE(paced >> count >> total >> longest) << text;
    // At least half the pauses the time holds, and none stretched over the
    // menu.
    EXPECT_GE(count, total / 0.1 / 2) << text;
    EXPECT_LT(longest, 1.5) << text;
    app.Screenshot(std::string("paced-") + c.name);
  }
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// Debug > Interrupt stops a function that runs a tight loop, chosen with
// the mouse and again with the keys (F10, Right to Edit, Right to Debug,
// Return on its first item), as Ctrl+. does.
TEST(SessionMenuJourney, DebugInterruptStopsARunningFunctionByMouseAndByKeys) {
  // The interrupt is reported in the session (no stopped dialog).
  App app("*function_error_action: 0\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(Answers(app, "⎕FX 'SPIN' '→1'", "SPIN"));
  app.TypeLine("SPIN");
  ASSERT_TRUE(app.WaitForSessionText("      SPIN\n"));
  ASSERT_TRUE(app.OpenMenu("Debug"));
  std::optional<os::Point> item;
  ASSERT_TRUE(app.WaitFor([&] {
    std::istringstream in(app.Ask("item Interrupt"));
    os::Point p;
    if (!(in >> p.h >> p.v)) return false;
    item = p;
    return true;
  })) << "the Debug menu did not open";
  app.Screenshot("debug-menu-while-running");
  app.Click(*item);
  ASSERT_TRUE(app.WaitFor([&] { return Count(app.SessionText(), "INTERRUPT") == 1; }, 10000)) << app.SessionText();
  app.Screenshot("interrupted-by-mouse");
  ASSERT_TRUE(Answers(app, "1+1", "2")) << app.SessionText();

  app.TypeLine("SPIN");
  ASSERT_TRUE(app.WaitFor([&] { return Count(app.SessionText(), "      SPIN\n") == 2; }));
  app.Key("F10");
  app.Key("Right");
  app.Key("Right");
  ASSERT_TRUE(app.WaitFor([&] { return !app.Ask("item Run to End of Function").empty(); }))
      << "the keys did not reach the Debug menu";
  app.Screenshot("debug-menu-by-keys");
  app.Key("Return");
  ASSERT_TRUE(app.WaitFor([&] { return Count(app.SessionText(), "INTERRUPT") == 2; }, 10000)) << app.SessionText();
  app.Screenshot("interrupted-by-keys");
  ASSERT_TRUE(Answers(app, "2+2", "4")) << app.SessionText();
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// A workspace loaded at start-up (the loadws setting) shows no command
// line: its latent expression's output stands where the first prompt
// stood.
TEST(SessionMenuJourney, TheLoadAtStartUpShowsNoCommand) {
  test::TemporaryFolder library;
  const std::string workspace = library.path() + "/MOUNTED";
  {
    App first;
    ASSERT_TRUE(first.Started()) << first.Errors();
    first.TypeLine("⎕LX←'''mounted and started'''");
    first.TypeLine(")SAVE " + workspace);
    ASSERT_TRUE(first.WaitFor([&] { return !FileNamed(first, "MOUNTED").empty() || fs::exists(workspace); }))
        << first.SessionText();
    ASSERT_TRUE(first.WaitForSessionText(workspace + "\n")) << first.SessionText();
    ASSERT_TRUE(Answers(first, "'SAVED'", "SAVED")) << first.SessionText();
  }
  App app("*loadws: " + workspace + "\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(app.WaitForSessionText("mounted and started\n")) << app.SessionText();
  app.Screenshot("session-at-start");
  const std::string text = app.SessionText();
  EXPECT_EQ(text.find("SLOAD"), std::string::npos) << text;
  // The clear workspace the load replaces says nothing.
  EXPECT_EQ(text.rfind("mounted and started\n      ", 0), 0u) << text;
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// OK in Preferences with nothing changed saves the preferences all the
// same: the file is made.  A setting longer than any line buffer (a home
// page address of 700 characters) is read whole: Help > Home Page hands
// the whole address to the browser.
TEST(SessionMenuJourney, PreferencesAreSavedOnOkAndALongSettingIsReadWhole) {
  // The browser: a stand-in that writes down the address it was given.
  test::TemporaryFolder bin;
  const std::string opened = bin.path() + "/opened.txt";
  test::WriteWholeFile(bin.path() + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n");
  ASSERT_EQ(chmod((bin.path() + "/xdg-open").c_str(), 0700), 0);
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", (bin.path() + ":" + savedPath).c_str(), 1);
  struct Restore {
    std::string path;
    ~Restore() { setenv("PATH", path.c_str(), 1); }
  } restore{savedPath};

  const std::string address = "https://example.org/zelk?" + std::string(700, 'q') + "=end";
  App app("*home_page: " + address + "\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  const std::string preferences = app.Home() + "/config/ZELK/ZELK Preferences";

  ASSERT_TRUE(app.ChooseMenu("Help", "ZELK Home Page"));
  ASSERT_TRUE(app.WaitFor([&] { return fs::exists(opened) && !test::ReadWholeFile(opened).empty(); }, 10000));
  EXPECT_EQ(test::ReadWholeFile(opened), address);

  // Preferences, OK at once: the file is written anew, the long line whole.
  fs::remove(preferences);
  ASSERT_TRUE(app.ChooseMenu("Options", "Preferences"));
  ASSERT_TRUE(app.WaitForActive("Preferences")) << app.ActiveTitle();
  app.Screenshot("preferences");
  app.Key("Return");
  ASSERT_TRUE(app.WaitForNoWindow("Preferences", 5000, true)) << app.ActiveTitle();
  ASSERT_TRUE(app.WaitFor([&] { return fs::exists(preferences); })) << "OK wrote no preference file";
  EXPECT_EQ(test::ReadWholeFile(preferences).rfind("! Preference file for ZELK\n", 0), 0u)
      << test::ReadWholeFile(preferences);
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// The lines of the Window menu with their marks, the menu held open in the
// window in front (the probe's "marks", indented lines trimmed).
std::string WindowMarks(App& app, const std::string& shot, const std::function<void()>& whileOpen = {}) {
  if (!app.OpenMenu("Window")) return "the Window menu did not open";
  std::string marks;
  app.WaitFor([&] { return !(marks = app.Ask("marks")).empty(); });
  app.Screenshot(shot);
  if (whileOpen) whileOpen();
  app.Key("Escape");
  std::string shown;
  std::istringstream lines(marks);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Session") == std::string::npos && line.find("Edit ") == std::string::npos) continue;
    shown += line.substr(line.find_first_not_of(' ')) + "\n";
  }
  return shown;
}

// A workspace named beyond ASCII (typed by the APL keys in Save As) is
// named whole wherever the environment shows it: Open Recent, the titles,
// the Window menu, the session-saved line, and the desktop preferences'
// window sections (in UTF-8 on the disc); every preferences file is its
// user's alone.  The Window menu checks a window while it holds changes
// not saved, from whichever window it is opened: an editor with a change,
// not after undoing back to the text as opened (which leaves nothing to
// save: Ctrl+W closes it without a question), and not after a fix.
TEST(SessionMenuJourney, NamesBeyondAsciiShowWholeAndTheWindowMenuChecksWindowsWithChanges) {
  App app("*safety: False\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(Answers(app, "⎕FX 'LOOP2' 'A←1'", "LOOP2"));
  ASSERT_TRUE(app.ChooseMenu("File", "Save As"));
  ASSERT_TRUE(app.WaitForActive("Save")) << app.ActiveTitle();
  // ⍬ and ü as a keyboard that has them types them.
  TypeFromLayout("ws_⍬_ü");
  app.Key("Return");
  ASSERT_TRUE(app.WaitForActive("ZELK Session 1: ws_⍬_ü", 10000)) << app.ActiveTitle();
  ASSERT_FALSE(FileNamed(app, "ws_⍬_ü").empty()) << app.SessionText();
  std::string recent;
  app.WaitFor([&] { return (recent = app.Ask("submenu File\tOpen Recent")).rfind("ws_⍬_ü\n", 0) == 0; });
  EXPECT_EQ(recent.substr(0, recent.find('\n')), "ws_⍬_ü");

  // An editor with a change: its line is checked, from the session and
  // from the editor; the session's line is not.
  app.TypeLine(")EDIT LOOP2");
  ASSERT_TRUE(app.WaitForActive("Edit ws_⍬_ü:LOOP2")) << app.ActiveTitle();
  const std::string unchanged = "ZELK Session 1: ws_⍬_ü\t\nEdit ws_⍬_ü:LOOP2\t\n";
  const std::string changed = "ZELK Session 1: ws_⍬_ü\t\nEdit ws_⍬_ü:LOOP2\tcheck\n";
  EXPECT_EQ(WindowMarks(app, "window-menu-opened"), unchanged);
  app.Key("ctrl+End");
  app.Type("Z");
  ASSERT_TRUE(app.WaitForActive("*Edit ws_⍬_ü:LOOP2")) << app.ActiveTitle();
  const std::optional<WindowRow> session = app.FindWindow("ZELK Session 1");
  ASSERT_TRUE(session);
  app.Click({session->bounds.right - 60, session->bounds.bottom - 12});
  ASSERT_TRUE(app.WaitForActive("ZELK Session 1")) << app.ActiveTitle();
  // Held open, the menu leaves the session's text drawn beside it (its
  // first lines, at its top left).
  const auto sessionTextDrawn = [&] {
    const size_t inked = CountScreenPixels(
        {session->bounds.top + 30, session->bounds.left + 4, session->bounds.top + 130, session->bounds.left + 190},
        [](int rgb) { return rgb < 0x404040; });
    EXPECT_GT(inked, 100u) << "the session's text is not drawn while the menu is open";
  };
  EXPECT_EQ(WindowMarks(app, "window-menu-from-the-session", sessionTextDrawn), changed);
  const std::optional<WindowRow> editor = app.FindWindow("*Edit ws_⍬_ü:LOOP2");
  ASSERT_TRUE(editor);
  app.Click({editor->bounds.left + 200, editor->bounds.bottom - 60});
  ASSERT_TRUE(app.WaitForActive("*Edit ws_⍬_ü:LOOP2")) << app.ActiveTitle();
  EXPECT_EQ(WindowMarks(app, "window-menu-from-the-editor"), changed);

  // Undone back to the text as opened: nothing to save, no check.
  ASSERT_TRUE(app.WaitForActive("*Edit ws_⍬_ü:LOOP2")) << app.ActiveTitle();
  app.Key("ctrl+z");
  ASSERT_TRUE(app.WaitForActive("Edit ws_⍬_ü:LOOP2")) << app.ActiveTitle();
  app.Screenshot("undone");
  EXPECT_EQ(WindowMarks(app, "window-menu-undone"), unchanged);
  // A change again, then fixed: no check.
  app.Key("ctrl+End");
  app.Type("+2");
  ASSERT_TRUE(app.WaitForActive("*Edit ws_⍬_ü:LOOP2")) << app.ActiveTitle();
  EXPECT_EQ(WindowMarks(app, "window-menu-changed-again"), changed);
  app.Key("ctrl+s");
  ASSERT_TRUE(app.WaitForActive("Edit ws_⍬_ü:LOOP2")) << app.ActiveTitle();
  EXPECT_EQ(WindowMarks(app, "window-menu-fixed"), unchanged);
  app.Key("ctrl+w");
  ASSERT_TRUE(app.WaitForNoWindow("Edit ws_⍬_ü:LOOP2")) << app.ActiveTitle();
  EXPECT_FALSE(app.FindWindow("ZELK Warning")) << "closing asked to save";
  ASSERT_TRUE(app.WaitForActive("ZELK Session 1")) << app.ActiveTitle();
  ASSERT_TRUE(Answers(app, "⎕CR 'LOOP2'", "LOOP2\nA←1+2"));

  // File > Session History > Save Session History...: the line the session
  // shows names the file whole.
  ASSERT_TRUE(app.OpenMenu("File"));
  app.Key("Down Down Right Down Down Return");
  ASSERT_TRUE(app.WaitForActive("Save")) << app.ActiveTitle();
  app.Type("hist_⍬");
  app.Key("Return");
  ASSERT_TRUE(app.WaitFor([&] { return !FileNamed(app, "hist_⍬").empty(); })) << app.ActiveTitle() << [&] {
    std::string names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(app.Home(), error), end; it != end; it.increment(error))
      names += it->path().string() + "\n";
    return names;
  }();
  EXPECT_TRUE(app.WaitForSessionText(" ========= Session saved: " + FileNamed(app, "hist_⍬") + "  "))
      << app.SessionText();
  app.Screenshot("session-saved");

  // Quit: the window sections are written in UTF-8, and every preferences
  // file is its user's alone.
  app.Key("ctrl+q");
  ASSERT_TRUE(app.WaitFor([&] { return !app.Running(); }, 15000)) << app.ActiveTitle();
  const std::string folder = app.Home() + "/config/ZELK/";
  const std::string desktop = test::ReadWholeFile(folder + "ZELK Desktop Preferences");
  EXPECT_NE(desktop.find("[ws_⍬_ü:LOOP2]"), std::string::npos) << desktop;
  EXPECT_NE(test::ReadWholeFile(folder + "ZELK Other Preferences").find("ws_⍬_ü"), std::string::npos);
  // (The journey made "ZELK Preferences" itself, and a file there keeps
  // its permissions.)
  for (const char* name : {"ZELK Desktop Preferences", "ZELK Other Preferences"}) {
    struct stat made {};
    ASSERT_EQ(stat((folder + name).c_str(), &made), 0) << name;
    EXPECT_EQ(made.st_mode & 0777, 0600u) << name;
  }
}

}  // namespace
}  // namespace zelk::journey
