// Host-call family 1: questions about the program's surroundings (typed-ahead
// keys, the mouse, the system, the clock, the documents the desktop handed
// over, error texts, a folder's files) and changes to the environment's
// state (the cursor, the APL keyboard, the safety setting, the print
// dialogs, the preference file, the catalog folder and two flags).
//
// The dispatch and every service that needs no window live here, so that
// the window application and the terminal answer them alike; what needs
// the screen or a window each front end gives through SystemFamilyHost.
//
// What the interpreter's channel answers itself, since it needs the
// workspace: read and write 31 (the native files' last error), write 34 (a
// file's type, through the native files' host) and write 35 (the item
// dialog's frame and definition).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/calls/host_call_channel.h"
#include "host/settings/settings.h"

namespace zelk {

// The read form's sub-functions.
namespace system_info {
inline constexpr int32_t kTypeahead = 2;
inline constexpr int32_t kMouse = 3;
inline constexpr int32_t kSystemVersion = 24;
inline constexpr int32_t kClock = 25;
inline constexpr int32_t kDialogResult = 26;
inline constexpr int32_t kDocumentPaths = 29;
inline constexpr int32_t kDocumentCount = 30;
inline constexpr int32_t kErrorText = 32;
inline constexpr int32_t kCatalog = 33;
inline constexpr int32_t kItemDialog = 35;
}  // namespace system_info

// The write form's sub-functions.
namespace system_state {
inline constexpr int32_t kToolboxCalls = 1;
inline constexpr int32_t kArrowCursor = 5;
inline constexpr int32_t kWatchCursor = 6;
inline constexpr int32_t kAplKeyboardOn = 7;
inline constexpr int32_t kAplKeyboardOff = 8;
inline constexpr int32_t kSafetyOff = 15;
inline constexpr int32_t kSafetyOn = 16;
inline constexpr int32_t kPageSetup = 25;
inline constexpr int32_t kPrintJob = 26;
inline constexpr int32_t kWritePreferences = 27;
inline constexpr int32_t kCatalogFolder = 33;
inline constexpr int32_t kFlags = 36;
}  // namespace system_state

// What a front end gives the family.  The services that need a window or
// the screen answer an APL error code (0 when done); a front end without a
// window answers them 88, the code for a window that cannot be reached.
class SystemFamilyHost {
 public:
  virtual ~SystemFamilyHost() = default;

  // The calling task's record, the settings (null: none) and the
  // character translation.
  virtual HostCallState& State() = 0;
  virtual Settings* FrontEndSettings() = 0;
  virtual int TranslationPair() = 0;

  // The keys typed ahead in the task's session window (12 without one).
  virtual int ReadTypeahead(uint8_t* destination, int64_t room) = 0;
  // The mouse in the current window: vertical, horizontal, button.
  virtual int ReadMouse(uint8_t* destination, int64_t room) = 0;
  // The item dialog, run with the arrow cursor.
  virtual int ReadItemDialog(uint8_t* destination, int64_t room) = 0;
  // The documents the desktop handed over (host paths), and whether it
  // asked to print them.
  virtual std::vector<std::string> Documents() = 0;
  virtual bool PrintRequested() = 0;
  // The screen's cursor (1 the arrow, 10 the watch), until the task next
  // waits for input.
  virtual int SetProgramCursor(int32_t cursor) = 0;
  // The APL keyboard on or off (nothing when it is so already).
  virtual int SetAplKeyboard(bool on) = 0;
  // The page-setup or print-job dialog; the dialog result is set.
  virtual int RunPrintDialog(bool pageSetup) = 0;
  // Which 0: the library-folder flag; which 1: the right-arrow flag.
  virtual void SetFlag(int32_t which, uint8_t value) = 0;
};

// The family's two forms.
int SystemInfoService(SystemFamilyHost& host, int32_t subFunction, int32_t a2, int32_t a3,
                      uint8_t* destination, int64_t room);
int SystemStateService(SystemFamilyHost& host, int32_t subFunction, int32_t a2, int32_t a3,
                       const uint8_t* value, uint64_t bytes);

// Read 24's answer without the cursor: 2, then the system version (major,
// minor and patch of the kernel's release as the digits of a hexadecimal
// number, 0x0610 for 6.1.0), then the processor, keyboard and machine
// questions, which have no answer on this host (0 each).
void SystemVersionWords(int32_t words[5]);

// The catalog folder as write 33 stores it: the path as host text (UTF-8),
// a colon when it does not end in one, then "A".  False when the whole is
// longer than 255 characters, the path being `characters` long.
bool CatalogFolderPath(std::string_view path, uint64_t characters, std::string& stored);

}  // namespace zelk
