// Workspace command lines, the recent-workspace list and the renaming of
// window sections.
#include "environment/menus/workspace_menu_commands.h"

#include <climits>
#include <cctype>
#include <utility>

#include "base/charset.h"
#include "components/base/mem_ini_file.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"

namespace zelk {

namespace {

class StringListSink : public TStringsSink {
 public:
  void Clear() override { lines.clear(); }
  void Add(const AnsiString& text) override { lines.push_back(text.ToStdString()); }
  std::vector<std::string> lines;
};

bool HoldsControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

bool EndsInAws(const std::string& name) {
  if (name.size() <= 5) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".aws";
}

std::string FileNameOf(const std::string& path) {
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) cut = path.rfind(':');
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (EndsInAws(name)) name.resize(name.size() - 4);
  return name;
}

}  // namespace

std::vector<std::string> IniSectionNames(const TMemIniFile& ini) {
  StringListSink sections;
  ini.ReadSections(sections);
  return std::move(sections.lines);
}

std::string InternalCommandWord(std::string_view upperCaseWord) {
  std::string word(1, static_cast<char>(ch::kRightParen));
  for (char c : upperCaseWord) word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  word += static_cast<char>(ch::kBlank);
  return word;
}

WorkspaceCommandLine BuildWorkspaceCommandLine(std::string_view internalWord, const std::string& hostPath,
                                               size_t longestLine) {
  WorkspaceCommandLine result;
  if (hostPath.empty()) {
    result.refusal = "No file was named";
    return result;
  }
  if (hostPath.size() >= PATH_MAX) {
    result.refusal = "The file's path is longer than this system allows";
    return result;
  }
  if (HoldsControlCharacter(hostPath)) {
    result.refusal = "The file's name holds a control character; rename the file and try again";
    return result;
  }
  const std::string internal = HostTextToInternal(hostPath);
  std::string back;
  if (!InternalToHostText(reinterpret_cast<const uint8_t*>(internal.data()), internal.size(), back) ||
      back != hostPath) {
    result.refusal = "The file's name holds a character APL cannot write; rename the file and try again";
    return result;
  }
  std::string line(internalWord);
  line += static_cast<char>(ch::kBlank);
  line += static_cast<char>(ch::kQuote);
  for (char c : internal) {
    line += c;
    if (static_cast<uint8_t>(c) == ch::kQuote) line += c;
  }
  line += static_cast<char>(ch::kQuote);
  if (line.size() >= longestLine) {
    result.refusal = "The file's path is too long for a workspace command (" + std::to_string(longestLine - 1) +
                     " characters at most)";
    return result;
  }
  result.ok = true;
  result.line = std::move(line);
  return result;
}

std::vector<std::string> ReadRecentWorkspaces(const TMemIniFile& ini) {
  std::vector<std::string> paths;
  for (int k = 0; k < kRecentWorkspaces; ++k) {
    AnsiString value = ini.ReadString(AnsiString(kRecentWorkspacesSection), AnsiString(std::to_string(k).c_str()),
                                      AnsiString(""));
    if (value.IsEmpty()) break;
    paths.push_back(value.ToStdString());
  }
  return paths;
}

void AddRecentWorkspace(TMemIniFile& ini, const std::string& path) {
  const std::vector<std::string> old = ReadRecentWorkspaces(ini);
  const AnsiString section(kRecentWorkspacesSection);
  ini.EraseSection(section);
  ini.WriteString(section, AnsiString("0"), AnsiString(path.c_str()));
  int written = 1;
  for (const std::string& entry : old) {
    if (written >= kRecentWorkspaces) break;
    if (entry == path) continue;
    ini.WriteString(section, AnsiString(std::to_string(written).c_str()), AnsiString(entry.c_str()));
    ++written;
  }
}

std::vector<std::string> RecentWorkspaceCaptions(const std::vector<std::string>& paths) {
  std::vector<std::string> captions;
  for (size_t k = 0; k < paths.size(); ++k) {
    std::string caption = FileNameOf(paths[k]);
    for (size_t j = 0; j < k; ++j) {
      if (captions[j] == caption) {
        captions[j] = paths[j];
        caption = paths[k];
      }
    }
    captions.push_back(caption);
  }
  // The paths are host text; a menu shows the screen set's.
  for (std::string& caption : captions) caption = HostTextToScreenText(caption);
  return captions;
}

bool RenameWorkspaceSections(TMemIniFile& ini, const std::string& oldName, const std::string& newName) {
  if (oldName == newName) return false;
  StringListSink sections;
  ini.ReadSections(sections);
  const std::string oldPrefix = oldName + ":", newPrefix = newName + ":";
  // The new name's older sections go first, so that a moved section is
  // never erased as one of them.
  for (const std::string& name : sections.lines) {
    if (name.compare(0, newPrefix.size(), newPrefix) == 0) ini.EraseSection(AnsiString(name.c_str()));
  }
  for (const std::string& name : sections.lines) {
    if (name.compare(0, oldPrefix.size(), oldPrefix) != 0) continue;
    StringListSink keys;
    ini.ReadSection(AnsiString(name.c_str()), keys);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& key : keys.lines) {
      pairs.emplace_back(
          key, ini.ReadString(AnsiString(name.c_str()), AnsiString(key.c_str()), AnsiString("")).ToStdString());
    }
    ini.EraseSection(AnsiString(name.c_str()));
    const std::string moved = newName + name.substr(oldName.size());
    for (const auto& [key, value] : pairs) {
      ini.WriteString(AnsiString(moved.c_str()), AnsiString(key.c_str()), AnsiString(value.c_str()));
    }
  }
  ini.ReadSections(sections);
  for (size_t i = 0; i + kMostWindowSections < sections.lines.size(); ++i) {
    ini.EraseSection(AnsiString(sections.lines[i].c_str()));
  }
  return true;
}

}  // namespace zelk
