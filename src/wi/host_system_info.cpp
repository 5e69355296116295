// Host-call family 1: system information and state.
#include "wi/host_system_info.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/application.h"
#include "app/front_end.h"
#include "app/host_call_families.h"
#include "app/shell_window.h"
#include "components/form.h"
#include "components/printer.h"
#include "components/timer_screen_mouse.h"
#include "host/char_translation.h"
#include "host/exchange_arrays.h"
#include "host/host_error_text.h"
#include "host/host_paths.h"
#include "host/preference_file.h"
#include "host/settings.h"
#include "platform/os/event_loop.h"
#include "platform/os/file_types.h"
#include "wi/host_windows.h"
#include "wi/item_dialog.h"

namespace zelk {

namespace {

using hostcall::kNotOffered;

// The read form's sub-functions.
namespace info {
constexpr int32_t kTypeahead = 2;
constexpr int32_t kMouse = 3;
constexpr int32_t kSystemVersion = 24;
constexpr int32_t kClock = 25;
constexpr int32_t kDialogResult = 26;
constexpr int32_t kDocumentPaths = 29;
constexpr int32_t kDocumentCount = 30;
constexpr int32_t kErrorText = 32;
constexpr int32_t kCatalog = 33;
constexpr int32_t kItemDialog = 35;
}  // namespace info

// The write form's sub-functions.
namespace state {
constexpr int32_t kToolboxCalls = 1;
constexpr int32_t kArrowCursor = 5;
constexpr int32_t kWatchCursor = 6;
constexpr int32_t kAplKeyboardOn = 7;
constexpr int32_t kAplKeyboardOff = 8;
constexpr int32_t kSafetyOff = 15;
constexpr int32_t kSafetyOn = 16;
constexpr int32_t kPageSetup = 25;
constexpr int32_t kPrintJob = 26;
constexpr int32_t kWritePreferences = 27;
constexpr int32_t kCatalogFolder = 33;
constexpr int32_t kFlags = 36;
}  // namespace state

// The screen's cursors.
constexpr int32_t kDefaultCursor = 0;
constexpr int32_t kArrow = 1;
constexpr int32_t kWatch = 10;

// The file-not-found number the catalog answers for a folder it cannot
// reach.
constexpr int32_t kFileNotFound = -43;
// Plain files without a type of their own are listed with this one.
constexpr char kUntypedFile[] = "????";

FrontEnd* TheFrontEnd() { return FrontEnd::Current(); }

int TranslationPair() {
  FrontEnd* frontEnd = TheFrontEnd();
  return frontEnd != nullptr ? frontEnd->settings.translationPair : kDefaultTranslationPair;
}

int ReadTypeahead(uint8_t* destination, int64_t room) {
  APLTask* task = CallingTask();
  TForm* form = task != nullptr ? FindHostWindowOf(*task, hostwindow::kSession) : nullptr;
  auto* session = dynamic_cast<TAPLShellWindow*>(form);
  if (session == nullptr) return xarray::kDomain;
  if (room < 20) return xarray::kWsFull;
  // The keys go straight where the vector's data lies, with room for the
  // NUL the window ends them with.
  size_t count = 0;
  if (session->ReadTypeahead(reinterpret_cast<char*>(destination + 16), size_t(room - 20), count) !=
      0)
    return xarray::kWsFull;
  return XArrayMakeBytes(destination, destination + 16, uint32_t(count), room);
}

int ReadMouse(uint8_t* destination, int64_t room) {
  TForm* form = FindHostWindow(GetTaskHostCallState().currentWindow);
  if (form == nullptr) return hostcall::kNoSuchObject;
  if (room < 28) return xarray::kWsFull;
  const os::Point global = os::GlobalMouse();
  int32_t x = global.h;
  int32_t y = global.v;
  form->ScreenToClient(x, y);
  const int32_t words[3] = {y, x, os::MouseButtonDown() ? 1 : 0};
  return XArrayMakeIntVector(destination, words, 3, room);
}

int ReadClock(uint8_t* destination, int64_t room) {
  if (room < 44) return xarray::kWsFull;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int32_t words[7] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                            local.tm_min,         local.tm_sec,     0};
  return XArrayMakeIntVector(destination, words, 7, room);
}

// The documents the desktop handed over, each a colon path and a CR.
int ReadDocumentPaths(uint8_t* destination, int64_t room) {
  if (room < 16) return xarray::kWsFull;
  FrontEnd* frontEnd = TheFrontEnd();
  CZELK* application = frontEnd != nullptr ? ApplicationServingFrontEnd(*frontEnd) : nullptr;
  const int pair = TranslationPair();
  std::string text;
  if (application != nullptr) {
    for (const std::string& document : application->DocumentList()) {
      std::string colon;
      if (!HostPathConvert(document, PathForm::kColon, colon)) colon = document;
      if (16 + int64_t(text.size()) + int64_t(colon.size()) + 10 >= room) return xarray::kWsFull;
      for (const char c : colon) text += char(HostToInternalChar(uint8_t(c), pair));
      text += '\r';
    }
  }
  return XArrayMakeBytes(destination, reinterpret_cast<const uint8_t*>(text.data()),
                         uint32_t(text.size()), room);
}

int ReadDocumentCount(uint8_t* destination, int64_t room) {
  if (room < 24) return xarray::kWsFull;
  FrontEnd* frontEnd = TheFrontEnd();
  CZELK* application = frontEnd != nullptr ? ApplicationServingFrontEnd(*frontEnd) : nullptr;
  if (application == nullptr) return XArrayMakeIntPair(destination, 0, 0);
  return XArrayMakeIntPair(destination, application->PrintRequested() ? 1 : 0,
                           int32_t(application->DocumentList().size()));
}

// The text of an error number the program gives as a positive number for a
// Mac file-system error (43 for -43); a number nothing knows is named as
// the program gave it.
int ReadErrorText(int32_t number, uint8_t* destination, int64_t room) {
  const int64_t negated = -int64_t(number);
  std::string text;
  if (negated >= INT32_MIN && negated <= INT32_MAX) text = MacErrorText(int32_t(negated));
  if (text.empty()) text = "Unknown error: " + std::to_string(number);
  if (room < int64_t(text.size()) + 20) return xarray::kWsFull;
  return XArrayMakeString(destination, text.c_str(), room, TranslationPair());
}

// The plain files of the catalog folder: type, name and CR for each, in
// the order of their names.
int ReadCatalog(uint8_t* destination, int64_t room) {
  if (room < 16) return xarray::kWsFull;
  const std::string& stored = GetTaskHostCallState().catalogFolder;
  // The stored path ends in ":A": the folder is that name's parent.
  std::string colonFolder = stored.size() >= 1 ? stored.substr(0, stored.size() - 1) : ":";
  if (colonFolder.empty()) colonFolder = ":";
  std::string folder;
  std::error_code error;
  if (!HostPathConvert(colonFolder, PathForm::kPosix, folder) ||
      !std::filesystem::is_directory(folder.empty() ? "." : folder, error))
    return XArrayMakeInt(destination, kFileNotFound);
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end;
       !error && it != end; it.increment(error)) {
    std::error_code kindError;
    if (it->is_regular_file(kindError)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) {
    if (int64_t(text.size()) + 21 + int64_t(name.size()) > room) return xarray::kWsFull;
    const std::string path = (std::filesystem::path(folder.empty() ? "." : folder) / name).string();
    std::string type = os::FileTypeOf(path);
    if (type.size() != 4) type = kUntypedFile;
    text += type;
    text += name;
    text += '\r';
  }
  return XArrayMakeBytes(destination, reinterpret_cast<const uint8_t*>(text.data()),
                         uint32_t(text.size()), room);
}

// The item dialog, run with the arrow cursor.
int ReadItemDialog(uint8_t* destination, int64_t room) {
  TScreen* screen = Screen;
  const int32_t saved = screen != nullptr ? screen->GetCursor() : kDefaultCursor;
  if (screen != nullptr) screen->SetCursor(kArrow);
  const int code = RunItemDialog(destination, room);
  if (screen != nullptr) screen->SetCursor(saved);
  return code;
}

void SetProgramCursor(int32_t cursor) {
  if (Screen != nullptr) Screen->SetCursor(cursor);
  GetTaskHostCallState().cursorFlag = 1;
}

// Switches the APL keyboard on or off when it is not so already, and tells
// the task's windows.
void SetAplKeyboard(bool on) {
  FrontEnd* frontEnd = TheFrontEnd();
  if (frontEnd == nullptr || frontEnd->settings.block.apl_keyboard == on) return;
  SetKeyboardMode(frontEnd->settings.block, on ? 3 : 4);
  APLTask* task = CallingTask();
  if (task != nullptr && task->shell != nullptr)
    task->shell->BroadcastToWindows(window_kind::kAny, session_message::kKeyboardMode);
}

void RunPrintDialog(bool pageSetup) {
  TScreen* screen = Screen;
  const int32_t saved = screen != nullptr ? screen->GetCursor() : kDefaultCursor;
  if (screen != nullptr) screen->SetCursor(kArrow);
  bool accepted;
  if (pageSetup) {
    TPrinterSetupDialog dialog;
    accepted = dialog.Execute();
  } else {
    TPrintDialog dialog;
    accepted = dialog.Execute();
  }
  if (screen != nullptr) screen->SetCursor(saved);
  GetTaskHostCallState().dialogResult = accepted ? 1 : 0;
}

// The characters of a character vector value (12 for any other value).
int CharacterVector(const uint8_t* value, uint64_t bytes, const uint8_t*& characters,
                    uint64_t& length) {
  if (value == nullptr || bytes < 16) return xarray::kDomain;
  uint32_t total = 0, typeWord = 0, count = 0;
  std::memcpy(&total, value + 4, 4);
  std::memcpy(&typeWord, value + 8, 4);
  std::memcpy(&count, value + 12, 4);
  if (typeWord != xarray::kCharacterVectorType || total > bytes || 16 + uint64_t(count) > total)
    return xarray::kDomain;
  characters = value + 16;
  length = count;
  return 0;
}

int WriteCatalogFolder(const uint8_t* value, uint64_t bytes) {
  const uint8_t* characters = nullptr;
  uint64_t length = 0;
  if (int code = CharacterVector(value, bytes, characters, length); code != 0) return code;
  std::string stored;
  if (!CatalogFolderPath(characters, length, stored)) return xarray::kLength;
  GetTaskHostCallState().catalogFolder = std::move(stored);
  return 0;
}

// Which 0: the library-folder flag; which 1: the right-arrow flag.
int WriteFlags(const uint8_t* value, uint64_t bytes) {
  int32_t words[2] = {0, 0};
  uint32_t count = 0;
  if (int code = XArrayGetIntVector(value, bytes, words, 2, count); code != 0) return code;
  if (count != 2) return xarray::kLength;
  FrontEnd* frontEnd = TheFrontEnd();
  if (words[0] != 0 && words[0] != 1) return xarray::kDomain;
  if (frontEnd == nullptr) return 0;
  (words[0] == 0 ? frontEnd->libraryFolderFlag : frontEnd->rightArrowBlankFlag) =
      uint8_t(words[1] & 0xFF);
  return 0;
}

}  // namespace

