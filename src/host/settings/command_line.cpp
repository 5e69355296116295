// Command-line options over the settings, after the preference file.
#include "host/settings/command_line.h"

#include <cstdio>
#include <cstring>

#include "host/exchange/char_translation.h"
#include "host/files/host_folders.h"
#include "host/settings/preference_file.h"
#include "host/settings/settings.h"

namespace zelk {

namespace {

constexpr char kDefaultProgramName[] = "zelk";
constexpr size_t kLongestDesktopPath = 254;

// An option and what it sets.  A value option takes the next argument; one
// with no field (-name, -desktop) was taken before the scan.
struct OptionRow {
  const char* option;
  bool takesValue;
  bool SettingsBlock::*flag = nullptr;         // turned on
  std::string SettingsBlock::*text = nullptr;  // takes the value
  int32_t SettingsBlock::*number = nullptr;    // takes the value as atoi reads it
  bool selectsServer = false;                  // default_apl becomes 2
};

constexpr OptionRow kOptions[] = {
    {"-stdin", false, &SettingsBlock::stdin_mode},
    {"-stdout", false, &SettingsBlock::stdout_mode},
    {"-noecho", false, &SettingsBlock::noecho},
    {"-lower_case", false, &SettingsBlock::lower_case},
    {"-stay_alive", false, &SettingsBlock::stay_alive},
    {"-nosigint", false, &SettingsBlock::nosigint},
    {"-nowb", false},
    {"-wb", false},
    {"-wssize", true, nullptr, nullptr, &SettingsBlock::wssize},
    {"-loadws", true, nullptr, &SettingsBlock::loadws},
    {"-charset", true, nullptr, &SettingsBlock::charset},
    {"-id", true, nullptr, nullptr, &SettingsBlock::id},
    {"-socket", true, nullptr, nullptr, &SettingsBlock::socket},
    {"-port", true, nullptr, nullptr, &SettingsBlock::port, true},
    {"-host", true, nullptr, &SettingsBlock::host, nullptr, true},
    {"-name", true},
    {"-desktop", true},
    {"-kbd", true, nullptr, &SettingsBlock::std_keymap},
    {"-ukbd", true, nullptr, &SettingsBlock::unified_keymap},
};

constexpr const char* kUsageLines[] = {
    "where options include:\n",
    "    -id ID                   APL account number (Quad-AI)",
    "    -wssize SIZE             Workspace size in K",
    "    -loadws WSNAME           Workspace name to load",
    "    -port PORTNUM            TCP/IP port to listen for ZELK clients",
    "    -stay_alive              Stay alive after all clients disconnect",
    "    -name THIS_NAME          Name for this instance of program",
    "    -xrm RESOURCE_STRING     Resource specification",
};

const OptionRow* FindOption(std::string_view argument) {
  for (const OptionRow& row : kOptions)
    if (argument == row.option) return &row;
  return nullptr;
}

// The argument after the first `option` among argv[1] to argv[argc-2].
const char* ValueBeforeScan(int argc, const char* const* argv, const char* option) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], option) == 0) return argv[i + 1];
  return nullptr;
}

void ReadPreferenceFile(Settings& settings) {
  if (settings.preferenceFilePath.empty()) return;
  std::string refusal;
  std::FILE* file = OpenSettingsFileForReading(settings.preferenceFilePath, refusal);
  if (!refusal.empty())
    settings.warnings.push_back("The preference file " + settings.preferenceFilePath + " " + refusal +
                                ": the defaults are used");
  if (file == nullptr) return;  // the defaults stand
  ReadPreferenceStream(settings, file, settings.preferenceFilePath);
  std::fclose(file);
}

// The row an option sets keeps the option as its origin, for messages.
void NoteOptionOrigin(Settings& settings, const OptionRow& option, std::string_view argument,
                      const char* value) {
  std::string origin = "the option " + std::string(argument);
  if (value != nullptr) origin.append(" ").append(value);
  for (size_t i = 0; i < kSettingCount; ++i) {
    const SettingRow& row = SettingsTable[i];
    if ((option.flag != nullptr && row.flag == option.flag) ||
        (option.text != nullptr && row.text == option.text) ||
        (option.number != nullptr && row.number == option.number))
      settings.origin[i] = origin;
  }
}

