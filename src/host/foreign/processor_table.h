// A task's table of auxiliary processors: 200 slots, each free, reserved (a
// processor-3 offer waiting for its library's name) or open (a library
// loaded, its entry found, an instance buffer of its own), with the last
// error of the processor services and the next connection id.  Loading one
// processor's library into a slot, calling its entry, and clearing a slot.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error_codes.h"

#include "host/foreign/processor_interface.h"

namespace zelk {

class ForeignCallTask;

namespace processor {
constexpr int kSlots = 200;
constexpr int32_t kFirstConnectionId = 100;
constexpr int32_t kLastTie = 99;
constexpr int32_t kErrorInText = -1;  // the last error is the error text
constexpr size_t kLongestErrorText = 79;
// Codes LoadProcessor answers.
constexpr int kComponentNotInFile = 44;                    // loaded, but no entry "processor"
constexpr int kFileIoError = errc::kFileIo;                // no memory
constexpr int kNotFound = errc::kLogicalUnitNotFound;      // no loader could load it
}  // namespace processor

struct ProcessorSlot {
  int32_t id = 0;            // a tie 1-99, a connection id from 100, or 0: free
  bool named = false;        // a library name is held (an open slot)
  std::string libraryName;   // the name that was loaded
  ZelkProcessorEntry entry = nullptr;
  void* library = nullptr;   // a shared library's handle, or
  void* bundle = nullptr;    // a bundle's; never both
  std::unique_ptr<uint8_t[]> instance;  // ZELK_PROCESSOR_INSTANCE_BYTES
};

struct ProcessorTable {
  std::array<ProcessorSlot, processor::kSlots> slots;
  int32_t lastError = 0;  // kErrorInText, or an error number for HostErrorText
  std::string errorText;
  int32_t nextConnectionId = processor::kFirstConnectionId;

  // The slot that holds `id` (nonzero), or null.
  ProcessorSlot* Find(int32_t id);
  // The first free slot, or null.
  ProcessorSlot* FirstFree();
  // Keeps a message as the last error.
  void SetError(const char* text);
};

// Loads the library `name` into a slot and finds its entry: tried as a
// shared library, then as a bundle.  0, or 68 (no memory: the message
// "out of system memory" kept), 88 (nothing could load it) or 44 (no entry
// "processor"); on failure the slot is free again.
int LoadProcessor(const std::string& name, ProcessorSlot& slot, ProcessorTable& table);

// Closes the slot's library or bundle, frees what it holds and clears it,
// its id included.
void ResetProcessorSlot(ProcessorSlot& slot);

// Calls an open slot's entry on behalf of `task` (null: the task has ended;
// the processor then gets no workspace).  Returns the processor's answer.
int32_t CallProcessor(ProcessorSlot& slot, ForeignCallTask* task, int32_t operation, void* data,
                      int32_t room, intptr_t extra);

}  // namespace zelk
