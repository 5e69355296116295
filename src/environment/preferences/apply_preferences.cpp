// Applying confirmed preferences.
#include "environment/preferences/apply_preferences.h"

#include <algorithm>
#include <array>

#include "app/apl_keyboard.h"
#include "app/apl_shell.h"
#include "app/apl_task_local.h"
#include "app/front_end.h"
#include "host/exchange/host_text.h"
#include "host/settings/preference_file.h"
#include "host/settings/settings.h"

namespace zelk {

namespace {

constexpr char kInternalBlank = 32;

using IntField = int32_t SettingsBlock::*;

constexpr std::array<IntField, 16> kSyntaxColours = {
    &SettingsBlock::syntax_background_color, &SettingsBlock::syntax_unknown_color,
    &SettingsBlock::syntax_primitive_color,  &SettingsBlock::syntax_flow_color,
    &SettingsBlock::syntax_quadname_color,   &SettingsBlock::syntax_function_color,
    &SettingsBlock::syntax_globalvar_color,  &SettingsBlock::syntax_localvar_color,
    &SettingsBlock::syntax_label_color,      &SettingsBlock::syntax_argument_color,
    &SettingsBlock::syntax_result_color,     &SettingsBlock::syntax_undefined_color,
    &SettingsBlock::syntax_string_color,     &SettingsBlock::syntax_numeric_color,
    &SettingsBlock::syntax_comment_color,    &SettingsBlock::syntax_diamond_color,
};
constexpr std::array<IntField, 5> kSessionColours = {
    &SettingsBlock::session_background_color, &SettingsBlock::session_user_input_color,
    &SettingsBlock::session_apl_output_color, &SettingsBlock::session_error_message_color,
    &SettingsBlock::session_system_message_color,
};

template <typename Fields>
bool AnyDiffers(const Fields& fields, const SettingsBlock& a, const SettingsBlock& b) {
  for (auto field : fields)
    if (a.*field != b.*field) return true;
  return false;
}

void BroadcastToAll(FrontEnd& frontEnd, int kind, int message) {
  for (APLShell* shell : frontEnd.Shells()) shell->BroadcastToWindows(kind, message);
}

}  // namespace

PreferenceChanges ComparePreferences(const SettingsBlock& before, const SettingsBlock& after) {
  PreferenceChanges changes;
  changes.textFont = before.text_font_size != after.text_font_size;
  changes.syntaxColours =
      before.syntax_color_on != after.syntax_color_on || AnyDiffers(kSyntaxColours, before, after);
  changes.sessionColours = AnyDiffers(kSessionColours, before, after);
  changes.printWidth =
      before.quad_pw != after.quad_pw || before.fixed_print_width != after.fixed_print_width;
  changes.libraries = AnyDiffers(kUserLibraryFolders, before, after);
  changes.keymaps = before.std_keymap != after.std_keymap || before.unified_keymap != after.unified_keymap;
  return changes;
}

std::string BuildMountTable(const SettingsBlock& settings, int width, std::vector<int>* tooLong) {
  if (width <= 0) return {};
  // The folders are UTF-8 host text: each goes into its row through the one
  // conversion the libraries take at start-up, a character for each code
  // point, so that a folder named beyond ASCII stays the same folder.
  std::string table(size_t(width) * kUserLibraryFolders.size(), char(kInternalBlank));
  for (size_t row = 0; row < kUserLibraryFolders.size(); ++row) {
    const std::string internal = HostTextToInternal(settings.*kUserLibraryFolders[row]);
    if (internal.size() > size_t(width - 1) && tooLong) tooLong->push_back(int(row));
    const size_t length = std::min(internal.size(), size_t(width - 1));
    for (size_t i = 0; i < length; ++i)
      table[row * size_t(width) + i] = internal[i] == '\0' ? char(kInternalBlank) : internal[i];
  }
  return table;
}

void ApplyPreferences(FrontEnd& frontEnd, APLTaskLocal* task, const SettingsBlock& chosen,
                      bool keyboardFilesEdited) {
  Settings& settings = frontEnd.settings;
  const SettingsBlock before = settings.block;
  const PreferenceChanges changes = ComparePreferences(before, chosen);
  settings.block = chosen;
  std::string failure;
  // Confirmed, the preferences are saved even when none of them changed.
  if (!settings.runtimeMode && !WritePreferenceFile(settings, &failure, UnchangedPreferences::kWritten))
    frontEnd.MessageBox("Cannot save the preferences in " + settings.preferenceFilePath + ": " + failure,
                        "ZELK Error", 0x41);
  if (changes.textFont) BroadcastToAll(frontEnd, window_kind::kAny, session_message::kTextFont);
  if (changes.syntaxColours) BroadcastToAll(frontEnd, window_kind::kAny, session_message::kSyntaxColours);
  if (changes.sessionColours) BroadcastToAll(frontEnd, window_kind::kAny, session_message::kSessionColours);
  if (changes.printWidth)
    BroadcastToAll(frontEnd, window_kind::kSession, session_message::kPrintWidthSettings);
  if (changes.libraries && task) {
    std::vector<int> tooLong;
    const int width = task->GetMountRowWidth();
    const std::string table = BuildMountTable(settings.block, width, &tooLong);
    if (!task->SetMountTable(table)) {
      frontEnd.MessageBox("Out of memory - Cannot update mount table", "ZELK Error", 0x41);
    }
    for (int library : tooLong)
      frontEnd.MessageBox("The folder of library " + std::to_string(library) + " is longer than " +
                              std::to_string(width - 1) +
                              " characters: the interpreter cannot use it, and keeps only its start",
                          "ZELK Warning", 0x81);
  }
  if (changes.keymaps || keyboardFilesEdited) {
    // The layouts are read anew before the windows show the keyboard's mode.
    LoadKeymaps(frontEnd);
    BroadcastToAll(frontEnd, window_kind::kAny, session_message::kKeyboardMode);
  }
}

}  // namespace zelk
