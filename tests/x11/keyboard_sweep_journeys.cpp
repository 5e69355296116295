// The keyboard in every window and dialog the environment opens, by each
// road a user opens it (a menu, its key, a dialog, a double click or the
// context menu, a typed command, a program): where the keys land when it
// opens, and what a typed letter, an APL key (Alt+I, ⍳ on the APL keyboard)
// and a paste of another program's "ü⍬⍳" put in each of its text fields,
// as the program reads the field back.  The fields are the ones the program
// itself reports for the window (every one-line field, spin field and text
// it shows), so that a field added to a window is swept with it.  A window
// whose text is read-only takes none of it, and neither does any other
// window: the keys never land behind the one in front.
//
// One application start serves each group of roads; another program holds
// the text on the clipboard for the whole of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "environment/text_field_windows.h"
#include "platform/os/window.h"
#include "x11/journey.h"

extern char** environ;

namespace zelk::journey {
namespace {

// What another program puts on the clipboard, and what a field holds once
// a letter, Alt+I and the paste went into it after Select All.
constexpr char kPasted[] = "ü⍬⍳";
constexpr char kTyped[] = "a⍳ü⍬⍳";

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// A text field as the probe reports it.
struct Field {
  size_t index = 0;  // its place among the window's fields
  std::string kind;  // "edit", "spin" or "text"
  int id = 0;        // its pane's number (0 for one made in code)
  std::string name;
  bool shown = false, enabled = false, editable = false;
  os::Point middle;
  std::string text;  // UTF-8, lines ending in "\r"
};

std::vector<Field> FieldsOf(App& app, const std::string& title) {
  std::vector<Field> fields;
  for (const std::string& line : Split(app.Ask("fields " + title), '\n')) {
    const std::vector<std::string> f = Split(line, '\t');
    if (f.size() < 7) continue;
    Field field;
    field.index = fields.size();
    field.kind = f[0];
    field.id = std::atoi(f[1].c_str());
    field.name = f[2];
    field.shown = f[3] == "1";
    field.enabled = f[4] == "1";
    field.editable = f[5] == "1";
    std::istringstream point(f[6]);
    point >> field.middle.h >> field.middle.v;
    field.text = f.size() > 7 ? f[7] : "";
    fields.push_back(field);
  }
  return fields;
}

std::optional<Field> FieldNow(App& app, const std::string& title, size_t index) {
  const std::vector<Field> fields = FieldsOf(app, title);
  if (index >= fields.size()) return std::nullopt;
  return fields[index];
}

// Whether a window's title is `title` or begins with it, after the star a
// window with unsaved changes shows.
bool Titled(const std::string& shown, const std::string& title) {
  return shown.rfind(title, 0) == 0 || shown.rfind("*" + title, 0) == 0;
}

std::optional<WindowRow> Shown(App& app, const std::string& title) {
  for (const WindowRow& row : app.Windows())
    if (row.visible && Titled(row.title, title)) return row;
  return std::nullopt;
}

// A road to a window: how a user opens it (false when a step of it could
// not be made), the title the window has, and how he puts it away.
struct Road {
  std::string name;
  std::function<bool(App&)> open;
  std::string title;
  std::function<void(App&)> close;
  // What a one-line field holds afterwards: the letter, ⍳ and the paste,
  // or (the APL keyboard off while the window is up) the letter, i and the
  // paste.
  std::string typed = kTyped;
  // Each field gets its text back before the next is reached (a field that
  // takes a number refuses other text as it is left).
  bool restore = false;
  // A read-only text is the window's own (a display window's): it is given
  // the keys and takes none of them.  Elsewhere one is a picture the
  // window shows (the preferences' sample session, whose parts a click
  // chooses), left alone.
  bool readOnlyText = false;
};

// Types a letter, the APL key of ⍳ and a paste into a field, as a user
// does: the keys given to it by a click first, unless it has them already.
void TypeInto(App& app, const Field& field, bool click) {
  if (click) app.Click(field.middle);
  // A one-line field's whole text is replaced; a text goes on at the caret.
  if (field.kind != "text") app.Key("ctrl+a");
  app.Type("a");
  app.Key("alt+i");
  app.Key("ctrl+v");
}

// The session's text, which no key typed in another window reaches.
std::string SessionOf(App& app) { return app.SessionText(); }

// Sweeps the window a road opens: the keys are in it when it opens, and each
// field it shows takes the letter, the APL key and the paste, or (read-only,
// or a field for numbers) takes none of them.  Answers whether the window
// came up.
bool Sweep(App& app, const Road& road) {
  SCOPED_TRACE(road.name);
  if (!road.open(app)) {
    ADD_FAILURE() << "could not open " << road.name;
    return false;
  }
  if (!app.WaitFor([&] { return Titled(app.ActiveTitle(), road.title); }, 8000)) {
    ADD_FAILURE() << road.name << " opened no window " << road.title << "; active: " << app.ActiveTitle();
    return false;
  }
  // The keys are the new window's as it opens, the window manager's focus
  // with them, in a part of it that takes them (a field, its text, a list),
  // not in the window around its parts, where a letter goes nowhere.
  EXPECT_TRUE(app.WaitFor([&] {
    const std::vector<std::string> target = Split(app.Ask("target"), '\t');
    return target.size() == 3 && Titled(target[0], road.title) && target[1] != "window";
  }, 3000)) << "the keys are in " << app.Ask("target");
  app.Screenshot(road.name + "-opened");
  const std::string session = SessionOf(app);
  bool first = true;
  for (const Field& field : FieldsOf(app, road.title)) {
    if (!field.shown || !field.enabled) continue;
    if (field.kind == "text" && !field.editable && !road.readOnlyText) continue;
    SCOPED_TRACE(field.kind + " " + std::to_string(field.id) + " " + field.name);
    const std::vector<std::string> target = Split(app.Ask("target"), '\t');
    const bool hasKeys = target.size() == 3 && Titled(target[0], road.title) && target[1] == field.kind &&
                         target[2] == std::to_string(field.id);
    // The first text of a window that has the keys takes them as it stands:
    // it is where the user types next (an editor just opened).
    const bool click = !(first && hasKeys && field.kind == "text");
    first = false;
    std::optional<Field> now;
    const bool takes = field.kind == "edit" || (field.kind == "text" && field.editable);
    std::string before = field.text;
    if (!takes) {
      // What leaving the field before did (a watch expression taken and
      // shown) settles first: then the keys change nothing here.
      app.Click(field.middle);
      app.WaitFor([] { return false; }, 500);
      if (const std::optional<Field> settled = FieldNow(app, road.title, field.index)) before = settled->text;
    }
    const std::vector<Field> others = FieldsOf(app, road.title);
    TypeInto(app, field, click && takes);
    // Whatever this field takes, the window's other fields take none of it.
    const auto othersAsTheyWere = [&] {
      const std::vector<Field> now = FieldsOf(app, road.title);
      for (size_t i = 0; i < others.size() && i < now.size(); ++i) {
        const bool ownText = others[i].kind == "text" && !others[i].editable;
        if (i != field.index && !ownText && now[i].text != others[i].text) {
          ADD_FAILURE() << "the keys reached field " << i << " (" << others[i].kind << " " << others[i].name
                        << "): \"" << now[i].text << "\"";
          return;
        }
      }
    };
    if (takes) {
      const auto holds = [&](const Field& f) {
        return field.kind == "edit" ? f.text == road.typed : f.text.find(road.typed) != std::string::npos;
      };
      EXPECT_TRUE(app.WaitFor([&] { return (now = FieldNow(app, road.title, field.index)) && holds(*now); }, 4000))
          << "the field holds \"" << (now ? now->text : std::string("(gone)")) << "\"";
      othersAsTheyWere();
      if (road.restore) {
        app.Key("ctrl+a");
        if (field.text.empty()) {
          app.Key("BackSpace");
        } else {
          app.Type(field.text);
        }
        EXPECT_TRUE(app.WaitFor([&] { return (now = FieldNow(app, road.title, field.index)) && now->text == field.text; }))
            << "given back as \"" << (now ? now->text : std::string("(gone)")) << "\"";
      }
    } else {
      // Read-only, or a field for numbers: it stays as it was.
      app.WaitFor([] { return false; }, 400);
      now = FieldNow(app, road.title, field.index);
      EXPECT_TRUE(now && now->text == before) << "it became \"" << (now ? now->text : std::string("(gone)"))
                                             << "\" from \"" << before << "\"";
      othersAsTheyWere();
    }
  }
  app.Screenshot(road.name + "-typed");
  // Nothing typed went behind the window into the session.
  if (road.title.rfind("ZELK Session", 0) != 0) EXPECT_EQ(SessionOf(app), session);
  road.close(app);
  return true;
}

// Puts a window away by its close box, answering No when its text asks to be
// saved; then the session is in front again.
std::function<void(App&)> CloseByBox(const std::string& title) {
  return [title](App& app) {
    if (const std::optional<WindowRow> window = Shown(app, title)) app.CloseBox(window->title);
    if (app.WaitForWindow("ZELK Warning", 1500)) app.ClickControl("ZELK Warning", "No");
    EXPECT_TRUE(app.WaitFor([&] { return !Shown(app, title); }, 5000)) << title;
    app.ClickIn("ZELK Session", {300, 300});
    EXPECT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  };
}

// Puts a dialog away with Escape (its Cancel).
std::function<void(App&)> CloseByEscape(const std::string& title) {
  return [title](App& app) {
    app.Key("Escape");
    EXPECT_TRUE(app.WaitForNoWindow(title, 5000)) << title;
    EXPECT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  };
}

std::function<bool(App&)> ByMenu(const std::string& menu, const std::string& item) {
  return [menu, item](App& app) { return app.ChooseMenu(menu, item); };
}

std::function<bool(App&)> ByKeys(const std::string& keys) {
  return [keys](App& app) {
    app.Key(keys);
    return true;
  };
}

std::function<bool(App&)> ByLine(const std::string& line) {
  return [line](App& app) {
    app.TypeLine(line);
    return true;
  };
}

// Opens the preferences from the File menu.
bool OpenPreferences(App& app) { return app.ChooseMenu("File", "Preferences") && app.WaitForActive("Preferences"); }

// The find dialog (by its menu item and by its key), the edit dialog and
// the editor it opens, the watch window, the help search, the display window
// a dialog opens and the debugger a stop opens (BAD stops, V is a text).
std::vector<Road> EditHelpAndDebugRoads() {
  return {
      {"find-by-menu", ByMenu("Edit", "Find and Replace"), "Find and Replace", CloseByEscape("Find and Replace")},
      {"find-by-key", ByKeys("ctrl+f"), "Find and Replace", CloseByEscape("Find and Replace")},
      {"edit-dialog", ByMenu("Edit", "Edit Function/Operator/Variable"), "Edit Function/Operator/Variable",
       [](App& app) {
         // The name typed opens the editor, which the next road sweeps.
         app.Key("ctrl+a");
         app.Type("LOOP2");
         app.Key("Return");
       }},
      {"editor-from-the-edit-dialog", [](App&) { return true; }, "Edit CLEAR WS:LOOP2",
       CloseByBox("Edit CLEAR WS:LOOP2")},
      {"watch-window", ByMenu("Debug", "Watch"), "Watch ", CloseByBox("Watch "), kTyped, false, true},
      {"help-search", ByMenu("Help", "Search for Help On"), "Search ZELK Help", CloseByEscape("Search ZELK Help")},
      {"display-dialog",
       [](App& app) {
         if (!app.ChooseMenu("Edit", "Display Variable")) return false;
         if (!app.WaitForActive("Display Variable")) return false;
         app.Key("Down");
         app.Key("Return");
         return true;
       },
       "Display CLEAR WS:V", CloseByBox("Display CLEAR WS:V"), kTyped, false, true},
      {"debugger-at-an-error", ByLine("BAD"), "Debug", CloseByBox("Debug")},
  };
}

// The editor by every other road a user opens it by: the typed command, a
// program's ⎕EDIT, the context menu of a name (CTX), and the workspace
// explorer's tree (TREE).
std::vector<Road> EditorRoads() {
  return {
      {"editor-by-command", ByLine(")EDIT LOOP3"), "Edit CLEAR WS:LOOP3", CloseByBox("Edit CLEAR WS:LOOP3")},
      {"editor-by-program", ByLine("⎕EDIT 'LOOP4'"), "Edit CLEAR WS:LOOP4", CloseByBox("Edit CLEAR WS:LOOP4")},
      {"editor-by-context-menu",
       [](App& app) {
         // The caret in the name, then the context menu from the keys: its
         // first line opens the name in an editor.
         app.Type("CTX");
         app.Key("shift+F10");
         app.Key("Down");
         app.Key("Return");
         return true;
       },
       "Edit CLEAR WS:CTX",
       [](App& app) {
         CloseByBox("Edit CLEAR WS:CTX")(app);
         // The name typed for the menu goes from the session's line.
         app.Key("BackSpace BackSpace BackSpace");
       }},
      // The explorer as it opens (its tree has the keys), then with a
      // function chosen in its tree (its text has them).
      {"explorer", ByMenu("Options", "Workspace Explorer"), "WS Explorer", [](App&) {}},
      {"explorer-with-a-function",
       [](App& app) {
         std::optional<os::Point> row;
         if (!app.WaitFor([&] {
               std::istringstream in(app.Ask("treenode WS Explorer\tTREE"));
               os::Point p;
               if (!(in >> p.h >> p.v)) return false;
               row = p;
               return true;
             }))
           return false;
         app.Click(*row);
         return app.WaitFor([&] { return app.Ask("treeselected WS Explorer") == "TREE"; });
       },
       "WS Explorer", CloseByBox("WS Explorer")},
  };
}

// The preferences, each of the pages named its own road from the File
// menu; the file dialogs of Open and Save As; the print dialog.
std::vector<Road> FileMenuRoads(const std::vector<std::string>& pages) {
  std::vector<Road> roads;
  for (const std::string& page : pages) {
    // The preferences switch the APL keyboard off while they are up, so
    // that a folder's name or a host's types as the layout has it.
    roads.push_back({"preferences-" + page,
                     [page](App& app) {
                       if (!OpenPreferences(app)) return false;
                       std::istringstream in(app.Ask("tab Preferences\t" + page));
                       os::Point at;
                       if (!(in >> at.h >> at.v)) return false;
                       app.Click(at);
                       return true;
                     },
                     "Preferences", CloseByEscape("Preferences"), "aiü⍬⍳", true});
  }
  roads.push_back({"open-dialog", ByMenu("File", "Open"), "Load APL workspace", CloseByEscape("Load APL workspace")});
  roads.push_back({"save-as-dialog", ByMenu("File", "Save As"), "Save", CloseByEscape("Save")});
  roads.push_back({"print-dialog", ByKeys("ctrl+p"), "Print", CloseByEscape("Print")});
  return roads;
}

// What TheEditorByEveryRoad checks beside its roads: the properties window
// (the first key puts it away) and the session itself.
const std::vector<std::string> kCheckedBesideTheRoads = {"properties", "session"};

// Every window the table of windows with text fields names is walked by the
// roads it names: a road named there and walked by none of the journeys
// fails here.
TEST(KeyboardSweep, EveryWindowWithATextFieldIsWalked) {
  std::set<std::string> walked(kCheckedBesideTheRoads.begin(), kCheckedBesideTheRoads.end());
  for (const Road& road : EditHelpAndDebugRoads()) walked.insert(road.name);
  for (const Road& road : EditorRoads()) walked.insert(road.name);
  // Every page of the preferences, the first of which is "Session".
  for (const Road& road : FileMenuRoads({"Session"})) walked.insert(road.name);
  if (walked.count("preferences-Session")) walked.insert("preferences");
  for (const test::TextFieldWindow& window : test::kTextFieldWindows)
    for (const std::string& road : Split(window.roads, ' ')) EXPECT_TRUE(walked.count(road)) << window.what << ": " << road;
}

class KeyboardSweepJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(clipboard_.Running());
    ASSERT_TRUE(app_.Started()) << app_.Errors();
  }
  void TearDown() override { EXPECT_TRUE(app_.Running()) << app_.Errors(); }

