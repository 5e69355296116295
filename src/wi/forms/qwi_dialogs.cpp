// The file, folder and colour dialog objects.
#include "wi/forms/qwi_dialogs.h"

#include <new>
#include <string>
#include <vector>

#include "components/dialogs/colour_dialog.h"
#include "components/dialogs/file_dialogs.h"
#include "host/exchange/exchange_arrays.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_tables.h"

namespace zelk {

namespace {

constexpr uint32_t kMaxText = 1023;
constexpr int kMemberCaption = 8;
constexpr int kMemberStyle = 13;
constexpr int kMemberColour = 14;
constexpr int kMemberFile = 18;
constexpr int kMemberDirectory = 19;
constexpr int kMemberDefault = 90;
constexpr int kMemberFilter = 91;
constexpr int kMemberFilterIndex = 92;
constexpr int kMethodShow = 278;

// A file or folder name of at most `limit` characters (20 when longer), as
// the dialogs take it: UTF-8 host text, refused with the reason when it
// cannot go whole (a NUL).
int ReadName(QwiTaskSite* task, QwiArg argument, std::string& text, uint32_t limit) {
  return QwiReadHostText(task, argument, limit, HostTextUse::kPath, text);
}

int ReadName(QwiTaskSite* task, QwiArg argument, AnsiString& text, uint32_t limit) {
  std::string utf8;
  if (int code = ReadName(task, argument, utf8, limit); code != 0) return code;
  text = AnsiString(utf8);
  return 0;
}

// A text the dialog shows (its filter's descriptions), in the screen set
// of the controls' text, every character as it will come back, or refused
// with the reason told.
int ReadShown(QwiTaskSite* task, QwiArg argument, AnsiString& text, uint32_t limit) {
  std::string screen;
  if (int code = QwiReadScreenText(task, argument, limit, screen); code != 0) return code;
  text = AnsiString(screen);
  return 0;
}

// The dialog's caption, which is its window's title: refused with the
// reason when the title cannot show it whole.
int ReadCaption(QwiTaskSite* task, QwiArg argument, std::string& text, uint32_t limit) {
  std::string title;
  if (int code = QwiReadHostText(task, argument, limit, HostTextUse::kTitle, title); code != 0)
    return code;
  AnsiString shown;
  if (int code = ReadShown(task, argument, shown, limit); code != 0) return code;
  text = shown.ToStdString();
  return 0;
}

int ReadCaption(QwiTaskSite* task, QwiArg argument, AnsiString& text, uint32_t limit) {
  std::string screen;
  if (int code = ReadCaption(task, argument, screen, limit); code != 0) return code;
  text = AnsiString(screen);
  return 0;
}

int ReadInt(QwiArg argument, int32_t& value) {
  const int code = XArrayGetInt(argument.array, argument.bytes, value);
  return code == 0 ? 0 : code == qwi_error::kWsFull ? qwi_error::kDomain : code;
}

// A POSIX path the dialogs take in colon form; a path without a colon
// form stays as it is.
std::string ColonPath(const std::string& path) {
  if (path.find('/') == std::string::npos) return path;
  std::string colon = ColonFromPosix(path);
  return colon.empty() ? path : colon;
}

// The members the two file dialogs share; false for another member.
template <typename Dialog>
bool GetFileDialogText(Dialog& dialog, int member, uint8_t* result, int64_t room, int& code) {
  switch (member) {
    case kMemberCaption: code = QwiScreenTextResult(result, dialog.Title, room); return true;
    case kMemberDefault: code = QwiStringResult(result, dialog.DefaultExt, room); return true;
    case kMemberFilter: code = QwiScreenTextResult(result, dialog.Filter, room); return true;
    case kMemberFilterIndex: code = XArrayMakeInt(result, dialog.FilterIndex); return true;
    default: return false;
  }
}

template <typename Dialog>
bool SetFileDialogText(QwiTaskSite* task, Dialog& dialog, int member, QwiArg argument, int& code) {
  switch (member) {
    case kMemberCaption: code = ReadCaption(task, argument, dialog.Title, kMaxText); return true;
    case kMemberDefault: code = ReadName(task, argument, dialog.DefaultExt, kMaxText); return true;
    case kMemberFilter: code = ReadShown(task, argument, dialog.Filter, kMaxText); return true;
    case kMemberFilterIndex: code = ReadInt(argument, dialog.FilterIndex); return true;
    default: return false;
  }
}

void DescribeFileDialog(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiDescribeObject(memberFlags, eventFlags);
  for (int member : {kMethodShow, kMemberStyle, kMemberFile, kMemberCaption, kMemberDefault,
                     kMemberFilter, kMemberFilterIndex})
    memberFlags[member] = 1;
}

// Runs a dialog; the answer of `show` as its result.
template <typename Dialog>
int Show(Dialog& dialog, uint8_t* result, int64_t room) {
  if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
  bool chosen = false;
  try {
    chosen = dialog.Execute();
  } catch (const std::bad_alloc&) {
    return qwi_error::kFileIo;
  }
  return XArrayMakeInt(result, chosen ? 1 : 0);
}

}  // namespace

// --- OpenFile ------------------------------------------------------------------------

QwiDlgOpen::QwiDlgOpen(QwiTaskSite* task, std::string_view, QwiObj* parentObject)
    : QwiObj(task, parentObject) {
  classNumber = 40;
  try {
    dialog = std::make_unique<TOpenDialog>();
  } catch (...) {
    throw 0;
  }
}

QwiDlgOpen::~QwiDlgOpen() = default;

int QwiDlgOpen::Get(int member, uint8_t* result, int64_t room) {
  if (int code = 0; GetFileDialogText(*dialog, member, result, room, code)) return code;
  switch (member) {
    case kMemberStyle: {
      // Bits 1, 8, 16 and 32 report their options set, 2 and 4 theirs clear.
      int32_t style = options & (1 | 8 | 16 | 32);
      if ((options & 2) == 0) style |= 2;
      if ((options & 4) == 0) style |= 4;
      return XArrayMakeInt(result, style);
    }
    case kMemberFile: {
      if ((options & 1) == 0) return QwiStringResult(result, dialog->FileName, room);
      std::vector<std::string> files;
      for (int32_t k = 0; k < dialog->GetFileCount(); ++k) {
        AnsiString path;
        dialog->GetFile(k, path);
        files.push_back(path.ToStdString());
      }
      return QwiStringListResult(&files, result, room);
    }
    case kMethodShow: {
      dialog->Options = options;
      return Show(*dialog, result, room);
    }
    default: return QwiObj::Get(member, result, room);
  }
}

int QwiDlgOpen::Set(int member, QwiArg argument) {
  if (int code = 0; SetFileDialogText(ownerTask, *dialog, member, argument, code)) return code;
  switch (member) {
    case kMemberStyle: {
      int32_t style = 0;
      if (int code = ReadInt(argument, style); code != 0) return code;
      options = style & (1 | 8 | 16 | 32);
      if ((style & 2) == 0) options |= 2;
      if ((style & 4) == 0) options |= 4;
      dialog->Options = options;
      return 0;
    }
    case kMemberFile: {
      std::string text;
      if (int code = ReadName(ownerTask, argument, text, kMaxText); code != 0) return code;
      // A folder (ending with ":" or "/") is where the dialog opens; the
      // name is emptied.  Anything else is the name, the folder kept.
      if (!text.empty() && (text.back() == ':' || text.back() == '/')) {
        dialog->InitialDir = AnsiString(ColonPath(text));
        dialog->FileName = AnsiString("");
      } else {
        dialog->FileName = AnsiString(ColonPath(text));
      }
      return 0;
    }
    default: return QwiObj::Set(member, argument);
  }
}

void QwiDlgOpen::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  DescribeFileDialog(memberFlags, eventFlags);
}