void SystemVersionWords(int32_t words[5]) {
  words[0] = 2;
  words[1] = words[2] = words[3] = words[4] = 0;
  utsname name{};
  if (uname(&name) != 0) return;
  // "6.1.0-18-amd64": the first three numbers, as the digits of the
  // classic system version (two for the major number, one each after).
  int parts[3] = {0, 0, 0};
  const char* p = name.release;
  for (int k = 0; k < 3 && *p != 0; ++k) {
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end == p) break;
    parts[k] = int(std::clamp<long>(n, 0, k == 0 ? 99 : 9));
    p = end;
    if (*p != '.') break;
    ++p;
  }
  words[1] = ((parts[0] / 10) << 12) | ((parts[0] % 10) << 8) | (parts[1] << 4) | parts[2];
}

bool CatalogFolderPath(const uint8_t* path, uint64_t length, std::string& stored) {
  // The path, a colon when it does not end in one, and "A" must fit a
  // length-prefixed string of 256 bytes.
  const bool colonAtEnd = length != 0 && path[length - 1] == ':';
  const uint64_t total = length + (colonAtEnd ? 1 : 2);
  if (total > HostCallState::kLongestCatalogFolder) return false;
  stored.assign(reinterpret_cast<const char*>(path), size_t(length));
  if (!colonAtEnd) stored += ':';
  stored += 'A';
  return true;
}

