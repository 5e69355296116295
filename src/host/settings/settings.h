// The settings: one fixed table naming every configurable value of the
// environment with its type and default text, and the block of current values
// that the table's rows set.  Values come from the defaults, then the
// preference file and the command line (command_line.h), one resource line
// at a time through ApplySettingString, and ClampSettings forces them into
// their ranges at the end of start-up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/files/host_folders.h"

namespace zelk {

struct TaskStartSettings;

// The current value of every setting.  Text settings hold their text (empty
// when unset), Int settings a signed 32-bit number, Boolean settings a flag.
// Colours are 0x00BBGGRR.
struct SettingsBlock {
  std::string help_file;
  std::string apl_file;
  std::string library0, library1, library2, library3, library4, library5, library6, library7,
      library8, library9, library10;
  std::string loadws;
  std::string time_fmt;
  std::string font;
  std::string menu_font;
  std::string dialog_font;
  std::string apl_fonts;
  bool safety = false;
  bool apl_keyboard = false;
  bool unified_keyboard = false;
  std::string std_keymap;
  std::string unified_keymap;
  int32_t wssize = 0;  // kilobytes
  int32_t socket = 0;
  int32_t quad_pw = 0;
  int32_t id = 0;
  int32_t session_length = 0;
  bool noecho = false;
  bool stdin_mode = false;   // the setting "stdin": plain reading, no line editor
  bool stdout_mode = false;  // the setting "stdout"
  std::string printer1, printer2, printer3, printer4, printer5, printer6, printer7, printer8,
      printer9;
  std::string ap_libpath;
  bool debug = false;
  bool lower_case = false;
  bool c256 = false;
  std::string charset;
  bool nosigint = false;
  int32_t auto_id = 0;
  int32_t text_font_size = 0;
  bool syntax_color_on = false;
  bool restore_session = false;
  bool fixed_print_width = false;
  int32_t session_background_color = 0;
  int32_t session_user_input_color = 0;
  int32_t session_apl_output_color = 0;
  int32_t session_error_message_color = 0;
  int32_t session_system_message_color = 0;
  int32_t syntax_background_color = 0;
  int32_t syntax_unknown_color = 0;
  int32_t syntax_primitive_color = 0;
  int32_t syntax_flow_color = 0;
  int32_t syntax_quadname_color = 0;
  int32_t syntax_function_color = 0;
  int32_t syntax_globalvar_color = 0;
  int32_t syntax_localvar_color = 0;
  int32_t syntax_label_color = 0;
  int32_t syntax_argument_color = 0;
  int32_t syntax_result_color = 0;
  int32_t syntax_undefined_color = 0;
  int32_t syntax_string_color = 0;
  int32_t syntax_numeric_color = 0;
  int32_t syntax_comment_color = 0;
  int32_t syntax_diamond_color = 0;
  bool print_units_metric = false;
  int32_t print_margin_left = 0;  // hundredths of a millimetre
  int32_t print_margin_right = 0;
  int32_t print_margin_top = 0;
  int32_t print_margin_bottom = 0;
  bool print_syntax_color = false;
  bool print_line_numbers = false;
  bool print_wrap_lines = false;
  bool print_header = false;
  bool print_footer = false;
  int32_t function_error_action = 0;
  int32_t session_win_default_x = 0, session_win_default_y = 0, session_win_default_w = 0,
          session_win_default_h = 0;
  int32_t edit_win_default_x = 0, edit_win_default_y = 0, edit_win_default_w = 0,
          edit_win_default_h = 0;
  bool edit_win_default_shrink = false;
  int32_t debug_win_default_x = 0, debug_win_default_y = 0, debug_win_default_w = 0,
          debug_win_default_h = 0;
  int32_t watch_win_default_x = 0, watch_win_default_y = 0, watch_win_default_w = 0,
          watch_win_default_h = 0;
  bool watch_win_default_shrink = false;
  bool save_window_positions = false;
  bool aplkeybd = false;
  bool alt_key_for_syms = false;
  int32_t default_apl = 0;  // 0 a local interpreter, 2 an interpreter server
  std::string host;
  int32_t port = 0;
  std::string home_page;  // the Help menu's home page; empty: the local help contents
  bool stay_alive = false;
  // What a server session gets on this machine (host/settings/server_policy.h):
  // "refuse" (and any other text), "ask" or "allow".  server_host_calls
  // covers shell commands and external calls while their own settings are
  // empty.
  std::string server_host_calls;
  std::string server_shell_commands;
  std::string server_external_calls;
  std::string server_child_tasks;
  std::string server_function_keys;
  std::string server_clipboard;
  std::string server_network;
  std::string server_user_files;
  // How long (milliseconds) a peer of the interpreter server has for the
  // whole opening exchange, in which it proves the key.
  int32_t server_handshake_ms = 0;
};

enum class SettingType : uint8_t { kString, kInt, kBoolean };

// One row of the settings table.  Exactly one of the three field pointers is
// set, the one of the row's type.
struct SettingRow {
  const char* name;
  SettingType type;
  const char* defaultText;
  std::string SettingsBlock::*text = nullptr;
  int32_t SettingsBlock::*number = nullptr;
  bool SettingsBlock::*flag = nullptr;
  const char* className = nullptr;  // when it is not the name with a capital
  // An Int that holds a colour 0x00BBGGRR: a value beyond 24 bits is no
  // colour, and leaves the field as it was.
  bool colour = false;
};

inline constexpr size_t kSettingCount = 119;
extern const std::array<SettingRow, kSettingCount> SettingsTable;

// The class name of a row ("Quad_pw" for quad_pw) and its type's name
// ("String", "Int" or "Boolean").
std::string SettingClassName(const SettingRow& row);
const char* SettingTypeName(SettingType type);

// A decimal number as the C library's atoi reads it (leading white space and
// a sign, up to the first other character), kept within 32 bits; none when
// the text holds no number.
std::optional<int32_t> ParseDecimalNumber(std::string_view text);

// Whether two blocks hold the same value for a row: texts by their
// characters, numbers and flags by value.
bool SameSettingValue(const SettingRow& row, const SettingsBlock& a, const SettingsBlock& b);

// The row of that name, or null.
const SettingRow* FindSetting(std::string_view name);

// Everything the settings keep for the life of the process.
struct Settings {
  explicit Settings(HostFolders hostFolders = {}) : folders(std::move(hostFolders)) {}

