// The settings table, the text-to-value rules, resource-line matching and
// the clamping done at the end of start-up.
#include "host/settings/settings.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "base/task_start_settings.h"
#include "host/exchange/host_text.h"
#include "host/files/server_made_files.h"
#include "host/files/whole_files.h"

namespace zelk {

namespace {

constexpr SettingRow Text(const char* name, std::string SettingsBlock::*field,
                          const char* defaultText, const char* className = nullptr) {
  return {name, SettingType::kString, defaultText, field, nullptr, nullptr, className};
}
constexpr SettingRow Int(const char* name, int32_t SettingsBlock::*field, const char* defaultText,
                         bool colour = false) {
  return {name, SettingType::kInt, defaultText, nullptr, field, nullptr, nullptr, colour};
}
constexpr SettingRow Flag(const char* name, bool SettingsBlock::*field, const char* defaultText,
                          const char* className = nullptr) {
  return {name, SettingType::kBoolean, defaultText, nullptr, nullptr, field, className};
}

// The row's name and its block field are written once, so they cannot drift.
#define ZELK_TEXT(name, ...) Text(#name, &SettingsBlock::name, __VA_ARGS__)
#define ZELK_INT(name, text) Int(#name, &SettingsBlock::name, text)
#define ZELK_COLOUR(name, text) Int(#name, &SettingsBlock::name, text, true)
#define ZELK_FLAG(name, ...) Flag(#name, &SettingsBlock::name, __VA_ARGS__)

}  // namespace

// The rows in their fixed order.  The order is the order in which changed
// settings are written to the preference file; an Int whose default text
// begins with "0x" is written in hexadecimal.
const std::array<SettingRow, kSettingCount> SettingsTable = {{
    ZELK_TEXT(help_file, ""),  // filled in by LoadDefaultSettings
    ZELK_TEXT(library0, ""),
    ZELK_TEXT(library1, ""),
    ZELK_TEXT(library2, ""),
    ZELK_TEXT(library3, ""),
    ZELK_TEXT(library4, ""),
    ZELK_TEXT(library5, ""),
    ZELK_TEXT(library6, ""),
    ZELK_TEXT(library7, ""),
    ZELK_TEXT(library8, ""),
    ZELK_TEXT(library9, ""),
    ZELK_TEXT(library10, ""),  // filled in by LoadDefaultSettings
    ZELK_TEXT(apl_file, "aplsfile.afl", "APL_file"),
    ZELK_TEXT(font, "zelk11"),
    ZELK_TEXT(menu_font, "zelk12"),
    ZELK_TEXT(dialog_font, "zelk12"),
    ZELK_TEXT(apl_fonts, "zelk8,zelk9,zelk10,zelk11,zelk12,zelk14,zelk16,zelk17,zelk18"),
    ZELK_TEXT(loadws, ""),
    ZELK_TEXT(time_fmt, "401"),
    ZELK_FLAG(safety, "True"),
    ZELK_FLAG(debug, "False"),
    ZELK_FLAG(apl_keyboard, "True"),
    ZELK_FLAG(unified_keyboard, "False"),
    ZELK_TEXT(std_keymap, ""),
    ZELK_TEXT(unified_keymap, ""),
    ZELK_INT(wssize, "20480"),
    ZELK_INT(default_apl, "0"),
    ZELK_INT(socket, "0"),
    ZELK_INT(port, "1134"),
    ZELK_TEXT(host, ""),
    ZELK_FLAG(stay_alive, "False"),
    ZELK_TEXT(server_host_calls, "refuse"),
    ZELK_TEXT(server_shell_commands, ""),
    ZELK_TEXT(server_external_calls, ""),
    ZELK_TEXT(server_child_tasks, "refuse"),
    ZELK_TEXT(server_function_keys, "refuse"),
    ZELK_TEXT(server_clipboard, "refuse"),
    ZELK_TEXT(server_network, "refuse"),
    ZELK_TEXT(server_user_files, "refuse"),
    ZELK_INT(server_handshake_ms, "10000"),
    ZELK_INT(quad_pw, "80"),
    ZELK_INT(id, "1000"),
    ZELK_FLAG(noecho, "False"),
    Flag("stdin", &SettingsBlock::stdin_mode, "False"),
    Flag("stdout", &SettingsBlock::stdout_mode, "False"),
    ZELK_INT(session_length, "100000"),
    ZELK_TEXT(printer1, ""),
    ZELK_TEXT(printer2, ""),
    ZELK_TEXT(printer3, ""),
    ZELK_TEXT(printer4, ""),
    ZELK_TEXT(printer5, ""),
    ZELK_TEXT(printer6, ""),
    ZELK_TEXT(printer7, ""),
    ZELK_TEXT(printer8, ""),
    ZELK_TEXT(printer9, ""),
    ZELK_TEXT(ap_libpath, ""),
    ZELK_FLAG(lower_case, "False"),
    ZELK_FLAG(c256, "True"),
    ZELK_TEXT(charset, ""),
    ZELK_FLAG(nosigint, "False", "NoSigInt"),
    ZELK_INT(auto_id, "2730461"),
    ZELK_FLAG(syntax_color_on, "True"),
    ZELK_FLAG(restore_session, "True"),
    ZELK_FLAG(fixed_print_width, "True"),
    ZELK_INT(text_font_size, "12"),
    ZELK_COLOUR(session_background_color, "0x00ffffff"),
    ZELK_COLOUR(session_user_input_color, "0x00ff0000"),
    ZELK_COLOUR(session_apl_output_color, "0x00000000"),
    ZELK_COLOUR(session_error_message_color, "0x000000ff"),
    ZELK_COLOUR(session_system_message_color, "0x00008000"),
    ZELK_COLOUR(syntax_background_color, "0x00ffffff"),
    ZELK_COLOUR(syntax_unknown_color, "0x00000000"),
    ZELK_COLOUR(syntax_primitive_color, "0x00000000"),
    ZELK_COLOUR(syntax_flow_color, "0xa42fca"),
    ZELK_COLOUR(syntax_quadname_color, "0x00000000"),
    ZELK_COLOUR(syntax_function_color, "0x00000080"),
    ZELK_COLOUR(syntax_globalvar_color, "0x80ff"),
    ZELK_COLOUR(syntax_localvar_color, "0x808000"),
    ZELK_COLOUR(syntax_label_color, "0x00ff0000"),
    ZELK_COLOUR(syntax_argument_color, "0x00008000"),
    ZELK_COLOUR(syntax_result_color, "0x8000"),
    ZELK_COLOUR(syntax_undefined_color, "0xff00ff"),
    ZELK_COLOUR(syntax_string_color, "0x868686"),
    ZELK_COLOUR(syntax_numeric_color, "0x00000000"),
    ZELK_COLOUR(syntax_comment_color, "0x00800000"),
    ZELK_COLOUR(syntax_diamond_color, "0x000000ff"),
    ZELK_FLAG(print_units_metric, "False"),
    ZELK_INT(print_margin_left, "2540"),
    ZELK_INT(print_margin_right, "2540"),
    ZELK_INT(print_margin_top, "2540"),
    ZELK_INT(print_margin_bottom, "2540"),
    ZELK_FLAG(print_syntax_color, "True"),
    ZELK_FLAG(print_line_numbers, "True"),
    ZELK_FLAG(print_wrap_lines, "True"),
    ZELK_FLAG(print_header, "True"),
    ZELK_FLAG(print_footer, "True"),
    ZELK_INT(function_error_action, "2"),
    ZELK_INT(session_win_default_x, "0"),
    ZELK_INT(session_win_default_y, "0"),
    ZELK_INT(session_win_default_w, "0"),
    ZELK_INT(session_win_default_h, "0"),
    ZELK_INT(edit_win_default_x, "0"),
    ZELK_INT(edit_win_default_y, "0"),
    ZELK_INT(edit_win_default_w, "0"),
    ZELK_INT(edit_win_default_h, "0"),
    ZELK_FLAG(edit_win_default_shrink, "False"),
    ZELK_INT(debug_win_default_x, "0"),
    ZELK_INT(debug_win_default_y, "0"),
    ZELK_INT(debug_win_default_w, "0"),
    ZELK_INT(debug_win_default_h, "0"),
    ZELK_INT(watch_win_default_x, "0"),
    ZELK_INT(watch_win_default_y, "0"),
    ZELK_INT(watch_win_default_w, "0"),
    ZELK_INT(watch_win_default_h, "0"),
    ZELK_FLAG(watch_win_default_shrink, "False"),
    ZELK_FLAG(save_window_positions, "True"),
    ZELK_FLAG(aplkeybd, "True"),
    // The address the Help menu's home-page item opens; empty: the local
    // help contents.
    ZELK_TEXT(home_page, ""),
    ZELK_FLAG(alt_key_for_syms, "True"),
}};

#undef ZELK_TEXT
#undef ZELK_INT
#undef ZELK_COLOUR
#undef ZELK_FLAG

namespace {

constexpr std::array<std::string SettingsBlock::*, 11> kLibraryFields = {
    &SettingsBlock::library0, &SettingsBlock::library1, &SettingsBlock::library2,
    &SettingsBlock::library3, &SettingsBlock::library4, &SettingsBlock::library5,
    &SettingsBlock::library6, &SettingsBlock::library7, &SettingsBlock::library8,
    &SettingsBlock::library9, &SettingsBlock::library10};

// The largest colour 0x00BBGGRR.
constexpr int64_t kLargestColour = 0xFFFFFF;

// White space as the C library's isspace sees it in the C locale.
bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number a text begins with, kept within 64 bits; none when the text
// holds no digit ("0xZZ", "abc").  Reading stops at the first character
// that is no digit.  A hexadecimal number is a bit pattern, never negative.
struct SettingNumber {
  int64_t value;
  bool hexadecimal;
};
std::optional<SettingNumber> ReadSettingNumber(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] | 0x20) == 'x') {
    if (text.size() < 3 || HexDigit(text[2]) < 0) return std::nullopt;
    int64_t value = 0;
    for (size_t i = 2; i < text.size() && HexDigit(text[i]) >= 0; ++i)
      value = std::min<int64_t>(value * 16 + HexDigit(text[i]), int64_t(1) << 40);
    return SettingNumber{value, true};
  }
  const auto decimal = ParseDecimalNumber(text);
  if (!decimal) return std::nullopt;
  return SettingNumber{*decimal, false};
}

