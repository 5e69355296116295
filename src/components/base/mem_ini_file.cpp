// INI files: reading, lookups and writing.
#include "components/base/mem_ini_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/exchange/char_translation.h"
#include "host/files/whole_files.h"
#include "host/resources/exception.h"
#include "host/settings/preference_file.h"

namespace zelk {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

AnsiString Ansi(const std::string& text) { return AnsiString(text.data(), static_cast<int32_t>(text.size())); }

}  // namespace

TMemIniFile::TMemIniFile(const AnsiString& file_name, IniText text) : file_name_(file_name), text_(text) {
  if (!file_name_.c_str()) return;
  // Opened as the preference file is: a named pipe, a device or a file far
  // too large for settings is passed over (the file reads as empty) rather
  // than holding start-up on it.
  std::string refusal;
  std::FILE* file = OpenSettingsFileForReading(file_name_.ToStdString(), refusal);
  if (!file) return;
  Parse(file);
  std::fclose(file);
}

TMemIniFile::~TMemIniFile() { Clear(); }

void TMemIniFile::Parse(std::FILE* file) {
  std::string text;
  AnsiString current;
  bool in_section = false;
  // Every line whole, however long (a NUL byte ends its text).
  while (ReadSettingsLine(file, text)) {
    std::string line = text.c_str();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (text_ == IniText::kScreen) line = MessageTextToScreenText(line);
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    line = line.substr(start);
    if (line.empty()) continue;
    if (line[0] == '[') {
      size_t close = line.find(']', 1);
      current = Ansi(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      sections_.push_back(Section{current, {}});
      in_section = true;
      continue;
    }
    if (!in_section) continue;
    size_t equals = line.find('=');
    std::string key = line.substr(0, equals);
    while (!key.empty() && IsBlank(key.back())) key.pop_back();
    std::string value = equals == std::string::npos ? std::string() : Trim(line.substr(equals + 1));
    WriteString(current, Ansi(key), Ansi(value));
  }
}

void TMemIniFile::Clear() { sections_.clear(); }

TMemIniFile::Section* TMemIniFile::FindSection(const AnsiString& name) {
  for (Section& s : sections_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

const TMemIniFile::Section* TMemIniFile::FindSection(const AnsiString& name) const {
  for (const Section& s : sections_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

void TMemIniFile::DeleteKey(const AnsiString& section, const AnsiString& key) {
  Section* s = FindSection(section);
  if (!s) return;
  for (auto it = s->pairs.begin(); it != s->pairs.end(); ++it) {
    if (it->key == key) {
      s->pairs.erase(it);
      if (s->pairs.empty()) EraseSection(section);
      return;
    }
  }
}

bool TMemIniFile::SectionExists(const AnsiString& section) const { return FindSection(section) != nullptr; }

void TMemIniFile::EraseSection(const AnsiString& section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (it->name == section) {
      sections_.erase(it);
      return;
    }
  }
}

void TMemIniFile::ReadSection(const AnsiString& section, TStringsSink& keys) const {
  keys.Clear();
  if (const Section* s = FindSection(section)) {
    for (const Pair& p : s->pairs) keys.Add(p.key);
  }
}

void TMemIniFile::ReadSections(TStringsSink& sections) const {
  sections.Clear();
  for (const Section& s : sections_) sections.Add(s.name);
}

void TMemIniFile::ReadSectionValues(const AnsiString& section, TStringsSink& values) const {
  values.Clear();
  if (const Section* s = FindSection(section)) {
    for (const Pair& p : s->pairs) values.Add(p.key + "=" + p.value);
  }
}

AnsiString TMemIniFile::ReadString(const AnsiString& section, const AnsiString& key,
                                   const AnsiString& default_value) const {
  if (const Section* s = FindSection(section)) {
    for (const Pair& p : s->pairs) {
      if (p.key == key) return p.value.IsEmpty() ? default_value : p.value;
    }
  }
  return default_value;
}

void TMemIniFile::WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back(Section{section, {}});
    s = &sections_.back();
  }
  for (Pair& p : s->pairs) {
    if (p.key == key) {
      p.value = value;
      return;
    }
  }
  s->pairs.push_back(Pair{key, value});
}

int32_t TMemIniFile::ReadInteger(const AnsiString& section, const AnsiString& key, int32_t default_value) const {
  AnsiString text = ReadString(section, key, AnsiString(default_value));
  try {
    return text.ToInt();
  } catch (const LException&) {
    // A damaged value must not stop whoever reads it (start-up reads window
    // positions here): the default stands in for it.
    return default_value;
  }
}

void TMemIniFile::WriteInteger(const AnsiString& section, const AnsiString& key, int32_t value) {
  WriteString(section, key, AnsiString(value));
}

std::string TMemIniFile::Text() const {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* memory = open_memstream(&data, &size);
  if (!memory) return {};
  for (const Section& s : sections_) {
    PrintfTextLF(memory, "\n[%s]\n", s.name.c_str() ? s.name.c_str() : "");
    for (const Pair& p : s.pairs) {
      const char* key = p.key.c_str() ? p.key.c_str() : "";
      if (p.value.IsEmpty()) {
        PrintfTextLF(memory, "%s\n", key);
      } else {
        PrintfTextLF(memory, "%s=%s\n", key, p.value.c_str());
      }
    }
  }
  std::fclose(memory);
  std::string text(data, size);
  std::free(data);
  // Names the windows showed go to the file as the characters they are.
  if (text_ == IniText::kScreen) text = ScreenToHostTextMarked(text, HostTextUse::kText);
  return text;
}

int TMemIniFile::UpdateFile() {
  if (!file_name_.c_str() || file_name_.IsEmpty()) return ENOENT;
  const std::string path = file_name_.ToStdString();
  const std::string text = Text();
  // Nothing to keep where no file is: no empty file is made (a folder
  // that is not there is still told).
  struct stat there {};
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (text.empty() && lstat(path.c_str(), &there) != 0 && errno == ENOENT && stat(folder.c_str(), &there) == 0)
    return 0;
  return WriteWholeFileReplacing(path, std::string_view(text), 0600);
}

}  // namespace zelk
