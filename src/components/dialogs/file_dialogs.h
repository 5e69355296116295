// The open and save dialogs: forms of our own with a folder pop-up, a
// sorted list of the folder's items, a name field, and the pop-up of the
// filter's entries (which files show; in the save dialog, the format).
// The filter is a list of described pattern sets, "Description|patterns"
// entries joined by "|", patterns joined by ";": "*.ext" matches a name's
// extension without regard to case, "****" or an empty pattern every file,
// anything else the four-character file type.  Paths come back in colon
// form.  The save dialog never replaces an existing file without asking.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/application/application.h"

namespace zelk {

struct FilePattern {
  int32_t entry = 0;       // the 1-based filter entry
  std::string extension;   // ".aws" for an extension pattern, else empty
  std::string type;        // the file type for a type pattern ("****": all files)
};

struct ParsedFilter {
  std::vector<std::string> descriptions;  // one per entry; none without a description
  std::vector<FilePattern> patterns;      // those that take effect (at most 49)
};

inline constexpr size_t kMaxFilterPatterns = 49;
inline constexpr int32_t kUserCancelled = -128;

// Parses the whole filter text, however long.
ParsedFilter ParseFileFilter(const std::string& filter);
// Whether a file of that name and type shows under the entry.
bool FilterMatches(const ParsedFilter& filter, int32_t entry, const std::string& name, const std::string& type);

// A path in colon form and in POSIX form, converted as the host converts
// paths (HostPathConvert); empty when the path has no such form (a name
// holding a colon has no colon form).
std::string ColonFromPosix(const std::string& posix);
std::string PosixFromColon(const std::string& colon);

class TFileDialogForm;

class TOpenDialog : public TCommonDialog {
 public:
  bool Execute() override;
  int32_t GetFileCount() const { return static_cast<int32_t>(files_.size()); }
  bool GetFile(int32_t index, AnsiString& path) const;

  AnsiString InitialDir;
  AnsiString Filter{"****"};
  AnsiString DefaultExt;
  AnsiString FileName;
  int32_t Options = 0;  // bit 0: several files may be chosen
  int32_t FilterIndex = 1;
  // The result of the last run: 0, or -128 when the user cancelled.
  int32_t LastResult = 0;

 private:
  std::vector<std::string> files_;
};

class TSaveDialog : public TCommonDialog {
 public:
  bool Execute() override;

  AnsiString InitialDir;
  AnsiString Filter{"****"};
  int32_t FilterIndex = 1;
  // Kept for the caller; with ApplyDefaultExt a name chosen without an
  // extension gets it (".atf" after "Ledger"), and the dialog asks before
  // replacing that file.
  AnsiString DefaultExt;
  bool ApplyDefaultExt = false;
  AnsiString FileName;
  char FileType[4] = {'?', '?', '?', '?'};
  int32_t LastResult = 0;
};

// Chooses a folder: FileName is its colon path.
class TFolderDialog : public TCommonDialog {
 public:
  bool Execute() override;
  AnsiString InitialDir;
  AnsiString FileName;
  int32_t LastResult = 0;
};

// The dialog form running now, or null (tests drive it through this).
TFileDialogForm* RunningFileDialog();

}  // namespace zelk