// An Int row's value: numbers past the 32-bit range stop at its ends, as
// the C library's conversions do on a 32-bit host; a hexadecimal number is
// a bit pattern, so 0xffffffff is -1.  A colour takes only 0 to 0xFFFFFF:
// anything else (0xFFFFFFFFFFFF, -1, a decimal beyond 24 bits) would draw
// in no colour the user chose, so it is refused.
std::optional<int32_t> SettingNumberFor(const SettingRow& row, std::string_view text) {
  const auto number = ReadSettingNumber(text);
  if (!number) return std::nullopt;
  if (row.colour) {
    if (number->value < 0 || number->value > kLargestColour) return std::nullopt;
    return int32_t(number->value);
  }
  if (number->hexadecimal) return int32_t(uint32_t(std::min<int64_t>(number->value, 0xFFFFFFFF)));
  return int32_t(number->value);
}

// A colour's text that is a number, but none a colour can be.
bool ColourOutOfRange(const SettingRow& row, std::string_view text) {
  if (!row.colour) return false;
  const auto number = ReadSettingNumber(text);
  return number && (number->value < 0 || number->value > kLargestColour);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::optional<int32_t> ParseDecimalNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  const int64_t limit = negative ? int64_t(INT32_MAX) + 1 : INT32_MAX;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), limit);
  return int32_t(negative ? -value : value);
}

