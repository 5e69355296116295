// The host side of the host-call channel: the services that APL programs
// reach by reading and writing the pseudo-files of library 1000.  The file
// number names a family of services, the component number a sub-function,
// and two further numbers (a2, a3) go along; a read writes its result as an
// exchange array within a room, a write hands the service a value.  Every
// entry answers 0 or an APL error code and never raises.
//
// Of the families, the serial port (3) and the memory family (19) are
// served here; 13 and 16 are reserved and answer NONCE ERROR.  The families
// that need the window side (system, menus, clipboard, windows, function
// keys, resources) are served by the front end through the task's services;
// families 6, 7, 15, 20 and 21 are the interpreter's own.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/error_codes.h"
#include "host/calls/serial_port.h"
#include "host/exchange/char_translation.h"

namespace zelk {

class TaskConsole;

namespace hostcall {
constexpr int32_t kSystemFamily = 1;
constexpr int32_t kMenuFamily = 2;
constexpr int32_t kSerialFamily = 3;
constexpr int32_t kClipboardFamily = 4;
constexpr int32_t kWindowFamily = 5;
constexpr int32_t kNameFamily = 6;
constexpr int32_t kErrorTextFamily = 7;
constexpr int32_t kFunctionKeyFamily = 8;
constexpr int32_t kResourceFamily = 18;
constexpr int32_t kMemoryFamily = 19;
constexpr int32_t kWindowingFamily = 21;
// The highest family number there is.
constexpr int32_t kLastFamily = 21;
constexpr int kNotOffered = errc::kNonce;                  // NONCE ERROR
constexpr int kHostFailed = errc::kFileIo;                 // FILE I/O ERROR: the host operation failed
constexpr int kNoSuchObject = errc::kLogicalUnitNotFound;  // no such window, menu or resource
// Why the serial port is refused to a task whose user sits at another
// machine: the device would be one of this machine (a terminal of its
// user's, say), opened in this process.
constexpr char kNoDeviceForAnotherMachine[] = "Refused: a server session opens no serial port";

// Whether the front end serves the family (the services need its windows,
// clipboard, resources or keys).
constexpr bool ServedByFrontEnd(int32_t family) {
  return family == kSystemFamily || family == kMenuFamily || family == kClipboardFamily ||
         family == kWindowFamily || family == kFunctionKeyFamily || family == kResourceFamily;
}
}  // namespace hostcall

// The window numbers the families address windows by.
namespace hostwindow {
// 0 and 1: the task's session window.
constexpr int32_t kSession = 1;
// 2: the printer's current page while a print job runs.
constexpr int32_t kPrinterPage = 2;
// 3 to 9 address no window; 10 to 99 are the program's host windows.
constexpr int32_t kFirstHostWindow = 10;
constexpr int32_t kLastHostWindow = 99;
constexpr bool IsSession(int32_t number) { return number == 0 || number == 1; }
constexpr bool IsHostWindow(int32_t number) {
  return number >= kFirstHostWindow && number <= kLastHostWindow;
}
}  // namespace hostwindow

// Whether a family number names a family at all (1 to 8, 13, 15, 16 and 18
// to 21); the channel refuses any other before a service runs.
bool HostCallFamilyExists(int32_t family);

// One request as the channel hands it over.
struct HostCallRequest {
  int32_t family = 0;
  int32_t subFunction = 0;
  int32_t a2 = 0;
  int32_t a3 = 0;
};

// The memory family's blocks.  A program reaches only blocks the family
// allocated for it: a handle is a number the family gave out, and an
// address lies inside a block the family allocated by pointer.  Neither is
// a machine address, so no program reads or writes memory it was not
// given.  The blocks of one task together stay within a fixed budget.
class HostMemoryBlocks {
 public:
  static constexpr uint64_t kBudgetBytes = uint64_t(64) << 20;

