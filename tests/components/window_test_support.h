// What the window-side tests share: a headless window system (the offscreen
// driver, the fake clock, pinned fonts), the test resources, a handful of
// small control classes built from view resources, an application that
// routes keys as the real one will (Tab, Return, Escape), an event log, the
// event-script runner and the golden comparison of window snapshots.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/application/application.h"
#include "components/model/form.h"
#include "platform/framework/application.h"
#include "platform/framework/control.h"
#include "platform/framework/theme_painter.h"

namespace zelk::testing {

// The pinned fonts the test windows draw with.
gfx::FontCatalog& TestWindowFonts();

// Starts the window system under the offscreen driver with the fake clock
// and the test resources (once per process), and forgets queued events.
void StartHeadlessWindows();

// The tests' application: the component library's application object
// (its key routing), which records dropped files and the quit request.
class TestApplication : public TApplication {
 public:
  std::vector<std::string> opened;
  bool quit_asked = false;
  void OpenDocuments(const std::vector<std::string>& files) override { opened = files; }
  void DoQuit() override { quit_asked = true; }
  // The idle work: counted.
  void SpendTime(const os::Event&) override { ++idle_rounds; }
  int idle_rounds = 0;
};

// Small controls for the tests' forms, built from view resources:
//   'xBUT' a push button: the pane, the control's value data, the name,
//          then s32 modal result, u8 default, u8 cancel;
//   'xEDT' a one-line edit that takes the keyboard: the pane, the name,
//          pstring text, s32 align;
//   'xPNL' a panel that aligns its children and is a tab group: the pane,
//          the view, the name, s32 align, u8 tab stop, s32 colour;
//   'xCHK' a check box and 'xRAD' a radio button: like 'xBUT' without
//          the last three fields;
//   'xGAL' a gallery of every theme piece (for the golden picture).
void RegisterTestClasses();

class TestButton : public LControl, public TWinControl {
 public:
  explicit TestButton(LStream& stream);
  void FinishCreateSelf() override;
  void DrawSelf(gfx::Port& port) override;
  void FireClick() override;
  int32_t modal_result = 0;
  bool is_default = false;
  bool is_cancel = false;

 protected:
  void TrackingDone(int16_t hot_spot, bool released_inside) override;
};

class TestEdit : public LPane, public LCommander, public TWinControl {
 public:
  explicit TestEdit(LStream& stream);
  bool HandleKeyPress(const os::Event& event) override;
  void DrawSelf(gfx::Port& port) override;
  void FinishCreateSelf() override;
  int32_t align_on_finish = 0;

 protected:
  void BeTarget() override;
  void DontBeTarget() override;
};

class TestPanel : public LView, public TWinControl, public CAligner, public CTabGroup {
 public:
  explicit TestPanel(LStream& stream);
  void FinishCreateSelf() override;
  void DrawSelf(gfx::Port& port) override;
  int32_t align_on_finish = 0;
  int32_t fill = 0xDDDDDD;
};

class TestCheck : public LControl, public TWinControl {
 public:
  TestCheck(LStream& stream, bool radio);
  void DrawSelf(gfx::Port& port) override;
  void FinishCreateSelf() override;
  bool radio;

 protected:
  void HotSpotResult(int16_t hot_spot) override;
  void TrackingDone(int16_t hot_spot, bool released_inside) override;
};

// The control of a form with a component name, searched through its panes.
TControl* FindControl(LView* view, const std::string& name);

// Shows `form` 500 by 380 with its top left at `at` and makes it the window
// in front: the window a dialog is asked from.
void ShowInFrontAt(TForm& form, os::Point at);

// Records component events as "Name.Event" lines.
class EventLog : public TObject {
 public:
  // Sets the click, double-click, mouse-down, mouse-up, enter and exit
  // closures of every control of the form (and the form's own).
  void Attach(TForm* form);
  void Click(TObject* sender) { Note(sender, "Click"); }
  void DblClick(TObject* sender) { Note(sender, "DblClick"); }
  void Enter(TObject* sender) { Note(sender, "Enter"); }
  void Exit(TObject* sender) { Note(sender, "Exit"); }
  // Logs the press; the control named by hide_on_press hides itself.
  void MouseDown(TObject* sender, int32_t, int32_t, int32_t, int32_t);
  void MouseUp(TObject* sender, int32_t, int32_t, int32_t, int32_t) { Note(sender, "MouseUp"); }
  // The lines since the last Take, joined by blanks.
  std::string Take();
  std::vector<std::string> lines;
  std::string hide_on_press;

 private:
  void Note(TObject* sender, const char* what);
};

// What scripts know of controls the runner itself does not: a probe sets a
// property (`set NAME PROP "VALUE"`) or reads one (`expect state NAME PROP
// "VALUE"`), answering false or nothing for a control or property it does
// not know.  Probes stay for the rest of the run.
struct ScriptProbe {
  std::function<bool(TControl* control, const std::string& prop, const std::string& value)> set;
  std::function<std::optional<std::string>(TControl* control, const std::string& prop)> get;
};
void AddScriptProbe(ScriptProbe probe);

// Runs an event script against a form; failures are reported through
// gtest with the script's line.  The commands are listed at the top of
// event_script_test_support.cpp.
void RunEventScript(const std::string& path);

// A command of another test file: a script line whose first word (or
// "expect" and its second word) is none of the runner's goes to the command
// registered under it, with the form and the line's words.
using ScriptCommand = std::function<void(TForm* form, const std::vector<std::string>& words)>;
void RegisterScriptCommand(const std::string& name, ScriptCommand command);

// Compares a window's content with tests/components/goldens/<name>.png
// (exactly, or within tolerance per channel); ZELK_UPDATE_GOLDENS=1 writes
// the golden instead.  A mismatch writes actual.png and diff.png under the
// build's golden-mismatches/<name>/.
::testing::AssertionResult WindowMatchesGolden(LWindow& window, const std::string& name, int tolerance = 0);

// Whether a window shows what drawing it whole anew shows: its pixels now
// (after the pending updates) against those of a redraw of everything.
// Parts that were not redrawn when they should have been (a margin left
// behind by its text, marks left where they were) differ.  A mismatch
// writes shown.png and redrawn.png under the build's
// golden-mismatches/<name>/.
::testing::AssertionResult WindowShowsAFreshDraw(LWindow& window, const std::string& name);

// Lets the application handle every queued event and draw.
void Drain(LApplication& app);

}  // namespace zelk::testing