std::string SettingClassName(const SettingRow& row) {
  if (row.className != nullptr) return row.className;
  std::string name = row.name;
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = char(name[0] - 'a' + 'A');
  return name;
}

const char* SettingTypeName(SettingType type) {
  switch (type) {
    case SettingType::kString:
      return "String";
    case SettingType::kInt:
      return "Int";
    case SettingType::kBoolean:
      return "Boolean";
  }
  return "";
}

bool SameSettingValue(const SettingRow& row, const SettingsBlock& a, const SettingsBlock& b) {
  switch (row.type) {
    case SettingType::kString:
      return a.*row.text == b.*row.text;
    case SettingType::kInt:
      return a.*row.number == b.*row.number;
    case SettingType::kBoolean:
      return a.*row.flag == b.*row.flag;
  }
  return false;
}

const SettingRow* FindSetting(std::string_view name) {
  for (const SettingRow& row : SettingsTable)
    if (name == row.name) return &row;
  return nullptr;
}

void StoreSettingText(SettingsBlock& block, const SettingRow& row, std::string_view text) {
  switch (row.type) {
    case SettingType::kString:
      block.*row.text = std::string(text);
      break;
    case SettingType::kInt:
      if (const auto number = SettingNumberFor(row, text)) block.*row.number = *number;
      break;
    case SettingType::kBoolean:
      // Case-sensitive: "true" changes nothing.
      if (StartsWith(text, "True"))
        block.*row.flag = true;
      else if (StartsWith(text, "False"))
        block.*row.flag = false;
      break;
  }
}