  // 0 when the size is negative or the budget has no room for it.
  int32_t NewHandle(int32_t bytes);
  int32_t NewPointer(int32_t bytes);
  // False for anything the family did not give out (or gave back).
  bool DisposeHandle(int32_t handle);
  bool DisposePointer(int32_t pointer);
  bool IsHandle(int32_t handle) const;
  // The handle's block to `bytes` bytes, its contents kept as far as they
  // go: 12 for no handle or a negative size, 4 when the budget has no room.
  int Resize(int32_t handle, int32_t bytes);
  uint64_t LargestFree() const { return kBudgetBytes - used_; }
  // The `count` bytes at `offset` of a handle's block, or at a pointer's
  // address: null unless they lie wholly inside the block.
  uint8_t* HandleBytes(int32_t handle, int64_t offset, int64_t count);
  uint8_t* AddressBytes(int32_t address, int64_t count);

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
  };
  bool Reserve(int32_t bytes);
  std::map<int32_t, Block> handles_;
  std::map<int32_t, Block> pointers_;  // by the block's first address
  uint64_t used_ = 0;
  int32_t nextHandle_ = 1;
  int64_t nextAddress_ = kFirstAddress;
  static constexpr int64_t kFirstAddress = 0x01000000;  // above every handle
  static constexpr int32_t kLastHandle = kFirstAddress - 1;
};

// A rectangle as the families pass them: top, left, bottom, right.
struct HostRect16 {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
};

// One of the program's own menus (IDs 10 to 19): its handle in the menu
// family's table (0: none) and the sequence number it was made with.
struct HostOwnMenu {
  int32_t menu = 0;
  uint32_t sequence = 0;
};

// A task's record of the families' state, and what the task gives the
// services that wait or show what they do (set before each request).
// Handles kept here are numbers from the families' own tables, never
// machine addresses.
struct HostCallState {
  HostMemoryBlocks memory;
  SerialSettings serial;
  TaskConsole* task = nullptr;
  int translationPair = kDefaultTranslationPair;
  // The task's user sits at another machine (an interpreter server's
  // session): no device of this machine is opened for it, and the serial
  // family is refused whole (kNoDeviceForAnotherMachine).
  bool userElsewhere = false;

  // --- the window families' state (InitTaskWindowState gives the start) ---
  // The window that drawing and window queries address by default.
  int32_t currentWindow = hostwindow::kSession;
  // The button of the last page-setup or print-job dialog: 1 accepted.
  int32_t dialogResult = 0;
  // The text the alert operations show (at most 255 bytes).
  static constexpr size_t kLongestAlertText = 255;
  std::string alertText;
  // The catalog query's folder, as a colon path in host text (UTF-8)
  // ending in ":A" (at most 255 characters).
  static constexpr size_t kLongestCatalogFolder = 255;
  std::string catalogFolder;
  // The last item chosen in one of the program's menus: its menu ID and
  // item number, and the command number that came with it.
  int32_t menuChoiceMenu = 0;
  int32_t menuChoiceItem = 0;
  uint32_t menuCommand = 0;
  // The program's menu bar between menu operations (0: none).
  int32_t savedMenuBar = 0;
  // Set when the program sets the arrow or watch cursor; the session
  // window puts the default cursor back when the task next waits for input.
  uint8_t cursorFlag = 0;
  // Bit n (0 to 9): the standard menu tied to bit n is left out of the bar.
  uint32_t hiddenMenus = 0;
  // The item dialog's frame, and the variable that holds its definition:
  // the workspace offset of the variable's symbol record (0: none).
  HostRect16 dialogBounds{100, 100, 400, 400};
  uint32_t dialogDefinition = 0;
  // The frame the draw-picture operation draws in.
  HostRect16 pictureFrame{-1, -1, -1, -1};
  // The address the save-address operation keeps for the copy-bytes one.
  int32_t savedAddress = 0;
  // Why the last service that failed did (host text), for the error the
  // channel raises; taken by the channel.
  std::string failureReason;
  // The program's menus with IDs 10 to 19, indexed by ID - 10.
  static constexpr int32_t kFirstOwnMenu = 10;
  std::array<HostOwnMenu, 10> ownMenus{};
};

// Sets the window families' fields of the record to their start: current
// window 1, no dialog result, alert text, catalog folder, menu choice or
// saved bar, cursor flag and hidden menus clear, dialog bounds 100 100 400
// 400, no dialog definition, picture frame -1 -1 -1 -1, no saved address.
// The program's own menus are left to the menu family.
void InitTaskWindowState(HostCallState& state);

// The read form: the result at `destination`, within `room` bytes.
int HostCallRead(HostCallState& state, const HostCallRequest& request, uint8_t* destination,
                 int64_t room);
// The write form: `value` is an exchange array of `available` bytes.
int HostCallWrite(HostCallState& state, const HostCallRequest& request, const uint8_t* value,
                  uint64_t available);

}  // namespace zelk
