// Journeys through the environment's small dialogs by the keys and the
// mouse a user has: the Display Variable and Chart Variable dialogs worked
// from the keyboard and by double clicks, Escape at the question whether to
// replace a file, the help search dialog opened over the window it was
// asked from, and the keymap editor's title and place.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "x11/journey.h"

namespace zelk::journey {
namespace {

namespace fs = std::filesystem;

// A point an answer of the probe gives ("h v").
std::optional<os::Point> PointOf(const std::string& answer) {
  std::istringstream in(answer);
  os::Point p;
  if (!(in >> p.h >> p.v)) return std::nullopt;
  return p;
}

os::Point Centre(const os::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The window once it has stopped moving (a window manager may still be
// placing it when it is first seen): two reads in a row agree.
std::optional<WindowRow> Placed(App& app, const std::string& title, bool exact = false) {
  std::optional<WindowRow> now = app.FindWindow(title, exact);
  app.WaitFor([&] {
    const std::optional<WindowRow> before = now;
    now = app.FindWindow(title, exact);
    return now && before && now->bounds == before->bounds;
  });
  return now;
}

// Two clicks of the first button at a point of the screen, as quick as a
// user's double click.
void DoubleClick(os::Point at) {
  RunTool({"xdotool", "mousemove", std::to_string(at.h), std::to_string(at.v), "click", "--repeat", "2", "--delay",
           "80", "1"});
}

// The workspace's file of that name, wherever the library put it; empty
// when there is none.
std::string FileNamed(App& app, const std::string& name) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(app.Home(), error), end; it != end; it.increment(error)) {
    if (error) break;
    if (it->is_regular_file(error) && it->path().filename() == name) return it->path().string();
  }
  return {};
}

// The Display Variable and Chart Variable dialogs have the keys when they
// open: Down chooses the first name, Down again the next, Return opens it.
// A double click on the empty part of the list leaves the dialog open with
// nothing opened; one on a name opens that name.
TEST(DialogKeysJourney, TheVariableDialogsTakeTheKeysAndDoubleClicksOnTheirNames) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("A←⍳4 ⋄ B←'text' ⋄ C←2 3⍴⍳6");
  ASSERT_TRUE(app.WaitForSessionText("C←2 3⍴⍳6\n      "));

  ASSERT_TRUE(app.ChooseMenu("Edit", "Display Variable"));
  ASSERT_TRUE(app.WaitForActive("Display Variable")) << app.ActiveTitle();
  app.Key("Down");
  app.Key("Down");
  app.Screenshot("display-dialog-second-chosen");
  app.Key("Return");
  ASSERT_TRUE(app.WaitForWindow("Display CLEAR WS:B")) << app.ActiveTitle();
  EXPECT_FALSE(app.FindWindow("Display CLEAR WS:A"));
  ASSERT_TRUE(app.CloseBox("Display CLEAR WS:B"));
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();

  // The chart dialog lists A and C.
  ASSERT_TRUE(app.ChooseMenu("Edit", "Chart Variable"));
  ASSERT_TRUE(app.WaitForActive("Chart Variable")) << app.ActiveTitle();
  app.Key("Down");
  app.Key("Down");
  app.Key("Return");
  ASSERT_TRUE(app.WaitForWindow("Chart CLEAR WS:C")) << app.ActiveTitle();
  app.Screenshot("chart-from-the-keys");
  ASSERT_TRUE(app.CloseBox("Chart CLEAR WS:C"));
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();