void LoadDefaultSettings(Settings& settings) {
  for (size_t i = 0; i < kSettingCount; ++i) {
    settings.priority[i] = 0;
    settings.origin[i].clear();
    StoreSettingText(settings.block, SettingsTable[i], SettingsTable[i].defaultText);
  }
  if (settings.block.help_file.empty())
    settings.block.help_file = PathInAppFolder(settings.folders, "help", "aplhelp.afl");
  if (settings.block.library10.empty())
    settings.block.library10 = PathInAppFolder(settings.folders, "ws", "");
  settings.defaults = settings.block;
}

int ApplySettingString(Settings& settings, std::string_view line, std::string_view programName,
                       std::string_view origin) {
  // The prefix: "*", "ZELK" or the program name, the last two optionally
  // followed by one "." or "*".
  size_t at = 0;
  if (StartsWith(line, "*")) {
    at = 1;
  } else {
    const std::string_view prefix = StartsWith(line, "ZELK") ? "ZELK" : programName;
    if (!StartsWith(line, prefix)) return -1;
    at = prefix.size();
    if (at < line.size() && (line[at] == '.' || line[at] == '*')) ++at;
  }
  size_t end = line.find_first_of("*:", at);
  if (end == std::string_view::npos) end = line.size();
  const std::string_view name = line.substr(at, end - at);
  const bool prefixResource = end < line.size() && line[end] == '*';
  if (prefixResource) ++end;
  if (end >= line.size() || line[end] != ':') return -1;
  size_t valueStart = end + 1;
  while (valueStart < line.size() && IsWhiteSpace(line[valueStart])) ++valueStart;
  const std::string_view value = line.substr(valueStart);

  const uint32_t length = uint32_t(std::min<size_t>(name.size(), UINT32_MAX));
  for (size_t i = 0; i < kSettingCount; ++i) {
    const std::string_view rowName = SettingsTable[i].name;
    const bool matches = prefixResource ? StartsWith(rowName, name) : rowName == name;
    if (!matches || length < settings.priority[i]) continue;
    settings.priority[i] = length;
    const std::string lineOrigin(origin.empty() ? line : origin);
    if (ColourOutOfRange(SettingsTable[i], value)) {
      settings.warnings.push_back(std::string("The colour ") + SettingsTable[i].name +
                                  " lies outside 0 to 0xFFFFFF: it is not used\nGiven by " + lineOrigin);
      continue;
    }
    StoreSettingText(settings.block, SettingsTable[i], value);
    settings.origin[i] = lineOrigin;
  }
  return 0;
}

const std::string& SettingOrigin(const Settings& settings, std::string_view name) {
  static const std::string kNone;
  const SettingRow* row = FindSetting(name);
  return row == nullptr ? kNone : settings.origin[size_t(row - SettingsTable.data())];
}

void ClampSettings(Settings& settings) {
  SettingsBlock& block = settings.block;
  block.quad_pw = std::clamp(block.quad_pw, 40, 390);
  block.session_length = std::clamp(block.session_length, 2000, 10000000);
  if (block.text_font_size < 6 || block.text_font_size > 100) block.text_font_size = 12;
  // A margin beyond the paper leaves nothing to print on.
  for (const SettingRow& row : SettingsTable) {
    if (!std::string_view(row.name).starts_with("print_margin_")) continue;
    int32_t& margin = block.*row.number;
    if (margin >= 0 && margin <= kLargestPrintMargin) continue;
    std::string warning = std::string("The print margin ") + row.name + " lies outside 0 to " +
                          std::to_string(kLargestPrintMargin) +
                          " hundredths of a millimetre: the default is used";
    const std::string& origin = SettingOrigin(settings, row.name);
    if (!origin.empty()) warning += "\nGiven by " + origin;
    settings.warnings.push_back(warning);
    margin = settings.defaults.*row.number;
  }
  settings.startupLoadPending = settings.runtimeMode || !block.loadws.empty();
  if (block.stdout_mode && !settings.startupLoadPending) block.loadws.assign(1, ' ');
}

