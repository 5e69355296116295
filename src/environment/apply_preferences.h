// What the environment does when the user confirms the preferences: the
// chosen settings take over, the preference file is written, and the rest
// of the environment hears what changed: the windows through session
// messages (104 font, 102 syntax colours, 105 session colours, 106 print
// width, 103 keyboard files, in that order, each at most once), the
// interpreter through a new library mount table (taken at its next input
// wait), the keyboard through a reload of the layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

class APLTaskLocal;
class FrontEnd;
struct SettingsBlock;

// Which groups of settings differ between two blocks.
struct PreferenceChanges {
  bool textFont = false;        // text_font_size
  bool syntaxColours = false;   // syntax_color_on and the sixteen syntax colours
  bool sessionColours = false;  // the five session colours
  bool printWidth = false;      // quad_pw, fixed_print_width
  bool libraries = false;       // library0 to library9, as text
  bool keymaps = false;         // std_keymap, unified_keymap, as text
};
PreferenceChanges ComparePreferences(const SettingsBlock& before, const SettingsBlock& after);

// The mount table of library0 to library9: ten rows of `width` internal
// characters, blank-filled.  A path of `width` characters or more does not
// fit: its number goes to `tooLong` and its row keeps what fits.
std::string BuildMountTable(const SettingsBlock& settings, int width, int translationPair,
                            std::vector<int>* tooLong);

// Takes the chosen settings, writes the preference file and tells the
// windows, the task and the keyboard what changed.  `task` is the task of
// the window whose command it was (null: no mount table is made).  Every
// failure is shown; the settings are applied all the same.
void ApplyPreferences(FrontEnd& frontEnd, APLTaskLocal* task, const SettingsBlock& chosen,
                      bool keyboardFilesEdited);

}  // namespace zelk
