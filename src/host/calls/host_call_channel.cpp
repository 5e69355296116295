// The host-call families: the family table and the memory family.
#include "host/calls/host_call_channel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/exchange/exchange_arrays.h"

namespace zelk {

namespace {

using hostcall::kNotOffered;

// The memory family's sub-functions.
namespace memory {
constexpr int32_t kNewHandle = 1;
constexpr int32_t kDisposeHandle = 2;
constexpr int32_t kLockHandle = 3;
constexpr int32_t kUnlockHandle = 4;
constexpr int32_t kResizeHandle = 5;
constexpr int32_t kNewPointer = 6;
constexpr int32_t kDisposePointer = 7;
constexpr int32_t kLargestFree = 8;
constexpr int32_t kAtAddress = 9;
constexpr int32_t kInHandle = 10;
}  // namespace memory

int IntegerResult(uint8_t* destination, int64_t room, int32_t value) {
  if (room < int64_t(xarray::kIntegerScalarBytes)) return xarray::kWsFull;
  return XArrayMakeInt(destination, value);
}

int MemoryRead(HostMemoryBlocks& blocks, const HostCallRequest& r, uint8_t* destination,
               int64_t room) {
  int32_t answer = 0;
  switch (r.subFunction) {
    case memory::kNewHandle:
      answer = blocks.NewHandle(r.a2);
      break;
    case memory::kDisposeHandle:
      if (!blocks.DisposeHandle(r.a2)) return xarray::kDomain;
      break;
    case memory::kLockHandle:
    case memory::kUnlockHandle:
      // Blocks never move: locking only asks that the handle be one.
      if (!blocks.IsHandle(r.a2)) return xarray::kDomain;
      break;
    case memory::kResizeHandle:
      if (const int code = blocks.Resize(r.a2, r.a3); code != 0) return code;
      break;
    case memory::kNewPointer:
      answer = blocks.NewPointer(r.a2);
      break;
    case memory::kDisposePointer:
      if (!blocks.DisposePointer(r.a2)) return xarray::kDomain;
      break;
    case memory::kLargestFree:
      answer = int32_t(std::min<uint64_t>(blocks.LargestFree(), INT32_MAX));
      break;
    case memory::kAtAddress:
    case memory::kInHandle: {
      if (r.a3 < 0) return xarray::kDomain;
      const uint8_t* bytes = nullptr;
      if (r.a3 != 0) {
        bytes = r.subFunction == memory::kAtAddress ? blocks.AddressBytes(r.a2, r.a3)
                                                    : blocks.HandleBytes(r.a2, 0, r.a3);
        if (bytes == nullptr) return xarray::kDomain;
      }
      return XArrayMakeBytes(destination, bytes, uint32_t(r.a3), room);
    }
    default:
      return kNotOffered;
  }
  return IntegerResult(destination, room, answer);
}

int MemoryWrite(HostMemoryBlocks& blocks, const HostCallRequest& r, const uint8_t* value,
                uint64_t available) {
  if (r.subFunction != memory::kAtAddress && r.subFunction != memory::kInHandle)
    return kNotOffered;
  // The value: a character vector whose bytes all lie in the value given.
  const uint8_t* characters = nullptr;
  uint32_t count = 0;
  if (!XArrayCharacters(value, available, characters, count)) return xarray::kDomain;
  if (count == 0) return 0;
  uint8_t* target = r.subFunction == memory::kAtAddress
                        ? blocks.AddressBytes(r.a2, count)
                        : blocks.HandleBytes(r.a2, r.a3, count);
  if (target == nullptr) return xarray::kDomain;
  std::memcpy(target, characters, count);
  return 0;
}

}  // namespace

bool HostCallFamilyExists(int32_t family) {
  return (family >= 1 && family <= 8) || family == 13 || family == 15 || family == 16 ||
         (family >= 18 && family <= 21);
}

void InitTaskWindowState(HostCallState& state) {
  state.currentWindow = hostwindow::kSession;
  state.dialogResult = 0;
  state.alertText.clear();
  state.catalogFolder.clear();
  state.menuChoiceMenu = 0;
  state.menuChoiceItem = 0;
  state.menuCommand = 0;
  state.savedMenuBar = 0;
  state.cursorFlag = 0;
  state.hiddenMenus = 0;
  state.dialogBounds = HostRect16{100, 100, 400, 400};
  state.dialogDefinition = 0;
  state.pictureFrame = HostRect16{-1, -1, -1, -1};
  state.savedAddress = 0;
}

// --- the memory family's blocks ----------------------------------------------------------

bool HostMemoryBlocks::Reserve(int32_t bytes) {
  return bytes >= 0 && uint64_t(bytes) <= kBudgetBytes - used_;
}

int32_t HostMemoryBlocks::NewHandle(int32_t bytes) {
  if (!Reserve(bytes) || nextHandle_ > kLastHandle) return 0;
  Block block;
  block.bytes.reset(new (std::nothrow) uint8_t[size_t(bytes) + 1]());
  if (!block.bytes) return 0;
  block.size = uint32_t(bytes);
  used_ += block.size;
  const int32_t handle = nextHandle_++;
  handles_.emplace(handle, std::move(block));
  return handle;
}

int32_t HostMemoryBlocks::NewPointer(int32_t bytes) {
  // Addresses are handed out upward, each block apart from the last, and are
  // never given twice.
  const int64_t span = (int64_t(bytes) + 15) / 16 * 16 + 16;
  if (!Reserve(bytes) || nextAddress_ + span > INT32_MAX) return 0;
  Block block;
  block.bytes.reset(new (std::nothrow) uint8_t[size_t(bytes) + 1]());
  if (!block.bytes) return 0;
  block.size = uint32_t(bytes);
  used_ += block.size;
  const int32_t address = int32_t(nextAddress_);
  nextAddress_ += span;
  pointers_.emplace(address, std::move(block));
  return address;
}

bool HostMemoryBlocks::DisposeHandle(int32_t handle) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return false;
  used_ -= found->second.size;
  handles_.erase(found);
  return true;
}

