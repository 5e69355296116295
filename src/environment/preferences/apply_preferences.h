// What the environment does when the user confirms the preferences: the
// chosen settings take over, the preference file is written, and the rest
// of the environment hears what changed: the windows through session
// messages (104 font, 102 syntax colours, 105 session colours, 106 print
// width, 103 keyboard files, in that order, each at most once), the
// interpreter through a new library mount table (taken at its next input
// wait), the keyboard through a reload of the layouts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/settings/settings.h"

namespace zelk {

class APLTaskLocal;
class FrontEnd;

// The user library folders, library0 to library9, in the order of their
// numbers: the rows of the mount table and of the preferences' Libraries page.
inline constexpr std::array<std::string SettingsBlock::*, 10> kUserLibraryFolders = {
    &SettingsBlock::library0, &SettingsBlock::library1, &SettingsBlock::library2, &SettingsBlock::library3,
    &SettingsBlock::library4, &SettingsBlock::library5, &SettingsBlock::library6, &SettingsBlock::library7,
    &SettingsBlock::library8, &SettingsBlock::library9};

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
// characters (each folder's UTF-8 through the one conversion of host
// text), blank-filled.  A path of `width` characters or more does not
// fit: its number goes to `tooLong` and its row keeps what fits.
std::string BuildMountTable(const SettingsBlock& settings, int width, std::vector<int>* tooLong);

// Takes the chosen settings, writes the preference file and tells the
// windows, the task and the keyboard what changed.  `task` is the task of
// the window whose command it was (null: no mount table is made).  Every
// failure is shown; the settings are applied all the same.
void ApplyPreferences(FrontEnd& frontEnd, APLTaskLocal* task, const SettingsBlock& chosen,
                      bool keyboardFilesEdited);

}  // namespace zelk
