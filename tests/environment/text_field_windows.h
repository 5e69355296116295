// The environment's windows and dialogs that hold a place taking typed
// text (a one-line field, a spin field, an editable or read-only text), by
// the view resource each is built from (0: built in code), with the roads by
// which the keyboard sweep of the real-X journeys opens each
// (x11/keyboard_sweep_journeys.cpp, which fails for a road named here that
// it does not walk).  A unit test builds every view resource of the
// application and fails for one with such a place that is missing here.
#pragma once

#include <cstdint>

namespace zelk::test {

struct TextFieldWindow {
  int16_t view;       // its view resource, 0 for a window built in code
  const char* what;
  const char* roads;  // the sweep's roads, separated by blanks
};

inline constexpr TextFieldWindow kTextFieldWindows[] = {
    {1001, "the find dialog", "find-by-menu find-by-key"},
    {1002, "the workspace explorer", "explorer explorer-with-a-function"},
    {1003, "the session window", "session"},
    {1004, "the properties window", "properties"},
    {1005, "the edit dialog", "edit-dialog"},
    {1008, "an editor",
     "editor-from-the-edit-dialog editor-by-command editor-by-program editor-by-context-menu"},
    {1009, "a watch window", "watch-window"},
    {1011, "the debugger", "debugger-at-an-error"},
    {1026, "a display window", "display-dialog"},
    {1029, "the help search", "help-search"},
    {0, "the preferences, every page", "preferences"},
    {0, "the file dialogs", "open-dialog save-as-dialog"},
    {0, "the print dialog", "print-dialog"},
};

}  // namespace zelk::test