// --- SaveFile ------------------------------------------------------------------------

QwiDlgSave::QwiDlgSave(QwiTaskSite* task, std::string_view, QwiObj* parentObject)
    : QwiObj(task, parentObject) {
  classNumber = 41;
  try {
    dialog = std::make_unique<TSaveDialog>();
  } catch (...) {
    throw 0;
  }
}

QwiDlgSave::~QwiDlgSave() = default;

// The style bits and their option flags, one rule both ways: bit 2 is
// option 2, 4 option 1, 8 option 64, 16 option 16.  They are stored only.
int QwiDlgSave::Get(int member, uint8_t* result, int64_t room) {
  if (int code = 0; GetFileDialogText(*dialog, member, result, room, code)) return code;
  switch (member) {
    case kMemberStyle: {
      int32_t style = options & (2 | 16);
      if (options & 1) style |= 4;
      if (options & 64) style |= 8;
      return XArrayMakeInt(result, style);
    }
    case kMemberFile: return QwiStringResult(result, dialog->FileName, room);
    case kMethodShow: return Show(*dialog, result, room);
    default: return QwiObj::Get(member, result, room);
  }
}

int QwiDlgSave::Set(int member, QwiArg argument) {
  if (int code = 0; SetFileDialogText(ownerTask, *dialog, member, argument, code)) return code;
  switch (member) {
    case kMemberStyle: {
      int32_t style = 0;
      if (int code = ReadInt(argument, style); code != 0) return code;
      options = style & (2 | 16);
      if (style & 4) options |= 1;
      if (style & 8) options |= 64;
      return 0;
    }
    case kMemberFile: {
      std::string text;
      if (int code = ReadName(ownerTask, argument, text, kMaxText); code != 0) return code;
      dialog->FileName = AnsiString(text);
      return 0;
    }
    default: return QwiObj::Set(member, argument);
  }
}