  OtherProgramsClipboard clipboard_{kPasted};
  App app_{"*function_error_action: 1\n*safety: False\n"};
};

// The find dialog (by its menu item and by its key), the edit dialog and
// the editor it opens, the watch window, the help search, the display window
// a dialog opens and the debugger a stop opens.
TEST_F(KeyboardSweepJourney, TheDialogsAndWindowsOfTheEditHelpAndDebugMenus) {
  App& app = app_;
  ASSERT_TRUE(Answers(app, "⎕FX 'R←BAD' 'R←1÷0'", "BAD"));
  ASSERT_TRUE(Answers(app, "V←'a text' ⋄ W←⍳3", ""));
  for (const Road& road : EditHelpAndDebugRoads()) Sweep(app, road);
}

// The editor by every other road a user opens it by: the typed command, a
// program's ⎕EDIT, the context menu of a name, and the workspace explorer's
// tree.
TEST_F(KeyboardSweepJourney, TheEditorByEveryRoad) {
  App& app = app_;
  ASSERT_TRUE(Answers(app, "⎕FX 'R←CTX' 'R←1'", "CTX"));
  ASSERT_TRUE(Answers(app, "⎕FX 'R←TREE' 'R←2'", "TREE"));
  for (const Road& road : EditorRoads()) Sweep(app, road);

  // The properties of a name, from the same context menu: the first key
  // puts the window away and types nothing, there or behind it.
  app.Type("CTX");
  app.Key("shift+F10");
  app.Key("Down Down Return");
  ASSERT_TRUE(app.WaitFor([&] { return !Titled(app.ActiveTitle(), "ZELK Session"); })) << app.ActiveTitle();
  const std::string properties = app.ActiveTitle();
  const std::string before = app.SessionText();
  app.Screenshot("properties-opened");
  app.Type("a");
  EXPECT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  EXPECT_TRUE(app.WaitFor([&] { return !app.FindWindow(properties, true); })) << properties;
  app.WaitFor([] { return false; }, 400);
  EXPECT_EQ(app.SessionText(), before);
  app.Key("BackSpace BackSpace BackSpace");

  // The session takes the same, typed where its caret stands.
  app.Type("a");
  app.Key("alt+i");
  app.Key("ctrl+v");
  EXPECT_TRUE(app.WaitForSessionText(std::string("      ") + kTyped)) << app.SessionText();
}

