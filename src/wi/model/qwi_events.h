// Event handlers, the event ring of a task's System object and the event
// service through which the interpreter takes events out (host-call family
// 15), with the raw-event masks.
#pragma once

#include <cstdint>

#include "wi/model/qwi_object.h"

namespace zelk {

namespace qwi {
// The results of QwiFireEvent.
inline constexpr int kNotQueued = 1;
inline constexpr int kQueued = 3;
inline constexpr int kMaskBytes = 28;  // below this the masks do not fit
}  // namespace qwi

// Attaches a handler text (a character scalar or vector) to an event code.
int QwiSetEventHandler(QwiObj* object, int eventCode, QwiArg text);
// The handler text as a raw character vector; empty when there is none.
int QwiGetEventHandler(QwiObj* object, int eventCode, uint8_t* result, int64_t room);
// The object's record for the code; null when none or its text is empty.
QwiHandlerRecord* QwiFindEventHandler(QwiObj* object, int eventCode);
// Queues the event when the object has a handler with text for it: 3, else 1.
int QwiFireEvent(QwiObj* object, int eventCode, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0,
                 int32_t a4 = 0);
// Appends a record to the ring, dropping the oldest when it is full.  The
// handler reference (null for none) passes to the ring.
void QwiQueueEvent(QwiSystem* system, int eventCode, int32_t tie, int32_t a1, int32_t a2,
                   int32_t a3, int32_t a4, QwiHandlerRecord* handler);
// Gives the newest record the array: 0, or 68 (the caller keeps the array)
// when the ring is empty or that record already has data.
int QwiAttachEventData(QwiSystem* system, std::unique_ptr<std::vector<uint8_t>>& data);
// Empties the ring and the current event.
int QwiClearEventQueue(QwiSystem* system);
// Family 15 read: sub-functions 1 to 9.
int QwiEventService(QwiSystem* system, int32_t subFunction, int32_t argument, uint8_t* result,
                    int64_t room);
// Family 15 write: a 2 by 32 boolean matrix as the masks of a legacy host
// window (1) or of the System object (2).
int QwiSetEventMask(QwiSystem* system, int32_t subFunction, int32_t argument, QwiArg mask);
// ⎕WSELF: the dotted name of the current event's object.
int QwiCurrentEventObjectName(QwiSystem* system, uint8_t* result, int64_t room);

}  // namespace zelk
