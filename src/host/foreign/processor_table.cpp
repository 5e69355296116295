// The processor table's slots, loading a processor library and calling it.
#include "host/foreign/processor_table.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "host/foreign/code_loading.h"
#include "host/foreign/processor_callbacks.h"

namespace zelk {

namespace {

constexpr char kEntryName[] = "processor";
constexpr char kOutOfMemory[] = "out of system memory";

}  // namespace

ProcessorSlot* ProcessorTable::Find(int32_t id) {
  if (id == 0) return nullptr;
  for (ProcessorSlot& slot : slots)
    if (slot.id == id) return &slot;
  return nullptr;
}

ProcessorSlot* ProcessorTable::FirstFree() {
  for (ProcessorSlot& slot : slots)
    if (slot.id == 0) return &slot;
  return nullptr;
}

void ProcessorTable::SetError(const char* text) {
  lastError = processor::kErrorInText;
  errorText.assign(text, std::min(std::strlen(text), processor::kLongestErrorText));
}

void ResetProcessorSlot(ProcessorSlot& slot) {
  if (slot.library != nullptr) DlClose(slot.library);
  if (slot.bundle != nullptr) UnloadBundle(slot.bundle);
  slot = ProcessorSlot{};
}

int LoadProcessor(const std::string& name, ProcessorSlot& slot, ProcessorTable& table) {
  const int32_t id = slot.id;
  ResetProcessorSlot(slot);
  slot.id = id;
  try {
    slot.libraryName = name;
  } catch (const std::bad_alloc&) {
    // The slot keeps its id: the offer that reserved it still stands.
    table.SetError(kOutOfMemory);
    return processor::kFileIoError;
  }
  slot.named = true;
  slot.instance.reset(new (std::nothrow) uint8_t[ZELK_PROCESSOR_INSTANCE_BYTES]());
  if (!slot.instance) {
    ResetProcessorSlot(slot);
    table.SetError(kOutOfMemory);
    return processor::kFileIoError;
  }
  void* entry = nullptr;
  if ((slot.library = DlOpen(name)) != nullptr) {
    entry = FindLibrarySymbol(slot.library, kEntryName);
  } else if ((slot.bundle = LoadCodeBundle(name)) != nullptr) {
    entry = BundleFunction(slot.bundle, kEntryName);
  } else {
    ResetProcessorSlot(slot);
    return processor::kNotFound;
  }
  if (entry == nullptr) {
    ResetProcessorSlot(slot);
    return processor::kComponentNotInFile;
  }
  slot.entry = reinterpret_cast<ZelkProcessorEntry>(entry);
  return 0;
}

int32_t CallProcessor(ProcessorSlot& slot, ForeignCallTask* task, int32_t operation, void* data,
                      int32_t room, intptr_t extra) {
  if (slot.entry == nullptr) return 0;
  std::optional<ForeignCallScope> scope;
  if (task != nullptr) scope.emplace(*task);
  return slot.entry(operation, data, room, slot.instance.get(),
                    task != nullptr ? task->WorkspaceBase() : nullptr, extra, slot.id,
                    HostCallbacks());
}

}  // namespace zelk