void QwiDlgSave::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  DescribeFileDialog(memberFlags, eventFlags);
}

// --- ChooseDir -----------------------------------------------------------------------

QwiDlgDirectory::QwiDlgDirectory(QwiTaskSite* task, std::string_view, QwiObj* parentObject)
    : QwiObj(task, parentObject) {
  classNumber = 44;
}

int QwiDlgDirectory::Get(int member, uint8_t* result, int64_t room) {
  switch (member) {
    case kMemberCaption: return QwiScreenTextResult(result, caption, room);
    case kMemberDirectory: return QwiStringResult(result, folder, room);
    case kMethodShow: {
      TFolderDialog chooser;
      chooser.Title = AnsiString(caption);
      // The folder as it was given: a POSIX path is where the chooser opens
      // as it stands (made a colon path, a folder at the root such as /tmp
      // would read as a name in the current folder); a colon path, as read
      // back after an earlier choice, the chooser converts itself.
      chooser.InitialDir = AnsiString(folder);
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      bool chosen = false;
      try {
        chosen = chooser.Execute();
      } catch (const std::bad_alloc&) {
        return qwi_error::kFileIo;
      }
      // A folder whose path is too long for the member is not taken.
      const std::string path = chooser.FileName.ToStdString();
      chosen = chosen && !path.empty() && path.size() <= kMaxFolder;
      if (chosen) folder = path;
      return XArrayMakeInt(result, chosen ? 1 : 0);
    }
    default: return QwiObj::Get(member, result, room);
  }
}

int QwiDlgDirectory::Set(int member, QwiArg argument) {
  switch (member) {
    case kMemberCaption: return ReadCaption(ownerTask, argument, caption, kMaxText);
    case kMemberDirectory: return ReadName(ownerTask, argument, folder, uint32_t(kMaxFolder));
    default: return QwiObj::Set(member, argument);
  }
}

void QwiDlgDirectory::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiDescribeObject(memberFlags, eventFlags);
  for (int member : {kMethodShow, kMemberCaption, kMemberDirectory}) memberFlags[member] = 1;
}

// --- ChooseColor ---------------------------------------------------------------------

QwiDlgColour::QwiDlgColour(QwiTaskSite* task, std::string_view, QwiObj* parentObject)
    : QwiObj(task, parentObject) {
  classNumber = 46;
  try {
    dialog = std::make_unique<TColorDialog>();
  } catch (...) {
    throw 0;
  }
}

QwiDlgColour::~QwiDlgColour() = default;

int QwiDlgColour::Get(int member, uint8_t* result, int64_t room) {
  if (member != kMethodShow) return QwiObj::Get(member, result, room);
  if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
  dialog->Color = foreground < 0 ? 0 : foreground;
  bool chosen = false;
  try {
    chosen = dialog->Execute();
  } catch (const std::bad_alloc&) {
    return qwi_error::kFileIo;
  }
  if (chosen) foreground = dialog->Color;
  return XArrayMakeInt(result, chosen ? 1 : 0);
}

int QwiDlgColour::Set(int member, QwiArg argument) {
  if (member != kMemberColour) return QwiObj::Set(member, argument);
  int32_t fore = 0, back = 0;
  if (int code = QwiResolveColours(this, argument, fore, back); code != 0) return code;
  dialog->Color = fore == qwi::kColourDefault ? 0 : fore;
  foreground = fore;
  return 0;
}

void QwiDlgColour::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiDescribeObject(memberFlags, eventFlags);
  for (int member : {kMethodShow, kMemberStyle, kMemberColour, 93}) memberFlags[member] = 1;
}

// --- the makers ------------------------------------------------------------------------

QwiObj* QwiMakeDlgOpen(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiDlgOpen(task, name, parent);
}
QwiObj* QwiMakeDlgSave(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiDlgSave(task, name, parent);
}
QwiObj* QwiMakeDlgDirectory(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiDlgDirectory(task, name, parent);
}
QwiObj* QwiMakeDlgColour(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiDlgColour(task, name, parent);
}

}  // namespace zelk