int SystemInfoService(int32_t subFunction, int32_t a2, int32_t /*a3*/, uint8_t* destination,
                      int64_t room) {
  switch (subFunction) {
    case info::kTypeahead:
      return ReadTypeahead(destination, room);
    case info::kMouse:
      return ReadMouse(destination, room);
    case info::kSystemVersion: {
      if (room < 36) return xarray::kWsFull;
      int32_t words[5];
      SystemVersionWords(words);
      return XArrayMakeIntVector(destination, words, 5, room);
    }
    case info::kClock:
      return ReadClock(destination, room);
    case info::kDialogResult:
      if (room < 16) return xarray::kWsFull;
      return XArrayMakeInt(destination, GetTaskHostCallState().dialogResult);
    case info::kDocumentPaths:
      return ReadDocumentPaths(destination, room);
    case info::kDocumentCount:
      return ReadDocumentCount(destination, room);
    case info::kErrorText:
      return ReadErrorText(a2, destination, room);
    case info::kCatalog:
      return ReadCatalog(destination, room);
    case info::kItemDialog:
      return ReadItemDialog(destination, room);
    default:
      return kNotOffered;
  }
}

int SystemStateService(int32_t subFunction, int32_t /*a2*/, int32_t /*a3*/, const uint8_t* value,
                       uint64_t bytes) {
  switch (subFunction) {
    case state::kToolboxCalls:
      return kNotOffered;
    case state::kArrowCursor:
      SetProgramCursor(kArrow);
      return 0;
    case state::kWatchCursor:
      SetProgramCursor(kWatch);
      return 0;
    case state::kAplKeyboardOn:
    case state::kAplKeyboardOff:
      SetAplKeyboard(subFunction == state::kAplKeyboardOn);
      return 0;
    case state::kSafetyOff:
    case state::kSafetyOn:
      if (FrontEnd* frontEnd = TheFrontEnd())
        frontEnd->settings.block.safety = subFunction == state::kSafetyOn;
      return 0;
    case state::kPageSetup:
    case state::kPrintJob:
      RunPrintDialog(subFunction == state::kPageSetup);
      return 0;
    case state::kWritePreferences:
      if (FrontEnd* frontEnd = TheFrontEnd()) WritePreferenceFile(frontEnd->settings);
      return 0;
    case state::kCatalogFolder:
      return WriteCatalogFolder(value, bytes);
    case state::kFlags:
      return WriteFlags(value, bytes);
    default:
      return kNotOffered;
  }
}

int HostCallSystemRead(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* /*name*/,
                       uint32_t /*nameLength*/, uint8_t* destination, int64_t room) {
  return SystemInfoService(subFunction, a2, a3, destination, room);
}

int HostCallSystemWrite(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* /*name*/,
                        uint32_t /*nameLength*/, const uint8_t* value, uint64_t bytes) {
  return SystemStateService(subFunction, a2, a3, value, bytes);
}

}  // namespace zelk
