// Reading and writing the preference file, and the line reader and line-end
// writers it shares with the other settings files.
#include "host/settings/preference_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/exchange/host_error_text.h"
#include "host/files/file_identity.h"
#include "host/files/host_folders.h"
#include "host/files/whole_files.h"
#include "host/settings/settings.h"

namespace zelk {

namespace {

bool SettingChanged(const SettingRow& row, const Settings& settings) {
  return !SameSettingValue(row, settings.block, settings.asLoaded);
}

// A line "*name..." whose name, up to ":" or the line end, is that of a
// setting that changed: the appended line replaces it.
bool IsLineOfChangedSetting(std::string_view line, const Settings& settings) {
  if (line.empty() || line[0] != '*') return false;
  const size_t end = line.find_first_of(":\n", 1);
  const std::string_view name = line.substr(1, end == std::string_view::npos ? end : end - 1);
  const SettingRow* row = FindSetting(name);
  return row != nullptr && SettingChanged(*row, settings);
}

// The page-format line, "*page_settings: ...".
bool IsPageFormatLine(std::string_view line) {
  const std::string prefix = std::string("*") + kPageFormatLineName + ":";
  return line.substr(0, prefix.size()) == prefix;
}

bool PageFormatChanged(const Settings& settings) {
  return settings.pageFormat != settings.pageFormatAsLoaded;
}

bool WriteSettingLine(const SettingRow& row, const SettingsBlock& block, std::FILE* out) {
  switch (row.type) {
    case SettingType::kString:
      return PrintfTextLF(out, "*%s: %s\n", row.name, (block.*row.text).c_str()) >= 0;
    case SettingType::kInt:
      if (std::strncmp(row.defaultText, "0x", 2) == 0)
        return PrintfTextLF(out, "*%s: 0x%x\n", row.name, uint32_t(block.*row.number)) >= 0;
      return PrintfTextLF(out, "*%s: %d\n", row.name, block.*row.number) >= 0;
    case SettingType::kBoolean:
      return PrintfTextLF(out, "*%s: %s\n", row.name, block.*row.flag ? "True" : "False") >= 0;
  }
  return false;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

bool ReadSettingsLine(std::FILE* stream, std::string& line) {
  line.clear();
  int c = std::getc(stream);
  if (c == EOF) return false;
  for (; c != EOF; c = std::getc(stream)) {
    if (c == '\n' || c == '\r') {
      if (c == '\r') {
        const int next = std::getc(stream);
        if (next != '\n' && next != EOF) std::ungetc(next, stream);
      }
      line += '\n';
      break;
    }
    line += char(c);
  }
  return true;
}

int WriteTextLF(std::string_view text, std::FILE* stream) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      c = '\n';
    }
    if (std::putc(c, stream) == EOF) return -1;
  }
  return 0;
}

int PrintfTextLF(std::FILE* stream, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    va_end(arguments);
    return -1;
  }
  std::vector<char> text(size_t(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, arguments);
  va_end(arguments);
  return WriteTextLF(std::string_view(text.data(), size_t(length)), stream) == 0 ? length : -1;
}

std::FILE* OpenSettingsFileForReading(const std::string& path, std::string& refusal) {
  refusal.clear();
  // Without waiting: a named pipe with no writer would hold the open (and
  // start-up) until one came.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    refusal = "cannot be read: " + HostErrorText(errno);
  } else if (!S_ISREG(info.st_mode)) {
    // What the name holds instead ("is a named pipe, not a file").
    refusal = HostErrorText(NotAFileError(info.st_mode));
    if (!refusal.empty()) refusal[0] = char(std::tolower(uint8_t(refusal[0])));
  } else if (info.st_size > kLargestPreferenceFile) {
    refusal = "is larger than " + std::to_string(kLargestPreferenceFile / 1024) + " KB";
  } else if (std::FILE* file = fdopen(fd, "rb")) {
    return file;
  }
  close(fd);
  return nullptr;
}