  ASSERT_TRUE(app.ChooseMenu("Edit", "Display Variable"));
  ASSERT_TRUE(app.WaitForActive("Display Variable")) << app.ActiveTitle();
  // The list stands above and left of the Display button: its first row
  // 148 pixels left of the button's middle and 218 above it, its bottom
  // 28 above it; a row is 18 pixels high.
  const std::optional<os::Point> button = PointOf(app.Ask("control Display Variable\tDisplay"));
  ASSERT_TRUE(button);
  // Below the three names, the list is empty.
  DoubleClick({button->h - 148, button->v - 40});
  EXPECT_TRUE(app.StaysActive("Display Variable", 1000)) << app.ActiveTitle();
  app.Screenshot("display-dialog-after-a-double-click-below-the-names");
  for (const char* name : {"A", "B", "C"}) EXPECT_FALSE(app.FindWindow(std::string("Display CLEAR WS:") + name));
  // On the third name: C opens, and the dialog is gone.
  DoubleClick({button->h - 148, button->v - 218 + 2 * 18});
  ASSERT_TRUE(app.WaitForWindow("Display CLEAR WS:C")) << app.ActiveTitle();
  EXPECT_TRUE(app.WaitForNoWindow("Display Variable", 5000, true));
  app.Screenshot("display-from-a-double-click");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// Save As onto a workspace that exists asks whether to replace it, with
// Yes, No and Cancel: Escape answers Cancel, so the file stays as it was
// and the Save dialog stays for another name; Escape there cancels the
// save.
TEST(DialogKeysJourney, EscapeAtTheReplaceQuestionKeepsTheFile) {
  App app("*safety: False\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("KEPT←42");
  ASSERT_TRUE(app.WaitForSessionText("KEPT←42\n      ")) << app.SessionText();
  app.TypeLine(")SAVE keepme");
  app.TypeLine("'SAVED'");
  ASSERT_TRUE(app.WaitForSessionText("'SAVED'\nSAVED\n      ")) << app.SessionText();
  const std::string workspace = FileNamed(app, "keepme");
  ASSERT_FALSE(workspace.empty()) << app.SessionText();
  const uintmax_t size = fs::file_size(workspace);
  const fs::file_time_type written = fs::last_write_time(workspace);
  app.TypeLine("KEPT←⍳5000");
  ASSERT_TRUE(app.WaitForSessionText("KEPT←⍳5000\n      ")) << app.SessionText();

  ASSERT_TRUE(app.ChooseMenu("File", "Save As"));
  ASSERT_TRUE(app.WaitForActive("Save")) << app.ActiveTitle();
  app.Type("keepme");
  app.Key("Return");
  ASSERT_TRUE(app.WaitForActive("ZELK Warning")) << app.ActiveTitle();
  app.Screenshot("replace-question");
  EXPECT_FALSE(app.Ask("control ZELK Warning\tCancel").empty()) << "the question offers no Cancel";
  app.Key("Escape");
  ASSERT_TRUE(app.WaitForNoWindow("ZELK Warning")) << app.ActiveTitle();
  ASSERT_TRUE(app.WaitForActive("Save")) << app.ActiveTitle();
  app.Screenshot("save-dialog-after-no");
  app.Key("Escape");
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  app.TypeLine("⍴KEPT");
  ASSERT_TRUE(app.WaitForSessionText("⍴KEPT\n5000\n      ")) << app.SessionText();
  EXPECT_EQ(fs::file_size(workspace), size);
  EXPECT_EQ(fs::last_write_time(workspace), written);
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// Help > Search for Help On... opens its dialog centred over the window it
// was chosen in, on the screen, and again over the window then in front
// after Cancel.
TEST(DialogKeysJourney, TheHelpSearchDialogOpensOverItsWindow) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("V←⍳5");
  ASSERT_TRUE(app.WaitForSessionText("V←⍳5\n      "));
  app.TypeLine(")EDIT NOTES");
  ASSERT_TRUE(app.WaitForActive("Edit")) << app.ActiveTitle();
  for (const char* over : {"Edit", "ZELK Session"}) {
    SCOPED_TRACE(over);
    if (std::string(over) == "ZELK Session") {
      const std::optional<WindowRow> session = app.FindWindow("ZELK Session");
      ASSERT_TRUE(session);
      app.Click({session->bounds.right - 40, session->bounds.bottom - 40});
      ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
    }
    const std::optional<WindowRow> window = Placed(app, over);
    ASSERT_TRUE(window);
    ASSERT_TRUE(app.ChooseMenu("Help", "Search for Help On"));
    ASSERT_TRUE(app.WaitForActive("Search ZELK Help")) << app.ActiveTitle();
    const std::optional<WindowRow> dialog = Placed(app, "Search ZELK Help", true);
    ASSERT_TRUE(dialog);
    app.Screenshot(std::string("search-over-") + (over[0] == 'E' ? "editor" : "session"));
    EXPECT_NEAR(Centre(dialog->bounds).h, Centre(window->bounds).h, 8);
    EXPECT_NEAR(Centre(dialog->bounds).v, Centre(window->bounds).v, 8);
    EXPECT_GE(dialog->bounds.left, 0);
    EXPECT_GE(dialog->bounds.top, 0);
    ASSERT_TRUE(app.ClickControl("Search ZELK Help", "Cancel"));
    ASSERT_TRUE(app.WaitForNoWindow("Search ZELK Help", 5000, true)) << app.ActiveTitle();
  }
  EXPECT_TRUE(app.Running()) << app.Errors();
}

// The keymap editor, opened from Preferences > Keyboard > Customize...,
// names its file in its title by the path the user knows ("/" between
// folders, no internal colon form) and opens over the preferences.  It
// shows no menu bar (F10 opens none): its buttons are its commands, its
// palette as near the top of the window as its buttons are to the bottom.
// Cancel goes back to the preferences.
TEST(DialogKeysJourney, TheKeymapEditorNamesItsFileByItsPath) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  ASSERT_TRUE(app.ChooseMenu("Options", "Preferences"));
  ASSERT_TRUE(app.WaitForActive("Preferences")) << app.ActiveTitle();
  ASSERT_TRUE(app.ClickControl("Preferences", "Keyboard"));
  ASSERT_TRUE(app.ClickControl("Preferences", "StdCustomizeButton"));
  // The layout in use is copied into a file of the user's choosing first.
  ASSERT_TRUE(app.WaitForActive("Save")) << app.ActiveTitle();
  app.Type("mine");
  app.Key("Return");
  std::optional<WindowRow> editor;
  ASSERT_TRUE(app.WaitFor([&] {
    for (const WindowRow& row : app.Windows())
      if (row.visible && row.title.find("mine") != std::string::npos) editor = row;
    return editor.has_value();
  })) << app.ActiveTitle();
  editor = Placed(app, editor->title, true);
  ASSERT_TRUE(editor);
  app.Screenshot("keymap-editor");
  EXPECT_EQ(editor->title.find(':'), std::string::npos) << editor->title;
  const size_t slash = editor->title.find('/');
  ASSERT_NE(slash, std::string::npos) << editor->title;
  const std::string file = FileNamed(app, "mine");
  ASSERT_FALSE(file.empty());
  EXPECT_TRUE(file.ends_with(editor->title.substr(slash))) << editor->title << " for " << file;
  const std::optional<WindowRow> preferences = app.FindWindow("Preferences", true);
  ASSERT_TRUE(preferences);
  // Over the preferences, as near to their middle as the screen lets it.
  EXPECT_GT(editor->bounds.right, preferences->bounds.left);
  EXPECT_LT(editor->bounds.left, preferences->bounds.right);
  EXPECT_NEAR(Centre(editor->bounds).h, Centre(preferences->bounds).h, 120);

  ASSERT_TRUE(app.WaitForActive(editor->title)) << app.ActiveTitle();
  EXPECT_EQ(app.Ask("titles"), "");
  app.Key("F10");
  EXPECT_TRUE(app.StaysActive(editor->title, 500)) << app.ActiveTitle();
  EXPECT_EQ(app.Ask("titles"), "");
  // Its content: the palette as far below its top as the buttons stand
  // above its bottom, every button inside it.
  auto rectOf = [&](const std::string& caption) -> std::optional<os::Rect> {
    std::istringstream in(app.Ask("controlrect " + editor->title + "\t" + caption));
    os::Rect r;
    if (!(in >> r.left >> r.top >> r.right >> r.bottom)) return std::nullopt;
    return r;
  };
  const std::optional<os::Rect> palette = rectOf("Palette");
  ASSERT_TRUE(palette);
  for (const char* caption : {"Clear...", "Cancel", "OK"}) {
    SCOPED_TRACE(caption);
    const std::optional<os::Rect> button = rectOf(caption);
    ASSERT_TRUE(button);
    EXPECT_GE(button->left, editor->bounds.left);
    EXPECT_LE(button->right, editor->bounds.right);
    EXPECT_EQ(palette->top - editor->bounds.top, editor->bounds.bottom - button->bottom);
  }
  app.Screenshot("keymap-editor-after-f10");
  ASSERT_TRUE(app.ClickControl(editor->title, "Cancel"));
  ASSERT_TRUE(app.WaitForActive("Preferences")) << app.ActiveTitle();
  app.Key("Escape");
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  EXPECT_TRUE(app.Running()) << app.Errors();
}

}  // namespace
}  // namespace zelk::journey
