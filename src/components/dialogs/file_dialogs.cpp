// The open and save dialogs.
#include "components/dialogs/file_dialogs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "components/application/message_box.h"
#include "components/controls/buttons.h"
#include "components/controls/combo_box.h"
#include "components/controls/edit.h"
#include "components/controls/label.h"
#include "components/dialogs/file_dialog_form.h"
#include "host/files/file_types.h"
#include "host/files/host_paths.h"

namespace zelk {

namespace fs = std::filesystem;

// ----- the filter

namespace {

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

std::string Trim(const std::string& text) {
  size_t from = 0, to = text.size();
  while (from < to && IsBlankOrTab(text[from])) ++from;
  while (to > from && IsBlankOrTab(text[to - 1])) --to;
  return text.substr(from, to - from);
}

void AddPatterns(ParsedFilter& parsed, int32_t entry, const std::string& list) {
  for (const std::string& raw : Split(list, ';')) {
    std::string pattern = Trim(raw);
    // A long pattern continues as further patterns of its own kind.
    do {
      FilePattern p;
      p.entry = entry;
      if (pattern.rfind("*.", 0) == 0) {
        std::string extension = pattern.substr(1);
        p.extension = extension.substr(0, 18);
        p.type = std::string(4, '\0');
        pattern = extension.size() > 18 ? "*" + extension.substr(18) : "";
        if (pattern == "*") pattern.clear();
      } else if (pattern.empty() || pattern == "****") {
        p.type = "****";
        pattern.clear();
      } else {
        p.type = pattern.substr(0, 4);
        if (p.type.size() < 4) p.type.insert(0, 4 - p.type.size(), ' ');
        pattern = pattern.size() > 4 ? pattern.substr(4) : "";
      }
      if (parsed.patterns.size() < kMaxFilterPatterns) parsed.patterns.push_back(p);
    } while (!pattern.empty());
  }
}

}  // namespace

ParsedFilter ParseFileFilter(const std::string& filter) {
  ParsedFilter parsed;
  std::vector<std::string> parts = Split(filter, '|');
  size_t entries = parts.size() / 2;
  if (entries < 1) {
    if (!filter.empty()) AddPatterns(parsed, 1, filter);
    return parsed;
  }
  for (size_t i = 0; i < entries; ++i) {
    parsed.descriptions.push_back(parts[2 * i]);
    AddPatterns(parsed, static_cast<int32_t>(i + 1), parts[2 * i + 1]);
  }
  // A description with nothing after it takes every file.
  if (parts.size() % 2 == 1 && !parts.back().empty()) {
    parsed.descriptions.push_back(parts.back());
    AddPatterns(parsed, static_cast<int32_t>(entries + 1), "");
  }
  return parsed;
}

bool FilterMatches(const ParsedFilter& filter, int32_t entry, const std::string& name, const std::string& type) {
  for (const FilePattern& p : filter.patterns) {
    if (p.entry != entry) continue;
    if (!p.extension.empty()) {
      if (p.extension == ".*") return true;
      if (name.size() < p.extension.size()) continue;
      std::string tail = name.substr(name.size() - p.extension.size());
      bool same = std::equal(tail.begin(), tail.end(), p.extension.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
      });
      if (same) return true;
    } else if (p.type == "****" || p.type == type) {
      return true;
    }
  }
  return false;
}

std::string ColonFromPosix(const std::string& posix) {
  std::string colon;
  return HostPathConvert(posix, PathForm::kColon, colon) ? colon : std::string();
}

std::string PosixFromColon(const std::string& colon) {
  std::string posix;
  return HostPathConvert(colon, PathForm::kPosix, posix) ? posix : std::string();
}

// ----- the dialogs

namespace {

TFileDialogForm* running_dialog = nullptr;

std::string StartFolder(const std::string& wanted) {
  std::error_code error;
  fs::path path = PosixFromColon(wanted);
  if (!path.empty() && fs::is_directory(path, error)) return fs::absolute(path, error).lexically_normal().string();
  if (!path.empty() && fs::exists(path, error)) return fs::absolute(path, error).parent_path().string();
  return fs::current_path(error).string();
}

}  // namespace

