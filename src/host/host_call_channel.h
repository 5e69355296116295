// The host side of the host-call channel: the services that APL programs
// reach by reading and writing the pseudo-files of library 1000.  The file
// number names a family of services, the component number a sub-function,
// and two further numbers (a2, a3) go along; a read writes its result as an
// exchange array within a room, a write hands the service a value.  Every
// entry answers 0 or an APL error code and never raises.
//
// Of the families, the serial port (3) and the memory family (19) are
// served here; 13 and 16 are reserved and answer NONCE ERROR; the others
// (system, menus, clipboard, windows, function keys, resources, auxiliary
// processors and the windowing interface) answer NONCE ERROR until their
// services exist.
// Families 6 and 7 are the interpreter's own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "host/char_translation.h"
#include "host/serial_port.h"

namespace zelk {

class TaskConsole;

namespace hostcall {
constexpr int32_t kSystemFamily = 1;
constexpr int32_t kSerialFamily = 3;
constexpr int32_t kNameFamily = 6;
constexpr int32_t kErrorTextFamily = 7;
constexpr int32_t kMemoryFamily = 19;
constexpr int32_t kWindowingFamily = 21;
constexpr int kNotOffered = 24;  // NONCE ERROR
}  // namespace hostcall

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

// A task's record of the families' state, and what the task gives the
// services that wait or show what they do (set before each request).
struct HostCallState {
  HostMemoryBlocks memory;
  SerialSettings serial;
  TaskConsole* task = nullptr;
  int translationPair = kDefaultTranslationPair;
};

// The read form: the result at `destination`, within `room` bytes.
int HostCallRead(HostCallState& state, const HostCallRequest& request, uint8_t* destination,
                 int64_t room);
// The write form: `value` is an exchange array of `available` bytes.
int HostCallWrite(HostCallState& state, const HostCallRequest& request, const uint8_t* value,
                  uint64_t available);

}  // namespace zelk
