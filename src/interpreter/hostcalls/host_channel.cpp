// The host-call channel: family dispatch, the name buffer and error texts.
#include "interpreter/hostcalls/host_channel.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/charset.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_error_text.h"
#include "host/exchange/host_text.h"
#include "host/files/native_host.h"
#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/files/native_task.h"
#include "interpreter/hostcalls/foreign_code.h"
#include "interpreter/hostcalls/host_windows.h"
#include "interpreter/sysfn/host_results.h"

namespace zelk {

namespace {

// Free space a host result leaves to the stack.
constexpr int64_t kResultMargin = 100;
// The room an error text leaves unused.
constexpr int64_t kErrorTextMargin = 256;

// The system family's sub-function that would set the task's user number:
// refused, since every component-file access check rests on that number,
// which is fixed when the task starts.
constexpr int32_t kSetUserNumber = 23;
// The system family's sub-functions that need the workspace or the task's
// native files: the last native-file error (read and clear), a file's type,
// and the item dialog's frame or definition.
constexpr int32_t kNativeError = 31;
constexpr int32_t kSetFileType = 34;
constexpr int32_t kItemDialogDefinition = 35;
// The error-text family's one sub-function.
constexpr int32_t kErrorText = 25;
// The name family's write: set the name.
constexpr int32_t kSetName = 1;

// How the name family's read maps each character, by sub-function (1 to 5):
// the translations go through the task's pair.
uint8_t MapNameCharacter(int32_t subFunction, uint8_t c, int pair) {
  switch (subFunction) {
    case 2: return HostToInternalChar(c, pair);
    case 3: return InternalToHostChar(c, pair);
    case 5: return SevenBitToInternal(c);
    default: return InternalToSevenBit(c);  // 1 and 4
  }
}

// The name buffer as a character vector, each character mapped.
int ReadName(TaskHostChannel& channel, int32_t subFunction, uint8_t* destination, int64_t room,
             int pair) {
  if (subFunction < 1 || subFunction > 5) return hostcall::kNotOffered;
  if (int64_t((channel.nameLength + 19) & ~3u) > room) return xarray::kWsFull;
  uint8_t mapped[TaskHostChannel::kNameBufferBytes];
  for (uint32_t i = 0; i < channel.nameLength; ++i)
    mapped[i] = MapNameCharacter(subFunction, channel.name[i], pair);
  return XArrayMakeBytes(destination, mapped, channel.nameLength, room);
}

int ReadErrorText(int32_t subFunction, int32_t number, uint8_t* destination, int64_t room,
                  int pair) {
  if (subFunction != kErrorText) return hostcall::kNotOffered;
  const std::string text = HostErrorText(number);
  if (int64_t(text.size()) >= room - kErrorTextMargin) return xarray::kWsFull;
  return XArrayMakeString(destination, text.c_str(), room, pair);
}

// Stores a character vector as the name; a refused value leaves the name
// empty.
int WriteName(Workspace& ws, TaskHostChannel& channel, int32_t subFunction, uint32_t value) {
  channel.nameLength = 0;
  if (subFunction != kSetName || ws.u8(value + obj::kType) != etype::kCharacter ||
      ws.u16(value + obj::kRankBytes) != 4)
    return hostcall::kNotOffered;
  const uint32_t n = ws.u32(value + obj::kShape);
  if (n > TaskHostChannel::kNameBufferBytes) return hostcall::kNotOffered;
  if (n != 0) std::copy_n(ws.at(value + obj::kShape + 4, n), n, channel.name.begin());
  channel.nameLength = n;
  return 0;
}

// The characters of a windowing name given as an array object: a character
// array whose dimensions but the last are all 1 (12 otherwise).
int NameCharacters(Workspace& ws, uint32_t value, std::string& text) {
  if (ws.u8(value + obj::kType) != etype::kCharacter) return xarray::kDomain;
  const uint32_t rank = ArrayRank(ws, value);
  uint32_t length = 1;
  for (uint32_t k = 0; k < rank; ++k) {
    const uint32_t extent = ws.u32(value + obj::kShape + 4 * int64_t(k));
    if (k + 1 < rank && extent != 1) return xarray::kDomain;
    if (k + 1 == rank) length = extent;
  }
  const uint8_t* data = ws.at(value + obj::kShape + 4 * int64_t(rank), length);
  text.assign(reinterpret_cast<const char*>(data), length);
  return 0;
}

// Family 21 write: the object's dotted name, the member's name, or the
// value assigned to the member (the argument of the method called).
int WindowingWrite(Workspace& ws, TaskHostChannel& channel, int32_t subFunction, uint32_t value) {
  if (subFunction == wichannel::kAssignMember) {
    if (channel.services == nullptr) return hostcall::kNotOffered;
    const uint32_t size = ws.u32(value + obj::kSize);
    return channel.services->AssignWIProperty(channel.member, channel.object, channel.rest,
                                              ws.at(value, size), size);
  }
  if (subFunction != wichannel::kSetObjectName && subFunction != wichannel::kSetMemberName)
    return hostcall::kNotOffered;
  std::string text;
  if (const int code = NameCharacters(ws, value, text); code != 0) return code;
  if (subFunction == wichannel::kSetMemberName) {
    if (text.size() > TaskHostChannel::kMostMemberName) return xarray::kLength;
    // Member names are compared without regard to case.
    for (char& c : text) c = char(uint8_t(c) & 0x7F);
    channel.member = std::move(text);
    return 0;
  }
  const size_t stop = text.find(char(ch::kFullStop));
  std::string object = text.substr(0, stop);
  std::string rest = stop == std::string::npos ? std::string() : text.substr(stop + 1);
  if (object.size() > TaskHostChannel::kMostObjectName ||
      rest.size() > TaskHostChannel::kMostObjectName)
    return xarray::kLength;
  channel.object = std::move(object);
  channel.rest = std::move(rest);
  return 0;
}

// Family 21 read: a member's value, the answer of the last assignment or
// call, the current event's object, or whether the named object is shown.
int WindowingRead(TaskHostChannel& channel, int32_t subFunction, uint8_t* destination,
                  int64_t room) {
  TaskServices* task = channel.services;
  if (task == nullptr) return hostcall::kNotOffered;
  switch (subFunction) {
    case wichannel::kReadMember:
      return task->ReadWIProperty(channel.member, channel.object, channel.rest, destination,
                                  uint64_t(room));
    case wichannel::kReadAnswer:
      return task->ReadWIProperty({}, {}, {}, destination, uint64_t(room));
    case wichannel::kEventObjectName:
      return task->QwiCurrentEventObjectName(destination, uint64_t(room));
    case wichannel::kObjectVisible:
      return task->QwiObjectIsVisible(channel.object, destination, uint64_t(room));
    default:
      return hostcall::kNotOffered;
  }
}

// Family 15: the event service and the event masks, given the name buffer.
int EventServiceRead(TaskHostChannel& channel, const HostCallRequest& request,
                     uint8_t* destination, int64_t room) {
  if (channel.services == nullptr) return hostcall::kNotOffered;
  return channel.services->QwiEventService(request.subFunction, request.a2, request.a3,
                                           channel.name.data(), channel.nameLength, destination,
                                           uint64_t(room));
}

int EventMaskWrite(Workspace& ws, TaskHostChannel& channel, const HostCallRequest& request,
                   uint32_t value) {
  if (channel.services == nullptr) return hostcall::kNotOffered;
  const uint32_t size = ws.u32(value + obj::kSize);
  return channel.services->QwiSetEventMask(request.subFunction, request.a2, request.a3,
                                           channel.name.data(), channel.nameLength,
                                           ws.at(value, size), size);
}

// Family 1 read 31: the native files' last error number.
int ReadNativeError(Workspace& ws, uint8_t* destination, int64_t room) {
  if (room < int64_t(xarray::kIntegerScalarBytes)) return xarray::kWsFull;
  return XArrayMakeInt(destination, NativeTiesOf(ws).errorNumber());
}

// Family 1 write 34: the file named by a character vector gets the type a2
// (its four bytes high byte first, as host characters), its creator kept.
int WriteFileType(Workspace& ws, int32_t type, uint32_t value) {
  if (ws.u8(value + obj::kType) != etype::kCharacter || ws.u16(value + obj::kRankBytes) != 4)
    return xarray::kDomain;
  const uint32_t length = ws.u32(value + obj::kShape);
  NativeTieTable& ties = NativeTiesOf(ws);
  std::string path;
  if (!ties.host().NameToPath(ws.at(value + obj::kShape + 4, length), length, path))
    return xarray::kFileIo;
  const int pair = ws.translationPair;
  const uint8_t code[4] = {HostToInternalChar(uint8_t(uint32_t(type) >> 24), pair),
                           HostToInternalChar(uint8_t(uint32_t(type) >> 16), pair),
                           HostToInternalChar(uint8_t(uint32_t(type) >> 8), pair),
                           HostToInternalChar(uint8_t(type), pair)};
  int32_t error = 0;
  if (SetTypeCreatorOfPath(ties.host(), path, code, 4, nullptr, 0, error) != 0)
    return xarray::kFileIo;
  return 0;
}

// Family 1 write 35: eight characters are the item dialog's frame (top,
// left, bottom, right, each two characters high byte first); a character
// matrix that is a variable's value makes that variable the dialog's
// definition, found again through its symbol when the dialog runs.
int WriteItemDialogDefinition(Workspace& ws, TaskHostChannel& channel, uint32_t value) {
  if (ws.u8(value + obj::kType) != etype::kCharacter) return xarray::kDomain;
  const uint16_t rankBytes = ws.u16(value + obj::kRankBytes);
  if (rankBytes == 4 && ws.u32(value + obj::kShape) == 8) {
    const uint8_t* c = ws.at(value + obj::kShape + 4, 8);
    const auto word = [c](int k) { return int16_t(uint16_t(c[2 * k] << 8 | c[2 * k + 1])); };
    channel.host.dialogBounds = HostRect16{word(0), word(1), word(2), word(3)};
    return 0;
  }
  if (rankBytes != 8 || (ws.u8(value + obj::kTag) & obj::kOwnerKindMask) != obj::kOwnerSymbol)
    return xarray::kDomain;
  channel.host.dialogDefinition = ws.u32(value + obj::kBackPointer);
  return 0;
}

// The families the front end serves, given the name buffer.
int FrontEndFamilyRead(TaskHostChannel& channel, const HostCallRequest& request,
                       uint8_t* destination, int64_t room) {
  if (channel.services == nullptr) return hostcall::kNotOffered;
  return channel.services->HostFamilyRead(request.family, request.subFunction, request.a2,
                                          request.a3, channel.name.data(), channel.nameLength,
                                          destination, uint64_t(room));
}

int FrontEndFamilyWrite(Workspace& ws, TaskHostChannel& channel, const HostCallRequest& request,
                        uint32_t value) {
  if (channel.services == nullptr) return hostcall::kNotOffered;
  const uint32_t size = ws.u32(value + obj::kSize);
  return channel.services->HostFamilyWrite(request.family, request.subFunction, request.a2,
                                           request.a3, channel.name.data(), channel.nameLength,
                                           ws.at(value, size), size);
}

}  // namespace

TaskHostChannel& HostChannelOf(Workspace& ws) {
  std::unique_ptr<TaskState>& slot = ws.taskState(TaskStateSlot::kHostCalls);
  if (!slot) slot = std::make_unique<TaskHostChannel>();
  TaskHostChannel& channel = static_cast<TaskHostChannel&>(*slot);
  // The front end may change between requests (a task's services are set
  // as it starts): the families are told at every request.
  channel.host.task = ws.services;
  channel.services = ws.services;
  channel.host.userElsewhere = ws.services != nullptr && ws.services->HostCallsElsewhere();
  channel.host.translationPair = ws.translationPair;
  return channel;
}

int TryHostChannelRead(Workspace& ws, const HostCallRequest& request) {
  if (!HostCallFamilyExists(request.family)) RaiseNonceError(ws);
  TaskHostChannel& channel = HostChannelOf(ws);
  CompactWorkspace(ws);
  // The entry that will own the result is pushed first: nothing may move
  // the heap top between the service writing there and the adoption.
  const uint32_t slot = PushEmptyEntry(ws);
  const uint32_t top = ws.u32(hdr::kHeapTop);
  const int64_t room = int64_t(ws.u32(hdr::kStackPointer)) - top - kResultMargin;
  if (room < 0) RaiseWsFull(ws);
  uint8_t* destination = ws.at(top, room);
  int code;
  switch (request.family) {
    case hostcall::kNameFamily:
      code = ReadName(channel, request.subFunction, destination, room, ws.translationPair);
      break;
    case hostcall::kErrorTextFamily:
      code = ReadErrorText(request.subFunction, request.a3, destination, room, ws.translationPair);
      break;
    case hostcall::kProcessorFamily:
      code = ProcessorChannelRead(ws, request, destination, room);
      break;
    case wichannel::kRequestFamily:
      code = WindowingRead(channel, request.subFunction, destination, room);
      break;
    case wichannel::kEventFamily:
      code = EventServiceRead(channel, request, destination, room);
      break;
    case hostcall::kWindowFamily:
      code = HostCallWindowRead(ws, request, destination, room);
      break;
    case hostcall::kSystemFamily:
      if (request.subFunction == kNativeError) {
        code = ReadNativeError(ws, destination, room);
        break;
      }
      code = FrontEndFamilyRead(channel, request, destination, room);
      break;
    case hostcall::kMenuFamily:
    case hostcall::kClipboardFamily:
    case hostcall::kFunctionKeyFamily:
    case hostcall::kResourceFamily:
      code = FrontEndFamilyRead(channel, request, destination, room);
      break;
    default:
      code = HostCallRead(channel.host, request, destination, room);
      break;
  }
  if (code != 0) {
    PopStackEntry(ws);
    return code;
  }
  // A service's array comes into the workspace only once it is known to be
  // one the workspace can hold.
  if (TakeExchangeArray(destination, uint32_t(std::min<int64_t>(room, UINT32_MAX))) !=
      ArrayConversion::kDone)
    RaiseDomainError(ws);
  AdoptHostResult(ws, slot);
  return 0;
}

void HostChannelRead(Workspace& ws, const HostCallRequest& request) {
  const int code = TryHostChannelRead(ws, request);
  // A reason the service gave goes with its error, once.
  std::string reason = std::move(HostChannelOf(ws).host.failureReason);
  HostChannelOf(ws).host.failureReason.clear();
  if (code == 0) return;
  if (!reason.empty()) RaiseErrorWithReason(ws, uint16_t(code), HostTextToInternal(reason));
  RaiseErrorByCode(ws, uint16_t(code));
}

int TryHostChannelWrite(Workspace& ws, const HostCallRequest& request, uint32_t value) {
  if (!HostCallFamilyExists(request.family)) RaiseNonceError(ws);
  if (request.family == hostcall::kErrorTextFamily ||
      (request.family == hostcall::kSystemFamily && request.subFunction == kSetUserNumber))
    RaiseNonceError(ws);
  TaskHostChannel& channel = HostChannelOf(ws);
  int code;
  if (request.family == hostcall::kNameFamily) {
    code = WriteName(ws, channel, request.subFunction, value);
  } else if (request.family == hostcall::kProcessorFamily) {
    code = ProcessorChannelWrite(ws, request, value);
  } else if (request.family == wichannel::kRequestFamily) {
    code = WindowingWrite(ws, channel, request.subFunction, value);
  } else if (request.family == wichannel::kEventFamily) {
    code = EventMaskWrite(ws, channel, request, value);
  } else if (request.family == hostcall::kWindowFamily) {
    code = HostCallWindowWrite(ws, request, value);
  } else if (request.family == hostcall::kSystemFamily &&
             request.subFunction == hostcall::kToolboxCallList) {
    code = ToolboxCallList(ws, value, channel.toolbox, channel.host.memory, channel.host.failureReason);
  } else if (request.family == hostcall::kSystemFamily && request.subFunction == kNativeError) {
    NativeTiesOf(ws).ClearErrorNumber();
    code = 0;
  } else if (request.family == hostcall::kSystemFamily && request.subFunction == kSetFileType) {
    code = WriteFileType(ws, request.a2, value);
  } else if (request.family == hostcall::kSystemFamily &&
             request.subFunction == kItemDialogDefinition) {
    code = WriteItemDialogDefinition(ws, channel, value);
  } else if (hostcall::ServedByFrontEnd(request.family)) {
    code = FrontEndFamilyWrite(ws, channel, request, value);
  } else {
    const uint32_t size = ws.u32(value + obj::kSize);
    code = HostCallWrite(channel.host, request, ws.at(value, size), size);
  }
  return code;
}

void HostChannelWrite(Workspace& ws, const HostCallRequest& request, uint32_t value) {
  const int code = TryHostChannelWrite(ws, request, value);
  // A reason the service gave goes with its error, once.
  std::string reason = std::move(HostChannelOf(ws).host.failureReason);
  HostChannelOf(ws).host.failureReason.clear();
  if (code == 0) return;
  if (!reason.empty()) RaiseErrorWithReason(ws, uint16_t(code), HostTextToInternal(reason));
  RaiseErrorByCode(ws, uint16_t(code));
}

}  // namespace zelk