TFileDialogForm* RunningFileDialog() { return running_dialog; }

namespace {

// Runs a dialog's form (placed over the window in front) as the running
// one; answers the form that ran, null when its run was put off (see
// RunDialogForm), and sets the dialog's last result.
TFileDialogForm* RunForm(std::unique_ptr<TForm>& form, int32_t& last_result) {
  PlaceOverFrontWindow(*form);
  running_dialog = static_cast<TFileDialogForm*>(form.get());
  int32_t answer = 0;
  auto* ran = dynamic_cast<TFileDialogForm*>(RunDialogForm(form, answer));
  running_dialog = nullptr;
  last_result = ran && !ran->ChosenPaths().empty() ? 0 : kUserCancelled;
  return ran;
}

bool Chosen(const TFileDialogForm* ran) { return ran != nullptr && !ran->ChosenPaths().empty(); }

}  // namespace

bool TOpenDialog::Execute() {
  files_.clear();
  ParsedFilter filter = ParseFileFilter(Filter.ToStdString());
  FilterIndex = 1;
  std::string start = StartFolder(InitialDir.IsEmpty() ? FileName.ToStdString() : InitialDir.ToStdString());
  std::unique_ptr<TForm> form =
      std::make_unique<TFileDialogForm>(false, Title.ToStdString(), filter, start, "", (Options & 1) != 0);
  const TFileDialogForm* ran = RunForm(form, LastResult);
  if (ran) FilterIndex = ran->FilterIndex();
  if (!Chosen(ran)) {
    FileName = AnsiString("");
    return false;
  }
  for (const std::string& path : ran->ChosenPaths()) files_.push_back(ColonFromPosix(path));
  FileName = AnsiString(files_.front().c_str());
  return true;
}

bool TOpenDialog::GetFile(int32_t index, AnsiString& path) const {
  if (index < 0 || index >= GetFileCount()) {
    path = AnsiString("");
    return false;
  }
  path = AnsiString(files_[static_cast<size_t>(index)].c_str());
  return true;
}

bool TSaveDialog::Execute() {
  ParsedFilter filter = ParseFileFilter(Filter.ToStdString());
  FilterIndex = 1;
  // A name in a folder names both (in colon form); a bare name goes into
  // the initial folder.
  std::string given = FileName.ToStdString();
  std::string colon = ColonFromPosix(given);
  std::string folder, name;
  if (size_t at = colon.rfind(':'); at != std::string::npos) {
    folder = colon.substr(0, at + 1);
    name = colon.substr(at + 1);
  } else {
    folder = InitialDir.ToStdString();
    name = colon.empty() ? fs::path(given).filename().string() : colon;
  }
  if (name.size() > 255) name.resize(255);
  if (filter.patterns.size() < 2) filter.descriptions.clear();
  auto made = std::make_unique<TFileDialogForm>(true, Title.ToStdString(), filter, StartFolder(folder), name, false);
  if (ApplyDefaultExt) made->ExtendBareNames(DefaultExt.ToStdString());
  std::unique_ptr<TForm> form = std::move(made);
  const TFileDialogForm* ran = RunForm(form, LastResult);
  if (ran) FilterIndex = ran->FilterIndex();
  const bool chosen = Chosen(ran);
  FileName = AnsiString(chosen ? ColonFromPosix(ran->ChosenPaths().front()).c_str() : "");
  return chosen;
}

bool TFolderDialog::Execute() {
  auto made = std::make_unique<TFileDialogForm>(false, Title.IsEmpty() ? "Choose a Folder" : Title.ToStdString(),
                                                ParsedFilter{}, StartFolder(InitialDir.ToStdString()), "", false);
  made->ChooseFolders();
  std::unique_ptr<TForm> form = std::move(made);
  const TFileDialogForm* ran = RunForm(form, LastResult);
  const bool chosen = Chosen(ran);
  FileName = AnsiString(chosen ? ColonFromPosix(ran->ChosenPaths().front()).c_str() : "");
  return chosen;
}

}  // namespace zelk
