// What the tests of the environment's menus, commands and dialogs share:
// the headless window system with the forms of tests/environment compiled
// into the test resources, and modal runs driven by queued input.
#pragma once

#include <functional>

#include "components/model/form.h"
#include "components/window_test_support.h"

namespace zelk::testing {

// StartHeadlessWindows, and the *.zr beside the environment tests compiled
// into the application's resources (once per process).
void StartMenuDialogTestWindows();

// Runs the form modally; `act` runs once the run has started (from a timer
// on the fake clock), and a minute without a result ends the run with -99.
int32_t RunModalWith(TForm& form, const std::function<void(TForm&)>& act);

// Queued input over a form: a click at the centre of a control's pane, a
// double click, a key press and release, the close box.
void ClickControl(TForm& form, TControl& control, bool twice = false);
// The same at a point of the control's frame.
void ClickControlAt(TForm& form, TControl& control, int x, int y, bool twice = false);
// The window's close box.
void PressCloseBox(TForm& form);
void PressKey(TForm& form, uint8_t code, uint16_t modifiers = 0, const std::string& text = "");

}  // namespace zelk::testing
