// The preference file "ZELK Preferences": text lines read with CR, LF or
// CR LF line ends and written with LF line ends, as every text file of this
// system has them (files written with CR by older versions still read, and
// take LF when they are next written).  A line beginning with "!" is a
// comment; a setting line is "*", the setting's name, ": " and the value.
// Writing keeps every line of the old file except those of settings that
// changed, and appends one line per changed setting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace zelk {

struct Settings;

// Reads one whole line, however long, into `line`: its characters (NUL
// bytes included) and its line end (CR, LF or CR LF) as one LF, or none
// for a last line without one.  False when the stream is at its end before
// anything is read.  (The files it reads are opened by
// OpenSettingsFileForReading, which bounds their size.)
bool ReadSettingsLine(std::FILE* stream, std::string& line);

// Writes text with every line end (CR LF, LF or CR) turned into one LF.
// Returns 0, or -1 when a write fails (writing stops there).
int WriteTextLF(std::string_view text, std::FILE* stream);

// Formats like printf and writes the result as WriteTextLF does.  Returns
// the formatted length, or -1 when a write fails.
int PrintfTextLF(std::FILE* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The line that keeps the printer's page format: this name, ": " and the
// flattened format.  It is no setting of the table.
inline constexpr char kPageFormatLineName[] = "page_settings";

// The largest preference file read, in bytes: far beyond any that holds
// settings, and small enough to read at once.
inline constexpr int64_t kLargestPreferenceFile = int64_t(1) << 20;

// Opens the preference file (or one of the settings files beside it) for
// reading, never waiting: a named pipe, a device or a folder, or a file
// larger than kLargestPreferenceFile, is refused, with what is wrong in
// `refusal` (empty when the file is simply missing or unreadable).
std::FILE* OpenSettingsFileForReading(const std::string& path, std::string& refusal);

// Applies every line of an open preference file (ApplySettingString with the
// program name); lines that are not resource lines are passed over.  Each
// setting a line sets keeps "line N of FILE" as its origin (`fileName`).
void ReadPreferenceStream(Settings& settings, std::FILE* stream, std::string_view fileName = {});

// Writes the new preference text to `out`: the old file's lines (or, with no
// old file, the two comment lines of a new one, created at `now`), less the
// lines of changed settings, then one line per changed setting in table
// order.  Returns false when a write failed.
bool WritePreferenceText(const Settings& settings, std::FILE* oldFile, std::FILE* out,
                         std::time_t now);

// Whether a write with nothing changed writes the file.
enum class UnchangedPreferences {
  kLeft,     // nothing is written: an existing file stays, none is made
  kWritten,  // the file is written all the same (the user confirmed the preferences)
};

// Saves the settings that changed since the file was last read or written.
// The new text goes to a temporary file in the same folder, which replaces
// the old file only when it was written whole; then the as-loaded copy takes
// the current values.  With nothing changed `unchanged` decides.  Does
// nothing in runtime mode or while the path is empty.
// Returns true when the file holds the settings; otherwise `failure`, when
// given, receives the cause in words (the system's text of the error, such
// as "No space left on device").
bool WritePreferenceFile(Settings& settings, std::string* failure = nullptr,
                         UnchangedPreferences unchanged = UnchangedPreferences::kLeft);

}  // namespace zelk