// Applies the options from argv[1] on; false when the scan ended early.
bool ApplyOptions(Settings& settings, int argc, const char* const* argv) {
  SettingsBlock& block = settings.block;
  for (int i = 1; i < argc;) {
    const std::string_view argument = argv[i];
    const bool last = i == argc - 1;
    if (last && argument.substr(0, 1) != "-") {
      block.loadws = std::string(argument);
      return true;
    }
    const char* value = last ? nullptr : argv[i + 1];
    if (argument == "-c256") {
      // An optional "on" or "off"; standing last it means on.
      if (value != nullptr && (std::strcmp(value, "on") == 0 || std::strcmp(value, "off") == 0)) {
        block.c256 = std::strcmp(value, "on") == 0;
        i += 2;
      } else {
        if (last) block.c256 = true;
        i += 1;
      }
      continue;
    }
    if (argument == "-kb") {
      if (value == nullptr) return false;
      if (std::strcmp(value, "apl") == 0)
        block.aplkeybd = true;
      else if (std::strcmp(value, "ascii") == 0)
        block.aplkeybd = false;
      else
        return false;
      i += 2;
      continue;
    }
    if (argument == "-xrm") {
      if (value == nullptr) return false;
      ApplySettingString(settings, value, settings.programName,
                         "the option -xrm \"" + std::string(value) + "\"");
      i += 2;
      continue;
    }
    const OptionRow* row = FindOption(argument);
    if (row == nullptr) return false;
    if (!row->takesValue) {
      if (row->flag) block.*row->flag = true;
      NoteOptionOrigin(settings, *row, argument, nullptr);
      i += 1;
      continue;
    }
    if (value == nullptr) return false;
    if (row->text) block.*row->text = value;
    if (row->number) block.*row->number = ParseDecimalNumber(value).value_or(0);
    NoteOptionOrigin(settings, *row, argument, value);
    if (row->selectsServer) block.default_apl = 2;
    i += 2;
  }
  return true;
}

}  // namespace

CommandLineResult ParseCommandLine(Settings& settings, int argc, const char* const* argv) {
  if (argc < 1 || argv[0] == nullptr) argc = 0;
  settings.programName = argc > 0 ? argv[0] : kDefaultProgramName;
  if (const char* name = ValueBeforeScan(argc, argv, "-name")) settings.programName = name;

  settings.preferenceFilePath = PreferencesFilePath(settings.folders);
  if (!settings.runtimeMode) ReadPreferenceFile(settings);
  const std::string charsetOfFile = settings.block.charset;

  if (const char* desktop = ValueBeforeScan(argc, argv, "-desktop"))
    settings.desktopIniPath = std::string(desktop).substr(0, kLongestDesktopPath);
  else
    settings.desktopIniPath = PathInPreferencesFolder(settings.folders, "ZELK Desktop Preferences");
  settings.otherIniPath = PathInPreferencesFolder(settings.folders, "ZELK Other Preferences");

  if (!ApplyOptions(settings, argc, argv)) return CommandLineResult::kUsage;
  // An option that names no translation is a mistake on the command line; a
  // preference file that does is passed over with a warning, so that the
  // program still starts and the file can be mended from it.
  int pair = TranslationPairOfCharset(settings.block.charset);
  if (pair == 0) {
    if (settings.block.charset != charsetOfFile) return CommandLineResult::kUsage;
    settings.warnings.push_back("Unknown charset \"" + settings.block.charset +
                                "\" in the preference file: the default translation is used");
    pair = kDefaultTranslationPair;
  }
  settings.translationPair = pair;
  settings.asLoaded = settings.block;
  return CommandLineResult::kParsed;
}

std::string UsageText(std::string_view programPath) {
  // Each line ends with one line end; the first two and the list are
  // followed by an empty line.
  std::string text = "Usage:  ";
  text.append(programPath.empty() ? kDefaultProgramName : programPath);
  text += " [-options ...]\n\n";
  for (const char* line : kUsageLines) text.append(line).append("\n");
  text += "\n";
  return text;
}

}  // namespace zelk
