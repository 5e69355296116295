// Host-call family 1: system information and state, the services that need
// no window and the dispatch of both forms.
#include "host/calls/system_family.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "base/error_codes.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_error_text.h"
#include "host/exchange/host_text.h"
#include "host/files/file_types.h"
#include "host/files/host_paths.h"
#include "host/settings/preference_file.h"

namespace zelk {

namespace {

using hostcall::kNotOffered;

// The screen's cursors.
constexpr int32_t kArrow = 1;
constexpr int32_t kWatch = 10;

// The file-not-found number the catalog answers for a folder it cannot
// reach.
constexpr int32_t kFileNotFound = -43;
// Plain files without a type of their own are listed with this one.
constexpr char kUntypedFile[] = "????";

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
int ReadDocumentPaths(SystemFamilyHost& host, uint8_t* destination, int64_t room) {
  if (room < 16) return xarray::kWsFull;
  // Each path is UTF-8 host text: it takes the one conversion every path
  // coming back takes, a character for each code point.
  std::string text;
  for (const std::string& document : host.Documents()) {
    std::string colon;
    if (!HostPathConvert(document, PathForm::kColon, colon)) colon = document;
    const std::string internal = HostTextToInternal(colon);
    if (16 + int64_t(text.size()) + int64_t(internal.size()) + 10 >= room) return xarray::kWsFull;
    text += internal;
    text += '\r';
  }
  return XArrayMakeBytes(destination, reinterpret_cast<const uint8_t*>(text.data()),
                         uint32_t(text.size()), room);
}

int ReadDocumentCount(SystemFamilyHost& host, uint8_t* destination, int64_t room) {
  if (room < 24) return xarray::kWsFull;
  return XArrayMakeIntPair(destination, host.PrintRequested() ? 1 : 0,
                           int32_t(host.Documents().size()));
}

// The text of an error number the program gives as a positive number for a
// Mac file-system error (43 for -43); a number nothing knows is named as
// the program gave it.
int ReadErrorText(int32_t number, int pair, uint8_t* destination, int64_t room) {
  const int64_t negated = -int64_t(number);
  std::string text;
  if (negated >= INT32_MIN && negated <= INT32_MAX) text = MacErrorText(int32_t(negated));
  if (text.empty()) text = "Unknown error: " + std::to_string(number);
  if (room < int64_t(text.size()) + 20) return xarray::kWsFull;
  return XArrayMakeString(destination, text.c_str(), room, pair);
}

// The plain files of the catalog folder: type, name and CR for each, in
// the order of their names.  The folder is kept as its name on the disc;
// the names come back as their characters, as every listing of a folder
// gives them.
int ReadCatalog(const HostCallState& state, int pair, uint8_t* destination, int64_t room) {
  if (room < 16) return xarray::kWsFull;
  const std::string& stored = state.catalogFolder;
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
    const std::string internal = HostTextToInternal(name);
    if (int64_t(text.size()) + 21 + int64_t(internal.size()) > room) return xarray::kWsFull;
    const std::string path = (std::filesystem::path(folder.empty() ? "." : folder) / name).string();
    std::string type = FileTypeOf(path);
    if (type.size() != 4) type = kUntypedFile;
    // The type code is four bytes of the host's set, as file types are kept.
    for (char c : type) text += char(HostToInternalChar(uint8_t(c), pair));
    text += internal;
    text += '\r';
  }
  return XArrayMakeBytes(destination, reinterpret_cast<const uint8_t*>(text.data()),
                         uint32_t(text.size()), room);
}

// The characters of a character vector value (12 for any other value).
int CharacterVector(const uint8_t* value, uint64_t bytes, const uint8_t*& characters,
                    uint64_t& length) {
  uint32_t count = 0;
  if (!XArrayCharacters(value, bytes, characters, count)) return xarray::kDomain;
  length = count;
  return 0;
}

int WriteCatalogFolder(HostCallState& state, const uint8_t* value, uint64_t bytes) {
  const uint8_t* characters = nullptr;
  uint64_t length = 0;
  if (int code = CharacterVector(value, bytes, characters, length); code != 0) return code;
  // The folder goes to the disc as its name there: refused with the reason
  // when a character of it cannot be a file name's.
  std::string host, why, stored;
  if (!InternalToHostText(std::string_view(reinterpret_cast<const char*>(characters), size_t(length)),
                          HostTextUse::kPath, host, &why)) {
    state.failureReason = "The catalog's folder: " + why;
    return xarray::kDomain;
  }
  if (!CatalogFolderPath(host, length, stored)) return xarray::kLength;
  state.catalogFolder = std::move(stored);
  return 0;
}

// Which 0: the library-folder flag; which 1: the right-arrow flag.
int WriteFlags(SystemFamilyHost& host, const uint8_t* value, uint64_t bytes) {
  int32_t words[2] = {0, 0};
  uint32_t count = 0;
  if (int code = XArrayGetIntVector(value, bytes, words, 2, count); code != 0) return code;
  if (count != 2) return xarray::kLength;
  if (words[0] != 0 && words[0] != 1) return xarray::kDomain;
  host.SetFlag(words[0], uint8_t(words[1] & 0xFF));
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

bool CatalogFolderPath(std::string_view path, uint64_t characters, std::string& stored) {
  // The path, a colon when it does not end in one, and "A" must fit a
  // length-prefixed string of 256 bytes, a byte for each character.
  const bool colonAtEnd = !path.empty() && path.back() == ':';
  const uint64_t total = characters + (colonAtEnd ? 1 : 2);
  if (total > HostCallState::kLongestCatalogFolder) return false;
  stored.assign(path);
  if (!colonAtEnd) stored += ':';
  stored += 'A';
  return true;
}

int SystemInfoService(SystemFamilyHost& host, int32_t subFunction, int32_t a2, int32_t /*a3*/,
                      uint8_t* destination, int64_t room) {
  switch (subFunction) {
    case system_info::kTypeahead:
      return host.ReadTypeahead(destination, room);
    case system_info::kMouse:
      return host.ReadMouse(destination, room);
    case system_info::kSystemVersion: {
      if (room < 36) return xarray::kWsFull;
      int32_t words[5];
      SystemVersionWords(words);
      return XArrayMakeIntVector(destination, words, 5, room);
    }
    case system_info::kClock:
      return ReadClock(destination, room);
    case system_info::kDialogResult:
      if (room < 16) return xarray::kWsFull;
      return XArrayMakeInt(destination, host.State().dialogResult);
    case system_info::kDocumentPaths:
      return ReadDocumentPaths(host, destination, room);
    case system_info::kDocumentCount:
      return ReadDocumentCount(host, destination, room);
    case system_info::kErrorText:
      return ReadErrorText(a2, host.TranslationPair(), destination, room);
    case system_info::kCatalog:
      return ReadCatalog(host.State(), host.TranslationPair(), destination, room);
    case system_info::kItemDialog:
      return host.ReadItemDialog(destination, room);
    default:
      return kNotOffered;
  }
}

int SystemStateService(SystemFamilyHost& host, int32_t subFunction, int32_t /*a2*/,
                       int32_t /*a3*/, const uint8_t* value, uint64_t bytes) {
  switch (subFunction) {
    case system_state::kToolboxCalls:
      return kNotOffered;
    case system_state::kArrowCursor:
      return host.SetProgramCursor(kArrow);
    case system_state::kWatchCursor:
      return host.SetProgramCursor(kWatch);
    case system_state::kAplKeyboardOn:
    case system_state::kAplKeyboardOff:
      return host.SetAplKeyboard(subFunction == system_state::kAplKeyboardOn);
    case system_state::kSafetyOff:
    case system_state::kSafetyOn:
      if (Settings* settings = host.FrontEndSettings())
        settings->block.safety = subFunction == system_state::kSafetyOn;
      return 0;
    case system_state::kPageSetup:
    case system_state::kPrintJob:
      return host.RunPrintDialog(subFunction == system_state::kPageSetup);
    case system_state::kWritePreferences: {
      Settings* settings = host.FrontEndSettings();
      std::string failure;
      if (settings == nullptr || WritePreferenceFile(*settings, &failure) || failure.empty()) return 0;
      // The file stays as it was; the program hears why.
      host.State().failureReason = "Could not write " + settings->preferenceFilePath + ": " + failure;
      return errc::kFileIo;
    }
    case system_state::kCatalogFolder:
      return WriteCatalogFolder(host.State(), value, bytes);
    case system_state::kFlags:
      return WriteFlags(host, value, bytes);
    default:
      return kNotOffered;
  }
}

}  // namespace zelk