void KeepStartupSettings(Settings& settings) {
  settings.asLoaded = settings.block;
  settings.pageFormatAsLoaded = settings.pageFormat;
}

StartSettingsRecord InterpreterStartSettings(const SettingsBlock& block) {
  StartSettingsRecord record{};
  record.printWidth = block.quad_pw >= 40 && block.quad_pw <= 390 ? block.quad_pw : 80;
  // Two digits and a flag: "401" is 4 + 256 * 0 with the flag 0x8000.  A
  // shorter text counts its missing digits as 0 and has no flag.
  const std::string& format = block.time_fmt;
  const int low = format.size() > 0 ? format[0] - '0' : 0;
  const int high = format.size() > 1 ? format[1] - '0' : 0;
  record.timeFormatCode = low + 256 * high + (format.size() > 2 && format[2] == '1' ? 0x8000 : 0);
  record.accountNumber = block.id;
  record.reserved = 0;
  return record;
}

TaskStartSettings TaskStartSettingsFrom(const SettingsBlock& block) {
  const StartSettingsRecord record = InterpreterStartSettings(block);
  TaskStartSettings start;
  start.printWidth = record.printWidth;
  start.timeFormatCode = uint16_t(record.timeFormatCode);
  start.userNumber = uint32_t(record.accountNumber);
  // The workspace's library table holds its folders in internal characters,
  // as the mount table shows them and the path of a library reads them; the
  // container's name too, as 8 ⎕CONF shows and sets it.
  for (size_t i = 0; i < start.libraries.size(); ++i)
    start.libraries[i] = HostTextToInternal(block.*kLibraryFields[i]);
  start.aplFile = HostTextToInternal(block.apl_file);
  return start;
}

void SetKeyboardMode(SettingsBlock& block, int32_t mode) {
  switch (mode) {
    case 1:
      block.apl_keyboard = true;
      block.unified_keyboard = false;
      break;
    case 2:
      block.apl_keyboard = block.unified_keyboard = true;
      break;
    case 3:
      block.apl_keyboard = true;
      break;
    case 4:
      block.apl_keyboard = false;
      break;
    default:
      break;
  }
}

void RemoveStaleTemporariesAtStart(const Settings& settings) {
  // The libraries, and the folders ZELK writes files of its own in: the
  // preferences folder (preference, desktop, keymap files and the record
  // of server-made files), the home folder and its Documents folder (the
  // pages printed to "ZELK print.pdf").
  std::vector<std::string> folders{settings.block.library10, settings.folders.preferences};
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') {
    folders.push_back(home);
    folders.push_back(std::string(home) + "/Documents");
  }
  for (std::string SettingsBlock::*field : kLibraryFields) {
    const std::string& text = settings.block.*field;
    const size_t first = text.find_first_not_of(" \t");
    // A blank library is the default folder, which is not made for this.
    folders.push_back(first == std::string::npos
                          ? settings.folders.workspaces
                          : text.substr(first, text.find_last_not_of(" \t") - first + 1));
  }
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const std::string& folder : folders)
    if (!folder.empty()) RemoveStaleTemporaries(folder);
  // The temporaries of server sessions' saves a killed client left, where
  // they lie, with their lines in the record.
  if (!settings.folders.preferences.empty())
    RemoveServerSessionTemporaries(settings.folders.preferences + "/" + kServerMadeFilesName);
}

std::string LibraryFolder(const Settings& settings, int library) {
  if (library < 0 || library > 9) return settings.block.library10;
  const std::string& text = settings.block.*kLibraryFields[size_t(library)];
  const size_t first = text.find_first_not_of(" \t");
  std::string folder = first == std::string::npos
                           ? std::string()
                           : text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (folder.empty()) folder = DefaultWorkspaceFolder(settings.folders);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace zelk
