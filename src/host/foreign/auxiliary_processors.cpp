// Shared variables with processors, the process's shared names, and the
// ties of host-call family 20.
#include "host/foreign/auxiliary_processors.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/charset.h"
#include "base/error_codes.h"
#include "host/exchange/host_error_text.h"
#include "host/exchange/host_text.h"
#include "host/foreign/processor_callbacks.h"

namespace zelk {

namespace {

using processor::kSharedNames;

constexpr int32_t kCoupled = 2;
constexpr int32_t kNotCoupled = 0;
constexpr int kRetracted = 2;


// A processor writes its array at most this far short of the room it is
// given; family-20 results leave it unused too.
constexpr int64_t kProcessorMargin = 256;

constexpr uint32_t kCharacterVectorType = 0x4000B;
constexpr uint32_t kIntegerVectorType = 0x40007;
constexpr uint32_t kCharacterMatrixType = 0x8000B;

constexpr char kInvalidTie[] = "invalid tie number";
constexpr char kDuplicateTie[] = "duplicate tie number";
constexpr char kNoFreeSlot[] = "number of processors limit exceeded";
constexpr char kInitialisationFailed[] = "processor initialisation error";

// Family 20's sub-functions.
namespace channel {
constexpr int32_t kOpen = 1;
constexpr int32_t kClose = 2;
constexpr int32_t kSend = 3;
constexpr int32_t kErrorText = 1;
constexpr int32_t kErrorTextToo = 2;
constexpr int32_t kReceive = 3;
constexpr int32_t kTies = 4;
constexpr int32_t kLibraryNames = 5;
}  // namespace channel

uint32_t Word(const uint8_t* at) {
  uint32_t w;
  std::memcpy(&w, at, 4);
  return w;
}
void PutWord(uint8_t* at, uint32_t w) { std::memcpy(at, &w, 4); }
uint32_t Round4(uint64_t n) { return uint32_t((n + 3) & ~uint64_t(3)); }

void PutHeader(uint8_t* at, uint32_t length, uint32_t typeWord) {
  PutWord(at, 0);
  PutWord(at + 4, length);
  PutWord(at + 8, typeWord);
}

// A processor's answer to a receive: the length word it wrote rounded up to
// a multiple of 4 (what is written is the caller's to check).
int TakeReceived(int32_t answer, uint8_t* destination) {
  if (answer != 0) return answer;
  PutWord(destination + 4, Round4(std::min<uint32_t>(Word(destination + 4), UINT32_MAX - 3)));
  return 0;
}

}  // namespace

int ProcessorLibraryName(const uint8_t* value, uint64_t available, std::string& name) {
  if (value == nullptr || available < 16 || Word(value + 8) != kCharacterVectorType)
    return errc::kDomain;
  const uint64_t count = Word(value + 12);
  if (count == 0 || count > processor::kLongestLibraryName) return errc::kLength;
  if (16 + count > available || 16 + count > Word(value + 4)) return errc::kDomain;
  if (!InternalToHostText(value + 16, size_t(count), name)) return processor::kNotFound;
  return 0;
}

TaskProcessors::TaskProcessors(SharedNameList& names, std::string folder)
    : names_(names), folder_(std::move(folder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

TaskProcessors::~TaskProcessors() { CloseAll(nullptr); }

void TaskProcessors::ReleaseSharedNames() {
  for (const auto& [handle, node] : shares_) names_.Release(node);
  shares_.clear();
}

void TaskProcessors::CloseAll(ForeignCallTask* task) {
  table_.lastError = 0;
  for (ProcessorSlot& slot : table_.slots) {
    if (slot.id == 0) continue;
    if (slot.entry != nullptr) CallProcessor(slot, task, ZELK_PROCESSOR_CLOSE, nullptr, 0, 0);
    ResetProcessorSlot(slot);
  }
  ReleaseSharedNames();
}

// --- shared variables -----------------------------------------------------------------

int32_t TaskProcessors::Offer(ForeignCallTask& task, uint32_t code, const uint8_t* name,
                              uint32_t length, uint32_t& handle) {
  if (code == kSharedNames) {
    const SharedNameList::Handle node =
        names_.Register(std::string_view(reinterpret_cast<const char*>(name), length));
    if (node == nullptr) return kNotCoupled;
    // Handles are numbers the task's workspace keeps; they are never used
    // twice in a task's life.
    handle = nextShare_++;
    shares_.emplace(handle, node);
    return kCoupled;
  }
  const int32_t connection = table_.nextConnectionId++;
  handle = uint32_t(connection);
  if (code != processor::kNamedLater && code <= processor::kLastUnnumbered) return kNotCoupled;
  // Processor 3 would load the library its first value names.
  if (codeRefused_) {
    table_.SetError(processor::kNoCodeForAnotherMachine);
    return kNotCoupled;
  }
  ProcessorSlot* slot = table_.FirstFree();
  if (slot == nullptr) return kNotCoupled;
  if (code == processor::kNamedLater) {
    slot->id = connection;
    return kCoupled;
  }
  // A library that fails to load leaves the slot free.
  if (OfferNumbered(*slot, code) != 0) return kNotCoupled;
  slot->id = connection;
  // The processor hears of the offer with the variable's name.
  char offered[processor::kLongestOfferedName + 1] = {};
  std::memcpy(offered, name, std::min<size_t>(length, processor::kLongestOfferedName));
  if (CallProcessor(*slot, &task, ZELK_PROCESSOR_OPEN, offered, 0, 0) != 0) {
    table_.SetError(kInitialisationFailed);
    ResetProcessorSlot(*slot);
    return kNotCoupled;
  }
  return kCoupled;
}

int TaskProcessors::Load(const std::string& name, ProcessorSlot& slot) {
  if (codeRefused_) {
    table_.SetError(processor::kNoCodeForAnotherMachine);
    return errc::kNonce;
  }
  return LoadProcessor(name, slot, table_);
}

int TaskProcessors::OfferNumbered(ProcessorSlot& slot, uint32_t code) {
  if (folder_.empty()) return processor::kNotFound;
  const std::string stem = folder_ + "/ap" + std::to_string(code);
  if (Load(stem + ".so", slot) == 0) return 0;
  if (codeRefused_) return errc::kNonce;
  return Load(stem + ".bundle", slot);
}

int TaskProcessors::NameLibrary(ForeignCallTask& task, ProcessorSlot& slot, const uint8_t* value,
                                uint64_t available) {
  std::string name;
  if (const int code = ProcessorLibraryName(value, available, name); code != 0) return code;
  if (const int code = Load(name, slot); code != 0) return code;
  return CallProcessor(slot, &task, ZELK_PROCESSOR_OPEN, nullptr, 0, 0);
}

int TaskProcessors::Assign(ForeignCallTask& task, uint32_t code, uint32_t handle, uint8_t* value,
                           uint64_t available) {
  if (code == kSharedNames) {
    const auto share = shares_.find(handle);
    return names_.SetValue(share == shares_.end() ? nullptr : share->second, value, available);
  }
  ProcessorSlot* slot = table_.Find(int32_t(handle));
  if (slot == nullptr) return errc::kValue;
  if (slot->named) return CallProcessor(*slot, &task, ZELK_PROCESSOR_SEND, value, 0, 0);
  // Processor 3's first value names its library; the value itself is not
  // sent.
  return NameLibrary(task, *slot, value, available);
}

int TaskProcessors::Reference(ForeignCallTask& task, uint32_t code, uint32_t handle,
                              uint8_t* destination, int64_t room) {
  if (code == kSharedNames) {
    const auto share = shares_.find(handle);
    return names_.Reference(share == shares_.end() ? nullptr : share->second, destination, room);
  }
  ProcessorSlot* slot = table_.Find(int32_t(handle));
  if (slot == nullptr) return errc::kValue;
  if (!slot->named) return errc::kNonce;
  if (room < kProcessorMargin) return errc::kWsFull;
  const int64_t given = std::min<int64_t>(room - kProcessorMargin, INT32_MAX);
  return TakeReceived(
      CallProcessor(*slot, &task, ZELK_PROCESSOR_RECEIVE, destination, int32_t(given), 0),
      destination);
}

int TaskProcessors::Retract(ForeignCallTask& task, uint32_t code, uint32_t handle) {
  if (code == kSharedNames) {
    const auto share = shares_.find(handle);
    if (share != shares_.end()) {
      names_.Release(share->second);
      shares_.erase(share);
    }
    return kRetracted;
  }
  ProcessorSlot* slot = table_.Find(int32_t(handle));
  if (slot == nullptr) return kRetracted;
  if (slot->named) CallProcessor(*slot, &task, ZELK_PROCESSOR_CLOSE, nullptr, 0, 0);
  ResetProcessorSlot(*slot);
  return kRetracted;
}

// --- family 20 -------------------------------------------------------------------------

int TaskProcessors::TieCheck(int32_t tie, ProcessorSlot*& slot) {
  slot = tie >= 1 && tie <= processor::kLastTie ? table_.Find(tie) : nullptr;
  if (slot != nullptr) return 0;
  table_.SetError(kInvalidTie);
  return errc::kFileIo;
}

int TaskProcessors::ChannelWrite(ForeignCallTask& task, int32_t subFunction, int32_t tie,
                                 uint8_t* value, uint64_t available) {
  ProcessorSlot* slot = nullptr;
  switch (subFunction) {
    case channel::kOpen: {
      if (tie < 1 || tie > processor::kLastTie) {
        table_.SetError(kInvalidTie);
        return errc::kFileIo;
      }
      if (table_.Find(tie) != nullptr) {
        table_.SetError(kDuplicateTie);
        return errc::kFileIo;
      }
      slot = table_.FirstFree();
      if (slot == nullptr) {
        table_.SetError(kNoFreeSlot);
        return errc::kFileIo;
      }
      std::string name;
      if (const int code = ProcessorLibraryName(value, available, name); code != 0) return code;
      if (const int code = Load(name, *slot); code != 0) return code;
      slot->id = tie;
      if (const int32_t code = CallProcessor(*slot, &task, ZELK_PROCESSOR_OPEN, value, 0, 0);
          code != 0) {
        table_.SetError(kInitialisationFailed);
        ResetProcessorSlot(*slot);
        return code;
      }
      table_.lastError = 0;
      return 0;
    }
    case channel::kClose:
      if (const int code = TieCheck(tie, slot); code != 0) return code;
      CallProcessor(*slot, &task, ZELK_PROCESSOR_CLOSE, nullptr, 0, 0);
      ResetProcessorSlot(*slot);
      table_.lastError = 0;
      return 0;
    case channel::kSend:
      if (const int code = TieCheck(tie, slot); code != 0) return code;
      table_.lastError = 0;
      return CallProcessor(*slot, &task, ZELK_PROCESSOR_SEND, value, 0, 0);
    default:
      return errc::kNonce;
  }
}

int TaskProcessors::ChannelRead(ForeignCallTask& task, int32_t subFunction, int32_t tie,
                                uint8_t* destination, int64_t room, intptr_t extra) {
  switch (subFunction) {
    case channel::kErrorText:
    case channel::kErrorTextToo: {
      const std::string text = HostTextToInternal(
          table_.lastError == processor::kErrorInText ? table_.errorText
                                                      : HostErrorText(table_.lastError));
      if (room < kProcessorMargin || int64_t(text.size()) >= room - kProcessorMargin) return errc::kWsFull;
      PutHeader(destination, 16 + Round4(text.size()), kCharacterVectorType);
      PutWord(destination + 12, uint32_t(text.size()));
      std::memcpy(destination + 16, text.data(), text.size());
      return 0;
    }
    case channel::kReceive: {
      ProcessorSlot* slot = nullptr;
      if (const int code = TieCheck(tie, slot); code != 0) return code;
      if (room < kProcessorMargin) return errc::kWsFull;
      const int64_t given = std::min<int64_t>(room - kProcessorMargin, INT32_MAX);
      return TakeReceived(
          CallProcessor(*slot, &task, ZELK_PROCESSOR_RECEIVE, destination, int32_t(given), extra),
          destination);
    }
    case channel::kTies: {
      if (room < kProcessorMargin) return errc::kWsFull;
      std::vector<int32_t> ties;
      for (const ProcessorSlot& slot : table_.slots)
        if (slot.id >= 1 && slot.id <= processor::kLastTie) ties.push_back(slot.id);
      if (room - kProcessorMargin - 4 * int64_t(ties.size()) < 1) return errc::kWsFull;
      PutHeader(destination, 16 + 4 * uint32_t(ties.size()), kIntegerVectorType);
      PutWord(destination + 12, uint32_t(ties.size()));
      if (!ties.empty()) std::memcpy(destination + 16, ties.data(), 4 * ties.size());
      return 0;
    }
    case channel::kLibraryNames: {
      std::vector<std::string> rows;
      size_t columns = 0;
      for (const ProcessorSlot& slot : table_.slots) {
        if (slot.id < 1 || slot.id > processor::kLastTie) continue;
        rows.push_back(HostTextToInternal(slot.libraryName));
        columns = std::max(columns, rows.back().size());
      }
      const int64_t cells = int64_t(rows.size()) * int64_t(columns);
      if (cells + 20 >= room - kProcessorMargin) return errc::kWsFull;
      PutHeader(destination, 20 + Round4(uint64_t(cells)), kCharacterMatrixType);
      PutWord(destination + 12, uint32_t(rows.size()));
      PutWord(destination + 16, uint32_t(columns));
      uint8_t* cell = destination + 20;
      std::memset(cell, ch::kBlank, size_t(cells));
      for (const std::string& row : rows) {
        std::memcpy(cell, row.data(), row.size());
        cell += columns;
      }
      return 0;
    }
    default:
      return errc::kNonce;
  }
}

}  // namespace zelk