// The keys follow the window the user goes to, by every road there is to
// it (under a window manager its activation, its title bar, Alt+Tab; with
// none a click in it): between the session and an editor beside it, there
// and back by each road, a letter typed lands in the window gone to and
// nothing in the other, and a line typed in the session runs.
TEST_F(KeyboardSweepJourney, TheKeysGoToTheWindowTheUserGoesTo) {
  App& app = app_;
  ASSERT_TRUE(Answers(app, "⎕FX 'R←BACK' 'R←3'", "BACK"));
  app.TypeLine(")EDIT BACK");
  const std::string session = "ZELK Session", editor = "Edit CLEAR WS:BACK";
  ASSERT_TRUE(app.WaitFor([&] { return Titled(app.ActiveTitle(), editor); }, 8000)) << app.ActiveTitle();
  const auto editorText = [&] {
    for (const Field& field : FieldsOf(app, editor))
      if (field.kind == "text") return field.text;
    return std::string("(no text)");
  };
  std::string letters = "jkmnpqrsuvwz";
  for (const RoadBack& road : RoadsBack()) {
    for (const std::string& to : {session, editor}) {
      SCOPED_TRACE(road.name + " to " + to);
      const std::optional<WindowRow> window = Shown(app, to), other = Shown(app, to == session ? editor : session);
      ASSERT_TRUE(window.has_value() && other.has_value());
      ASSERT_TRUE(road.take(app, *window, other));
      ASSERT_TRUE(app.WaitFor([&] { return Titled(app.ActiveTitle(), to) && app.FocusTitle() == app.ActiveTitle(); }))
          << app.ActiveTitle() << " / " << app.FocusTitle();
      const std::string letter = letters.substr(0, 1);
      letters.erase(0, 1);
      const std::string sessionBefore = SessionOf(app), editorBefore = editorText();
      app.Type(letter);
      const bool inSession = to == session;
      EXPECT_TRUE(app.WaitFor([&] {
        return Count(inSession ? SessionOf(app) : editorText(), letter) ==
               Count(inSession ? sessionBefore : editorBefore, letter) + 1;
      })) << (inSession ? SessionOf(app) : editorText());
      EXPECT_EQ(inSession ? editorText() : SessionOf(app), inSession ? editorBefore : sessionBefore);
      app.Screenshot("back-by-" + road.name + (inSession ? "-to-the-session" : "-to-the-editor"));
      // And a whole line, run there.
      if (inSession) {
        app.Key("BackSpace");
        EXPECT_TRUE(Answers(app, "'back by " + road.name + "'", "back by " + road.name)) << SessionOf(app);
      }
    }
  }
  CloseByBox(editor)(app);
}

// The File menu's dialogs: Preferences (every page of it), the file
// dialogs of Open and Save As, and the print dialog.
TEST_F(KeyboardSweepJourney, TheDialogsOfTheFileMenu) {
  App& app = app_;
  // Every page of the preferences, each its own road from the same menu.
  ASSERT_TRUE(OpenPreferences(app));
  const std::vector<std::string> pages = Split(app.Ask("tabs Preferences"), '\n');
  EXPECT_GE(pages.size(), 3u);
  app.Key("Escape");
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  for (const Road& road : FileMenuRoads(pages)) Sweep(app, road);
}

}  // namespace
}  // namespace zelk::journey