  HostFolders folders;
  SettingsBlock block;     // the values in force
  SettingsBlock defaults;  // as LoadDefaultSettings left them
  SettingsBlock asLoaded;  // as last read from or written to the preference file
  // Per row: the length of the resource name that last set it (0 from the
  // defaults).  A longer, more specific name wins over a shorter one.
  std::array<uint32_t, kSettingCount> priority{};
  // Per row: where its value came from, for a message about a value that
  // cannot be used ("line 2 of /home/ann/.config/ZELK/ZELK Preferences:
  // *wssize: 99", "the option -wssize 99"); empty for a default.
  std::array<std::string, kSettingCount> origin{};

  bool startupLoadPending = false;  // a workspace is to be loaded at start-up
  bool runtimeMode = false;         // a standalone application: no preference file
  int translationPair = 3;          // the character translation chosen by charset

  std::string programName;  // the prefix of resource lines meant for this program only
  std::string preferenceFilePath;  // empty until ParseCommandLine has set it
  std::string desktopIniPath;
  std::string otherIniPath;
  // The page format of the printer (its flattened text), kept in the
  // preference file after the settings; empty when none was saved.
  std::string pageFormat;
  std::string pageFormatAsLoaded;

  // What start-up found wrong but went on without, for standard error.
  std::vector<std::string> warnings;
};

// Fills the block from the defaults, resets every priority, fills in the
// help file and library10 from the application folder, and keeps the result
// as the defaults copy.
void LoadDefaultSettings(Settings& settings);

// Applies one resource line ("*quad_pw: 100", "ZELK.font: x", a prefix line
// "*library*: /ws" ...).  Returns 0 when the line has the form of a resource
// line for this program, whether or not a setting matched, and -1 otherwise.
// Each row the line sets keeps `origin` (where the line stands and what it
// says, for messages), or the line itself when none is given.  A colour
// beyond 0xFFFFFF (or below 0) is not stored, and a warning names it.
int ApplySettingString(Settings& settings, std::string_view line, std::string_view programName,
                       std::string_view origin = {});

// Where a setting's value came from, as a message tells it: "line 2 of
// FILE: *wssize: 99", "the option -wssize 99"; empty for a default.
const std::string& SettingOrigin(const Settings& settings, std::string_view name);

// Stores a text into a row's field, converted by the row's type.  A Boolean
// takes only texts beginning "True" or "False"; an Int text that holds no
// number leaves the field as it was, and so does a colour's number beyond
// 0xFFFFFF (a negative one too).
void StoreSettingText(SettingsBlock& block, const SettingRow& row, std::string_view text);

// The print margins a setting may give, in hundredths of a millimetre (a
// metre at most, as the preferences dialog takes them).
inline constexpr int32_t kLargestPrintMargin = 100000;

// Forces the numeric settings into their ranges and decides whether a
// workspace is to be loaded at start-up.  A print margin outside 0 to
// kLargestPrintMargin takes its default, with a warning that names the
// line that gave it.
void ClampSettings(Settings& settings);

// The end of start-up: the block as the preference file, the options and
// the clamping left it becomes the as-loaded copy.  The preference file is
// then written only for what the user changes afterwards, and a value that
// start-up forced into range (a print width of 0, a text size of 100000)
// stays in the file as the user wrote it.
void KeepStartupSettings(Settings& settings);

// What a new interpreter task takes from the settings.
struct StartSettingsRecord {
  int32_t printWidth;
  int32_t timeFormatCode;
  int32_t accountNumber;
  int32_t reserved;  // always 0
};
StartSettingsRecord InterpreterStartSettings(const SettingsBlock& block);

// The whole start of a task: the record above, the library folders
// library0 to library9 and the name of the APL file.
TaskStartSettings TaskStartSettingsFrom(const SettingsBlock& block);

// 1: APL keyboard, not unified; 2: APL and unified; 3: APL; 4: no APL
// keyboard; any other mode changes nothing.
void SetKeyboardMode(SettingsBlock& block, int32_t mode);

// The folder of a library number: 0 to 9 from library0 to library9 without
// surrounding blanks and ending with "/", a blank one meaning the default
// workspace folder (created when missing); any other number the library10
// setting as it stands.
std::string LibraryFolder(const Settings& settings, int library);

// At start: removes the temporaries that writes of killed processes left
// (RemoveStaleTemporaries, whole_files.h) from the folders of libraries 0
// to 10, the preferences folder, the home folder and its Documents folder,
// and those of server sessions' saves a killed client left wherever they
// lie (RemoveServerSessionTemporaries, server_made_files.h).  Every write
// also clears its own folder before it begins.
void RemoveStaleTemporariesAtStart(const Settings& settings);

}  // namespace zelk
