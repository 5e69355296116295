// Handler records, the event ring, the event service and the event masks.
#include "wi/model/qwi_events.h"

#include <cstring>

#include "host/exchange/exchange_arrays.h"
#include "interpreter/engine/element_types.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object_tree.h"
#include "wi/model/qwi_tables.h"

namespace zelk {

namespace {

constexpr uint32_t kIntegerVectorType = 0x40000 | xarray::kInteger;
constexpr uint32_t kIntegerMatrixType = 0x80000 | xarray::kInteger;
constexpr uint32_t kBooleanMatrixType = 0x80000 | xarray::kBoolean;
constexpr int kDestroyEvent = 27;
constexpr int kRecordFields = 9;   // tie, code, time, mouse v and h, 4 arguments
constexpr int64_t kNameRoomLeast = 392;  // ⎕WSELF's least buffer

int Slot(const QwiSystem* system, int offset) {
  int slot = system->head + offset;
  if (slot >= kQwiRingSize) slot -= kQwiRingSize;
  return slot;
}

// Releases what a ring record holds and leaves it empty.
void EmptyRecord(QwiEventRecord& record) {
  QwiReleaseHandler(record.handler);
  record.handler = nullptr;
  record.extraData.reset();
}

void StoreFields(uint8_t* at, const QwiEventRecord& record) {
  const int32_t fields[kRecordFields] = {record.tie,           record.eventCode,
                                         record.time,          record.mouseVertical,
                                         record.mouseHorizontal, record.arguments[0],
                                         record.arguments[1],  record.arguments[2],
                                         record.arguments[3]};
  for (int k = 0; k < kRecordFields; ++k) StoreWord(at + 4 * k, uint32_t(fields[k]));
}

// An integer vector of the record's nine fields, and a tenth when given.
int MakeRecordVector(uint8_t* result, int64_t room, const QwiEventRecord& record,
                     const int32_t* tenth) {
  const uint32_t n = tenth ? 10 : 9;
  const uint32_t length = 16 + 4 * n;
  if (room < int64_t(length)) return qwi_error::kWsFull;
  StoreWord(result, 0);
  StoreWord(result + 4, length);
  StoreWord(result + 8, kIntegerVectorType);
  StoreWord(result + 12, n);
  StoreFields(result + 16, record);
  if (tenth) StoreWord(result + 16 + 36, uint32_t(*tenth));
  return 0;
}

int MakeEmptyIntegerVector(uint8_t* result, int64_t room) {
  if (room < 16) return qwi_error::kWsFull;
  StoreWord(result, 0);
  StoreWord(result + 4, 16);
  StoreWord(result + 8, kIntegerVectorType);
  StoreWord(result + 12, 0);
  return 0;
}

// The two masks as a 2 by 32 boolean matrix: element j of a row stands for
// kind 32 - j, which is bit 31 - j of the mask, so each row is the mask.
int MakeMasks(uint8_t* result, int64_t room, uint32_t pass, uint32_t queue) {
  if (room < qwi::kMaskBytes) return qwi_error::kWsFull;
  StoreWord(result, 0);
  StoreWord(result + 4, qwi::kMaskBytes);
  StoreWord(result + 8, kBooleanMatrixType);
  StoreWord(result + 12, 2);
  StoreWord(result + 16, 32);
  StoreWord(result + 20, pass);
  StoreWord(result + 24, queue);
  return 0;
}

int ReadMasks(QwiArg mask, uint32_t& pass, uint32_t& queue) {
  QwiArrayShape shape;
  if (!QwiReadShape(mask, shape) || shape.rank != 2 || shape.shape[0] != 2 ||
      shape.shape[1] != 32)
    return qwi_error::kDomain;
  uint32_t rows[2] = {0, 0};
  for (uint64_t k = 0; k < 64; ++k) {
    bool failed = false;
    const int32_t bit = XArrayElementAsInt(k, mask.array, mask.bytes, xarray::kBoolean, failed);
    if (failed) return qwi_error::kDomain;
    if (bit) rows[k / 32] |= BooleanBitMask(k);
  }
  pass = rows[0];
  queue = rows[1];
  return 0;
}

// Takes the oldest record out of the ring into `record`.
void TakeOldest(QwiSystem* system, QwiEventRecord& record) {
  QwiEventRecord& slot = system->ring[system->head];
  record = std::move(slot);
  slot.handler = nullptr;
  system->head = Slot(system, 1);
  --system->count;
}

// Drops the oldest records whose object was destroyed after they were
// queued: its handlers never run then, but for onDestroy, which is queued
// as the object goes.
void DropDeadRecords(QwiSystem* system) {
  while (system->count > 0) {
    const QwiEventRecord& oldest = system->ring[system->head];
    if (oldest.handler == nullptr || oldest.handler->object != nullptr ||
        oldest.eventCode == kDestroyEvent)
      return;
    QwiEventRecord record;
    TakeOldest(system, record);
    record.extraData.reset();
    QwiReleaseHandler(record.handler);
  }
}

int QueuedMatrix(QwiSystem* system, uint8_t* result, int64_t room) {
  const uint64_t length = 20 + 36 * uint64_t(system->count);
  if (int64_t(length) > room) return qwi_error::kWsFull;
  StoreWord(result, 0);
  StoreWord(result + 4, uint32_t(length));
  StoreWord(result + 8, kIntegerMatrixType);
  StoreWord(result + 12, uint32_t(system->count));
  StoreWord(result + 16, kRecordFields);
  for (int k = 0; k < system->count; ++k) {
    QwiEventRecord& record = system->ring[Slot(system, k)];
    StoreFields(result + 20 + 36 * k, record);
    EmptyRecord(record);
  }
  // The ring is empty; its head stays where it was.
  system->count = 0;
  return 0;
}

int TakeWithHandle(QwiSystem* system, uint8_t* result, int64_t room) {
  DropDeadRecords(system);
  if (system->count == 0) return MakeEmptyIntegerVector(result, room);
  QwiEventRecord record;
  TakeOldest(system, record);
  record.extraData.reset();
  // The handler reference passes to APL with its handle.
  const int32_t handle = system->HandOutHandler(record.handler);
  record.handler = nullptr;
  const int code = MakeRecordVector(result, room, record, &handle);
  // A record that did not fit is gone; so is its reference.
  if (code != 0) QwiReleaseHandler(system->TakeHandedOutHandler(handle));
  return code;
}

int HandedOutText(QwiSystem* system, int32_t handle, uint8_t* result, int64_t room) {
  if (handle == 0) return qwi_error::kDomain;
  QwiHandlerRecord* record = system->TakeHandedOutHandler(handle);
  if (record == nullptr) return qwi_error::kDomain;
  const std::string text = record->text;
  QwiReleaseHandler(record);
  if (text.empty()) return qwi_error::kDomain;
  return QwiRawText(result, text, room);
}

int NextEvent(QwiSystem* system, int32_t argument, uint8_t* result, int64_t room) {
  QwiTaskSite* task = system->ownerTask;
  if (task) {
    task->FlushTaskOutput();
    task->PollSockets();
  }
  const bool interrupted = task && task->TakeInterrupt();
  DropDeadRecords(system);
  if (system->count == 0 || interrupted) {
    if (argument != 0 && task) task->PauseTask(200);
    return MakeEmptyIntegerVector(result, room);
  }
  QwiEventRecord record;
  TakeOldest(system, record);
  if (record.handler == nullptr) {
    record.extraData.reset();
    return MakeRecordVector(result, room, record, nullptr);
  }
  // The record becomes the current event; its extra data passes to it.
  QwiHandlerRecord* handler = record.handler;
  record.handler = nullptr;
  system->currentEvent = std::move(record);
  system->currentEventText = handler->text;
  system->currentEventObject = handler->object;
  QwiReleaseHandler(handler);
  return QwiRawText(result, system->currentEventText, room);
}

int CurrentExtraData(QwiSystem* system, uint8_t* result, int64_t room) {
  const auto& data = system->currentEvent.extraData;
  if (!data) return QwiRawText(result, {}, room);
  if (int64_t(data->size()) >= room) return qwi_error::kWsFull;
  std::memcpy(result, data->data(), data->size());
  return 0;
}

}  // namespace

int QwiSetEventHandler(QwiObj* object, int eventCode, QwiArg text) {
  QwiArrayShape shape;
  if (!QwiReadShape(text, shape) || shape.type != xarray::kCharacter || shape.rank > 1 ||
      xarray::kHeaderBytes + 4 * shape.rank + shape.count > shape.length)
    return QwiRefusal(object->ownerTask, qwi_error::kDomain,
                      std::string(QwiEventName(eventCode)) +
                          " takes a character scalar or vector: the expression its event runs.");
  auto* record = new (std::nothrow) QwiHandlerRecord;
  if (record == nullptr) return qwi_error::kFileIo;
  record->text.assign(reinterpret_cast<const char*>(text.array) + 12 + 4 * shape.rank,
                      size_t(shape.count));
  record->eventCode = eventCode;
  record->object = object;
  // The old record for the code leaves the list; queued events keep it.
  for (QwiHandlerRecord** link = &object->handlers; *link != nullptr; link = &(*link)->next) {
    if ((*link)->eventCode == eventCode) {
      QwiHandlerRecord* old = *link;
      *link = old->next;
      old->next = nullptr;
      old->object = nullptr;
      QwiReleaseHandler(old);
      break;
    }
  }
  record->next = object->handlers;
  object->handlers = record;
  return 0;
}

int QwiGetEventHandler(QwiObj* object, int eventCode, uint8_t* result, int64_t room) {
  for (QwiHandlerRecord* record = object->handlers; record != nullptr; record = record->next) {
    if (record->eventCode == eventCode) return QwiRawText(result, record->text, room);
  }
  return QwiRawText(result, {}, room);
}

QwiHandlerRecord* QwiFindEventHandler(QwiObj* object, int eventCode) {
  for (QwiHandlerRecord* record = object->handlers; record != nullptr; record = record->next) {
    if (record->eventCode == eventCode) return record->text.empty() ? nullptr : record;
  }
  return nullptr;
}

int QwiFireEvent(QwiObj* object, int eventCode, int32_t a1, int32_t a2, int32_t a3, int32_t a4) {
  QwiHandlerRecord* record = object ? QwiFindEventHandler(object, eventCode) : nullptr;
  if (record == nullptr) return qwi::kNotQueued;
  ++record->referenceCount;
  QwiQueueEvent(object->System(), eventCode, object->tie, a1, a2, a3, a4, record);
  return qwi::kQueued;
}

void QwiQueueEvent(QwiSystem* system, int eventCode, int32_t tie, int32_t a1, int32_t a2,
                   int32_t a3, int32_t a4, QwiHandlerRecord* handler) {
  const int slot = Slot(system, system->count);
  ++system->count;
  QwiEventRecord& record = system->ring[slot];
  if (system->count > kQwiRingSize) {
    // The ring was full: the oldest record occupies this very slot.
    EmptyRecord(record);
    --system->count;
    system->head = Slot(system, 1);
  }
  record.tie = tie;
  record.eventCode = eventCode;
  QwiTaskSite* task = system->ownerTask;
  record.time = task ? task->TimeOfDay() : 0;
  record.mouseVertical = record.mouseHorizontal = 0;
  if (task) task->MousePosition(record.mouseVertical, record.mouseHorizontal);
  record.arguments = {a1, a2, a3, a4};
  record.handler = handler;
  record.extraData.reset();
}

int QwiAttachEventData(QwiSystem* system, std::unique_ptr<std::vector<uint8_t>>& data) {
  if (system->count == 0) return qwi_error::kFileIo;
  QwiEventRecord& newest = system->ring[Slot(system, system->count - 1)];
  if (newest.extraData) return qwi_error::kFileIo;
  newest.extraData = std::move(data);
  return 0;
}

int QwiClearEventQueue(QwiSystem* system) {
  for (int k = 0; k < system->count; ++k) EmptyRecord(system->ring[Slot(system, k)]);
  system->currentEvent.extraData.reset();
  system->currentEvent = QwiEventRecord{};
  system->currentEventText.clear();
  system->head = system->count = 0;
  system->currentEventObject = nullptr;
  system->pendingWindow = nullptr;
  system->currentModalWindow = nullptr;
  return 0;
}

int QwiEventService(QwiSystem* system, int32_t subFunction, int32_t argument, uint8_t* result,
                    int64_t room) {
  QwiTaskSite* task = system->ownerTask;
  if (task) task->OpenPendingWIObject();
  switch (subFunction) {
    case 1: {
      uint32_t pass = 0, queue = 0;
      if (!task) return qwi_error::kNoSuchObject;
      if (int code = task->GetHostWindowMasks(argument, pass, queue); code != 0) return code;
      return MakeMasks(result, room, pass, queue);
    }
    case 2: return MakeMasks(result, room, system->passMask, system->queueMask);
    case 3: return QueuedMatrix(system, result, room);
    case 4: return TakeWithHandle(system, result, room);
    case 5:
      while (system->count == 0 && task) {
        task->PauseTask(200);
        if (task->PollInterrupt()) return qwi_error::kInterrupt;
      }
      return TakeWithHandle(system, result, room);
    case 6: return HandedOutText(system, argument, result, room);
    case 7: return NextEvent(system, argument, result, room);
    case 8: return MakeRecordVector(result, room, system->currentEvent, nullptr);
    case 9: return CurrentExtraData(system, result, room);
    default: return qwi_error::kNonce;
  }
}

int QwiSetEventMask(QwiSystem* system, int32_t subFunction, int32_t argument, QwiArg mask) {
  uint32_t pass = 0, queue = 0;
  if (int code = ReadMasks(mask, pass, queue); code != 0) return code;
  if (subFunction == 1) {
    if (!system->ownerTask) return qwi_error::kNoSuchObject;
    return system->ownerTask->SetHostWindowMasks(argument, pass, queue);
  }
  if (subFunction != 2) return qwi_error::kNonce;
  system->passMask = pass;
  system->queueMask = queue;
  return 0;
}

int QwiCurrentEventObjectName(QwiSystem* system, uint8_t* result, int64_t room) {
  if (room < kNameRoomLeast) return qwi_error::kWsFull;
  if (system->currentEventObject == nullptr) return QwiRawText(result, {}, room);
  return QwiRawText(result, QwiObjectPath(system->currentEventObject), room);
}

}  // namespace zelk