void ReadPreferenceStream(Settings& settings, std::FILE* stream, std::string_view fileName) {
  std::string text;
  for (long lineNumber = 1; ReadSettingsLine(stream, text); ++lineNumber) {
    // A NUL byte ends the line's text, as it ends a setting's value.
    std::string_view line(text.c_str());
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (IsPageFormatLine(line)) {
      std::string_view value = line.substr(std::strlen(kPageFormatLineName) + 2);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      settings.pageFormat = settings.pageFormatAsLoaded = std::string(value);
      continue;
    }
    std::string origin = "line " + std::to_string(lineNumber);
    if (!fileName.empty()) origin.append(" of ").append(fileName);
    origin.append(": ").append(line);
    ApplySettingString(settings, line, settings.programName, origin);
  }
}

bool WritePreferenceText(const Settings& settings, std::FILE* oldFile, std::FILE* out,
                         std::time_t now) {
  if (oldFile == nullptr) {
    if (WriteTextLF("! Preference file for ZELK\n", out) != 0) return false;
    // The ctime text ends with a line end of its own: an empty line follows.
    if (PrintfTextLF(out, "! Created %s\n", CtimeText(now).c_str()) < 0) return false;
  } else {
    // Every line is copied whole, stray NUL bytes included, except the lines
    // of the settings that changed, whose new lines follow.
    std::string line;
    bool endsLine = true;
    while (ReadSettingsLine(oldFile, line)) {
      if (IsLineOfChangedSetting(line, settings) || (IsPageFormatLine(line) && PageFormatChanged(settings)))
        continue;
      if (WriteTextLF(line, out) != 0) return false;
      endsLine = line.back() == '\n';
    }
    // A last line without a line end would run into the first appended one.
    if (!endsLine && WriteTextLF("\n", out) != 0) return false;
  }
  for (const SettingRow& row : SettingsTable)
    if (SettingChanged(row, settings) &&
        !WriteSettingLine(row, settings.block, out))
      return false;
  // The page format follows the settings.
  if (PageFormatChanged(settings) && !settings.pageFormat.empty() &&
      PrintfTextLF(out, "*%s: %s\n", kPageFormatLineName, settings.pageFormat.c_str()) < 0)
    return false;
  return true;
}

bool WritePreferenceFile(Settings& settings, std::string* failure, UnchangedPreferences unchanged) {
  if (settings.runtimeMode || settings.preferenceFilePath.empty()) return false;
  // The cause of a failure, in words: the system's text of its error number.
  auto failed = [failure](int error) {
    if (failure) *failure = HostErrorText(error != 0 ? error : EIO);
    return false;
  };
  // With nothing changed there is nothing to save: an existing file already
  // says everything (whether or not it can be read), and no file is made for
  // the defaults.  Unless the user has just confirmed the settings.
  bool anyChange = false;
  for (const SettingRow& row : SettingsTable) anyChange = anyChange || SettingChanged(row, settings);
  anyChange = anyChange || PageFormatChanged(settings);
  if (!anyChange && unchanged == UnchangedPreferences::kLeft) return true;
  // A preference file that is a symbolic link is replaced where it points.
  std::string path = settings.preferenceFilePath;
  if (IsSymbolicLink(path)) {
    if (char* target = realpath(path.c_str(), nullptr)) {
      path = target;
      std::free(target);
    }
  }

  std::string refusal;
  errno = 0;
  std::FILE* oldFile = OpenSettingsFileForReading(path, refusal);
  // An old file that exists but cannot be read is left alone: writing a new
  // one would lose its lines.  So is one that is no file of settings.
  if (oldFile == nullptr && !refusal.empty()) {
    if (failure) *failure = "the file there " + refusal;
    return false;
  }
  if (oldFile == nullptr && errno != ENOENT) return failed(errno);

  // The new file is written beside the old one and takes its place whole.
  WholeFileWriter writer(path, WholeFileWriter::Place::kReplace, 0600);
  std::FILE* out = writer.Begin() == 0 ? writer.Stream() : nullptr;
  if (out == nullptr) {
    if (oldFile != nullptr) std::fclose(oldFile);
    return failed(writer.Error());
  }
  errno = 0;
  const bool copied = WritePreferenceText(settings, oldFile, out, std::time(nullptr));
  if (!copied || (oldFile != nullptr && std::ferror(oldFile))) writer.Fail(errno);
  if (oldFile != nullptr) std::fclose(oldFile);
  if (std::fflush(out) != 0) writer.Fail(errno);
  if (const int error = writer.Commit(); error != 0) return failed(error);
  settings.asLoaded = settings.block;
  settings.pageFormatAsLoaded = settings.pageFormat;
  return true;
}

}  // namespace zelk