bool HostMemoryBlocks::DisposePointer(int32_t pointer) {
  const auto found = pointers_.find(pointer);
  if (found == pointers_.end()) return false;
  used_ -= found->second.size;
  pointers_.erase(found);
  return true;
}

bool HostMemoryBlocks::IsHandle(int32_t handle) const { return handles_.count(handle) != 0; }

int HostMemoryBlocks::Resize(int32_t handle, int32_t bytes) {
  const auto found = handles_.find(handle);
  if (found == handles_.end() || bytes < 0) return xarray::kDomain;
  Block& block = found->second;
  if (uint64_t(bytes) > block.size && uint64_t(bytes) - block.size > kBudgetBytes - used_)
    return xarray::kWsFull;
  std::unique_ptr<uint8_t[]> fresh(new (std::nothrow) uint8_t[size_t(bytes) + 1]());
  if (!fresh) return xarray::kWsFull;
  std::memcpy(fresh.get(), block.bytes.get(), std::min<uint32_t>(block.size, uint32_t(bytes)));
  used_ = used_ - block.size + uint32_t(bytes);
  block.bytes = std::move(fresh);
  block.size = uint32_t(bytes);
  return 0;
}

uint8_t* HostMemoryBlocks::HandleBytes(int32_t handle, int64_t offset, int64_t count) {
  const auto found = handles_.find(handle);
  if (found == handles_.end() || offset < 0 || count < 0 ||
      offset + count > int64_t(found->second.size))
    return nullptr;
  return found->second.bytes.get() + offset;
}

uint8_t* HostMemoryBlocks::AddressBytes(int32_t address, int64_t count) {
  // The block that starts at or below the address.
  auto found = pointers_.upper_bound(address);
  if (found == pointers_.begin() || count < 0) return nullptr;
  --found;
  const int64_t offset = int64_t(address) - found->first;
  if (offset + count > int64_t(found->second.size)) return nullptr;
  return found->second.bytes.get() + offset;
}

// --- the entries -------------------------------------------------------------------------------

int HostCallRead(HostCallState& state, const HostCallRequest& request, uint8_t* destination,
                 int64_t room) {
  if (request.family == hostcall::kMemoryFamily)
    return MemoryRead(state.memory, request, destination, room);
  if (request.family == hostcall::kSerialFamily && state.userElsewhere) {
    state.failureReason = hostcall::kNoDeviceForAnotherMachine;
    return kNotOffered;
  }
  if (request.family == hostcall::kSerialFamily)
    return SerialPortRead(state.serial, request.subFunction, destination, room, state.task,
                          state.translationPair);
  return kNotOffered;
}

int HostCallWrite(HostCallState& state, const HostCallRequest& request, const uint8_t* value,
                  uint64_t available) {
  if (request.family == hostcall::kMemoryFamily)
    return MemoryWrite(state.memory, request, value, available);
  if (request.family == hostcall::kSerialFamily && state.userElsewhere) {
    state.failureReason = hostcall::kNoDeviceForAnotherMachine;
    return kNotOffered;
  }
  if (request.family == hostcall::kSerialFamily)
    return SerialPortWrite(state.serial, request.subFunction, value, available, state.task,
                           state.translationPair);
  return kNotOffered;
}

}  // namespace zelk
